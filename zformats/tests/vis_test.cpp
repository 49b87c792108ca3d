/*
 * Runs bsp_decompress_vis over small hand-written lumps, covering bad offsets, zero runs, early
 * ends and rows that fill up before the input does.
 */
#include "zformats/vis.h"

#include <gtest/gtest.h>

namespace zformats {
namespace {

TEST(DecompressVis, Rows) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* what;
        Bytes lump;
        int32_t offset;
        uint32_t bits;
        Bytes row;
    };
    // The expected length is bits / 8 rounded up, so 9 bits give 2 bytes. In the filled case 00 05
    // becomes five zeros, 81 is copied and two zeros pad the row to 8. Spare bits of a partial
    // last byte are not masked.
    const Case cases[] = {
        {"no bits", {1, 2}, 0, 0, {}},
        {"no bits, bad offset", {1, 2}, -5, 0, {}},
        {"negative offset", {1, 2}, -1, 20, {0xFF, 0xFF, 0xFF}},
        {"offset at the end", {1, 2}, 2, 9, {0xFF, 0xFF}},
        {"offset at the last byte", {1, 2}, 1, 9, {2, 0}},
        {"run, literal, filled", {0x00, 0x05, 0x81}, 0, 64, {0, 0, 0, 0, 0, 0x81, 0, 0}},
        {"zero count adds nothing", {0x00, 0x00, 0x07}, 0, 8, {7}},
        {"run cut at the row end", {0x00, 0xFF, 0x07}, 0, 16, {0, 0}},
        {"lump ends after a zero", {0x03, 0x00}, 0, 24, {3, 0, 0}},
        {"row stops when full", {0x03, 0x04, 0x05}, 0, 16, {3, 4}},
        {"starts at its offset", {0x09, 0x00, 0x01, 0x06}, 1, 16, {0, 6}},
        {"partial last byte", {0xFF, 0xFF}, 0, 9, {0xFF, 0xFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(bsp_decompress_vis(c.lump, c.offset, c.bits), c.row) << c.what;
}

} // namespace
} // namespace zformats
