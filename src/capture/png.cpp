#include "src/capture/png.h"

#include <zlib.h>

namespace zorva::capture {

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, std::span<const uint8_t> data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = ::crc32(0L, Z_NULL, 0);
    crc = ::crc32(crc, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
    put_be32(out, static_cast<uint32_t>(crc));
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
    std::vector<uint8_t> raw(static_cast<std::size_t>(uint64_t{height} * stride));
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
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return zcore::Error{"compression failed"};
    packed.resize(packed_size);

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8 bits, truecolour, deflate, no filter choice, no interlace
    put_chunk(out, "IHDR", ihdr);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", {});
    return out;
}

} // namespace zorva::capture
