// Whole frames of a real-sized map on the CPU device at 640 x 360: a floor of 45 x 45 lit cells (2,025
// surfaces) seen from above, drawn with the GPU-culled world record and with the CPU list of the same
// view, and the culled world with 256 animated alias models standing on it.
// Run with LP_NUM_THREADS=8 for the figures in the notes.
#include "zformats/bsp.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/grid_map.h"
#include "tests/support/zrender/render_support.h"

#include <benchmark/benchmark.h>

namespace {

void frame_bench(benchmark::State& state, bool cpu_list, uint32_t models = 0) {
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
    if (models) {
        auto id = zrender::render_register_alias_model(**r, zsupport::alias_strip_model(64, 8, 16.0f), {});
        if (!id) {
            state.SkipWithError(id.error().c_str());
            return;
        }
        for (uint32_t i = 0; i < models; ++i) {
            zframe::RenderEntity e;
            e.model = *id;
            e.origin = {float(i % 16) * 48.0f, float(i / 16) * 48.0f, 16.0f};
            e.angles = {0, float(i * 23 % 360), 0};
            e.frame = i % 8;
            e.previous_frame = (i + 1) % 8;
            e.frame_blend = 0.5f;
            desc.entities.push_back(e);
        }
    }
    for (auto _ : state) {
        if (auto done = zrender::render_frame(**r, desc); !done) {
            state.SkipWithError(done.error().c_str());
            break;
        }
    }
    (*r)->ctx->fns.vkDeviceWaitIdle((*r)->ctx->device);
    state.counters["surfaces"] = static_cast<double>((*r)->world->surfaces.size());
    if (!(*r)->frame_lists.views.empty())
        state.counters["model_meshes"] = static_cast<double>((*r)->frame_lists.views[0].models.size());
}

void BM_FrameGpuCulledWorld(benchmark::State& state) {
    frame_bench(state, false);
}
BENCHMARK(BM_FrameGpuCulledWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameCpuListWorld(benchmark::State& state) {
    frame_bench(state, true);
}
BENCHMARK(BM_FrameCpuListWorld)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameGpuCulledWorldAndModels(benchmark::State& state) {
    frame_bench(state, false, 256);
}
BENCHMARK(BM_FrameGpuCulledWorldAndModels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
