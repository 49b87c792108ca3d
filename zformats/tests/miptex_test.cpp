#include "zformats/miptex.h"

#include "tests/support/byte_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zformats {
namespace {

using zsupport::ByteWriter;

// A texture lump with one miptex record at offset 8; pixel bytes are their own index (mod 251) so that
// every copied or derived pixel can be traced back.
struct Record {
    std::string name = "wall";
    uint32_t width = 16, height = 16;
    std::array<uint32_t, 4> mips{40, 296, 360, 376};
    size_t pixels = 256 + 64 + 16 + 4;
    bool console = false;
};

std::vector<uint8_t> lump_of(const Record& r) {
    ByteWriter w;
    w.i32(1).i32(8).str_fixed(r.name, 16).u32(r.width).u32(r.height);
    if (r.console) w.u32(77);
    for (uint32_t m : r.mips) w.u32(m);
    for (size_t i = 0; i < r.pixels; ++i) w.u8(static_cast<uint8_t>(i % 251));
    return w.take();
}

std::string error_of(const std::vector<uint8_t>& lump, bool console = false) {
    auto r = miptex_read(lump, console);
    return r ? "ok" : r.error().display();
}

TEST(Miptex, SlotsAndCounts) {
    EXPECT_TRUE(miptex_read({}, false)->empty());
    ByteWriter zero;
    zero.i32(0);
    EXPECT_TRUE(miptex_read(zero.data(), false)->empty());

    // Slot offsets (-1, 12): an empty slot, then a texture without pixels.
    ByteWriter w;
    w.i32(2).i32(-1).i32(12).str_fixed("sky4", 16).u32(8).u32(8).u32(0).u32(5).u32(5).u32(5);
    auto two = miptex_read(w.data(), false);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->size(), 2u);
    EXPECT_FALSE((*two)[0]);
    ASSERT_TRUE((*two)[1]);
    EXPECT_EQ((*two)[1]->name, "sky4");
    EXPECT_TRUE((*two)[1]->mips.empty()); // mip offset 0 of 0 means no pixels

    const std::pair<std::vector<uint8_t>, std::string> errors[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF}, "bsp: negative miptex count -1 (at offset 4)"},
        {{3, 0, 0, 0, 0, 0, 0, 0}, "bsp: miptex count 3 exceeds data size (at offset 4)"},
        {{1, 0, 0, 0, 9, 0, 0, 0}, "bsp: miptex 0: seek to 9 past end 8 (at offset 0)"},
        {{1, 0, 0, 0, 8, 0, 0, 0}, "bsp: unexpected end of data reading 16 bytes (at offset 8)"},
        {{1, 0, 0, 0, 4, 0, 0, 0}, "bsp: unexpected end of data reading 16 bytes (at offset 4)"},
    };
    for (const auto& [lump, want] : errors) EXPECT_EQ(error_of(lump), want);
}

TEST(Miptex, SizeLimits) {
    Record r;
    r.width = 16385;
    r.pixels = 0;
    EXPECT_EQ(error_of(lump_of(r)), "bsp: miptex wall has bad size 16385x16");
    r.width = 16;
    r.height = 16385;
    EXPECT_EQ(error_of(lump_of(r)), "bsp: miptex wall has bad size 16x16385");
    // The largest size is allowed, but its pixels cannot come from a tiny lump: decoding would allocate
    // hundreds of MiB of padding.
    r.width = r.height = 16384;
    EXPECT_EQ(error_of(lump_of(r)), "bsp: textures too large");
    r.mips = {0, 0, 0, 0};
    auto without_pixels = miptex_read(lump_of(r), false);
    ASSERT_TRUE(without_pixels);
    EXPECT_EQ((*without_pixels)[0]->width, 16384u);
    // Slots sharing one complete record add up: one copy is fine, six hundred are far more than the lump
    // could honestly hold.
    auto shared = [](int slots) {
        ByteWriter w;
        w.i32(slots);
        for (int i = 0; i < slots; ++i) w.i32(4 + 4 * slots);
        w.str_fixed("big", 16)
            .u32(256)
            .u32(256)
            .u32(40)
            .u32(40 + 65536)
            .u32(40 + 65536 + 16384)
            .u32(40 + 65536 + 16384 + 4096);
        w.fill(65536 + 16384 + 4096 + 1024, 3);
        return w.take();
    };
    EXPECT_EQ(error_of(shared(1)), "ok");
    EXPECT_EQ(error_of(shared(600)), "bsp: textures too large");
}

