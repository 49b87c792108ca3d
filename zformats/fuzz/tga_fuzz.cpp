/*
 * Checks that tga_read turns every layout it accepts into four bytes per pixel, or gives a "tga"
 * error. The seeds are a raw colour picture, the same pixels run-length packed, and a packed
 * picture that goes through a colour map.
 */
#include "zformats/picture.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs out;
    const std::vector<uint8_t> bgr = {1, 2, 3, 1, 2, 3, 1, 2, 3, 9, 8, 7, 4, 5, 6, 4, 5, 6};
    zsupport::TgaSpec s;
    s.width = 3;
    s.height = 2;
    s.pixels = bgr;
    out.push_back(zsupport::build_tga(s));
    // Type 10 is run-length packed true colour, and descriptor bit 0x20 puts the first row at the
    // top.
    s.image_type = 10;
    s.descriptor = 0x20;
    s.pixels = zsupport::tga_rle_encode(bgr, 3);
    out.push_back(zsupport::build_tga(s));
    zsupport::TgaSpec mapped;
    mapped.map_type = 1;
    // Type 9 is packed and colour-mapped: the indexes 0, 0, 1, 0 pick from two entries of four
    // bytes each.
    mapped.image_type = 9;
    mapped.map_length = 2;
    mapped.map_entry_bits = 32;
    mapped.map = {1, 2, 3, 4, 5, 6, 7, 8};
    mapped.width = 4;
    mapped.height = 1;
    mapped.depth = 8;
    mapped.pixels = zsupport::tga_rle_encode({0, 0, 1, 0}, 1);
    out.push_back(zsupport::build_tga(mapped));
    return out;
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = zformats::tga_read(std::span<const uint8_t>(data, size));
    if (!r) {
        ZORVA_FUZZ_CHECK(std::string_view(r.error().format) == "tga");
        ZORVA_FUZZ_CHECK(r.error().display().starts_with("tga: "));
        return 0;
    }
    ZORVA_FUZZ_CHECK(r->width <= 65535 && r->height <= 65535);
    ZORVA_FUZZ_CHECK(r->pixels.size() == uint64_t{r->width} * r->height * 4);
    // Every pixel comes from at least 1/128 of a byte of input.
    ZORVA_FUZZ_CHECK(r->pixels.size() / 4 <= uint64_t{size} * 128);
    return 0;
}
