// `pointfile` on a long leak path: 100,000 points read and thinned where they lie on a straight line.
#include "src/program/debug_commands.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

void BM_PointFile100000Points(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += fmt::format("{} {} {}\n", (i % 7) * 8.5 - 12, i * 0.25, (i / 3 % 5) * -4.0);
    std::vector<zcore::Vec3> points;
    for (auto _ : state) {
        points.clear();
        benchmark::DoNotOptimize(zorva::program::point_file_read(text, points));
    }
    state.counters["kept"] = static_cast<double>(points.size());
}
BENCHMARK(BM_PointFile100000Points)->Unit(benchmark::kMillisecond);

} // namespace
