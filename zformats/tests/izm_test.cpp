/*
 * Builds a small valid model in memory, changes its description or its finished bytes, and checks
 * what the reader returns or which error it reports. Table cases pair an edit made before building
 * with damage done afterwards, and one runner builds, reads and compares the display text. They
 * cover header limits, section ranges and the choice of vertex arrays. A second group hands single
 * component values straight to the decoders, each through a fresh reader because decoding moves
 * the position. The last test cuts the file at every length below the full one.
 */
#include "zformats/izm.h"

#include "tests/support/byte_writer.h"
#include "tests/support/model_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace zsupport;
using zformats::FormatReader;
using zformats::izm_read;
using zformats::IzmComponentFormat;

// Overwrites a little-endian field in a finished file, so that the header can contradict the
// sections behind it. at() throws if the position lies outside the vector.
void patch_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Three vertices, one triangle, two joints with poses, two frames of three channels, bounds per frame.
IzmSpec small_model() {
    IzmSpec s;
    const uint32_t body = s.add_text("body");
    const uint32_t skin = s.add_text("skin.tga");
    const uint32_t root = s.add_text("root");
    const uint32_t idle = s.add_text("idle");
    s.num_vertexes = 3;
    // Name and material are offsets into the text block; after them come first vertex and vertex
    // count, then first triangle and triangle count.
    s.meshes = {{body, skin, 0, 3, 0, 1}};
    // Positions with four components per vertex: the fourth is dropped.
    s.arrays.push_back(izm_array(0, 7, 4, izm_f32_data({1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99})));
    // The arguments are attribute type, component format, components per vertex and data. Types 0,
    // 1, 4 and 5 are read back as positions, texture coordinates, blend indexes and blend weights.
    // No normals are given, so the reader has to fill them in.
    s.arrays.push_back(izm_array(1, 7, 2, izm_f32_data({0, 0, 1, 0, 0, 1})));
    s.arrays.push_back(izm_array(4, 1, 4, izm_u8_data({0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1})));
    s.arrays.push_back(
        izm_array(5, 7, 4, izm_f32_data({0.5f, -1, 2, 0, 1, 0, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f})));
    s.triangles = {{0, 1, 2}};
    s.joints = {{root, -1, {1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, {0, 0, {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
    s.poses = {IzmPoseSpec{}, IzmPoseSpec{}};
    // Mask 0x7 selects three channels, matching num_framechannels: 2 frames x 3 gives the 6 values
    // in frames.
    s.poses[0].channel_mask = 0x7;
    s.poses[0].channel_scale = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    s.anims = {{idle, 0, 2, 10.0f, 1}};
    s.num_frames = 2;
    s.num_framechannels = 3;
    s.frames = {1, 2, 3, 4, 5, 6};
    s.bounds = {{{-1, -1, -1}, {1, 1, 1}, 1.5f, 2}, {{-2, -2, -2}, {2, 2, 2}, 3, 4}};
    return s;
}

TEST(IzmRead, ReadsEverySection) {
    auto r = izm_read(build_izm(small_model()));
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->meshes.size(), 1u);
    EXPECT_EQ(r->meshes[0].name, "body");
    EXPECT_EQ(r->meshes[0].material, "skin.tga");
    EXPECT_EQ(r->meshes[0].num_vertexes, 3u);
    ASSERT_EQ(r->positions.size(), 3u);
    EXPECT_EQ(r->positions[1], (zcore::Vec3{4, 5, 6}));
    EXPECT_EQ(r->texcoords[2], (std::array<float, 2>{0, 1}));
    EXPECT_EQ(r->normals[0], (zcore::Vec3{0, 0, 1})); // no normal array
    EXPECT_EQ(r->blend_indexes[2], (std::array<uint8_t, 4>{1, 1, 1, 1}));
    // Float weights are clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and so 128, -1
    // gives 0, 2 gives 255. They are not renormalised: four times 0.25 becomes 4 x 64 = 256.
    EXPECT_EQ(r->blend_weights[0], (std::array<uint8_t, 4>{128, 0, 255, 0}));
    EXPECT_EQ(r->blend_weights[2], (std::array<uint8_t, 4>{64, 64, 64, 64}));
    ASSERT_EQ(r->triangles.size(), 1u);
    ASSERT_EQ(r->joints.size(), 2u);
    EXPECT_EQ(r->joints[0].name, "root");
    EXPECT_EQ(r->joints[1].parent, 0);
    EXPECT_EQ(r->joints[0].translate, (zcore::Vec3{1, 0, 0}));
    ASSERT_EQ(r->poses.size(), 2u);
    EXPECT_EQ(r->poses[0].channel_mask, 0x7u);
    EXPECT_EQ(r->poses[0].channel_offset[6], 1.0f);
    ASSERT_EQ(r->anims.size(), 1u);
    EXPECT_EQ(r->anims[0].name, "idle");
    EXPECT_EQ(r->anims[0].framerate, 10.0f);
    EXPECT_EQ(r->frames, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(r->bounds.size(), 2u);
    EXPECT_EQ(r->bounds[1].radius, 4.0f);
    EXPECT_EQ(r->num_frames, 2u);
    EXPECT_EQ(r->num_framechannels, 3u);
}

TEST(IzmRead, DefaultsForMissingAttributes) {
    IzmSpec s;
    s.num_vertexes = 2;
    auto r = izm_read(build_izm(s));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->positions, (std::vector<zcore::Vec3>(2, {0, 0, 0})));
    EXPECT_EQ(r->normals, (std::vector<zcore::Vec3>(2, {0, 0, 1})));
    EXPECT_EQ(r->blend_indexes, (std::vector<std::array<uint8_t, 4>>(2, {0, 0, 0, 0})));
    // Full weight on the first index, which defaults to 0, ties the vertex to joint 0 alone.
    EXPECT_EQ(r->blend_weights, (std::vector<std::array<uint8_t, 4>>(2, {255, 0, 0, 0})));
    EXPECT_EQ(r->texcoords.size(), 2u);
}

// edit changes the description, so the file is built from the new values; damage changes bytes
// afterwards and can make header and sections disagree. Either may be null and is then skipped.
// expected is compared whole, with format tag and any offset.
struct IzmCase {
    const char* what;
    std::function<void(IzmSpec&)> edit;                // before building
    std::function<void(std::vector<uint8_t>&)> damage; // after building
    std::string expected;                              // display text; empty = must succeed
};

// Returns void, so a fatal assertion ends just this case and the calling loop goes on to the next.
void run(const IzmCase& c) {
    IzmSpec spec = small_model();
    if (c.edit) c.edit(spec);
    auto bytes = build_izm(spec);
    if (c.damage) c.damage(bytes);
    auto r = izm_read(bytes);
    if (c.expected.empty()) {
        EXPECT_TRUE(r) << c.what << ": " << (r ? "" : r.error().display());
    } else {
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().display(), c.expected) << c.what;
    }
}

TEST(IzmRead, HeaderAndLimits) {
    const auto set = [](size_t at, uint32_t v) {
        return [=](std::vector<uint8_t>& b) { patch_u32(b, at, v); };
    };
    // The magic takes 16 bytes and the version the next 4, hence offsets 16 and 20 in the errors.
    // Limits are inclusive: 1000000 vertexes pass, 1000001 don't.
    const IzmCase cases[] = {
        {"magic only", nullptr, [](std::vector<uint8_t>& b) { b.resize(16); },
         "izm: unexpected end of data reading 4 bytes (at offset 16)"},
        {"bad magic", nullptr, [](std::vector<uint8_t>& b) { b[15] = 'X'; }, "izm: bad magic (at offset 16)"},
        {"version 1", nullptr, set(kIzmHeaderVersion, 1), "izm: unsupported version 1 (at offset 20)"},
        {"short header", nullptr, [](std::vector<uint8_t>& b) { b.resize(100); },
         "izm: unexpected end of data reading 4 bytes (at offset 100)"},
        {"vertexes at the limit",
         [](IzmSpec& s) {
             // Without vertex arrays a million vertexes need no bytes in the file; their
             // attributes are all defaults.
             s.arrays.clear();
             s.meshes.clear();
         },
         set(kIzmHeaderNumVertexes, 1000000), ""},
        {"vertexes past the limit", nullptr, set(kIzmHeaderNumVertexes, 1000001),
         "izm: excessive element count"},
        {"triangles past the limit", nullptr, set(kIzmHeaderNumTriangles, 2000001),
         "izm: excessive element count"},
        {"joints past the limit", nullptr, set(kIzmHeaderNumJoints, 4097), "izm: excessive element count"},
        {"poses past the limit", nullptr, set(kIzmHeaderNumPoses, 4097), "izm: excessive element count"},
        {"frames past the baking limit", nullptr, set(kIzmHeaderNumFrames, 65537),
         "izm: excessive element count"},
        {"frames at the limit without channels",
         [](IzmSpec& s) {
             // Zero channels per frame leave the frame section empty, so 65536 frames need no
             // data.
             s.num_framechannels = 0;
             s.bounds.clear();
         },
         set(kIzmHeaderNumFrames, 65536), ""},
        {"baked poses past 512 MiB", nullptr,
         [](std::vector<uint8_t>& b) {
             // Each count is at its own limit and passes alone, but 4096 x 65536 = 268435456
             // matrices of twelve floats come to 12 GiB, so the product needs its own test.
             patch_u32(b, kIzmHeaderNumJoints, 4096);
             patch_u32(b, kIzmHeaderNumFrames, 65536);
         },
         "izm: model too large"},
        {"limits are tested before any section", nullptr,
         [](std::vector<uint8_t>& b) {
             patch_u32(b, kIzmHeaderOfsMeshes, 4000);
             patch_u32(b, kIzmHeaderNumPoses, 5000);
         },
         "izm: excessive element count"},
    };
    for (const auto& c : cases) run(c);
}

TEST(IzmRead, JointLimitPassesAndTheSectionMustFit) {
    auto bytes = build_izm(small_model());
    // 4096 is exactly the limit, so the count passes and the section test decides: 4096 x 48 bytes
    // = 196608, more than the file holds. The section's offset depends on the layout, so only
    // parts of the message are compared.
    patch_u32(bytes, kIzmHeaderNumJoints, 4096);
    auto r = izm_read(bytes);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("joints ("), std::string::npos) << r.error().display();
    EXPECT_NE(r.error().message.find("+196608) out of bounds"), std::string::npos);
}

TEST(IzmRead, SectionsAndRanges) {
    const auto set = [](size_t at, uint32_t v) {
        return [=](std::vector<uint8_t>& b) { patch_u32(b, at, v); };
    };
    // Range errors name the section's offset and length in bytes: two meshes of 24 bytes give
    // 4000+48. A section without entries passes whatever its offset.
    const IzmCase cases[] = {
        {"meshes outside the file", [](IzmSpec& s) { s.meshes.push_back(s.meshes[0]); },
         set(kIzmHeaderOfsMeshes, 4000), "izm: meshes (4000+48) out of bounds"},
        {"empty section far away", [](IzmSpec& s) { s.meshes.clear(); },
         set(kIzmHeaderOfsMeshes, 0xFFFFFFF0u), ""},
        {"text outside the file", nullptr, set(kIzmHeaderNumText, 100000),
         "izm: text (124+100000) out of bounds"},
        {"mesh vertex range at the end",
         [](IzmSpec& s) {
             s.num_vertexes = 15;
             s.arrays.clear();
             s.meshes[0].first_vertex = 10;
             s.meshes[0].num_vertexes = 5;
         },
         nullptr, ""},
        {"mesh vertex range past the end",
         [](IzmSpec& s) {
             s.num_vertexes = 15;
             s.arrays.clear();
             // An empty range still needs a start within the count: 16 is past 15 and fails, while
             // 10 + 5 = 15 above just reaches the end and passes.
             s.meshes[0].first_vertex = 16;
             s.meshes[0].num_vertexes = 0;
         },
         nullptr, "izm: mesh vertex range out of bounds"},
        {"mesh vertex range overflowing 32 bits",
         [](IzmSpec& s) {
             // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would look in range, so the check must
             // not rely on a 32-bit sum.
             s.meshes[0].first_vertex = 0xFFFFFFFFu;
             s.meshes[0].num_vertexes = 2;
         },
         nullptr, "izm: mesh vertex range out of bounds"},
        {"mesh triangle range", [](IzmSpec& s) { s.meshes[0].num_triangles = 2; }, nullptr,
         "izm: mesh triangle range out of bounds"},
        {"triangle index at the vertex count", [](IzmSpec& s) { s.triangles[0][2] = 3; }, nullptr,
         "izm: triangle vertex index out of bounds"},
        {"bounds outside the file are dropped", nullptr, set(kIzmHeaderOfsBounds, 0xFFFFFF00u), ""},
    };
    for (const auto& c : cases) run(c);

    auto bytes = build_izm(small_model());
    // The two low bytes of the offset are enough, as this model is far smaller than 65536 bytes.
    const uint32_t ofs_frames = bytes[kIzmHeaderOfsFrames] | bytes[kIzmHeaderOfsFrames + 1] << 8;
    // 2 frames x 100000 channels x 2 bytes gives the 400000 in the message.
    patch_u32(bytes, kIzmHeaderNumFrameChannels, 100000);
    auto r = izm_read(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "izm: frames (" + std::to_string(ofs_frames) + "+400000) out of bounds");
}

TEST(IzmRead, BoundsOutsideTheFileLeaveTheListEmpty) {
    auto bytes = build_izm(small_model());
    // From here 40 bytes remain, room for one 32-byte entry but not for two. The list is dropped
    // whole, not shortened, and the read still succeeds.
    patch_u32(bytes, kIzmHeaderOfsBounds, static_cast<uint32_t>(bytes.size()) - 40);
    auto r = izm_read(bytes);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(r->bounds.empty());
}

TEST(IzmRead, FrameValuesFollowTheCounts) {
    IzmSpec s = small_model();
    // The header counts alone decide how many values are read, 3 x 5 = 15; the pose masks, which
    // would use fewer, play no part.
    s.num_frames = 3;
    s.num_framechannels = 5;
    s.bounds.clear();
    s.frames.clear();
    for (uint16_t i = 0; i < 15; ++i) s.frames.push_back(static_cast<uint16_t>(1000 + i));
    auto r = izm_read(build_izm(s));
    ASSERT_TRUE(r) << r.error().display();
    ASSERT_EQ(r->frames.size(), 15u);
    EXPECT_EQ(r->frames[14], 1014);
}

TEST(IzmRead, NamesFromTheTextBlock) {
    IzmSpec s = small_model();
    s.meshes[0].name = 1000;                                     // past the block
    s.text += "tail";                                            // no closing zero
    // size() must be read after the append. This offset is where the block ends and gives an empty
    // name; the one below is four bytes earlier, where an unterminated name runs up to the end.
    s.meshes[0].material = static_cast<uint32_t>(s.text.size()); // exactly at its end
    s.anims[0].name = static_cast<uint32_t>(s.text.size()) - 4;
    auto r = izm_read(build_izm(s));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->meshes[0].name, "");
    EXPECT_EQ(r->meshes[0].material, "");
    EXPECT_EQ(r->anims[0].name, "tail");
    EXPECT_EQ(zformats::izm_text_at(std::vector<uint8_t>{'a', 0xFF, 0}, 0), "a\xEF\xBF\xBD");
}

TEST(IzmRead, VertexArraySelection) {
    const auto arrays = [](std::vector<IzmArraySpec> a) {
        // The inner function keeps its own copy of the list, because the parameter is gone by the
        // time the case runs.
        return [a](IzmSpec& s) {
            s.arrays = a;
            s.num_vertexes = 3;
        };
    };
    const auto f32 = [](uint32_t type, uint32_t size, std::vector<float> v) {
        return izm_array(type, 7, size, izm_f32_data(v));
    };
    // An unknown format is skipped before its size and offset are looked at, so size 0 and a far
    // offset pass. A known format is checked even when its type is unused: 3 vertexes x 1 byte
    // gives 5000+3. Blend indexes in an unusable format fail the read, unless an earlier array has
    // already supplied them.
    const IzmCase cases[] = {
        {"unknown format skipped unchecked", arrays({izm_array(0, 9, 0, {}, 0xFFFFFFF0u)}), nullptr, ""},
        {"size 0", arrays({izm_array(0, 7, 0, {})}), nullptr, "izm: invalid vertex array size 0"},
        {"size 17", arrays({izm_array(0, 7, 17, {})}), nullptr, "izm: invalid vertex array size 17"},
        {"unused type still range-checked", arrays({izm_array(3, 1, 1, {}, 5000)}), nullptr,
         "izm: vertex data (5000+3) out of bounds"},
        {"blend indexes as halves", arrays({izm_array(4, 6, 4, std::vector<uint8_t>(24, 0))}), nullptr,
         "izm: unknown blend index format 6 (at offset 0)"},
        {"blend indexes as halves after a good array",
         arrays({izm_array(4, 1, 4, std::vector<uint8_t>(12, 1)),
                 izm_array(4, 6, 4, std::vector<uint8_t>(24, 0))}),
         nullptr, ""},
        {"blend indexes as doubles, second vertex position",
         arrays({izm_array(4, 8, 4, std::vector<uint8_t>(96, 0))}), nullptr,
         "izm: unknown blend index format 8 (at offset 0)"},
    };
    for (const auto& c : cases) run(c);

    // First suitable position array wins; one with too few components is passed over.
    IzmSpec s = small_model();
    s.arrays = {f32(0, 2, {9, 9, 9, 9, 9, 9}), f32(0, 3, {1, 1, 1, 2, 2, 2, 3, 3, 3}),
                f32(0, 3, {7, 7, 7, 7, 7, 7, 7, 7, 7})};
    auto r = izm_read(build_izm(s));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(r->positions[2], (zcore::Vec3{3, 3, 3}));
    EXPECT_EQ(r->normals[2], (zcore::Vec3{0, 0, 1}));
}

// One raw component and what each of the three decoders must make of it. -1 can mark a refusal
// because real blend indexes lie in 0..255.
struct DecodeCase {
    IzmComponentFormat format;
    std::vector<uint8_t> bytes;
    float as_float;
    int as_index; // -1: fails
    int as_weight;
};

// Emits the low n bytes of v, least significant first: le(0xFFFB, 2) gives FB FF, which is -5 as a
// Short.
std::vector<uint8_t> le(uint64_t v, int n) {
    std::vector<uint8_t> b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}
std::vector<uint8_t> f32b(float f) {
    uint32_t u;
    // Copies the bits unchanged; converting the value to uint32_t would turn 0.5 into 0.
    std::memcpy(&u, &f, 4);
    return le(u, 4);
}
std::vector<uint8_t> f64b(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return le(u, 8);
}

TEST(IzmDecode, EveryComponentFormat) {
    using F = IzmComponentFormat;
    // Indexes clamp to 0..255 and floats lose their fraction, 17.9 giving 17; a Byte keeps its raw
    // bits, so 0xFF gives 255. Short and UShort weights are scaled and truncated: 300 x 255 /
    // 32767 = 2.3 gives 2, and 200 x 255 / 65535 = 0.8 gives 0. Byte, Int and UInt weights are
    // clamped without scaling: 1000 gives 255 and 7 stays 7. Half, Float and Double weights are
    // scaled and rounded, so 0.5 gives 128.
    const DecodeCase cases[] = {
        {F::Byte, {0xFF}, -1.0f, 255, 0},
        {F::Byte, {0x7F}, 127.0f, 127, 127},
        {F::UByte, {0xFF}, 255.0f, 255, 255},
        {F::Short, le(0xFFFB, 2), -5.0f, 0, 0},
        {F::Short, le(300, 2), 300.0f, 255, 2},
        {F::Short, le(32767, 2), 32767.0f, 255, 255},
        {F::UShort, le(65535, 2), 65535.0f, 255, 255},
        {F::UShort, le(200, 2), 200.0f, 200, 0},
        {F::Int, le(0xFFFFFFFFu, 4), -1.0f, 0, 0},
        {F::Int, le(1000, 4), 1000.0f, 255, 255},
        {F::UInt, le(0xFFFFFFFFu, 4), 4294967296.0f, 255, 255},
        {F::UInt, le(7, 4), 7.0f, 7, 7},
        {F::Half, le(0x3C00, 2), 1.0f, -1, 255},
        {F::Half, le(0x3800, 2), 0.5f, -1, 128},
        {F::Half, le(0x0001, 2), std::ldexp(1.0f, -24), -1, 0}, // smallest subnormal
        {F::Half, le(0x7C00, 2), std::numeric_limits<float>::infinity(), -1, 255},
        {F::Half, le(0xFC00, 2), -std::numeric_limits<float>::infinity(), -1, 0},
        {F::Float, f32b(0.5f), 0.5f, 0, 128},
        {F::Float, f32b(-1.0f), -1.0f, 0, 0},
        {F::Float, f32b(2.0f), 2.0f, 2, 255},
        {F::Float, f32b(300.7f), 300.7f, 255, 255},
        {F::Float, f32b(17.9f), 17.9f, 17, 255},
        {F::Double, f64b(0.5), 0.5f, -1, 128},
        {F::Double, f64b(1e300), std::numeric_limits<float>::infinity(), -1, 255},
        {F::Double, f64b(-1e300), -std::numeric_limits<float>::infinity(), -1, 0},
    };
    for (const auto& c : cases) {
        const auto label = std::to_string(static_cast<int>(c.format)) + " / " + std::to_string(c.as_float);
        FormatReader r1(c.bytes, "izm");
        auto f = zformats::izm_decode_float(r1, c.format);
        ASSERT_TRUE(f) << label;
        EXPECT_EQ(*f, c.as_float) << label;
        // The whole component must be consumed, or the next one would be read from the wrong
        // place.
        EXPECT_EQ(r1.position, c.bytes.size()) << label;

        FormatReader r2(c.bytes, "izm");
        auto i = zformats::izm_decode_blend_index(r2, c.format);
        if (c.as_index < 0) {
            ASSERT_FALSE(i) << label;
            EXPECT_EQ(i.error().message, "unknown blend index format " +
                                             std::to_string(static_cast<int>(c.format)) + " (at offset 0)");
        } else {
            ASSERT_TRUE(i) << label;
            EXPECT_EQ(*i, c.as_index) << label;
        }

        FormatReader r3(c.bytes, "izm");
        auto w = zformats::izm_decode_blend_weight(r3, c.format);
        ASSERT_TRUE(w) << label;
        EXPECT_EQ(*w, c.as_weight) << label;
    }
}

TEST(IzmDecode, HalfNaNStaysNaNAndNaNWeightsAreZero) {
    std::vector<uint8_t> half_nan = le(0x7E00, 2);
    FormatReader r(half_nan, "izm");
    // NaN compares unequal even to itself, so it can't go in the table above, which tests for
    // equality.
    EXPECT_TRUE(std::isnan(*zformats::izm_decode_float(r, IzmComponentFormat::Half)));
    auto nan = f32b(std::numeric_limits<float>::quiet_NaN());
    FormatReader r2(nan, "izm");
    // Converting NaN to an integer is undefined in C++, so it needs a result of its own, 0, before
    // any cast.
    EXPECT_EQ(*zformats::izm_decode_blend_weight(r2, IzmComponentFormat::Float), 0);
    FormatReader r3(nan, "izm");
    EXPECT_EQ(*zformats::izm_decode_blend_index(r3, IzmComponentFormat::Float), 0);
}

TEST(IzmRead, EveryPrefixFailsCleanly) {
    const auto bytes = build_izm(small_model());
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
        auto r = izm_read(cut);
        // A cut file may still read successfully, since bounds that fall outside the file are
        // dropped without an error. What is required of a failure is that it carries the right
        // format tag.
        if (!r) {
            EXPECT_EQ(r.error().format, std::string("izm")) << n;
        }
    }
}

} // namespace
