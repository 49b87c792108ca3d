/*
 * Builds binary models in memory from an MdlSpec, parses them with mdl_read and compares the
 * decoded fields or the error text. Valid variants are made by editing the spec before build_mdl
 * runs; broken ones by patching or cutting the finished bytes, or by a count override in the spec.
 * Error messages carry byte offsets, so the failure tests also pin the file layout and the moment
 * at which a field is checked. The last test looks at the table of vertex normals and needs no
 * model.
 */
#include "zformats/mdl.h"

#include "tests/support/format_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace zsupport;
using zformats::AliasVertex;
using zformats::mdl_read;

// Writes the low byte first, as the format is little-endian. The cast to unsigned makes the shift
// plain for negative values: -2 is stored as FE FF FF FF. An offset past the end throws from at()
// instead of writing outside the buffer.
void patch_i32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST(MdlRead, ReadsHeaderSkinsCoordinatesTrianglesAndFrames) {
    MdlSpec spec = mdl_small_spec(4, 2);
    spec.scale = {0.5f, 1.5f, 2.0f};
    spec.translate = {-1, -2, -3};
    spec.eye = {0, 0, 22};
    spec.radius = 30;
    spec.sync_type = 1;
    spec.flags = 8;
    spec.size = 12.5f;
    auto r = mdl_read(build_mdl(spec));
    ASSERT_TRUE(r) << r.error().display();
    const auto& m = *r;
    EXPECT_EQ(m.scale, (zcore::Vec3{0.5f, 1.5f, 2.0f}));
    EXPECT_EQ(m.translate, (zcore::Vec3{-1, -2, -3}));
    EXPECT_EQ(m.eye_position, (zcore::Vec3{0, 0, 22}));
    EXPECT_EQ(m.bounding_radius, 30);
    EXPECT_EQ(m.skin_width, 8u);
    EXPECT_EQ(m.skin_height, 4u);
    EXPECT_EQ(m.num_verts, 4u);
    EXPECT_EQ(m.sync_type, 1u);
    EXPECT_EQ(m.flags, 8u);
    EXPECT_EQ(m.size, 12.5f);
    ASSERT_EQ(m.skins.size(), 1u);
    // Empty intervals mark a plain skin. It still sits in a list of images, with one entry, and
    // plain frames below are held the same way.
    EXPECT_TRUE(m.skins[0].intervals.empty());
    ASSERT_EQ(m.skins[0].images.size(), 1u);
    EXPECT_EQ(m.skins[0].images[0], spec.skins[0].images[0]);
    ASSERT_EQ(m.tex_coords.size(), 4u);
    EXPECT_EQ(m.tex_coords[3], (zformats::AliasTexCoord{1, 3, 6}));
    ASSERT_EQ(m.triangles.size(), 2u);
    EXPECT_EQ(m.triangles[1], (zformats::AliasTriangle{1, {0, 2, 3}}));
    ASSERT_EQ(m.frames.size(), 2u);
    const auto& g = m.frames[1];
    EXPECT_TRUE(g.intervals.empty());
    ASSERT_EQ(g.frames.size(), 1u);
    EXPECT_EQ(g.frames[0].name, "frame1");
    EXPECT_EQ(g.bbox_max, (AliasVertex{4, 8, 12, 0}));
    // A plain frame stores one box, which appears both on the pose and on the entry around it.
    EXPECT_EQ(g.frames[0].bbox_max, g.bbox_max);
    ASSERT_EQ(g.frames[0].verts.size(), 4u);
    EXPECT_EQ(g.frames[0].verts[3], (AliasVertex{4, 6, 9, 3}));
}

