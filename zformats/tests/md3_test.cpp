/*
 * Builds MD3 files in memory, damages chosen fields and checks what md3_read returns or which
 * error it reports. md3_triangle_spec gives a small valid model, build_md3 turns it into bytes
 * along with the start of each surface, and patch_i32 overwrites single fields. The expected
 * messages pin down both the wording and the position, so they depend on the order in which the
 * reader consumes and checks the fields. The last test writes its file by hand, because its
 * surfaces share one data block.
 */
#include "zformats/md3.h"

#include "tests/support/byte_writer.h"
#include "tests/support/model_builders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace zsupport;
using zformats::md3_read;

// Writes v in little-endian order. The cast to unsigned makes the shift well defined for negative
// values, and at() throws if a patch would land outside the buffer.
void patch_i32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST(Md3Read, ReadsFramesAndSurfaceChain) {
    Md3Spec spec = md3_triangle_spec(2, 2);
    spec.name = "progs/player.md3";
    spec.flags = 7;
    spec.frames[1].origin = {1, 2, 3};
    spec.surfaces[1].shaders.push_back("second");
    auto built = build_md3(spec);

    auto r = md3_read(built.bytes);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->name, "progs/player.md3");
    EXPECT_EQ(r->flags, 7u);
    ASSERT_EQ(r->frames.size(), 2u);
    EXPECT_EQ(r->frames[1].name, "frame1");
    EXPECT_EQ(r->frames[0].mins, (zcore::Vec3{-1, -2, -3}));
    EXPECT_EQ(r->frames[1].origin, (zcore::Vec3{1, 2, 3}));
    EXPECT_EQ(r->frames[0].radius, 8.0f);
    ASSERT_EQ(r->surfaces.size(), 2u);
    // The second surface is checked because it can be reached only through the end offset of the
    // first.
    const auto& s = r->surfaces[1];
    EXPECT_EQ(s.name, "surface1");
    EXPECT_EQ(s.shaders, (std::vector<std::string>{"models/skin1.tga", "second"}));
    EXPECT_EQ(s.num_verts, 3u);
    ASSERT_EQ(s.triangles.size(), 1u);
    EXPECT_EQ(s.triangles[0], (std::array<int32_t, 3>{0, 1, 2}));
    ASSERT_EQ(s.st.size(), 3u);
    EXPECT_EQ(s.st[1], (std::array<float, 2>{1, 0}));
    // Two frames of three vertices, stored frame by frame, so index 5 is 1 * 3 + 2.
    ASSERT_EQ(s.xyz_normals.size(), 6u);
    // Frame 1, vertex 2: (3, 1, -2), normal bytes (2, 1).
    EXPECT_EQ(s.xyz_normals[5], (zformats::Md3XyzNormal{3, 1, -2, 2, 1}));
}

TEST(Md3Read, SurfaceWithMoreFramesKeepsTheModelsFrames) {
    Md3Spec spec = md3_triangle_spec(1, 1);
    spec.surfaces[0].frame_count = 3;
    // Two extra frames of data that the model does not use.
    for (int i = 0; i < 6; ++i) spec.surfaces[0].xyz.push_back({9, 9, 9, 0, 0});
    auto r = md3_read(build_md3(spec).bytes);
    ASSERT_TRUE(r) << r.error().display();
    // Three entries remain from the nine in the file: one model frame of three vertices. The
    // opposite case, a surface with fewer frames than the model, is an error in
    // FailuresNameTheFieldAndPosition.
    ASSERT_EQ(r->surfaces[0].xyz_normals.size(), 3u);
    EXPECT_EQ(r->surfaces[0].xyz_normals[2].x, 3);
}

TEST(Md3Read, TagsAreNeverRead) {
    auto built = build_md3(md3_triangle_spec(1, 1));
    // Values that no reader could follow, so success shows that these header fields are not used.
    patch_i32(built.bytes, 80, 1000000); // tag count
    patch_i32(built.bytes, 96, -7);      // tags offset
    patch_i32(built.bytes, 104, -1);     // end offset
    EXPECT_TRUE(md3_read(built.bytes));
}

// expected is a function because some messages contain the file size or a surface start, known
// only once the model is built. It gets the bytes after the damage.
struct Md3Case {
    const char* what;
    std::function<void(Md3Bytes&)> damage;
    std::function<std::string(const Md3Bytes&)> expected;
};

