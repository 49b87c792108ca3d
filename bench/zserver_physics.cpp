// One physics frame of a busy map: 1,000 tossed and 200 stepping entities in the air, 16 walking players
// and 10 moving platforms in the box room; beside it the same number of bare world moves. Nothing starts
// inside anything else: tossed entities fly between z 62 and 102, above the players (up to 56) and the
// platforms (up to 35) and below the falling monsters (from 126).
#include "tests/support/map_builder.h"
#include "zserver/move.h"
#include "zserver/physics.h"
#include "zserver/tests/physics_fixture.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using zcore::Vec3;

// The starting state of one entity, kept outside the server so that reset can restore it and the
// bare moves can read it after a frame has changed the edicts.
struct Body {
    uint32_t e;
    Vec3 origin, velocity, mins, maxs;
};

struct BusyMap {
    zsupport::PhysicsFixture f{zsupport::lift_map(), 16};
    std::vector<Body> bodies;

    BusyMap() {
        for (uint64_t i = 0; i < 16; ++i) f.sv.clients[i].active = f.sv.clients[i].spawned = true;
        // Sets the entity up and records its start in one step. An entity added any other way
        // would be missed by reset and by the bare moves.
        auto add = [&](uint32_t e, Vec3 o, Vec3 v, Vec3 mins, Vec3 maxs, float solid, float type) {
            f.setup(e, o, mins, maxs, solid, type);
            bodies.push_back({e, o, v, mins, maxs});
        };
        for (int i = 0; i < 1000; ++i) {
            // Forty columns 12 apart and 25 rows 19 apart. The height cycles through 64, 76, 88
            // and 100, which with boxes of 2 either way gives the 62 to 102 stated above.
            Vec3 o{-240.0f + static_cast<float>(i % 40) * 12, -240.0f + static_cast<float>(i / 40) * 19,
                   64.0f + static_cast<float>(i % 4) * 12};
            uint32_t e = f.make({}, {}, {}, 0, 0);
            add(e, o, {60, -40, 100}, {-2, -2, -2}, {2, 2, 2}, 2, zserver::kMoveTypeToss);
        }
        for (int i = 0; i < 200; ++i) {
            // A box reaching 24 below z 150 has its underside at 126. Columns 20 apart leave 4
            // units between boxes 16 wide.
            Vec3 o{-200.0f + static_cast<float>(i % 20) * 20, -200.0f + static_cast<float>(i / 20) * 40, 150};
            uint32_t e = f.make({}, {}, {}, 0, 0);
            add(e, o, {0, 0, -50}, {-8, -8, -24}, {8, 8, 24}, 2, zserver::kMoveTypeStep);
        }
        // Player edicts are 1 to 16, matching the client slots activated above. They stand in two
        // rows of eight, 48 apart, so boxes 32 wide do not touch.
        for (uint32_t p = 1; p <= 16; ++p) {
            Vec3 o{-200.0f + static_cast<float>((p - 1) % 8) * 48, p <= 8 ? 200.0f : 140.0f, 24};
            add(p, o, {0, -320, 0}, {-16, -16, -24}, {16, 16, 32}, 3, zserver::kMoveTypeWalk);
        }
        for (int i = 0; i < 10; ++i) {
            uint32_t lift = f.make_pusher(1, {64, 64, 0}, {128, 128, 32});
            // Since reset puts ltime back to 0, this think time stays far beyond the 0.05 s frame.
            // At 60 units per second the platform top rises from 32 to 35.
            f.set(lift, "nextthink", 1e6f);
            add(lift, {-300.0f + static_cast<float>(i) * 40, -300, 0}, {0, 0, 60}, {64, 64, 0},
                {128, 128, 32}, 4, zserver::kMoveTypePush);
        }
    }

    // Undoes one frame. The origin has to be written before link, which files the entity under its
    // current position; flags are cleared so that no state set by the last frame carries over.
    void reset() {
        for (const Body& b : bodies) {
            f.set_vec(b.e, "origin", b.origin);
            f.set_vec(b.e, "velocity", b.velocity);
            f.set(b.e, "flags", 0);
            f.set(b.e, "ltime", 0);
            f.ph->link(b.e, false);
        }
    }
};

void BM_PhysicsFrame(benchmark::State& state) {
    BusyMap m;
    for (auto _ : state) {
        // Restoring and relinking all 1,226 bodies is kept out of the measured time.
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
        zserver::sv_physics(m.f.sv, m.f.host, 0.05);
    }
}
BENCHMARK(BM_PhysicsFrame)->Unit(benchmark::kMillisecond);

void BM_BareWorldMoves(benchmark::State& state) {
    BusyMap m;
    for (auto _ : state) {
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
        for (const Body& b : m.bodies) {
            // The end point is velocity times the same 0.05 s, without gravity: a tossed entity at
            // {60, -40, 100} is traced by {3, -2, 5}. Nothing is written back to the edicts.
            Vec3 end{b.origin.x + b.velocity.x * 0.05f, b.origin.y + b.velocity.y * 0.05f,
                     b.origin.z + b.velocity.z * 0.05f};
            benchmark::DoNotOptimize(m.f.ph->move(b.origin, b.mins, b.maxs, end, zworld::kMoveNormal, b.e));
        }
    }
}
BENCHMARK(BM_BareWorldMoves)->Unit(benchmark::kMillisecond);

} // namespace