TEST(MdlRead, SkinAndFrameGroups) {
    MdlSpec spec = mdl_small_spec(3, 0);
    // Skins in the small spec are 8 x 4, so an image is 32 bytes.
    std::vector<uint8_t> a(32, 1), b(32, 2);
    MdlSkinSpec skin_group;
    skin_group.group = true;
    skin_group.group_type = 2; // any non-zero type word is a group
    skin_group.intervals = {0.1f, 0.2f};
    skin_group.images = {a, b};
    // The small spec already has one plain skin, so the two groups end up at indices 1 and 2.
    spec.skins.push_back(skin_group);
    MdlSkinSpec group_of_one;
    group_of_one.group = true;
    group_of_one.intervals = {0.5f};
    group_of_one.images = {b};
    spec.skins.push_back(group_of_one);

    MdlFrameSpec frames;
    frames.group = true;
    // This box differs from those of the poses, which proves that the group's box is read from the
    // file and not computed from its members.
    frames.bbox_min = {1, 2, 3, 0};
    frames.bbox_max = {9, 8, 7, 0};
    frames.intervals = {0.1f, 0.3f};
    for (int i = 0; i < 2; ++i) {
        MdlPoseSpec p;
        p.name = "run" + std::to_string(i);
        p.bbox_max = {5, 5, 5, 5};
        // Only the first byte of the last vertex changes with the pose, so the check on pose 1
        // would notice vertices taken from pose 0.
        p.verts = {{1, 1, 1, 1}, {2, 2, 2, 2}, {static_cast<uint8_t>(i), 3, 3, 3}};
        frames.poses.push_back(p);
    }
    spec.frames.push_back(frames);
    auto r = mdl_read(build_mdl(spec));
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->skins.size(), 3u);
    EXPECT_EQ(r->skins[1].intervals, (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(r->skins[1].images, (std::vector<std::vector<uint8_t>>{a, b}));
    // A group of one differs from a single skin only by its interval.
    EXPECT_EQ(r->skins[2].intervals.size(), 1u);
    EXPECT_EQ(r->skins[2].images.size(), 1u);
    ASSERT_EQ(r->frames.size(), 1u);
    const auto& g = r->frames[0];
    EXPECT_EQ(g.intervals, (std::vector<float>{0.1f, 0.3f}));
    EXPECT_EQ(g.bbox_min, (AliasVertex{1, 2, 3, 0}));
    EXPECT_EQ(g.bbox_max, (AliasVertex{9, 8, 7, 0}));
    ASSERT_EQ(g.frames.size(), 2u);
    EXPECT_EQ(g.frames[1].name, "run1");
    EXPECT_EQ(g.frames[1].verts[2], (AliasVertex{1, 3, 3, 3}));
    EXPECT_EQ(g.frames[0].bbox_max, (AliasVertex{5, 5, 5, 5}));
}

TEST(MdlRead, EdgeShapesParse) {
    struct Case {
        const char* name;
        std::function<void(MdlSpec&)> change;
        std::function<void(const zformats::AliasModel&)> check;
    };
    // The first function edits the spec before it is built, the second inspects the parsed model.
    // The 16-character name fills its field with no terminating zero, so reading must stop at the
    // field's end and not at a zero byte.
    const std::vector<Case> cases = {
        {"no vertices, triangles, frames or skins",
         [](MdlSpec& s) {
             s = mdl_small_spec(0, 0);
             s.skins.clear();
         },
         [](const zformats::AliasModel& m) {
             EXPECT_TRUE(m.skins.empty());
             EXPECT_TRUE(m.frames.empty());
             EXPECT_TRUE(m.triangles.empty());
         }},
        {"zero vertices give empty poses", [](MdlSpec& s) { s = mdl_small_spec(0, 2); },
         [](const zformats::AliasModel& m) {
             ASSERT_EQ(m.frames.size(), 2u);
             EXPECT_TRUE(m.frames[0].frames[0].verts.empty());
         }},
        {"skin 16384 x 1",
         [](MdlSpec& s) {
             // The image has to change along with the size, because the reader derives the number
             // of skin bytes from width times height.
             s.skin_width = 16384;
             s.skin_height = 1;
             s.skins[0].images[0].assign(16384, 7);
         },
         [](const zformats::AliasModel& m) { EXPECT_EQ(m.skins[0].images[0].size(), 16384u); }},
        {"index num_verts - 1 passes",
         [](MdlSpec& s) {
             // With four vertices, 3 is the last valid index; the failure table below shows that 4
             // is refused.
             s.triangles[0] = {0, 3, 3, 3};
         },
         [](const zformats::AliasModel& m) { EXPECT_EQ(m.triangles[0].vertices[0], 3); }},
        {"16-byte frame name", [](MdlSpec& s) { s.frames[0].poses[0].name = "abcdefghijklmnop"; },
         [](const zformats::AliasModel& m) { EXPECT_EQ(m.frames[0].frames[0].name, "abcdefghijklmnop"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new spec for each case keeps one edit from leaking into the next.
        MdlSpec spec = mdl_small_spec(4, 1);
        c.change(spec);
        auto bytes = build_mdl(spec);
        bytes.insert(bytes.end(), {1, 2, 3}); // trailing bytes are ignored
        auto r = mdl_read(bytes);
        ASSERT_TRUE(r) << r.error().display();
        c.check(*r);
    }
}

TEST(MdlRead, FailuresGiveExactMessages) {
    // After the header come a 4-byte type word and 32 pixels. Then follow four texture coordinates
    // of 12 bytes, 48 in all, and triangles of 16 bytes: one word and three indices. So skins_end
    // + 48 + 4 is the first index of triangle 0, and skins_end + 48 + 16 + 12 is the last index of
    // triangle 1.
    const size_t skins_end = kMdlHeaderSize + 4 + 32; // one single 8x4 skin
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string want;
    };
    // For a bad value the offset is the position after the bytes read so far: the magic fills
    // bytes 0 to 3 and reports 4. Skin width and height are judged together, hence 60 for both,
    // and an index error is reported at the end of its triangle. For truncated data the offset is
    // where the failing read began: with 30 bytes left, the 4-byte read at 28 does not fit.
    const std::vector<Case> cases = {
        {"magic", [](auto& b) { b[0] = 'X'; }, "mdl: bad magic (at offset 4)"},
        {"version", [](auto& b) { patch_i32(b, kMdlHeaderVersion, 7); },
         "mdl: unsupported version 7 (at offset 8)"},
        {"skin too wide",
         [](auto& b) {
             // One more than the 16384 x 1 skin that EdgeShapesParse accepts. Offset 56, the word
             // after the width, is the height.
             patch_i32(b, kMdlHeaderSkinWidth, 16385);
             patch_i32(b, 56, 1);
         },
         "mdl: bad skin size 16385x1 (at offset 60)"},
        {"skin width 0",
         [](auto& b) {
             patch_i32(b, kMdlHeaderSkinWidth, 0);
             patch_i32(b, 56, 64);
         },
         "mdl: bad skin size 0x64 (at offset 60)"},
        {"negative skin height", [](auto& b) { patch_i32(b, 56, -2); },
         "mdl: bad skin size 8x-2 (at offset 60)"},
        {"negative skins", [](auto& b) { patch_i32(b, kMdlHeaderNumSkins, -1); },
         "mdl: negative skin count -1 (at offset 52)"},
        {"too many vertices", [](auto& b) { patch_i32(b, kMdlHeaderNumVerts, 100000); },
         "mdl: vertex count 100000 exceeds data size (at offset 64)"},
        {"too many triangles", [](auto& b) { patch_i32(b, kMdlHeaderNumTris, 0x7FFFFFFF); },
         "mdl: triangle count 2147483647 exceeds data size (at offset 68)"},
        {"negative frames", [](auto& b) { patch_i32(b, kMdlHeaderNumFrames, -5); },
         "mdl: negative frame count -5 (at offset 72)"},
        {"index equal to count", [=](auto& b) { patch_i32(b, skins_end + 4 * 12 + 4, 4); },
         "mdl: triangle vertex index out of range (at offset " + std::to_string(skins_end + 48 + 16) + ")"},
        {"negative index", [=](auto& b) { patch_i32(b, skins_end + 4 * 12 + 16 + 12, -1); },
         "mdl: triangle vertex index out of range (at offset " + std::to_string(skins_end + 48 + 32) + ")"},
        {"truncated inside a pose", [](auto& b) { b.erase(b.end() - 3, b.end()); },
         "mdl: unexpected end of data reading 4 bytes (at offset "},
        {"truncated header", [](auto& b) { b.resize(30); },
         "mdl: unexpected end of data reading 4 bytes (at offset 28)"},
        {"truncated skin", [](auto& b) { b.resize(kMdlHeaderSize + 4 + 10); },
         "mdl: unexpected end of data reading 32 bytes (at offset 88)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = build_mdl(mdl_small_spec(4, 1));
        c.damage(bytes);
        auto r = mdl_read(bytes);
        ASSERT_FALSE(r);
        // Only the length of the expected text is compared, so a row may leave the end open, as
        // the one cut inside a pose does with its offset.
        EXPECT_EQ(r.error().display().substr(0, c.want.size()), c.want);
    }
}

TEST(MdlRead, GroupCountsAreChecked) {
    struct Case {
        const char* name;
        bool skin;
        int32_t count;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"negative skin group", true, -3, "mdl: negative skin group count -3"},
        {"huge skin group", true, 1000, "mdl: skin group count 1000 exceeds data size"},
        {"negative frame group", false, -1, "mdl: negative frame group count -1"},
        {"huge frame group", false, 5000, "mdl: frame group count 5000 exceeds data size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MdlSpec spec = mdl_small_spec(4, 1);
        if (c.skin) {
            spec.skins[0].group = true;
            spec.skins[0].intervals = {0.1f};
            // The override puts a count in the file that disagrees with the single interval
            // present. A count too large for the data must be reported as such and not as an
            // unexpected end. The group flag is needed because a plain skin has no count.
            spec.skins[0].count_override = c.count;
        } else {
            spec.frames[0].group = true;
            spec.frames[0].intervals = {0.1f};
            spec.frames[0].count_override = c.count;
        }
        auto r = mdl_read(build_mdl(spec));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display().substr(0, c.want.size()), c.want);
    }
}

TEST(MdlVertexNormals, UnitDirectionsCoveringTheSphere) {
    auto n = zformats::mdl_vertex_normals();
    ASSERT_EQ(n.size(), 162u);
    EXPECT_EQ(n[0], (zcore::Vec3{-0.525731f, 0, 0.850651f}));
    EXPECT_EQ(n[161], (zcore::Vec3{-0.688191f, -0.587785f, -0.425325f}));
    auto dot = [](const zcore::Vec3& a, const zcore::Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    for (size_t i = 0; i < n.size(); ++i) {
        // Entries have six decimals, so a component is off by at most 5e-7 and the squared length
        // by about 2 * 5e-7 * 1.732 = 1.7e-6, just inside the tolerance.
        EXPECT_NEAR(dot(n[i], n[i]), 1.0f, 2e-6f) << i;
        // The set is symmetric through the centre, and no two entries are close to each other.
        bool opposite = false;
        for (size_t j = 0; j < n.size(); ++j) {
            if (j != i) {
                // A dot product below 0.97 means more than 14 degrees apart, so a duplicated or
                // mistyped entry would show. The entry itself is skipped because its product is 1.
                EXPECT_LT(dot(n[i], n[j]), 0.97f) << i << " " << j;
            }
            opposite |= dot(n[i], n[j]) < -0.999999f;
        }
        EXPECT_TRUE(opposite) << i;
    }
    // Every direction has a normal within about 11 degrees; straight up and down are entries themselves.
    for (int k = 0; k < 500; ++k) {
        // Spreads 500 directions evenly: z falls in equal steps, which cover equal areas of a
        // sphere, while the angle advances by the golden angle in radians. z runs from 0.998 to
        // -0.998 and never reaches the poles, so these are checked separately below.
        float z = 1.0f - 2.0f * (k + 0.5f) / 500.0f;
        float r = std::sqrt(1.0f - z * z), a = 2.399963f * static_cast<float>(k);
        zcore::Vec3 d{r * std::cos(a), r * std::sin(a), z};
        // -1 is the smallest dot product of two unit vectors, so the first normal compared can
        // replace it.
        float best = -1;
        for (const zcore::Vec3& v : n) best = std::max(best, dot(v, d));
        EXPECT_GT(best, 0.981f) << k;
    }
    for (float z : {1.0f, -1.0f}) {
        float best = -1;
        // v.z * z is the dot product with the straight up or down direction, whose other
        // components are 0.
        for (const zcore::Vec3& v : n) best = std::max(best, v.z * z);
        EXPECT_FLOAT_EQ(best, 1.0f);
    }
}

} // namespace
