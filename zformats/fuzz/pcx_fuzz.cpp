/*
 * Checks that pcx_read gives a picture with one byte per pixel within the size limits, or a "pcx"
 * error.
 */
#include "zformats/picture.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::PcxSpec s;
    // The maxima are inclusive: 5 and 2 stand for 6 by 3, the 18 pixels made below.
    s.xmax = 5;
    s.ymax = 2;
    s.bytes_per_line = 6;
    std::vector<uint8_t> pixels(18);
    // The first 9 pixels share a value with both top bits set, which PCX can store only inside a
    // run, and they reach past the end of the first row of 6.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i < 9 ? 0xC8 : i);
    s.stream = zsupport::pcx_encode(pixels, 6);
    s.palette = zsupport::pcx_test_palette();
    return zsupport::FuzzInputs{zsupport::build_pcx(s)};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto r = zformats::pcx_read(std::span<const uint8_t>(data, size));
    if (!r) {
        ZORVA_FUZZ_CHECK(std::string_view(r.error().format) == "pcx");
        ZORVA_FUZZ_CHECK(r.error().display().starts_with("pcx: "));
        return 0;
    }
    ZORVA_FUZZ_CHECK(r->width >= 1 && r->width <= 65536 && r->height >= 1 && r->height <= 65536);
    ZORVA_FUZZ_CHECK(r->pixels.size() == uint64_t{r->width} * r->height);
    ZORVA_FUZZ_CHECK(r->pixels.size() <= zformats::kMaxPicturePixels);
    return 0;
}
