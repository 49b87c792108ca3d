// The add-on visuals' hot paths: a gel coat rebuild cold and with one changed group, eight full cable ropes
// stepped, and the first use of a carried model (its inflate and its quantisation apart).
#include "src/addons/cable.h"
#include "src/addons/embedded_models.h"
#include "src/addons/gel_coat.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zorva_addons/recording_addon_port.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include "zcore/zlib_stream.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace zorva::addons;

// 200 splats in 40 groups of five on the floor, each group a cluster 300 units from the next.
std::vector<GelSplat> splats_200() {
    std::vector<GelSplat> out;
    for (int g = 0; g < 40; ++g)
        for (int k = 0; k < 5; ++k)
            out.push_back({0,
                           {static_cast<float>(g % 8) * 300 + k * 9.0f, static_cast<float>(g / 8) * 300, 0},
                           {0, 0, 1},
                           12.0f + static_cast<float>(k),
                           static_cast<uint8_t>(k % 2)});
    return out;
}

void BM_GelCoatColdRebuild(benchmark::State& state) {
    const auto splats = splats_200();
    GelCoatMap map;
    std::optional<zframe::TextureId> atlas;
    std::vector<GelCoatPolygon> polygons;
    zorva::view::testing::FakeRenderer renderer;
    const std::array<int32_t, 64> styles{};
    for (auto _ : state) {
        map.cache.clear();
        benchmark::DoNotOptimize(gel_coat_update(splats, polygons, map, atlas, styles, nullptr, renderer));
    }
    uint64_t rows = 0;
    for (const auto& p : map.placed) rows = std::max(rows, p.y + p.size);
    state.counters["upload_bytes"] = static_cast<double>(rows * 8192);
}
BENCHMARK(BM_GelCoatColdRebuild)->Unit(benchmark::kMillisecond);

void BM_GelCoatOneGroupChanged(benchmark::State& state) {
    auto splats = splats_200();
    GelCoatMap map;
    std::optional<zframe::TextureId> atlas;
    std::vector<GelCoatPolygon> polygons;
    zorva::view::testing::FakeRenderer renderer;
    const std::array<int32_t, 64> styles{};
    (void)gel_coat_update(splats, polygons, map, atlas, styles, nullptr, renderer);
    float nudge = 0;
    for (auto _ : state) {
        splats[0].position.y = (nudge = 0.5f - nudge); // the first group moves, the other 39 stay
        benchmark::DoNotOptimize(gel_coat_update(splats, polygons, map, atlas, styles, nullptr, renderer));
    }
}
BENCHMARK(BM_GelCoatOneGroupChanged)->Unit(benchmark::kMillisecond);

void BM_CableRopesEightFull(benchmark::State& state) {
    std::vector<CableRope> ropes(8);
    std::vector<std::vector<zcore::Vec3>> paths;
    for (int i = 0; i < 8; ++i)
        paths.push_back({{0, static_cast<float>(i) * 40, 200}, {950, static_cast<float>(i) * 40, 200}});
    double t = 1;
    for (size_t i = 0; i < ropes.size(); ++i) cable_rope_simulate(ropes[i], paths[i], 1000, t, 800, nullptr);
    for (auto _ : state) {
        t += 0.016;
        for (size_t i = 0; i < ropes.size(); ++i)
            cable_rope_simulate(ropes[i], paths[i], 1000, t, 800, nullptr);
    }
    state.counters["segments"] = static_cast<double>(ropes[0].points.size() - 1);
}
BENCHMARK(BM_CableRopesEightFull)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> palette() {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 768; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + i / 3);
    return p;
}

void BM_AddonModelFirstUse(benchmark::State& state) {
    zsupport::TempDir dir;
    const auto pal = palette();
    dir.write("kx1/gfx/palette.lmp", pal);
    zcore::SearchPath fs(dir.path());
    (void)zcore::fs_add_game_dir(fs, "kx1");
    zsupport::RecordingAddonPort port;
    for (auto _ : state) {
        ModelCache cache;
        benchmark::DoNotOptimize(railgun_model_load(cache, fs, port));
        port.registrations.clear();
    }
}
BENCHMARK(BM_AddonModelFirstUse)->Unit(benchmark::kMillisecond);

void BM_AddonModelInflate(benchmark::State& state) {
    const EmbeddedModel* m = embedded_model_find("@railgun");
    for (auto _ : state) {
        benchmark::DoNotOptimize(zcore::inflate_zlib(m->geometry.stream, m->geometry.size));
        benchmark::DoNotOptimize(zcore::inflate_zlib(m->skin.stream, m->skin.size));
    }
}
BENCHMARK(BM_AddonModelInflate)->Unit(benchmark::kMillisecond);

void BM_AddonModelQuantise(benchmark::State& state) {
    const EmbeddedModel* m = embedded_model_find("@railgun");
    const auto rgb = zcore::inflate_zlib(m->skin.stream, m->skin.size);
    const auto pal = palette();
    for (auto _ : state) benchmark::DoNotOptimize(skin_quantise(pal, *rgb));
}
BENCHMARK(BM_AddonModelQuantise)->Unit(benchmark::kMillisecond);

} // namespace
