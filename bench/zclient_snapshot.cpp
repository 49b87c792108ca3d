// Snapshot take and restore of a state with 2048 entities.
#include "zclient/snapshot.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zclient;

ClientState big_state() {
    ClientState s = client_state_new();
    s.entities.resize(2048);
    for (size_t i = 0; i < s.entities.size(); ++i) {
        s.entities[i].model = i % 7;
        s.entities[i].origin = {float(i), 0, 0};
    }
    // Appends 399 names behind whatever the new state already lists, so the snapshot also has many
    // separate strings to carry.
    for (size_t i = 1; i < 400; ++i) s.model_precache.push_back("progs/model" + std::to_string(i) + ".mdl");
    for (size_t i = 0; i < 512; ++i) s.static_entities.emplace_back();
    for (int i = 0; i < 5000; ++i) {
        Particle p;
        p.die = 100;
        particle_add(s.particles, p);
    }
    return s;
}

void BM_SnapshotTake(benchmark::State& state) {
    ClientState s = big_state();
    for (auto _ : state) {
        // The snapshot is destroyed at the end of each iteration with the clock running, so the
        // time includes freeing it as well as taking it.
        ClientSnapshot snap = client_snapshot_take(s);
        benchmark::DoNotOptimize(snap.state.entities.data());
    }
}
BENCHMARK(BM_SnapshotTake)->Unit(benchmark::kMicrosecond);

void BM_SnapshotRestore(benchmark::State& state) {
    ClientState s = big_state();
    const ClientSnapshot stored = client_snapshot_take(s);
    for (auto _ : state) {
        state.PauseTiming();
        // Restore is handed an rvalue it may empty, so each iteration spends a fresh copy and
        // keeps the stored one whole. Copying is paused out of the time; destroying what is left
        // of the copy is not.
        ClientSnapshot copy = stored;
        state.ResumeTiming();
        client_snapshot_restore(s, std::move(copy));
        benchmark::DoNotOptimize(s.entities.data());
    }
}
BENCHMARK(BM_SnapshotRestore)->Unit(benchmark::kMicrosecond);

} // namespace