TEST(Md3Read, FailuresNameTheFieldAndPosition) {
    // Two frames and two surfaces: 108-byte header, frames from 108 to 220, surfaces after.
    const auto text = [](std::string s) { return [s](const Md3Bytes&) { return s; }; };
    // A position is the one just after the field that was read: the frame count occupies bytes 76
    // to 79 and is reported at 80. Inside a surface, positions count from the start of that
    // surface, so the same damage in the first or second one reports the same offset. The empty
    // model checks come after all the counts, at 92.
    const Md3Case cases[] = {
        {"magic", [](Md3Bytes& b) { b.bytes[0] = 'X'; }, text("md3: bad magic (at offset 4)")},
        {"version", [](Md3Bytes& b) { patch_i32(b.bytes, kMd3HeaderVersion, 14); },
         text("md3: unsupported version 14 (at offset 8)")},
        {"no frames, no surfaces",
         [](Md3Bytes& b) {
             // With both counts at zero the frame message must win, which fixes the order of the
             // two checks.
             patch_i32(b.bytes, kMd3HeaderNumFrames, 0);
             patch_i32(b.bytes, kMd3HeaderNumSurfaces, 0);
         },
         text("md3: model has no frames (at offset 92)")},
        {"no surfaces", [](Md3Bytes& b) { patch_i32(b.bytes, kMd3HeaderNumSurfaces, 0); },
         text("md3: model has no surfaces (at offset 92)")},
        {"negative frames", [](Md3Bytes& b) { patch_i32(b.bytes, kMd3HeaderNumFrames, -1); },
         text("md3: negative frame count -1 (at offset 80)")},
        {"huge surfaces", [](Md3Bytes& b) { patch_i32(b.bytes, kMd3HeaderNumSurfaces, 100000); },
         text("md3: surface count 100000 exceeds data size (at offset 88)")},
        {"frames offset",
         [](Md3Bytes& b) {
             // One past the size is the smallest offset that counts as past the end.
             patch_i32(b.bytes, kMd3HeaderOfsFrames, static_cast<int32_t>(b.bytes.size()) + 1);
         },
         [](const Md3Bytes& b) {
             return "md3: frames offset " + std::to_string(b.bytes.size() + 1) + " past end " +
                    std::to_string(b.bytes.size()) + " (at offset 96)";
         }},
        {"negative surfaces offset", [](Md3Bytes& b) { patch_i32(b.bytes, kMd3HeaderOfsSurfaces, -4); },
         text("md3: negative surfaces offset -4 (at offset 104)")},
        {"chain past the end",
         [](Md3Bytes& b) { patch_i32(b.bytes, b.surface_offsets[0] + kMd3SurfaceOfsEnd, 1000000); },
         [](const Md3Bytes& b) {
             // The bad start is found when the reader tries to move on to the second surface, so
             // this position is counted in the file: 108 + 2 * 56 = 220, just after the frames.
             return "md3: surface offset " + std::to_string(b.surface_offsets[0] + 1000000) +
                    " out of bounds (at offset 220)";
         }},
        {"surface frames below the model's",
         [](Md3Bytes& b) { patch_i32(b.bytes, b.surface_offsets[0] + kMd3SurfaceNumFrames, 1); },
         text("md3: surface frame count 1 < header 2 (at offset 76)")},
        {"end offset zero",
         [](Md3Bytes& b) { patch_i32(b.bytes, b.surface_offsets[0] + kMd3SurfaceOfsEnd, 0); },
         text("md3: invalid surface ofs_end 0 (at offset 108)")},
        {"second surface, relative position",
         [](Md3Bytes& b) { patch_i32(b.bytes, b.surface_offsets[1] + kMd3SurfaceOfsEnd, -5); },
         text("md3: invalid surface ofs_end -5 (at offset 108)")},
        {"triangle index equals the vertex count",
         [](Md3Bytes& b) {
             const size_t s = b.surface_offsets[1];
             // With three vertices, 3 is the smallest index out of range. The error comes after
             // the whole triangle is read: 108 + 68 + 12 = 188.
             patch_i32(b.bytes, s + 108 + 68 + 4, 3); // shader block, then the second index
         },
         text("md3: triangle vertex index out of range (at offset 188)")},
        {"negative triangle index",
         [](Md3Bytes& b) { patch_i32(b.bytes, b.surface_offsets[0] + 108 + 68, -1); },
         text("md3: triangle vertex index out of range (at offset 188)")},
        {"vertex count past the data",
         [](Md3Bytes& b) { patch_i32(b.bytes, b.surface_offsets[1] + kMd3SurfaceNumVerts, 1000); },
         text("md3: vertex count 1000 exceeds data size (at offset 84)")},
        {"xyz offset past the surface's data",
         [](Md3Bytes& b) { patch_i32(b.bytes, b.surface_offsets[1] + kMd3SurfaceOfsXyz, 100000); },
         [](const Md3Bytes& b) {
             // The xyz offset counts from the surface, so its limit is what is left of the file
             // from there.
             return "md3: surface xyz offset 100000 past end " +
                    std::to_string(b.bytes.size() - b.surface_offsets[1]) + " (at offset 104)";
         }},
        {"truncated inside the vertices",
         [](Md3Bytes& b) { b.bytes.erase(b.bytes.end() - 3, b.bytes.end()); },
         [](const Md3Bytes& b) {
             // The last vertex starts 8 bytes before the original end; its z is the first field cut short.
             return "md3: unexpected end of data reading 2 bytes (at offset " +
                    std::to_string(b.bytes.size() + 3 - 8 + 4 - b.surface_offsets[1]) + ")";
         }},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so that one case's damage does not reach the next.
        Md3Bytes built = build_md3(md3_triangle_spec(2, 2));
        c.damage(built);
        auto r = md3_read(built.bytes);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().display(), c.expected(built)) << c.what;
    }
}

