// Script-host builtin dispatch: one million calls by number and by name of builtins that do almost no
// work of their own, so the figure is the dispatch cost. Counters: ns per call and heap allocations per
// call (counted by the global operator new of this program).
#include "tests/support/zserver/script_rig.h"
#include "zserver/script_host.h"

#include "bench/alloc_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr int kCalls = 1000000;

void report(benchmark::State& state, uint64_t allocations) {
    const double calls = static_cast<double>(state.iterations()) * kCalls;
    state.counters["ns_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_call"] = static_cast<double>(allocations) / calls;
}

// finaleFinished (79) writes one word: what remains is the pending-error test and the switch.
void BM_BuiltinByNumber(benchmark::State& state) {
    zsupport::ScriptRig r;
    r.args(0);
    uint64_t allocations = 0;
    for (auto _ : state) {
        uint64_t before = bench_allocations();
        for (int i = 0; i < kCalls; ++i) {
            auto res = r.call(static_cast<uint16_t>(79));
            benchmark::DoNotOptimize(res);
        }
        allocations += bench_allocations() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_BuiltinByNumber)->Unit(benchmark::kMillisecond);

// The stubs write one word; the two names sit in the longest and a shared length group of the table.
void BM_BuiltinByName(benchmark::State& state) {
    zsupport::ScriptRig r;
    r.args(0);
    const std::string_view names[] = {"ex_walkpathtogoal", "ex_CheckPlayerEXFlags"};
    uint64_t allocations = 0;
    for (auto _ : state) {
        uint64_t before = bench_allocations();
        for (int i = 0; i < kCalls; ++i) {
            auto res = r.call(names[i & 1]);
            benchmark::DoNotOptimize(res);
        }
        allocations += bench_allocations() - before;
    }
    report(state, allocations);
}
BENCHMARK(BM_BuiltinByName)->Unit(benchmark::kMillisecond);

// A name that no row answers builds its error: the cost of a miss, for comparison.
void BM_BuiltinByNameMiss(benchmark::State& state) {
    zsupport::ScriptRig r;
    r.args(0);
    for (auto _ : state) {
        auto res = r.call(std::string_view("drawpic"));
        benchmark::DoNotOptimize(res);
    }
}
BENCHMARK(BM_BuiltinByNameMiss);

} // namespace
