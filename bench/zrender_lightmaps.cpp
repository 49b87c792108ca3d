// The lightmap pass over every block of a 30k-face map on the CPU device: one update list of all 30,276
// blocks (5 x 5 luxels each), dispatched in chunks as the frame does, submitted and waited for; with no
// dynamic lights and with 24 scattered over the grid, as in a frame of rockets and explosions.
// Run with LP_NUM_THREADS=8 for the figures in the notes.
#include "zformats/bsp.h"
#include "zrender/dlights.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/upload.h"

#include "tests/support/zrender/grid_map.h"
#include "tests/support/zrender/render_support.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

void BM_LightmapBlocks30kFaces(benchmark::State& state) {
    auto palette = zsupport::test_palette();
    auto made = zrender::renderer_new_headless(64, 64, palette);
    if (!made) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    zrender::Renderer& r = **made;
    zsupport::GridMap grid(174); // 30276 faces
    zrender::WorldSource src;
    src.map = &grid.map;
    if (auto loaded = zrender::world_load(r, src, {}); !loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    const uint32_t blocks = static_cast<uint32_t>(r.world->lightmap_blocks.size());
    zrender::FrameSlot& slot = r.frames[0];
    std::array<float, 256> styles;
    styles.fill(256);
    std::vector<zframe::DynamicLight> lights(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < lights.size(); ++i)
        lights[i] = {{float(i % 6) * 500.0f, float(i / 6) * 900.0f, 64.0f}, 250.0f, 0.0f, {1, 0.6f, 0.3f}, 0};
    auto params = zrender::lightmap_update_params_build(styles, lights, {}, 0);
    std::memcpy(slot.arena.allocation.mapped + zrender::kLightmapParamsOffset, &params, sizeof(params));
    std::vector<uint32_t> list(blocks);
    std::iota(list.begin(), list.end(), 0u);
    std::memcpy(slot.arena.allocation.mapped + zrender::kArenaFixedBytes, list.data(), list.size() * 4);
    const zrender::DeviceFns& f = r.ctx->fns;
    for (auto _ : state) {
        auto batch = zrender::upload_begin(*r.ctx);
        if (!batch) {
            state.SkipWithError(batch.error().c_str());
            break;
        }
        VkCommandBuffer cmd = batch->cmd;
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.pipelines.lightmap_cs);
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.pipelines.layouts.lightmap_layout, 0,
                                  1, &slot.sets.lightmap, 0, nullptr);
        uint32_t first = static_cast<uint32_t>(zrender::kArenaFixedBytes / 4);
        for (uint32_t n : zrender::lightmap_dispatch_chunks(blocks)) {
            uint32_t push[2] = {first, n};
            f.vkCmdPushConstants(cmd, r.pipelines.layouts.lightmap_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, 8,
                                 push);
            f.vkCmdDispatch(cmd, n, 1, 1);
            first += n;
        }
        if (auto done = zrender::upload_submit_wait(*r.ctx, std::move(*batch)); !done) {
            state.SkipWithError(done.error().c_str());
            break;
        }
    }
    state.counters["blocks"] = double(blocks);
}
BENCHMARK(BM_LightmapBlocks30kFaces)
    ->ArgName("lights")
    ->Arg(0)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
