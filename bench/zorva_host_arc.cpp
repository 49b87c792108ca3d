// The grenade-arc assist's flights on the box room of a running server: the worst case of a frame (10 flights
// of 10 s that keep bouncing) and a typical one (a prediction and a landing ring of a 2.5 s grenade).
#include "src/host/arc_learn.h"

#include "tests/support/zserver/game_folder.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva;

host::ArcProfile bouncing(float lifetime) {
    host::ArcProfile p;
    p.speed_forward = 700;
    p.speed_up = 300;
    p.bounce = 1.5f;
    p.lifetime = lifetime;
    p.spread_forward = 30;
    p.spread_right = 20;
    p.spread_up = 10;
    return p;
}

void BM_ArcWorstCaseTenFlightsOfTenSeconds(benchmark::State& state) {
    zsupport::RunningServer server(1);
    const host::ArcWorld world{&server.sv, 1};
    const host::ArcProfile p = bouncing(10);
    for (auto _ : state)
        for (int i = 0; i < 10; ++i)
            benchmark::DoNotOptimize(
                host::grenade_arc_simulate(world, {0, 0, 100}, {0, float(i * 36), 0}, {}, 800, p));
}
BENCHMARK(BM_ArcWorstCaseTenFlightsOfTenSeconds)->Unit(benchmark::kMillisecond);

void BM_ArcTypicalFrame(benchmark::State& state) {
    zsupport::RunningServer server(1);
    const host::ArcWorld world{&server.sv, 1};
    host::ArcProfile p = bouncing(2.5f);
    p.spread_right = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(host::grenade_arc_predict(world, {0, 0, 100}, {-10, 30, 0}, {}, 800, p));
        benchmark::DoNotOptimize(host::grenade_arc_path_build(world, {0, 0, 100}, {-10, 30, 0}, {}, 800, p));
    }
}
BENCHMARK(BM_ArcTypicalFrame)->Unit(benchmark::kMillisecond);

} // namespace
