// SPR sprites ("KXSP"): flat pictures, single or in timed groups, each with its own origin and size.
//
//   SpriteModel         header values and the frame entries in file order
//   SpriteFrameGroup    intervals (empty for a single frame) and pictures
//   SpriteFrame         origin, size (each side at most 8192) and pixels as stored
//   spr_read(bytes)     the sprite or a FormatError of format "spr"
//
// Version 1 stores one palette index per pixel, version 32 four bytes per pixel.
#pragma once

#include "zformats/format_reader.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zformats {

struct SpriteFrame {
    int32_t origin_x = 0, origin_y = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // width x height x (1 or 4) bytes, row by row
};

struct SpriteFrameGroup {
    std::vector<float> intervals;
    std::vector<SpriteFrame> frames;
};

struct SpriteModel {
    int32_t version = 0; // 1 or 32
    uint32_t sprite_type = 0, sync_type = 0;
    float bounding_radius = 0, beam_length = 0;
    int32_t width = 0, height = 0; // as the header claims; pictures carry their own sizes
    std::vector<SpriteFrameGroup> frames;
};

FormatResult<SpriteModel> spr_read(std::span<const uint8_t> bytes);

} // namespace zformats
