/*
 * Tests the PNG encoder in two ways: tiny images against scanlines written out by hand, and larger
 * random ones through a decoder back to their colours. raw_of finds the compressed data at fixed
 * offsets and inflates it with zlib, so the filter bytes can be compared as well as the pixels.
 */
#include "src/capture/png.h"

#include "tests/support/zorva_capture/capture_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

using zorva::capture::png_encode_rgb;

// The IDAT's data inflated again: the raw scanlines.
std::vector<uint8_t> raw_of(const std::vector<uint8_t>& png) {
    // Offset 33 is the 8-byte signature plus the 25-byte IHDR chunk. The length there is
    // big-endian, and this works only while IDAT directly follows IHDR.
    const uint32_t n = uint32_t{png[33]} << 24 | uint32_t{png[34]} << 16 | uint32_t{png[35]} << 8 | png[36];
    EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
    std::vector<uint8_t> raw(1 << 16);
    // In: the room in raw. Out: the bytes inflated. 64 KiB is plenty for the tiny cases, but a
    // bigger image would fail with a buffer error.
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, png.data() + 41, n), Z_OK);
    raw.resize(size);
    return raw;
}

TEST(Png, EdgeCases) {
    struct Case {
        uint32_t w, h;
        std::vector<uint8_t> rgba;
        // Each row is a filter byte 0 followed by its RGB bytes, with alpha left out.
        std::vector<uint8_t> raw;
    };
    const std::vector<Case> cases = {
        {1, 1, {10, 20, 30, 40}, {0x00, 0x0A, 0x14, 0x1E}},
        {2,
         2,
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
         {0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12}},
        // Fully transparent input stays its colours, opaque.
        {1, 2, {200, 100, 50, 0, 0, 0, 0, 0}, {0, 200, 100, 50, 0, 0, 0, 0}},
    };
    // IEND carries no data, so its 12 bytes, CRC included, are the same in every PNG.
    const std::vector<uint8_t> iend = {0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    for (const Case& c : cases) {
        auto png = png_encode_rgb(c.rgba, c.w, c.h);
        ASSERT_TRUE(png);
        EXPECT_EQ(raw_of(*png), c.raw);
        ASSERT_GE(png->size(), 12u);
        EXPECT_EQ(std::vector<uint8_t>(png->end() - 12, png->end()), iend);
        EXPECT_EQ(*png_encode_rgb(c.rgba, c.w, c.h), *png) << "encodings differ";
        // Every chunk's CRC is of its type and data.
        auto decoded = zsupport::png_decode_rgb(*png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, c.w);
    }
}

TEST(Png, EmptyOrShortInputIsRefused) {
    std::vector<uint8_t> pixels(15, 0);
    // No pixels are needed for a zero side, so the buffer is long enough here and the size itself
    // must be refused.
    EXPECT_FALSE(png_encode_rgb(pixels, 0, 1));
    EXPECT_FALSE(png_encode_rgb(pixels, 1, 0));
    EXPECT_FALSE(png_encode_rgb(pixels, 2, 2)); // one byte short
}

TEST(Png, RandomSizesDecodeToTheirColours) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{1, 1}, {1281, 721}, {3, 700}, {640, 1}};
    std::vector<std::pair<uint32_t, uint32_t>> all = sizes;
    for (int i = 0; i < 4; ++i) all.emplace_back(1 + rng() % 1281, 1 + rng() % 721);
    for (auto [w, h] : all) {
        std::vector<uint8_t> rgba(std::size_t{w} * h * 4);
        for (auto& b : rgba) b = static_cast<uint8_t>(rng());
        auto png = png_encode_rgb(rgba, w, h);
        ASSERT_TRUE(png);
        auto decoded = zsupport::png_decode_rgb(*png);
        ASSERT_TRUE(decoded) << w << "x" << h;
        ASSERT_EQ(decoded->width, w);
        ASSERT_EQ(decoded->height, h);
        std::vector<uint8_t> rgb;
        // Alpha is random too, and must not affect the result.
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
        EXPECT_EQ(decoded->rgb, rgb) << w << "x" << h;
    }
}

} // namespace
