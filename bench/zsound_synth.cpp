// Sounds made in code at the output rate: the 35 footstep clips decoded (<= 30 ms together), the worst
// feedback case (Chime, length 3, speed 0.5, echo 1, reverb 1; <= 20 ms) and each add-on variant
// (<= 5 ms each).
#include "zsound/addon_synth.h"
#include "zsound/category.h"
#include "zsound/feedback.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zsound;

void BM_footsteps_35_clips(benchmark::State& state) {
    for (auto _ : state) {
        size_t n = 0;
        // Every material costs five decodes, its own clip plus variants 0 to 3, so the 35 clips
        // come from seven materials.
        for (uint32_t m = 0; m < kFootstepMaterials; ++m) {
            n += footstep_sound_decode(m, 48000).samples.size();
            for (uint32_t v = 0; v < 4; ++v) n += footstep_variant_decode(m, v, 48000).samples.size();
        }
        // The total depends on every decoded clip, which keeps the optimiser from dropping the
        // decodes as unused work.
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_footsteps_35_clips)->Unit(benchmark::kMillisecond);

void BM_feedback_worst(benchmark::State& state) {
    FeedbackParams p;
    p.kind = FeedbackKind::Chime;
    p.length = 3;
    p.speed = 0.5f;
    p.echo = 1;
    p.reverb = 1;
    // The temporary result lives until the end of the full expression, so its data pointer is
    // still valid when it is handed over.
    for (auto _ : state) benchmark::DoNotOptimize(feedback_synth(p, 48000).samples.data());
}
BENCHMARK(BM_feedback_worst)->Unit(benchmark::kMillisecond);

void BM_addon_variant(benchmark::State& state) {
    const auto which = state.range(0);
    const auto v = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        // Declared inside the loop so that filling and freeing the sample buffer are timed with
        // the synthesis.
        Sfx s;
        switch (which) {
        case 0:
            s = gel_sound_synth(v, 48000);
            break;
        case 1:
            s = rail_sound_synth(v, 48000);
            break;
        case 2:
            s = cable_sound_synth(v, 48000);
            break;
        case 3:
            s = portal_sound_synth(v, 1, 48000);
            break;
        case 4:
            s = hookshot_sound_synth(v, 48000);
            break;
        default:
            s = boomerang_sound_synth(v, 48000);
            break;
        }
        benchmark::DoNotOptimize(s.samples.data());
    }
}
// Each ArgsProduct appends its own combinations of (which, v): 10 for case 0, 4 x 4 = 16 for cases
// 1, 3, 4 and 5, and 3 for case 2, which makes 29 runs.
BENCHMARK(BM_addon_variant)
    ->ArgsProduct({{0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}})
    ->ArgsProduct({{1, 3, 4, 5}, {0, 1, 2, 3}})
    ->ArgsProduct({{2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

} // namespace
