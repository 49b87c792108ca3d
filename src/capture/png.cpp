#include "src/capture/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace zorva::capture {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Length, type, data and CRC of the 13-byte header chunk.
constexpr std::size_t kHeaderChunk = 4 + 4 + 13 + 4;
constexpr std::size_t kChunkFrame = 4 + 4 + 4; // length, type and CRC around a chunk's data

uint8_t* put_be32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
    return at + 4;
}

// The chunk whose type starts at `type` and whose `size` data bytes follow it gets its length before
// the type and its CRC (of type and data) after the data; returns the end of the chunk.
uint8_t* seal_chunk(uint8_t* type, uint32_t size) {
    put_be32(type - 4, size);
    const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), type, static_cast<uInt>(size + 4));
    return put_be32(type + 4 + size, static_cast<uint32_t>(crc));
}

} // namespace

zcore::Result<std::vector<uint8_t>> png_encode_rgb(std::span<const uint8_t> rgba, uint32_t width,
                                                   uint32_t height) {
    if (width == 0 || height == 0) return zcore::Error{"empty frame"};
    uint64_t need = uint64_t{width} * height * 4;
    if (rgba.size() < need) return zcore::Error{"frame smaller than its size"};
    // Each row: filter byte 0 (none), then red, green, blue.
    // One pass into a buffer of its final size.
    const std::size_t stride = std::size_t{width} * 3 + 1;
    const uint64_t raw_size = uint64_t{height} * stride;
    if (raw_size > uLong(-1)) return zcore::Error{"frame too large"};
    std::vector<uint8_t> raw(static_cast<std::size_t>(raw_size));
    uint8_t* out_row = raw.data();
    for (uint32_t y = 0; y < height; ++y, out_row += stride) {
        out_row[0] = 0;
        const uint8_t* in = rgba.data() + std::size_t{y} * width * 4;
        uint8_t* o = out_row + 1;
        for (uint32_t x = 0; x < width; ++x, in += 4, o += 3) {
            o[0] = in[0];
            o[1] = in[1];
            o[2] = in[2];
        }
    }

    // The file is laid out once at its largest size and the compressor writes the IDAT data in place,
    // so the compressed bytes are never copied or the buffer grown.
    const uLong bound = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> out(kSignature.size() + kHeaderChunk + kChunkFrame + bound + kChunkFrame);
    uint8_t* at = std::copy(kSignature.begin(), kSignature.end(), out.data());
    uint8_t* type = at + 4;
    std::memcpy(type, "IHDR", 4);
    uint8_t* data = put_be32(put_be32(type + 4, width), height);
    const uint8_t format[5] = {8, 2, 0, 0, 0}; // 8 bits, truecolour, deflate, no filter choice, no interlace
    std::memcpy(data, format, sizeof format);
    at = seal_chunk(type, 13);

    type = at + 4;
    std::memcpy(type, "IDAT", 4);
    uLongf packed = bound;
    if (compress2(type + 4, &packed, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return zcore::Error{"compression failed"};
    // uLongf is 32 bits on some platforms: the size goes through a 64-bit value so the test compiles there.
    const uint64_t packed_size = packed;
    if (packed_size > 0xFFFFFFFFull) return zcore::Error{"frame too large"};
    at = seal_chunk(type, static_cast<uint32_t>(packed));

    type = at + 4;
    std::memcpy(type, "IEND", 4);
    at = seal_chunk(type, 0);
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

} // namespace zorva::capture
