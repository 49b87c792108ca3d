// The `r_partinfo` report over a library of 4,096 definitions, 64 of them active with live particles, a
// few rain submodels and a full precache list: what one press of the command costs.
#include "zpart/counters.h"
#include "zpart/effects.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_PartInfoReport(benchmark::State& state) {
    zpart::EffectLibrary lib;
    lib.loaded_configs = {"default", "map_start", "my_mod"};
    for (int i = 0; i < 4096; ++i) {
        const zpart::EffectId id =
            zpart::part_lookup_or_add_effect(lib, "default", "effect" + std::to_string(i));
        if (i % 3 != 0) lib.effects[id].state = zpart::kDefined;
    }
    zpart::ParticleSystem sys = zpart::part_system_new(zpart::ParticleSettings{});
    zpart::part_ensure_buckets(sys, lib);
    for (zpart::EffectId e = 0; e < 64; ++e) {
        sys.active_effects.push_back(e * 64);
        sys.buckets[e * 64].particles.resize(100);
        sys.live_particles += 100;
    }
    for (uint64_t m = 1; m <= 8; ++m) zpart::part_entity_state(sys, m * 3, {});
    sys.frame_submodels = {3, 6, 9};
    std::vector<std::string> precache(256);
    for (std::size_t i = 1; i < precache.size(); ++i) precache[i] = "effect" + std::to_string(i);
    for (auto _ : state) {
        std::string text = zpart::part_info_text(lib, sys, precache);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_PartInfoReport)->Unit(benchmark::kMicrosecond);

} // namespace
