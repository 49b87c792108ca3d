// Whole frames of a real-sized map on the CPU device (the rig in tests/support/zrender/frame_rig.h), at
// 320 x 180, 640 x 360 and 1280 x 720:
//   BM_RealFrame2DOnly             the console text alone, the yardstick of the world's cost
//   BM_RealFrameBase               world, models, particles and text; AO, bloom and MSAA off
//   BM_RealFrameCpuSide            the CPU side of the frame call (the slot's fence wait taken out) with
//                                  500 models and with none, seen by 1 and by 6 views: the difference
//                                  over the instances drawn is the cost of one instance; models standing
//                                  still, or all moving (each needs a new light trace every frame)
//   BM_RealFrameListsOnly          the draw lists of that frame alone (no recording, no GPU): of the cost
//                                  of an instance, what building its lists takes
// The frames with effects are in bench/zrender_frame_effects.cpp. Run with LP_NUM_THREADS=8 for the
// figures in the notes.
#include "zrender/draw_list_build.h"
#include "zrender/frame_stages.h"

#include "tests/support/zrender/frame_rig.h"

namespace {

using namespace frame_rig;

void BM_RealFrame2DOnly(benchmark::State& state) {
    run_frames(state, Scene::TwoD, 0);
}
BENCHMARK(BM_RealFrame2DOnly)
    ->Args({320, 180})
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RealFrameBase(benchmark::State& state) {
    run_frames(state, Scene::Base, 50);
}
BENCHMARK(BM_RealFrameBase)
    ->Args({320, 180})
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RealFrameCpuSide(benchmark::State& state) {
    run_frames(state, Scene::Base, static_cast<uint32_t>(state.range(3)),
               static_cast<uint32_t>(state.range(2)), 0, state.range(4) != 0);
}
BENCHMARK(BM_RealFrameCpuSide)
    ->ArgNames({"w", "h", "views", "models", "moving"})
    ->Args({640, 360, 1, 0, 0})
    ->Args({640, 360, 1, 500, 0})
    ->Args({640, 360, 1, 500, 1})
    ->Args({640, 360, 6, 0, 0})
    ->Args({640, 360, 6, 500, 0})
    ->Args({640, 360, 6, 500, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RealFrameListsOnly(benchmark::State& state) {
    const auto views = static_cast<uint32_t>(state.range(0));
    const bool moving = state.range(1) != 0;
    Rig rig = make_rig(Scene::Base, 640, 360, 500, views, 0);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    zrender::Renderer& r = *rig.r;
    // The lists are written into a slot's arena: no frame may still read it.
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
    size_t instances = 0;
    for (auto _ : state) {
        advance(rig.desc, (*rig.frame)++, moving);
        r.arena_offset = zrender::kArenaFixedBytes;
        auto frame_views = zrender::frame_views(r, rig.desc);
        if (!frame_views) {
            state.SkipWithError(frame_views.error().c_str());
            return;
        }
        r.frame_lists = zrender::frame_draw_lists(r, rig.desc, *frame_views);
        instances = 0;
        for (const auto& l : r.frame_lists.views) instances += l.models.size();
    }
    state.counters["instances"] = double(instances);
    state.counters["per_instance"] = benchmark::Counter(
        double(instances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RealFrameListsOnly)
    ->ArgNames({"views", "moving"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({6, 0})
    ->Args({6, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
