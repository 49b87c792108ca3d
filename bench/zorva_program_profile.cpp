// `prof_stop` after a long recording: the report of 16,384 frames (every series sorted for its
// percentiles, the raw frame list printed).
#include "src/program/host.h"
#include "src/program/profile.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Fills a profile with random phase times and simple rising counters, then times turning it into
// report text. Recording is simulated by appending directly to the profile, so no host or renderer
// runs.
void BM_ProfileReport16384Frames(benchmark::State& state) {
    zorva::program::FrameProfile profile;
    std::minstd_rand rng(7);
    std::uniform_real_distribution<double> us(500, 30000);
    for (std::size_t i = 0; i < zorva::program::kProfileReserve; ++i) {
        zorva::program::ProfileTiming t;
        for (double& p : t.phases) {
            p = us(rng) / 6;
            // The total is the sum of the phases; the fence wait set below is not added to it.
            t.total += p;
        }
        t.fence_wait = us(rng) / 10;
        profile.timings.push_back(t);
        profile.counters.push_back({i, i / 2, i / 3, i * 4, i * 6});
    }
    // Taken from the profile's own start, so the recording always appears 300 s long, whatever the
    // real clock says.
    const auto now = profile.started + std::chrono::seconds(300);
    for (auto _ : state) {
        std::string text = zorva::program::profile_report_json(profile, {}, now);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["frames"] = static_cast<double>(profile.timings.size());
}
BENCHMARK(BM_ProfileReport16384Frames)->Unit(benchmark::kMillisecond);

} // namespace
