// Whole frames of a real-sized map on the CPU device at 640 x 360: a floor of 45 x 45 lit cells (2,025
// surfaces) seen from above, drawn with the GPU-culled world record and with the CPU list of the same
// view.
// Run with LP_NUM_THREADS=8 for the figures in the notes.
#include "zformats/bsp.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/grid_map.h"
#include "tests/support/zrender/render_support.h"

#include <benchmark/benchmark.h>

namespace {

void frame_bench(benchmark::State& state, bool cpu_list) {
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(640, 360, palette);
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    static const zsupport::GridMap grid(45); // 2,025 surfaces
    zrender::WorldSource src;
    src.map = &grid.map;
    if (auto loaded = zrender::world_load(**r, src, {}); !loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    zframe::FrameDesc desc;
    zframe::ViewDesc v;
    v.kind = 0;
    v.origin = {64, 64, 400};
    v.angles = {35, 45, 0};
    v.fov = 90;
    v.width = 640;
    v.height = 360;
    desc.views.push_back(v);
    desc.settings.show_speeds = cpu_list;
    desc.settings.ao_level = 0;
    for (auto _ : state) {
        if (auto done = zrender::render_frame(**r, desc); !done) {
            state.SkipWithError(done.error().c_str());
            break;
        }
    }
    (*r)->ctx->fns.vkDeviceWaitIdle((*r)->ctx->device);
    state.counters["surfaces"] = static_cast<double>((*r)->world->surfaces.size());
}

void BM_FrameGpuCulledWorld(benchmark::State& state) {
    frame_bench(state, false);
}
BENCHMARK(BM_FrameGpuCulledWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameCpuListWorld(benchmark::State& state) {
    frame_bench(state, true);
}
BENCHMARK(BM_FrameCpuListWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
