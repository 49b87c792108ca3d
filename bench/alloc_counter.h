// Heap allocations of a benchmark program. Including this header (in the program's one source file)
// replaces the global operator new and delete with a pair that forwards to malloc and free and counts
// every allocation; a benchmark reads bench_allocations() around the work it measures, to show that a
// warm path allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

inline std::atomic<uint64_t> g_bench_allocations{0};

inline uint64_t bench_allocations() {
    return g_bench_allocations.load(std::memory_order_relaxed);
}

// Not inlined, so the compiler sees one allocator pair and not malloc against delete.
[[gnu::noinline]] void* operator new(std::size_t n) {
    g_bench_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
