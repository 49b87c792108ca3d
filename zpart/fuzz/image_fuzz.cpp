// Particle pictures from bytes: the first byte picks the format (png, jpg, tga, pcx, lmp), the rest is
// the file. A picture comes out with exactly width x height x 4 bytes within the size cap, or not at all.
#include "zpart/textures.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"
#include "tests/support/zpart/image_builders.h"

namespace {

std::vector<uint8_t> tagged(uint8_t tag, std::vector<uint8_t> bytes) {
    bytes.insert(bytes.begin(), tag);
    return bytes;
}

zsupport::FuzzSeeds seeds([] {
    std::vector<uint8_t> rgba(4 * 3 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 13);
    std::vector<uint8_t> rgb(4 * 3 * 3, 90);
    zsupport::TgaSpec tga;
    tga.width = 2;
    tga.height = 1;
    tga.pixels = {1, 2, 3, 4, 5, 6};
    zsupport::PcxSpec pcx;
    pcx.xmax = 1;
    pcx.ymax = 1;
    pcx.bytes_per_line = 2;
    pcx.stream = zsupport::pcx_encode({1, 2, 3, 255}, 2);
    pcx.palette = zsupport::pcx_test_palette();
    return zsupport::FuzzInputs{
        tagged(0, zsupport::build_png(4, 3, rgba)),
        tagged(0, zsupport::build_png(4, 3, rgba, zsupport::PngKind::palette)),
        tagged(1, zsupport::build_jpeg(4, 3, rgb)),
        tagged(2, zsupport::build_tga(tga)),
        tagged(3, zsupport::build_pcx(pcx)),
        tagged(4, zsupport::build_lmp(2, 2, {0, 1, 255, 3})),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr std::string_view kExt[] = {"png", "jpg", "tga", "pcx", "lmp"};
    std::string_view ext = kExt[data[0] % 5];
    std::span<const uint8_t> bytes(data + 1, size - 1);
    zpart::Palette palette;
    if (data[0] & 0x80) palette = std::array<uint8_t, 768>{};
    auto img = zpart::part_decode_image(bytes, ext, palette, (data[0] & 0x40) != 0);
    if (!img) return 0;
    ZORVA_FUZZ_CHECK(img->width <= zpart::kMaxParticleImageSide &&
                     img->height <= zpart::kMaxParticleImageSide);
    ZORVA_FUZZ_CHECK(img->pixels.size() == uint64_t{img->width} * img->height * 4);
    return 0;
}
