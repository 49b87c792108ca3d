// The counting operator new and delete of every benchmark program (see alloc_counter.h). The nothrow
// forms are replaced too, so that every allocation the standard library makes with them (a stable sort's
// buffer) is counted and freed by the same pair.
#include "bench/alloc_counter.h"

#include <cstdlib>
#include <new>

// Not inlined, so the compiler sees one allocator pair and not malloc against delete.
[[gnu::noinline]] void* operator new(std::size_t n) {
    g_bench_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    g_bench_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
