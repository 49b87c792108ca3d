// Picture names and preview-clip bytes through the picture cache on a recording renderer: a picture is
// none or exactly width x height pixels, never read from outside the clip's bytes (the sanitizer build
// proves it), and no frame is inflated past the size its header gives.
#include "src/draw/pic_cache.h"
#include "src/draw/preview_clip.h"

#include "tests/support/format_builders.h"
#include "tests/support/fuzz.h"

#include <string>

namespace {

class CheckingTextures final : public zorva::draw::PicTextures {
public:
    zcore::Result<zframe::TextureId> create_texture(uint32_t w, uint32_t h, std::span<const uint8_t> rgba,
                                                    zframe::SamplerIndex) override {
        ZORVA_FUZZ_CHECK(rgba.size() == std::size_t{w} * h * 4);
        ZORVA_FUZZ_CHECK(w >= 1 && h >= 1 && w <= 1024 && h <= 1024);
        return ++next;
    }
    zframe::TextureId next = 0;
};

std::vector<uint8_t> input(std::string_view name, const std::vector<uint8_t>& clip) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(name.size())};
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), clip.begin(), clip.end());
    return out;
}

zsupport::FuzzSeeds seeds([] {
    const auto clip = zsupport::build_zav1(zsupport::clip_spec_plain(3, 2));
    return zsupport::FuzzInputs{
        input("addons/previews/sticky/003.tga", clip),
        input("addons/previews/railgun/+47.tga", clip),
        input("gfx/menuplyr.lmp#4,13", {}),
        input("SCOREBAR", {}),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t name_len = std::min<std::size_t>(data[0], size - 1);
    const std::string name(reinterpret_cast<const char*>(data + 1), name_len);
    // The clip is copied to a buffer of its own size, so a read past it is caught.
    const std::vector<uint8_t> clip(data + 1 + name_len, data + size);
    zorva::draw::PicCache cache;
    cache.clips = [&clip](std::string_view) { return std::span<const uint8_t>(clip); };
    zcore::SearchPath sp;
    CheckingTextures textures;
    auto pic = zorva::draw::pic_cache_get(cache, sp, &textures, name);
    auto again = zorva::draw::pic_cache_get(cache, sp, &textures, name);
    ZORVA_FUZZ_CHECK(pic.has_value() == again.has_value());
    ZORVA_FUZZ_CHECK(textures.next <= 1);
    for (uint64_t f : {uint64_t{0}, static_cast<uint64_t>(data[0] % 48)}) {
        if (auto frame = zorva::draw::preview_clip_frame(clip, f))
            ZORVA_FUZZ_CHECK(frame->rgba.size() == std::size_t{frame->width} * frame->height * 4);
    }
    return 0;
}
