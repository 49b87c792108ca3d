// Whole frames of a real-sized map on the CPU device at 640 x 360: a room with a grid of pillars (about
// 2,000 surfaces), drawn with the GPU-culled world record and with the CPU list of the same view.
// Run with LP_NUM_THREADS=8 for the figures in the notes.
#include "zformats/bsp.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"

#include <benchmark/benchmark.h>

namespace {

zformats::BspFile pillar_map() {
    zsupport::MapBuilder b;
    b.add_room({-1024, -1024, 0}, {1024, 1024, 256});
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            float x0 = -950.0f + x * 95, y0 = -950.0f + y * 95;
            b.add_box({x0, y0, 0}, {x0 + 40, y0 + 40, 64.0f + 12 * ((x + y) % 8)});
        }
    b.add_entity({{"classname", "info_player_start"}, {"origin", "-1000 -1000 32"}});
    auto map = zformats::bsp_read(b.build());
    return map ? std::move(*map) : zformats::BspFile{};
}

void frame_bench(benchmark::State& state, bool cpu_list) {
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(640, 360, palette);
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    zformats::BspFile map = pillar_map();
    zrender::WorldSource src;
    src.map = &map;
    if (auto loaded = zrender::world_load(**r, src, {}); !loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    zframe::FrameDesc desc;
    zframe::ViewDesc v;
    v.kind = 0;
    v.origin = {-1000, -1000, 48};
    v.angles = {10, 45, 0};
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
