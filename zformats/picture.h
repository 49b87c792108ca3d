// Pictures: raw palette pictures (LMP), 8-bit run-length PCX and TGA.
//
//   IndexedImage        lmp_read: width, height, palette indices, top row first
//   PcxImage            pcx_read: width, height (1..65536), indices, the file's 768-byte palette
//   RgbaImage           tga_read: width, height (0..65535), RGBA bytes, top row first
//   kMaxPicturePixels   the largest picture PCX and TGA accept ("image too large")
//
// Palette conversion, upload and fallbacks between file types are the caller's business.
#pragma once

#include "zformats/format_reader.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zformats {

struct IndexedImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

struct PcxImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};
};

struct RgbaImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // width x height x 4
};

// 2^28 pixels: a gigabyte of RGBA. Headers may claim far more than a damaged file can back.
inline constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 28;

FormatResult<IndexedImage> lmp_read(std::span<const uint8_t> bytes);
FormatResult<PcxImage> pcx_read(std::span<const uint8_t> bytes);
FormatResult<RgbaImage> tga_read(std::span<const uint8_t> bytes);

} // namespace zformats
