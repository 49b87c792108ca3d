// Frames with effects on the real-sized map (the rig in tests/support/zrender/frame_rig.h) at 640 x 360,
// against the base frame of the same run:
//   BM_EffectsBaseFrame            world, models, particles and text; AO, bloom and MSAA off
//   BM_EffectsOne                  the base frame with one effect on (the third argument is its bit), for
//                                  each one's share
//   BM_EffectsAll                  every effect on: AO, bloom, MSAA 4, motion blur, palette emulation,
//                                  water ripples and caustics, the pool's reflection, the teleporter's
//                                  window, dynamic and realtime lights with shadows
// The order keeps the pipeline rebuilds (bloom and MSAA changes) few. Run with LP_NUM_THREADS=8, and with
// VEM_GPUTIMES=1 for the per-pass GPU times.
#include "tests/support/zrender/frame_rig.h"

namespace {

using namespace frame_rig;

void BM_EffectsBaseFrame(benchmark::State& state) {
    run_frames(state, Scene::Base, 50);
}
BENCHMARK(BM_EffectsBaseFrame)->Args({640, 360})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EffectsOne(benchmark::State& state) {
    run_frames(state, Scene::Effects, 50, 1, static_cast<uint32_t>(state.range(2)));
}
BENCHMARK(BM_EffectsOne)
    ->ArgNames({"w", "h", "effect"})
    ->ArgsProduct({{640},
                   {360},
                   {kAo, kMotionBlur, kPaletteEmulation, kWater, kDestinations, kDynamicLights,
                    kRealtimeLights, kBloom}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_EffectsAll(benchmark::State& state) {
    run_frames(state, Scene::Effects, 50, 1, kAllEffects);
}
BENCHMARK(BM_EffectsAll)->Args({640, 360})->Unit(benchmark::kMillisecond)->UseRealTime();

// MSAA alone last: it follows the all-effects frame's sample count.
BENCHMARK(BM_EffectsOne)
    ->ArgNames({"w", "h", "effect"})
    ->Args({640, 360, kMsaa})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
