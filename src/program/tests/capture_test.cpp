#include "src/program/capture.h"

#include "tests/support/format_builders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

std::vector<uint8_t> frame_of(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(std::size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            auto* p = &px[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = 7;
        }
    return px;
}

const uint8_t* thumb_pixel(const std::vector<uint8_t>& block, uint32_t x, uint32_t y) {
    return &block[8 + (std::size_t{y} * kThumbWidth + x) * 4];
}

TEST(Thumbnail, HeaderAndCentredCrop) {
    struct Case {
        uint32_t w, h;
        uint8_t first_red, first_green; // the mean of the first output pixel's box
    } cases[] = {
        {1920, 1080, 5, 5},   // 12 x 12 boxes from the top-left corner
        {1280, 1024, 3, 155}, // full width, rows 152..871: boxes 8 x 8 starting at row 152
        {640, 200, 142, 0},   // full height, columns 142..496: the first box covers columns 142 and 143
        {100, 50, 6, 0},      // 88 columns from column 6: boxes of one pixel, some used twice
    };
    for (const auto& c : cases) {
        auto block = thumbnail_block(frame_of(c.w, c.h), c.w, c.h);
        ASSERT_EQ(block.size(), kThumbBlockSize);
        ASSERT_EQ(block.size(), 57608u);
        EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "ZTHB");
        EXPECT_EQ(block[4] | block[5] << 8, 160);
        EXPECT_EQ(block[6] | block[7] << 8, 90);
        EXPECT_EQ(thumb_pixel(block, 0, 0)[0], c.first_red) << c.w << "x" << c.h;
        EXPECT_EQ(thumb_pixel(block, 0, 0)[1], c.first_green) << c.w << "x" << c.h;
        EXPECT_EQ(thumb_pixel(block, 159, 89)[3], 255);
    }
}

TEST(Screenshot, NumberedNamesAndRequestedPaths) {
    zsupport::TempDir dir;
    dir.write("kx1/krask0000.png", "x");
    dir.write("kx1/krask0001.png", "x");
    EXPECT_EQ(screenshot_path(std::nullopt, dir / "kx1").filename(), "krask0002.png");
    EXPECT_EQ(screenshot_path(std::string("mine"), dir / "kx1"), "mine.png");
    EXPECT_EQ(screenshot_path(std::string("shot.jpg"), dir / "kx1"), "shot.jpg");
}

TEST(Screenshot, PngOpensInAnOutsideDecoder) {
    if (!zsupport::run_command("python3 -c 'import zlib' >/dev/null 2>&1")) GTEST_SKIP() << "no python3";
    zsupport::TempDir dir;
    auto line = screenshot_write(frame_of(33, 17), 33, 17, std::nullopt, dir / "kx1");
    ASSERT_EQ(line, "Wrote " + (dir / "kx1" / "krask0000.png").string() + "\n");
    // A reader written from the file format: chunks with checked CRCs, inflated rows of filter 0 and RGB.
    auto script = dir.write("check.py", R"(import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, ihdr = 8, b'', None
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos+4]); kind = data[pos+4:pos+8]; body = data[pos+8:pos+8+n]
    crc, = struct.unpack('>I', data[pos+8+n:pos+12+n])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, kind
    if kind == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + n
w, h = ihdr[0], ihdr[1]
assert ihdr[2:] == (8, 2, 0, 0, 0)
raw = zlib.decompress(idat)
assert len(raw) == h * (1 + 3 * w)
row = raw[5 * (1 + 3 * w):6 * (1 + 3 * w)]
assert row[0] == 0 and tuple(row[1 + 3 * 4:1 + 3 * 5]) == (4, 5, 9), tuple(row[1 + 3 * 4:1 + 3 * 5])
print('ok', w, h)
)");
    EXPECT_TRUE(zsupport::run_command("python3 " + script.string() + " " +
                                      (dir / "kx1" / "krask0000.png").string() + " >/dev/null"));
}

TEST(Screenshot, FailuresAreReported) {
    EXPECT_EQ(screenshot_write({}, 0, 0, std::nullopt, "/nonexistent"), "screenshot: empty frame\n");
    zsupport::TempDir dir;
    dir.write("file", "x");
    auto line = thumbnail_write(frame_of(16, 9), 16, 9, dir / "file" / "save.thumb");
    EXPECT_EQ(line.rfind("couldn't write ", 0), 0u) << line;
}

} // namespace
} // namespace zorva::program
