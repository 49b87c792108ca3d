// The PNG writer: one RGBA picture in memory to the bytes of a whole PNG file (8-bit RGB, filter 0, one
// IDAT at zlib level 6, no ancillary chunks), so two encodings of the same pixels are the same bytes.
//
//   png_encode_rgb(rgba, w, h)   the file's bytes; an empty size or too few bytes is refused
#pragma once

#include "zcore/result.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zorva::capture {

zcore::Result<std::vector<uint8_t>> png_encode_rgb(std::span<const uint8_t> rgba, uint32_t width,
                                                   uint32_t height);

} // namespace zorva::capture
