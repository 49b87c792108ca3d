// Headless renderer creation and teardown on the available device (the CPU device here): instance, device,
// embedded shader modules, the whole pipeline set, frame slots, samplers, buffers and the procedural
// textures. Target: under 300 ms.
#include "zrender/renderer.h"

#include "tests/support/zrender/render_support.h"

#include <benchmark/benchmark.h>

namespace {

void BM_RendererNewHeadless(benchmark::State& state) {
    auto palette = zsupport::test_palette();
    for (auto _ : state) {
        auto r = zrender::renderer_new_headless(640, 480, palette);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(r->get());
    }
}
BENCHMARK(BM_RendererNewHeadless)->Unit(benchmark::kMillisecond);

} // namespace