TEST(Miptex, LevelsFromTheFile) {
    auto r = miptex_read(lump_of(Record{}), false);
    ASSERT_TRUE(r);
    const MipTexture& t = *(*r)[0];
    EXPECT_EQ(t.width, 16u);
    EXPECT_EQ(t.extra, 0u);
    ASSERT_EQ(t.mips.size(), 4u);
    EXPECT_EQ(t.mips[0].size(), 256u);
    EXPECT_EQ(t.mips[1].size(), 64u);
    EXPECT_EQ(t.mips[3].size(), 4u);
    EXPECT_EQ(t.mips[1][0], 256 % 251);
    EXPECT_EQ(t.mips[3][3], 339 % 251);
}

// Levels 1 to 3 that lie past the end are made from the level above, every second pixel of every second
// row; a level that does lie inside is read even when the one above was made.
TEST(Miptex, MissingLevelsAreRebuilt) {
    Record r;
    r.mips = {40, 100000, 40, 100000};
    r.pixels = 256;
    auto read = miptex_read(lump_of(r), false);
    ASSERT_TRUE(read);
    const MipTexture& t = *(*read)[0];
    ASSERT_EQ(t.mips.size(), 4u);
    ASSERT_EQ(t.mips[1].size(), 64u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(t.mips[1][y * 8 + x], t.mips[0][(2 * y) * 16 + 2 * x]);
    EXPECT_EQ(t.mips[2],
              std::vector<uint8_t>(t.mips[0].begin(), t.mips[0].begin() + 16)); // read from the file
    ASSERT_EQ(t.mips[3].size(), 4u);
    EXPECT_EQ(t.mips[3][3], t.mips[2][2 * 4 + 2]);
}

TEST(Miptex, ShortLevelZeroIsPadded) {
    Record r;
    r.width = r.height = 64;
    r.mips = {40, 0, 0, 0};
    r.pixels = 100;
    auto read = miptex_read(lump_of(r), false);
    ASSERT_TRUE(read);
    const auto& level = (*read)[0]->mips[0];
    ASSERT_EQ(level.size(), 4096u);
    EXPECT_EQ(level[99], 99);
    EXPECT_EQ(std::count(level.begin() + 100, level.end(), 0), 3996);

    r.mips = {100000, 0, 0, 0}; // level 0 entirely past the end
    read = miptex_read(lump_of(r), false);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::count((*read)[0]->mips[0].begin(), (*read)[0]->mips[0].end(), 0), 4096);
}

TEST(Miptex, OnePixelTexture) {
    Record r;
    r.width = r.height = 1;
    r.mips = {40, 41, 41, 41};
    r.pixels = 1;
    auto read = miptex_read(lump_of(r), false);
    ASSERT_TRUE(read);
    const auto& mips = (*read)[0]->mips;
    EXPECT_EQ(mips[0].size(), 1u);
    EXPECT_TRUE(mips[1].empty() && mips[2].empty() && mips[3].empty());
}

// Console records carry an extra word, and their smaller levels always come from level 0.
TEST(Miptex, ConsoleRecords) {
    Record r;
    r.console = true;
    r.mips = {44, 300, 364, 380};
    auto read = miptex_read(lump_of(r), true);
    ASSERT_TRUE(read);
    const MipTexture& t = *(*read)[0];
    EXPECT_EQ(t.extra, 77u);
    EXPECT_EQ(t.mips[0][0], 0);
    for (int k = 1; k < 4; ++k) {
        const uint32_t w = 16u >> k;
        for (uint32_t y = 0; y < w; ++y)
            for (uint32_t x = 0; x < w; ++x)
                EXPECT_EQ(t.mips[k][y * w + x], t.mips[k - 1][(2 * y) * (w * 2) + 2 * x]);
    }
}

TEST(Miptex, KindFromName) {
    const std::pair<const char*, TextureKind> cases[] = {
        {"SKYbox", TextureKind::Sky},     {"sky", TextureKind::Sky},       {"sk", TextureKind::Plain},
        {"*water1", TextureKind::Liquid}, {"{fence", TextureKind::Masked}, {"+0button", TextureKind::Plain},
        {"", TextureKind::Plain},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(texture_kind(name), kind) << name;
    Record r;
    r.name = "*lava1";
    EXPECT_EQ((*miptex_read(lump_of(r), false))[0]->kind, TextureKind::Liquid);
}

} // namespace
} // namespace zformats
