// Heap allocations of a benchmark program. Every benchmark program links alloc_counter.cpp, which
// replaces the global operator new and delete with a pair that forwards to malloc and free and counts
// every allocation; a benchmark reads bench_allocations() around the work it measures, to show that a
// warm path allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>

inline std::atomic<uint64_t> g_bench_allocations{0};

inline uint64_t bench_allocations() {
    return g_bench_allocations.load(std::memory_order_relaxed);
}
