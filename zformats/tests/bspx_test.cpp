#include "zformats/bspx.h"

#include "tests/support/byte_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zformats {
namespace {

using zsupport::ByteWriter;

struct Entry {
    std::string name;
    uint32_t offset, length;
};

// A map header whose standard lumps end at `lumps_end`, then the extension directory at the next multiple
// of four and the given bytes behind it (entry offsets are absolute).
std::vector<uint8_t> with_directory(uint32_t lumps_end, const std::vector<Entry>& entries, uint32_t count,
                                    const std::vector<uint8_t>& tail = {}) {
    ByteWriter w;
    w.u32(29);
    for (int i = 0; i < 15; ++i) w.u32(kBspHeaderSize).u32(i == 0 ? lumps_end - kBspHeaderSize : 0);
    w.fill(lumps_end - kBspHeaderSize, ' ');
    w.align(4);
    w.str("BSPX").u32(count);
    for (const auto& e : entries) w.str_fixed(e.name, 24).u32(e.offset).u32(e.length);
    w.bytes(tail);
    return w.take();
}

std::string found(const std::vector<uint8_t>& file, std::string_view name) {
    auto lump = bspx_find_lump(file, name);
    if (!lump) return "none";
    return std::string(lump->begin(), lump->end());
}

TEST(BspxFindLump, Directory) {
    // Lumps end at 1001: the directory sits at 1004 and its entries right behind.
    const uint32_t data = 1004 + 8 + 32 * 3;
    const std::vector<uint8_t> tail{'a', 'b', 'c', 'd', 'e'};
    const auto file = with_directory(
        1001, {{"rgblighting", data, 3}, {"LMSHIFT", 99999, 2}, {"LMSHIFT", data + 3, 2}}, 3, tail);
    EXPECT_EQ(found(file, "RGBLIGHTING"), "abc");
    EXPECT_EQ(found(file, "LMSHIFT"), "de"); // the first entry points past the end
    EXPECT_EQ(found(file, "LMSHIF"), "none");
    EXPECT_EQ(found(file, "LIGHTGRID_OCTREE"), "none");

    // The same entries without the right magic, with a zero count, or in a file too short for the header.
    auto bad_magic = file;
    bad_magic[1004] = 'Q';
    EXPECT_EQ(found(bad_magic, "RGBLIGHTING"), "none");
    EXPECT_EQ(found(with_directory(1001, {{"RGBLIGHTING", data, 3}}, 0, tail), "RGBLIGHTING"), "none");
    EXPECT_EQ(found(std::vector<uint8_t>(file.begin(), file.begin() + 100), "RGBLIGHTING"), "none");
    // A directory cut after its magic.
    EXPECT_EQ(found(std::vector<uint8_t>(file.begin(), file.begin() + 1008), "RGBLIGHTING"), "none");
}

TEST(BspxFindLump, FullLengthNamesAndEntryLimit) {
    // A 24-character name has no terminator.
    const std::string long_name(24, 'X');
    const uint32_t data = 124 + 8 + 32;
    EXPECT_EQ(found(with_directory(124, {{long_name, data, 1}}, 1, {'z'}), long_name), "z");

    // Entries past the first 1024 are never looked at, whatever the count says.
    for (const auto& [at, want] :
         std::vector<std::pair<uint32_t, std::string>>{{1023, "z"}, {1024, "none"}}) {
        std::vector<Entry> entries(1100, Entry{"OTHER", 0, 0});
        entries[at] = {"LMSTYLE", 124 + 8 + 32 * 1100, 1};
        EXPECT_EQ(found(with_directory(124, entries, 5000, {'z'}), "LMSTYLE"), want) << at;
    }
    // A count larger than the file is safe: entries outside the file are skipped.
    EXPECT_EQ(found(with_directory(124, {}, 0xFFFFFFFF), "LMSTYLE"), "none");
}

TEST(BspxSimpleLumps, AcceptanceRules) {
    const std::vector<uint8_t> b12(12, 1), b16(16, 2), b3(3, 3), b4(4, 4), b80(80, 5);
    EXPECT_TRUE(bspx_e5bgr9_read(4, b16));
    EXPECT_FALSE(bspx_e5bgr9_read(3, b16));
    EXPECT_TRUE(bspx_e5bgr9_read(0, b16)); // no lighting: any non-empty multiple of 4
    EXPECT_FALSE(bspx_e5bgr9_read(0, {}));
    EXPECT_FALSE(bspx_e5bgr9_read(0, b3));
    EXPECT_EQ(*bspx_e5bgr9_read(1, std::vector<uint8_t>{1, 2, 3, 4}), std::vector<uint32_t>{0x04030201});
    EXPECT_TRUE(bspx_lightingdir_read(4, b12));
    EXPECT_FALSE(bspx_lightingdir_read(5, b12));
    EXPECT_FALSE(bspx_lightingdir_read(0, b4));

    EXPECT_TRUE(bspx_lmshift_read(3, b3));
    EXPECT_FALSE(bspx_lmshift_read(2, b3)); // one byte longer than the face count
    EXPECT_TRUE(bspx_lmshift_read(0, {}));
    EXPECT_FALSE(bspx_lmshift_read(0, b3));
    EXPECT_TRUE(bspx_lmstyle_read(3, b12));
    EXPECT_FALSE(bspx_lmstyle_read(3, b16));
    EXPECT_TRUE(bspx_lmoffset_read(4, b16));
    EXPECT_FALSE(bspx_lmoffset_read(4, b12));
    EXPECT_TRUE(bspx_decoupled_lm_read(2, b80));
    EXPECT_FALSE(bspx_decoupled_lm_read(1, b80));
    auto empty = bspx_decoupled_lm_read(0, {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    ByteWriter w;
    w.u16(64).u16(32).i32(-5);
    for (int i = 0; i < 8; ++i) w.f32(static_cast<float>(i) + 0.5f);
    auto d = bspx_decoupled_lm_read(1, w.data());
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)[0].lm_width, 64);
    EXPECT_EQ((*d)[0].lm_height, 32);
    EXPECT_EQ((*d)[0].offset, -5);
    EXPECT_EQ((*d)[0].world_to_lm[1][3], 7.5f);
}

ByteWriter& brush(ByteWriter& w, float bound, uint16_t planes, float plane_value = 1.0f) {
    w.f32(-bound).f32(-bound).f32(-bound).f32(bound).f32(bound).f32(bound).i16(-2).u16(planes);
    for (uint16_t i = 0; i < planes; ++i) w.f32(plane_value).f32(0).f32(0).f32(8);
    return w;
}

TEST(BspxBrushList, Blocks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<uint8_t> lump;
        int blocks; // -1: absent
    };
    std::vector<Case> cases;
    {
        ByteWriter w;
        w.u32(1).i32(0).u32(2).u32(3);
        brush(w, 8, 1);
        brush(w, 16, 2);
        w.u32(1).i32(1).u32(0).u32(0);
        cases.push_back({"two blocks", w.take(), 2});
    }
    cases.push_back({"empty", {}, 0});
    {
        ByteWriter w;
        w.u32(2).i32(0).u32(0).u32(0);
        cases.push_back({"version 2", w.take(), -1});
    }
    {
        ByteWriter w;
        w.u32(1).i32(0).u32(1).u32(1);
        brush(w, nan, 1);
        cases.push_back({"NaN bound", w.take(), -1});
    }
    {
        ByteWriter w;
        w.u32(1).i32(0).u32(1).u32(1);
        brush(w, 8, 1, inf);
        cases.push_back({"infinite plane", w.take(), -1});
    }
    {
        ByteWriter w;
        w.u32(1).i32(0).u32(1).u32(2);
        brush(w, 8, 1);
        cases.push_back({"plane total differs", w.take(), -1});
    }
    {
        ByteWriter w;
        w.u32(1).i32(-1).u32(0).u32(0);
        cases.push_back({"negative model", w.take(), -1});
    }
    {
        ByteWriter w;
        w.u32(1).i32(0).u32(0x7FFFFFFF).u32(0);
        cases.push_back({"huge brush count", w.take(), -1});
    }
    {
        ByteWriter w;
        w.u32(1).i32(0).u32(1).u32(1);
        brush(w, 8, 1);
        w.u32(1).i32(0);
        cases.push_back({"cut block", w.take(), -1});
    }
    {
        ByteWriter w;
        w.u32(1).i32(7).u32(0).u32(0).u32(1).i32(2).u32(0).u32(0);
        cases.push_back({"model past the map", w.take(), 1});
    }
    for (const auto& c : cases) {
        auto list = bspx_brushlist_read(c.lump, 4);
        if (c.blocks < 0) {
            EXPECT_FALSE(list) << c.what;
            continue;
        }
        ASSERT_TRUE(list) << c.what;
        EXPECT_EQ(static_cast<int>(list->size()), c.blocks) << c.what;
    }

