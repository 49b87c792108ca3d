// The renderer's procedural textures, palette words and liquid splash colours.
#include "zrender/init.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Flare, SoftStarWithTransparentCorners) {
    auto px = zrender::flare_pixels();
    ASSERT_EQ(px.size(), 32u * 32u * 4u);
    for (uint32_t i = 0; i < 32 * 32; ++i) {
        const uint8_t* p = &px[i * 4];
        EXPECT_GE(p[0], 200);
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
    }
    for (uint32_t corner : {0u, 31u, 31u * 32u, 32u * 32u - 1u}) {
        EXPECT_EQ(px[corner * 4 + 3], 0) << corner;
        EXPECT_EQ(px[corner * 4], 200) << corner;
    }
    // The centre is near full brightness and opaque.
    const uint8_t* centre = &px[(16 * 32 + 16) * 4];
    EXPECT_GT(centre[0], 240);
    EXPECT_GT(centre[3], 240);
}

int texel(const std::vector<uint8_t>& px, uint32_t x, uint32_t y, int channel) {
    return px[((y % 128) * 128 + (x % 128)) * 4 + channel];
}

TEST(CellularNoise, TilesSeamlesslyInBothDirections) {
    auto px = zrender::cellular_noise_pixels();
    ASSERT_EQ(px.size(), 128u * 128u * 4u);
    // The step across the wrap edge is no larger than the largest step inside the texture.
    for (int channel : {0, 1}) {
        int inner = 0, seam = 0;
        for (uint32_t a = 0; a < 128; ++a) {
            for (uint32_t b = 0; b + 1 < 128; ++b) {
                inner = std::max(inner, std::abs(texel(px, b, a, channel) - texel(px, b + 1, a, channel)));
                inner = std::max(inner, std::abs(texel(px, a, b, channel) - texel(px, a, b + 1, channel)));
            }
            seam = std::max(seam, std::abs(texel(px, 127, a, channel) - texel(px, 0, a, channel)));
            seam = std::max(seam, std::abs(texel(px, a, 127, channel) - texel(px, a, 0, channel)));
        }
        EXPECT_LE(seam, inner) << channel;
        EXPECT_GT(inner, 0) << channel;
    }
    for (uint32_t i = 0; i < 128 * 128; ++i) {
        EXPECT_EQ(px[i * 4], px[i * 4 + 2]);
        EXPECT_EQ(px[i * 4 + 3], 255);
    }
}

TEST(Palette, WordsAreRedLowWithOpaqueAlpha) {
    std::array<uint8_t, 768> pal{};
    pal[0] = 1, pal[1] = 2, pal[2] = 3;
    pal[765] = 0xAA, pal[766] = 0xBB, pal[767] = 0xCC;
    auto words = zrender::palette_words(pal);
    EXPECT_EQ(words[0], 0xFF030201u);
    EXPECT_EQ(words[1], 0xFF000000u);
    EXPECT_EQ(words[255], 0xFFCCBBAAu);
}

void set(std::array<uint8_t, 768>& pal, int i, int r, int g, int b) {
    pal[i * 3] = static_cast<uint8_t>(r);
    pal[i * 3 + 1] = static_cast<uint8_t>(g);
    pal[i * 3 + 2] = static_cast<uint8_t>(b);
}

TEST(SplashColours, NearestOfTheFirst224EntriesFirstOfTies) {
    std::array<uint8_t, 768> pal{}; // black everywhere
    // Exact matches among the fullbright entries are never taken.
    set(pal, 230, 150, 160, 170);
    set(pal, 250, 230, 120, 30);
    // Water byte 0 (150, 160, 170): entries 20 and 7 tie at distance 1; the lower index wins.
    set(pal, 20, 151, 160, 170);
    set(pal, 7, 149, 160, 170);
    // Lava byte 1 (200, 80, 20): exact at 100.
    set(pal, 100, 200, 80, 20);
    // Slime byte 3 (50, 90, 20): exact at 223, the last entry that counts.
    set(pal, 223, 50, 90, 20);
    auto words = zrender::splash_colours(pal);
    EXPECT_EQ(words[0] & 0xFF, 7u);
    EXPECT_EQ((words[1] >> 8) & 0xFF, 100u);
    EXPECT_EQ(words[1] & 0xFF, 100u); // (230, 120, 30) is nearest to entry 100 once 250 is out
    EXPECT_EQ(words[2] >> 24, 223u);
    for (uint32_t w : words) {
        for (int k = 0; k < 4; ++k) EXPECT_LT((w >> (8 * k)) & 0xFF, 224u);
    }
}

} // namespace
