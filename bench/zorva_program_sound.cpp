// The sound step's hot paths: the reverb estimate (14 rays through the box room's hull), the whole step
// with 64 tracked sounds whose occlusion is probed every pass, and the automap's exploration pass on a
// map of 4,096 leaves.
#include "src/program/automap_step.h"
#include "src/program/host.h"
#include "src/program/sound_step.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace zorva::program;

std::shared_ptr<const zformats::BspFile> box_room() {
    static auto map =
        std::make_shared<const zformats::BspFile>(*zformats::bsp_read(zsupport::box_room_map().build()));
    return map;
}

void BM_ReverbEstimate(benchmark::State& state) {
    const zworld::HullModel hulls = zworld::model_build_hulls(*box_room());
    zorva::impacts::EffectWorld world(*box_room(), hulls, {});
    const ReverbTracer tracer = hull_reverb_tracer(world);
    float x = 0;
    for (auto _ : state) {
        x = x > 100 ? -100 : x + 1;
        benchmark::DoNotOptimize(reverb_estimate(tracer, {x, 10, 128}, 1, false));
    }
}
BENCHMARK(BM_ReverbEstimate);

void BM_SoundStep64Tracked(benchmark::State& state) {
    zorva::program::testing::GameFolder folder;
    auto host = zorva::program::testing::make_host(folder);
    host->sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 48000);
    host->client_world.map = box_room();
    host->main_view.present = true;
    host->main_view.camera.origin = {0, 0, 128};
    zcore::cvar_set(host->cvars, "s_occlusion", "1");
    zcore::cvar_set(host->cvars, "s_reverb", "1");
    zcore::cvar_set(host->cvars, "s_footsteps", "0");
    for (int i = 0; i < 64; ++i)
        host->sound_state.tracks.push_back(
            zsound::OcclusionTrack{1e9, i + 1, 0, {float(i * 7 % 500 - 250), float(i * 13 % 500 - 250), 64}});
    float x = 0;
    for (auto _ : state) {
        // Every pass estimates the reverb and probes every track: the step's worst frame.
        host->realtime += 0.1;
        x = x > 100 ? -100 : x + 30;
        host->main_view.camera.origin.x = x;
        sound_step(*host, 0.01);
        std::lock_guard lock(host->sound->queue()->mutex);
        host->sound->queue()->events.clear();
    }
}
BENCHMARK(BM_SoundStep64Tracked);

// A row of 4,096 open leaves, 32 units wide each, behind a balanced tree of planes along x.
zformats::BspFile leaf_row(uint32_t n) {
    zformats::BspFile map;
    map.leafs.resize(n + 1);
    map.leafs[0].contents = -2;
    for (uint32_t i = 0; i < n; ++i) {
        auto& l = map.leafs[i + 1];
        l.contents = -1;
        l.mins = {32.0f * i, -64, 0};
        l.maxs = {32.0f * (i + 1), 64, 128};
    }
    auto build = [&](auto& self, uint32_t lo, uint32_t hi) -> int32_t {
        if (hi - lo == 1) return -static_cast<int32_t>(lo + 1) - 1;
        const uint32_t mid = (lo + hi) / 2;
        const auto index = static_cast<int32_t>(map.nodes.size());
        map.planes.push_back({{1, 0, 0}, 32.0f * mid, 0});
        map.nodes.push_back({static_cast<uint32_t>(map.planes.size() - 1), {0, 0}, {}, {}, 0, 0});
        const int32_t front = self(self, mid, hi), back = self(self, lo, mid);
        map.nodes[static_cast<std::size_t>(index)].children = {front, back};
        return index;
    };
    build(build, 0, n);
    return map;
}

void BM_AutomapExplore4096(benchmark::State& state) {
    const zformats::BspFile map = leaf_row(4096);
    AutomapState s;
    float x = 0;
    for (auto _ : state) {
        x = x > 4096 * 32 - 100 ? 0 : x + 40; // beyond the 16-unit skip
        benchmark::DoNotOptimize(automap_explore(s, map, {x, 0, 64}));
    }
}
BENCHMARK(BM_AutomapExplore4096);

} // namespace
