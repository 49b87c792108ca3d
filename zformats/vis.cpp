/*
 * Expands one run-length-coded visibility row, stopping at whichever comes first, a full row or
 * the end of the lump.
 */
#include "zformats/vis.h"

#include <algorithm>

namespace zformats {

std::vector<uint8_t> bsp_decompress_vis(std::span<const uint8_t> lump, int32_t offset, uint32_t n) {
    // Rounds up without computing n + 7, which would wrap for the largest 32-bit n.
    const size_t row = n / 8 + (n % 8 != 0 ? 1 : 0);
    if (offset < 0 || static_cast<uint64_t>(offset) >= lump.size()) return std::vector<uint8_t>(row, 0xFF);

    std::vector<uint8_t> out;
    out.reserve(row);
    size_t j = static_cast<size_t>(offset);
    while (out.size() < row && j < lump.size()) {
        const uint8_t b = lump[j];
        if (b != 0) {
            out.push_back(b);
            ++j;
            continue;
        }
        if (j + 1 >= lump.size()) break;
        // Capped at the space left, so a long run cannot push the row past its length.
        const size_t run = std::min<size_t>(lump[j + 1], row - out.size());
        out.insert(out.end(), run, 0);
        j += 2;
    }
    out.resize(row, 0);
    return out;
}

} // namespace zformats
