// The audio callback's own work for a 1,024-frame request with no fill closure: zeroing the reused buffer
// and handing it over. Target: at most 5 us per request and no allocation after the first.
#include "zinput/audio.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
} // namespace

// Counts every allocation of the program; the pair below only forwards to malloc and free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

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
    long before = g_allocations.load();
    for (auto _ : state) request();
    state.counters["allocs_after_first"] = static_cast<double>(g_allocations.load() - before);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_audio_callback_1024_frames)->Unit(benchmark::kMicrosecond);

} // namespace
