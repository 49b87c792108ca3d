/*
 * Fills a 24-bit TGA spec with one colour for the asset tests and returns the finished file's
 * bytes.
 */
#include "src/assets/tests/asset_rig.h"

#include "tests/support/format_builders.h"

namespace zorva::assets::testing {

std::vector<uint8_t> solid_tga(uint16_t w, uint16_t h, uint8_t r, uint8_t g, uint8_t b) {
    zsupport::TgaSpec spec;
    spec.width = w;
    spec.height = h;
    spec.depth = 24;
    // TGA stores 24-bit pixels as blue, green, red.
    for (uint32_t i = 0; i < uint32_t{w} * h; ++i) spec.pixels.insert(spec.pixels.end(), {b, g, r});
    return zsupport::build_tga(spec);
}

} // namespace zorva::assets::testing
