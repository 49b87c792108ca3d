// The renderer's small readers of outside text and pixels: the worldspawn fog key, gl_texturemode values
// and the mip reduction of images of any claimed size. Nothing over-reads and every answer is in range.
#include "zrender/renderer.h"
#include "zrender/world.h"
#include "zrender/world_textures.h"

#include "tests/support/fuzz.h"

#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{text("0.05 0.3 0.3 0.3"),
                                text("GL_LINEAR_MIPMAP_LINEAR"),
                                text("+6"),
                                text(" 1e39 nan -0 "),
                                {3, 2, 0, 0, 0, 255, 255, 0, 0, 255}};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zrender::fog_parse(text);
    auto mode = zrender::tex_filter_mode_parse(text);
    ZORVA_FUZZ_CHECK(!mode || *mode <= 5);
    zrender::liquid_kind_from_name(text);
    zsupport::FuzzBytes in{data, size};
    uint32_t w = in.byte() % 33, h = in.byte() % 33;
    bool weighted = in.byte() & 1;
    std::span<const uint8_t> pixels(data + std::min<size_t>(size, 3), size - std::min<size_t>(size, 3));
    auto next = zrender::mip_downsample(pixels, w, h, weighted);
    ZORVA_FUZZ_CHECK(next.size() == uint64_t{std::max(w / 2, 1u)} * std::max(h / 2, 1u) * 4);
    return 0;
}