    auto two = bspx_brushlist_read(cases[0].lump, 4);
    ASSERT_TRUE(two);
    const BrushListBrush& b = (*two)[0].brushes[1];
    EXPECT_EQ(b.mins, (zcore::Vec3{-16, -16, -16}));
    EXPECT_EQ(b.contents, -2);
    ASSERT_EQ(b.planes.size(), 2u);
    EXPECT_EQ(b.planes[1], (std::array<float, 4>{1, 0, 0, 8}));
    EXPECT_EQ((*two)[1].model, 1);
    // No models at all still allows model 0.
    auto only_world = bspx_brushlist_read(cases[0].lump, 0);
    ASSERT_TRUE(only_world);
    EXPECT_EQ(only_world->size(), 1u);
}

TEST(BspxFaceNormals, Corners) {
    std::vector<BspFace> faces(2);
    faces[0].num_edges = 3;
    faces[1].num_edges = 4;
    auto lump = [](uint32_t vectors, uint32_t corners, uint32_t bad_index, float component) {
        ByteWriter w;
        w.u32(vectors);
        for (uint32_t i = 0; i < vectors; ++i) w.f32(component).f32(0).f32(1);
        for (uint32_t i = 0; i < corners * 3; ++i) w.u32(i == 5 ? bad_index : i % vectors);
        return w.take();
    };
    auto good = bspx_facenormals_read(lump(2, 7, 1, 0), faces);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->vectors.size(), 2u);
    EXPECT_EQ(good->corners.size(), 7u);
    EXPECT_EQ(good->face_first_corner, (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(good->corners[1], (std::array<uint32_t, 3>{1, 0, 1}));

    EXPECT_FALSE(bspx_facenormals_read(lump(2, 7, 2, 0), faces)); // index equal to V
    EXPECT_FALSE(bspx_facenormals_read(lump(2, 6, 1, 0), faces)); // one corner short
    EXPECT_FALSE(bspx_facenormals_read(lump(2, 7, 1, std::numeric_limits<float>::quiet_NaN()), faces));
    EXPECT_FALSE(bspx_facenormals_read({}, faces));
    // A vector count far beyond the lump is refused by the length rule before anything is reserved.
    auto huge = lump(2, 7, 1, 0);
    huge[3] = 0x7F;
    EXPECT_FALSE(bspx_facenormals_read(huge, faces));
    // Corner totals past 32 bits are refused.
    std::vector<BspFace> many(3);
    for (auto& f : many) f.num_edges = 0xFFFFFFFF;
    EXPECT_FALSE(bspx_facenormals_read(lump(1, 0, 0, 0), many));
}

} // namespace
} // namespace zformats
