// The audio callback's own work for a 1,024-frame request with no fill closure: zeroing the reused buffer
// and handing it over. Target: at most 5 us per request and no allocation after the first.
#include "zinput/audio.h"

#include "bench/alloc_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

void BM_audio_callback_1024_frames(benchmark::State& state) {
    zinput::AudioCallbackState cb;
    const int bytes = 1024 * 2 * 2; // frames x channels x bytes per sample
    long sink = 0;
    long* target = &sink;
    // As the device callback does: the hand-over closure is made anew for every request.
    auto request = [&] {
        zinput::audio_callback_fill(cb, bytes, [target](const void* data, int n) {
            *target += n;
            benchmark::DoNotOptimize(data);
        });
    };
    request(); // the first request sizes the buffer
    long before = bench_allocations();
    for (auto _ : state) request();
    state.counters["allocs_after_first"] = static_cast<double>(bench_allocations() - before);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_audio_callback_1024_frames)->Unit(benchmark::kMicrosecond);

} // namespace
