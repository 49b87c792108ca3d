// Whole frames of a real-sized map on the CPU device (the rig in tests/support/zrender/frame_rig.h), at
// 320 x 180 and 640 x 360:
//   BM_RealFrame2DOnly             the console text alone, the yardstick of the world's cost
//   BM_RealFrameBase               world, models, particles and text; AO, bloom and MSAA off
//   BM_RealFrameCpuSide            the CPU side of the frame call (the slot's fence wait taken out) with
//                                  500 models and with none, seen by 1 and by 6 views: the difference
//                                  over the instances drawn is the cost of one instance; models standing
//                                  still, or all moving (each needs a new light trace every frame)
// The frames with effects are in bench/zrender_frame_effects.cpp. Run with LP_NUM_THREADS=8 for the
// figures in the notes.
#include "tests/support/zrender/frame_rig.h"

namespace {

using namespace frame_rig;

void BM_RealFrame2DOnly(benchmark::State& state) {
    run_frames(state, Scene::TwoD, 0);
}
BENCHMARK(BM_RealFrame2DOnly)
    ->Args({320, 180})
    ->Args({640, 360})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RealFrameBase(benchmark::State& state) {
    run_frames(state, Scene::Base, 50);
}
BENCHMARK(BM_RealFrameBase)->Args({320, 180})->Args({640, 360})->Unit(benchmark::kMillisecond)->UseRealTime();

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

} // namespace
