// In-memory pictures and palettes for the particle library's tests.
//
//   synthetic_palette()                 768 bytes: entry i is (i, 255 - i, i x 37 mod 256)
//   build_png(w, h, pixels, format)     a PNG written by libpng (RGBA8, 16-bit RGBA or a colour map)
//   build_jpeg(w, h, rgb, quality)      a baseline JPEG written by libjpeg from RGB bytes
#pragma once

#include <cstdint>
#include <vector>

namespace zsupport {

std::vector<uint8_t> synthetic_palette();

enum class PngKind { rgba8, rgba16, palette };
// `pixels` are RGBA8 in every case; rgba16 widens them, palette maps them to a colour map of at most 256
// entries.
std::vector<uint8_t> build_png(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels,
                               PngKind kind = PngKind::rgba8);
std::vector<uint8_t> build_jpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                                int quality = 95);

} // namespace zsupport
