// cvar_find against 2,000 registered cvars, next to a plain hash-map probe with an already lower-cased key.
#include "zcore/cvar.h"

#include "bench/alloc_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const char* const kPrefixes[] = {"r_", "cl_", "sv_", "s_", "m_", "joy_", "gyro_", "hud_", "scr_", "con_"};
const char* const kWords[] = {"gravity",     "speed", "scale",  "alpha",  "mode",
                              "fov",         "bloom", "shadow", "volume", "filter",
                              "sensitivity", "color", "limit",  "delay",  "max"};

std::vector<std::string> make_names() {
    std::vector<std::string> names;
    // Reads i as mixed digits, so no name repeats: i = 1234 takes prefix 4, word 123 % 15 = 3 and
    // word 8, giving "m_alpha_volume0". The final number stays 0 for these 2000 names and would
    // only start to count at i = 2250.
    for (int i = 0; names.size() < 2000; ++i) {
        std::string n = kPrefixes[i % 10];
        n += kWords[(i / 10) % 15];
        n += "_";
        n += kWords[(i / 150) % 15];
        n += std::to_string(i / 2250);
        names.push_back(n);
    }
    return names;
}

// Together with std::equal_to<>, is_transparent lets find() take a string_view without building a
// std::string. Stored keys and probes pass through the same hash, so equal text hashes alike.
struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Fixture {
    std::vector<std::string> names = make_names();
    zcore::CvarRegistry reg;
    std::unordered_map<std::string, uint32_t, ViewHash, std::equal_to<>> plain;
    std::vector<std::string> probes; // a shuffled order of lookups
    Fixture() {
        for (uint32_t i = 0; i < names.size(); ++i) {
            zcore::cvar_register(reg, names[i], "1", 0);
            plain.emplace(names[i], i);
        }
        // 7919 shares no factor with 2000, so every name is probed exactly once per round, in
        // scattered order: 0, 1919, 1838 and so on. Another list size must keep that property.
        for (std::size_t i = 0; i < names.size(); ++i) probes.push_back(names[(i * 7919) % names.size()]);
    }
};

// Built on the first call, which each benchmark makes before its timed loop, and then shared; the
// benchmarks must leave it unchanged.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_cvar_find(benchmark::State& state) {
    auto& f = fixture();
    std::size_t i = 0;
    // Read after the fixture exists, so its allocations are left out. The counter reported is the
    // total over the run, not per lookup.
    long before = bench_allocations();
    for (auto _ : state) {
        auto r = zcore::cvar_find(f.reg, f.probes[i]);
        benchmark::DoNotOptimize(r);
        if (++i == f.probes.size()) i = 0;
    }
    state.counters["allocs"] = static_cast<double>(bench_allocations() - before);
}
BENCHMARK(BM_cvar_find);

void BM_hash_map_probe_lowered(benchmark::State& state) {
    auto& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        // Names are generated in lower case, so this probe needs no folding and shows the bare
        // cost of hash and compare.
        auto it = f.plain.find(std::string_view(f.probes[i]));
        benchmark::DoNotOptimize(it);
        if (++i == f.probes.size()) i = 0;
    }
}
BENCHMARK(BM_hash_map_probe_lowered);

// The console and configs often spell names in another case than the code registered.
void BM_cvar_find_upper(benchmark::State& state) {
    auto& f = fixture();
    // Works on a copy, leaving the shared probes in lower case. Only a to z are shifted, so
    // "m_alpha_volume0" becomes "M_ALPHA_VOLUME0", and the conversion is done before timing
    // starts.
    std::vector<std::string> upper = f.probes;
    for (std::string& n : upper)
        for (char& c : n) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    std::size_t i = 0;
    for (auto _ : state) {
        auto r = zcore::cvar_find(f.reg, upper[i]);
        benchmark::DoNotOptimize(r);
        if (++i == upper.size()) i = 0;
    }
}
BENCHMARK(BM_cvar_find_upper);

} // namespace
