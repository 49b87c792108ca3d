// The picture cache's two hot paths: a cached name asked every frame (target: at most 100 ns), and a new
// preview-clip frame inflated when an add-on page first shows it (target: 150 MB/s of pixels or more,
// 0.6 ms for one 88,320-byte frame).
#include "src/draw/pic_cache.h"
#include "src/draw/preview_clip.h"

#include <benchmark/benchmark.h>

namespace {

class NullTextures final : public zorva::draw::PicTextures {
public:
    zcore::Result<zframe::TextureId> create_texture(uint32_t, uint32_t, std::span<const uint8_t>,
                                                    zframe::SamplerIndex) override {
        return ++next;
    }
    zframe::TextureId next = 0;
};

void BM_CachedPicture(benchmark::State& state) {
    zorva::draw::PicCache cache;
    zcore::SearchPath sp;
    NullTextures textures;
    const std::string name = "addons/previews/railgun/012.tga";
    (void)zorva::draw::pic_cache_get(cache, sp, &textures, name);
    for (auto _ : state) benchmark::DoNotOptimize(zorva::draw::pic_cache_get(cache, sp, &textures, name));
}
BENCHMARK(BM_CachedPicture);

void BM_ClipFrameInflate(benchmark::State& state) {
    const auto clip = zorva::draw::preview_clip_builtin("portalgun");
    uint64_t frame = 0;
    for (auto _ : state) {
        auto f = zorva::draw::preview_clip_frame(clip, frame);
        benchmark::DoNotOptimize(f);
        frame = (frame + 1) % zorva::draw::kPreviewClipFrames;
    }
    // Bytes of RGB pixels inflated per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 320 * 92 * 3);
}
BENCHMARK(BM_ClipFrameInflate);

} // namespace
