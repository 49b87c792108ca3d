// world_move among 1,000 linked entities, relinking without touches, a whole frame of moving entities at
// four sizes up to the entity cap, and player movement steps.
#include "tests/support/map_builder.h"
#include "tests/support/zworld/world_doubles.h"
#include "zformats/bsp.h"
#include "zworld/pmove.h"
#include "zworld/world.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace zworld;
using zcore::Vec3;

namespace {

std::shared_ptr<HullModel> big_room() {
    zsupport::MapBuilder b;
    b.add_room({-2048, -2048, 0}, {2048, 2048, 512});
    auto bsp = zformats::bsp_read(b.build());
    return std::make_shared<HullModel>(model_build_hulls(*bsp));
}

struct Scene {
    std::shared_ptr<HullModel> map = big_room();
    World world = world_new(map);
    zsupport::WorldProgram prog = zsupport::world_program(1100);
    zsupport::TouchRecorder host{*prog.store};
    std::vector<uint32_t> ents;
    Scene() {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> pos(-2000, 2000);
        for (int i = 0; i < 1000; ++i) {
            uint32_t e = prog.spawn_box({pos(rng), pos(rng), 24}, {-16, -16, -24}, {16, 16, 32}, 2);
            world_link_edict(world, prog.access(), host, e, false);
            ents.push_back(e);
        }
    }
};

void BM_WorldMove(benchmark::State& state) {
    Scene s;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(-2000, 2000), d(-64, 64);
    std::vector<std::pair<Vec3, Vec3>> moves;
    for (int i = 0; i < 1024; ++i) {
        Vec3 a{pos(rng), pos(rng), 100};
        moves.push_back({a, {a.x + d(rng), a.y + d(rng), a.z + d(rng)}});
    }
    size_t i = 0;
    for (auto _ : state) {
        const auto& m = moves[i++ & 1023];
        Trace t = world_move(s.world, s.prog.access(), m.first, {-16, -16, -24}, {16, 16, 32}, m.second,
                             kMoveNormal, std::nullopt);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldMove);

void BM_WorldLinkEdict(benchmark::State& state) {
    Scene s;
    for (uint32_t e : s.ents) s.prog.set_float(e, s.prog.fields.modelindex, 2);
    for (uint32_t e : s.ents) world_link_edict(s.world, s.prog.access(), s.host, e, false);
    size_t i = 0;
    for (auto _ : state) {
        uint32_t e = s.ents[i++ % s.ents.size()];
        world_link_edict(s.world, s.prog.access(), s.host, e, false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldLinkEdict);

// One server frame with every entity moving: each makes one move that passes itself and is relinked.
// With the entity count N in one room, the candidates of a move grow with N, so the frame grows faster
// than N; what this measures is the cost of each candidate (target: 10,000 under 7 ms, and at most 15x
// the time of 1,000). 32,000 is the most a map may have; a server tick is 13.9 ms.
void BM_WorldFrameAllMoving(benchmark::State& state) {
    const auto n = static_cast<uint32_t>(state.range(0));
    std::shared_ptr<HullModel> map = big_room();
    World world = world_new(map);
    zsupport::WorldProgram prog = zsupport::world_program(n + 16);
    std::vector<uint32_t> ents;
    std::vector<Vec3> step;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-2000, 2000), d(-8, 8);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t e = prog.spawn_box({pos(rng), pos(rng), 24}, {-16, -16, -24}, {16, 16, 32}, 3);
        world_link_edict(world, prog.access(), e);
        ents.push_back(e);
        step.push_back({d(rng), d(rng), 0});
    }
    const uint32_t origin = prog.fields.origin;
    uint64_t frame = 0;
    for (auto _ : state) {
        // Back and forth, so the scene stays the same from frame to frame.
        const float sign = (frame++ & 1) ? -1.0f : 1.0f;
        auto acc = prog.access();
        for (size_t i = 0; i < ents.size(); ++i) {
            uint32_t e = ents[i];
            Vec3 o = acc.vec(e, origin);
            Vec3 to{o.x + sign * step[i].x, o.y + sign * step[i].y, o.z};
            Trace t = world_move(world, acc, o, {-16, -16, -24}, {16, 16, 32}, to, kMoveNormal, e);
            benchmark::DoNotOptimize(t);
            acc.set_vec(e, origin, to);
            world_link_edict(world, acc, e);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WorldFrameAllMoving)->Arg(100)->Arg(1000)->Arg(10000)->Arg(32000)->Unit(benchmark::kMicrosecond);

void BM_PlayerMoveStep(benchmark::State& state) {
    PhysEnt pe;
    pe.model = big_room();
    std::vector<PhysEnt> physents{pe};
    MoveSettings set;
    PlayerMoveState st{{0, 0, 24}, {}, 0, 0, 1};
    PmoveCommand cmd;
    cmd.forwardmove = 320;
    cmd.sidemove = 100;
    cmd.msec = 16;
    int n = 0;
    for (auto _ : state) {
        cmd.angles.y = static_cast<float>((n * 7) % 360);
        cmd.buttons = (n % 50 == 0) ? kButtonJump : 0;
        st = player_move(physents, set, st, cmd, false, false);
        if (++n % 2000 == 0) st = {{0, 0, 24}, {}, 0, 0, 1};
        benchmark::DoNotOptimize(st);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlayerMoveStep);

} // namespace
