#include "zcore/zlib_stream.h"

#include "zcore/inflate.h"

#include <zlib.h>

namespace zcore {

std::optional<std::vector<uint8_t>> inflate_zlib(std::span<const uint8_t> stream, uint32_t size) {
    // Header, at least an empty DEFLATE block, and the checksum.
    if (stream.size() < 2 + 1 + 4) return std::nullopt;
    const uint8_t cmf = stream[0], flg = stream[1];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7) return std::nullopt;
    if (((static_cast<uint32_t>(cmf) << 8) | flg) % 31 != 0) return std::nullopt;
    if (flg & 0x20) return std::nullopt; // a preset dictionary: nothing here has one to give
    auto out = inflate_raw(stream.subspan(2, stream.size() - 6), size);
    if (!out) return std::nullopt;
    const uint8_t* t = stream.data() + stream.size() - 4;
    const uint32_t want = (static_cast<uint32_t>(t[0]) << 24) | (static_cast<uint32_t>(t[1]) << 16) |
                          (static_cast<uint32_t>(t[2]) << 8) | t[3];
    const uLong got = adler32(adler32(0L, Z_NULL, 0), out->data(), static_cast<uInt>(out->size()));
    if (static_cast<uint32_t>(got) != want) return std::nullopt;
    return out;
}

} // namespace zcore
