// The traceline builtin against the collision world's own trace: a shot across the box room in a plain
// game, in a custom game without portals, and through four portals one after the other; world_move of
// the same shot is the yardstick. Counter: ns per call.
#include "tests/support/zserver/script_rig.h"
#include "zserver/addons.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/vm.h"
#include "zworld/vec.h"
#include "zworld/world.h"

#include <benchmark/benchmark.h>

namespace {

using zcore::Vec3;

void report(benchmark::State& state) {
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Lanes 80 units apart across the room: portal k takes a shot going +x at x 0 on lane k and lets it out
// at x -200 on lane k + 1, so a long shot on lane 0 crosses four times.
float lane(int k) {
    return -160.0f + 80.0f * static_cast<float>(k);
}

struct Shot {
    explicit Shot(bool custom, int portals) {
        r.sv().custom_game = custom;
        r.f.connect(0, 0, true);
        shooter = r.f.spawn();
        r.f.place(shooter, {-250, lane(0), 24});
        zserver::PortalState& s = r.sv().loaded_map->addons.portals;
        for (int k = 0; k < portals; ++k) {
            auto pair = static_cast<uint64_t>(k);
            zserver::portal_place(
                s, pair, 0, zserver::PortalEnd{1, {0, lane(k), 100}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
            zserver::portal_place(
                s, pair, 1, zserver::PortalEnd{1, {-200, lane(k + 1), 100}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}});
        }
        zserver::portal_collect_active(s, r.sv());
        r.vm().current_function = 0;
    }
    // The builtin leaves its parameters as they are: they are set once, and the loop times the builtin
    // itself rather than the rig's writes and the dispatch.
    void arguments() { r.args(4).vec(0, start).vec(1, end).f32(2, 0).i32(3, static_cast<int32_t>(shooter)); }
    zvm::VmResult<void> call() { return zserver::pf_traceline(r.host, r.vm()); }
    zsupport::ScriptRig r;
    uint32_t shooter = 0;
    Vec3 start{-250, lane(0), 100}, end{2000, lane(0), 100};
};

void BM_WorldMove(benchmark::State& state) {
    Shot s(false, 0);
    zworld::ServerFieldOffsets fields = zserver::sv_world_fields(s.r.sv().level.fields);
    zworld::EdictAccess access{s.r.vm().edicts, fields};
    for (auto _ : state) {
        zworld::Trace t =
            zworld::world_move(s.r.f.world(), access, s.start, {}, {}, s.end, zworld::kMoveNormal, s.shooter);
        benchmark::DoNotOptimize(t);
    }
    report(state);
}
BENCHMARK(BM_WorldMove);

void BM_TracelinePlainGame(benchmark::State& state) {
    Shot s(false, 0);
    s.arguments();
    for (auto _ : state) benchmark::DoNotOptimize(s.call());
    report(state);
}
BENCHMARK(BM_TracelinePlainGame);

void BM_TracelineCustomGameNoPortals(benchmark::State& state) {
    Shot s(true, 0);
    s.arguments();
    for (auto _ : state) benchmark::DoNotOptimize(s.call());
    report(state);
}
BENCHMARK(BM_TracelineCustomGameNoPortals);

void BM_TracelineFourCrossings(benchmark::State& state) {
    Shot s(true, 4);
    s.arguments();
    for (auto _ : state) benchmark::DoNotOptimize(s.call());
    report(state);
}
BENCHMARK(BM_TracelineFourCrossings);

} // namespace
