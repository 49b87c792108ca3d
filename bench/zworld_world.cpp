// world_move among 1,000 linked entities, relinking without touches, and player movement steps.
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
    zsupport::TouchRecorder host{prog.vm->edicts};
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
