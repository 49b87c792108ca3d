// The palette-emulation lookup table: a whole rebuild under the weighted OKLab metric (the slowest) on one
// thread and on eight, and the conversion of the 256 palette colours alone.
#include "zrender/palette_lut.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

// A palette spread over the colour cube, as a game palette's ramps roughly are.
std::array<uint8_t, 768> spread_palette() {
    std::array<uint8_t, 768> p{};
    for (uint32_t i = 0; i < 256; ++i) {
        p[i * 3] = static_cast<uint8_t>((i * 37) & 255);
        p[i * 3 + 1] = static_cast<uint8_t>((i * 91 + 13) & 255);
        p[i * 3 + 2] = static_cast<uint8_t>((i * 157 + 71) & 255);
    }
    return p;
}

void BM_PaletteLutRebuildMetric2(benchmark::State& state) {
    auto palette = spread_palette();
    auto threads = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        auto points = zrender::palette_lut_points(palette, 2);
        auto built = zrender::palette_lut_build(points, 2, threads);
        benchmark::DoNotOptimize(built.table.data());
    }
}
BENCHMARK(BM_PaletteLutRebuildMetric2)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PalettePointsMetric2(benchmark::State& state) {
    auto palette = spread_palette();
    for (auto _ : state) benchmark::DoNotOptimize(zrender::palette_lut_points(palette, 2));
}
BENCHMARK(BM_PalettePointsMetric2);

} // namespace
