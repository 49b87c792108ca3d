// The gel sprayer and power washer of a busy custom game: 1,024 gel splats on the floor, 256 blobs in the
// air, 600 walkers whose move snapshots are judged for a bounce, and 4 players spraying the washer's fan
// over them; the fluids step alone, and a whole physics frame of the same scene beside it.
#include "tests/support/zserver/addon_rig.h"
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include <benchmark/benchmark.h>

namespace {

using zcore::Vec3;
using namespace zserver;

struct FluidScene {
    FluidScene() : r(options()) {
        r.cvar("addon_gel", "1");
        r.cvar("addon_washer", "1");
        r.cvar("addon_washer_push", "1");
        r.cvar("sv_gravity", "800");
        for (uint64_t i = 0; i < 4; ++i) {
            r.player(i, {-200.0f + float(i) * 130, -230, 24});
            r.hold(i, kHeldWasher, kButtonAltAttack);
            r.aim(i, 20, 90);
        }
        for (int k = 0; k < 600; ++k) {
            Vec3 o{-240.0f + float(k % 30) * 16, -200.0f + float(k / 30) * 22, 24};
            uint32_t m = r.monster(o, 32, {-4, -4, -24}, {4, 4, 8});
            r.f.set(m, "movetype", 3);
            r.f.set_vec(m, "velocity", {40, 0, 0});
            snapshots.push_back({m, o, {40, 0, -20}, 1});
        }
        for (int i = 0; i < 1024; ++i) {
            GelSplat s;
            s.surface = {{-248.0f + float(i % 32) * 16, -248.0f + float(i / 32) * 16, 0}, {0, 0, 1}, 30};
            s.normal_z = 1;
            s.kind = static_cast<uint8_t>(i % 2);
            s.serial = static_cast<uint32_t>(i + 1);
            splats.push_back(s);
        }
        for (int i = 0; i < 256; ++i)
            blobs.push_back(GelBlob{0,
                                    {-240.0f + float(i % 16) * 30, -240.0f + float(i / 16) * 30, 200},
                                    {float(i % 7) * 40 - 120, float(i % 5) * 50 - 100, 100},
                                    uint8_t(i % 2),
                                    false});
        GelState& gel = r.sv().loaded_map->addons.gel;
        gel.last_serial = 1024;
        gel_ensure_clients(gel, 4);
        gel.synced.assign(4, 1);
        r.sv().level.physics.frame_time = 0.01;
    }
    static zsupport::AddonRigOptions options() {
        zsupport::AddonRigOptions o = zsupport::rig_options(4);
        o.max_edicts = 1000;
        return o;
    }
    // Back to the same scene: what the last run washed, landed or moved is put back.
    void reset() {
        GelState& gel = r.sv().loaded_map->addons.gel;
        gel.splats = splats;
        gel.blobs = blobs;
        r.sv().gel_bounce_candidates = snapshots;
        for (Client& c : r.sv().clients) c.message.clear();
    }
    zsupport::AddonRig r;
    std::vector<GelSplat> splats;
    std::vector<GelBlob> blobs;
    std::vector<Server::GelBounceCandidate> snapshots;
};

void BM_FluidsStep(benchmark::State& state) {
    FluidScene s;
    for (auto _ : state) {
        s.reset();
        s.r.f.vm().vm_time += 0.01;
        AddonContext cx(s.r.sv());
        addons_frame_fluids(cx);
        benchmark::DoNotOptimize(s.r.sv().loaded_map->addons.gel.splats.data());
    }
}
BENCHMARK(BM_FluidsStep)->Unit(benchmark::kMicrosecond);

// The whole physics frame of the scene, the fluids step at its end included.
void BM_PhysicsFrameWithFluids(benchmark::State& state) {
    FluidScene s;
    for (auto _ : state) {
        s.reset();
        s.r.physics(0.01);
        benchmark::DoNotOptimize(s.r.sv().loaded_map->addons.gel.splats.data());
    }
}
BENCHMARK(BM_PhysicsFrameWithFluids)->Unit(benchmark::kMicrosecond);

// The scene's copy back alone, to take out of the figures above.
void BM_FluidSceneReset(benchmark::State& state) {
    FluidScene s;
    for (auto _ : state) {
        s.reset();
        benchmark::DoNotOptimize(s.r.sv().loaded_map->addons.gel.splats.data());
    }
}
BENCHMARK(BM_FluidSceneReset)->Unit(benchmark::kMicrosecond);

} // namespace
