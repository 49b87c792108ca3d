// Visibility rows of a map: run-length-coded bit rows (a zero byte and a count stand for that many zero
// bytes), one per leaf, starting at the leaf's vis_offset in the visibility lump.
//
//   bsp_decompress_vis(lump, offset, n)   the expanded row of ceil(n / 8) bytes; never fails
//
// An offset outside the lump gives the all-visible row; a row that ends early is filled with zeros.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zformats {

std::vector<uint8_t> bsp_decompress_vis(std::span<const uint8_t> lump, int32_t offset, uint32_t n);

} // namespace zformats