TEST(Md3Read, SurfaceStartAtTheEndFailsOnItsFirstRead) {
    auto built = build_md3(md3_triangle_spec(1, 1));
    // A start equal to the file size passes the bounds check, since it is not past the end. The
    // surface then has no bytes, and reading its magic fails at relative offset 0.
    patch_i32(built.bytes, kMd3HeaderOfsSurfaces, static_cast<int32_t>(built.bytes.size()));
    auto r = md3_read(built.bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "md3: unexpected end of data reading 4 bytes (at offset 0)");
}

TEST(Md3Read, EveryPrefixFailsCleanly) {
    const auto bytes = build_md3(md3_triangle_spec(2, 2)).bytes;
    // Starts with an empty file and stops one byte short of the full one, so a cut falls inside
    // every field once. The vertices end the file, which is why even the longest prefix must fail.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
        auto r = md3_read(cut);
        ASSERT_FALSE(r) << n;
        EXPECT_EQ(r.error().format, std::string("md3"));
    }
}

} // namespace

// Surfaces whose offsets all point at one shared block each pass their own checks; together they may not
// decode more than the model cap.
TEST(Md3Read, SurfacesSharingTheirDataAreCapped) {
    // A vertex takes 8 bytes of st and 8 of xyz, and 65536 * 16 is 1 MiB. The file itself is only
    // a little larger than that, so a limit based on file size would not stop the 600 decoded
    // copies.
    constexpr uint32_t kVerts = 65536;  // 1 MiB of st and xyz per surface
    constexpr uint32_t kSurfaces = 600; // 600 MiB if every surface were decoded
    constexpr uint32_t kHeader = 108, kFrame = 56, kSurfaceHeader = 108;
    // The shared block starts right after the last surface header: 108 + 56 + 600 * 108 = 64964.
    const uint32_t data = kHeader + kFrame + kSurfaces * kSurfaceHeader;
    zsupport::ByteWriter w;
    w.str("KXP3").i32(15).str_fixed("shared", 64).u32(0);
    w.u32(1).u32(0).u32(kSurfaces).u32(0);              // frames, tags, surfaces, skins
    w.u32(kHeader).u32(0).u32(kHeader + kFrame).u32(0); // ofs frames, tags, surfaces, end
    w.fill(kFrame);
    for (uint32_t i = 0; i < kSurfaces; ++i) {
        const uint32_t start = kHeader + kFrame + i * kSurfaceHeader;
        // Offsets count from the surface's own start, so each surface needs a different value to
        // reach the same block: 64800 for the first, 108 for the last.
        const uint32_t rel = data - start;
        w.str("KXP3").str_fixed("s", 64).u32(0).u32(1).u32(0).u32(kVerts).u32(0);
        // Triangles and shaders have a count of zero, so their offsets just need to be in range.
        // The xyz data follows the st data, 65536 * 8 bytes further on. The end offset equals the
        // header size, so the next surface header follows directly.
        w.u32(rel).u32(rel).u32(rel).u32(rel + kVerts * 8).i32(static_cast<int32_t>(kSurfaceHeader));
    }
    w.fill(size_t{kVerts} * 16);
    auto model = zformats::md3_read(w.data());
    ASSERT_FALSE(model);
    // The message has no position, because the limit concerns the total and not a single field.
    EXPECT_EQ(model.error().display(), "md3: model too large");
}
