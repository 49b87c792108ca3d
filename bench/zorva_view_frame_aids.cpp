// The frame's aids: a 720-point dashed grenade arc, 2,048 debug boxes filtered and picked, and the
// personal-best ghost's search over 2,000 files, its track of a 20 MB demo and one frame's playback.
#include "src/view/frame_aids.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fmt/format.h>

namespace {

using namespace zorva::view;

// Times four view aids on fixed synthetic data: the grenade arc, the debug boxes, and the ghost's
// file search and demo playback. Each benchmark builds its input before the timed loop, so set-up
// cost stays out of the figures. The two drawing benchmarks share one pattern: a LineBatch that
// outlives the loop is emptied, then handed to the draw call. The two demo benchmarks both go
// through big_demo, sized by demo_size, and feed its bytes to ghost_track_build.
void BM_DashedArc720(benchmark::State& state) {
    std::vector<zcore::Vec3> path;
    for (int i = 0; i < 720; ++i) {
        const float t = static_cast<float>(i) / 72;
        path.push_back({600 * t, 0, 200 * t - 400 * t * t});
    }
    testing::FakeRenderer renderer;
    GrenadeArcState arc;
    zframe::LineBatch lines;
    for (auto _ : state) {
        lines.vertices.clear();
        lines.indices.clear();
        lines.ranges.clear();
        grenade_arc_draw(arc, path, {}, {}, {0, 0, 50}, true, 0xFFFFFFFFu, &renderer, lines);
        benchmark::DoNotOptimize(lines.indices.data());
    }
    state.counters["quads"] = static_cast<double>(lines.indices.size() / 6);
}
BENCHMARK(BM_DashedArc720)->Unit(benchmark::kMicrosecond);

void BM_Boxes2048FilteredAndPicked(benchmark::State& state) {
    std::vector<zserver::BboxDebugEntry> boxes(2048);
    // Boxes stand on a grid of 64 by 32 with 40 units between corners: i = 65 gives x = 40, y =
    // 40. The links value stays within the edict range 1 to 2048, for example i = 300 gives 2100 %
    // 2048 + 1 = 53.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto& b = boxes[i];
        b.edict = static_cast<uint32_t>(i + 1);
        b.classname = i % 3 ? "monster_dog" : "item_health";
        const float x = static_cast<float>(i % 64) * 40, y = static_cast<float>(i / 64) * 40;
        b.mins = {x, y, 0};
        b.maxs = {x + 16, y + 16, 32};
        b.links = {static_cast<uint32_t>((i * 7) % 2048 + 1)};
    }
    BboxSettings s;
    s.filter.mode = 1;
    s.filter.filter = "dog =item_health";
    zframe::LineBatch lines;
    for (auto _ : state) {
        lines.vertices.clear();
        lines.indices.clear();
        lines.ranges.clear();
        // The point {-100, 8, 16} lies outside the grid, level with the middle of its first row (y
        // 0 to 16, z 0 to 32), so a line along +x from it crosses all 64 boxes of that row.
        bbox_overlay_draw(boxes, s, {-100, 8, 16}, {0, 0, 0}, 1, lines);
        benchmark::DoNotOptimize(lines.indices.data());
    }
}
BENCHMARK(BM_Boxes2048FilteredAndPicked)->Unit(benchmark::kMicrosecond);

void BM_GhostSearch2000Files(benchmark::State& state) {
    zsupport::TempDir dir;
    // Minutes and seconds come from i / 60 and i % 60, so no two names collide: i = 125 gives
    // 2m05s25. Each file holds a single byte.
    for (int i = 0; i < 2000; ++i)
        dir.write(fmt::format("e1m1_pb_any_normal_{}m{:02}s{:02}.dem", i / 60, i % 60, i % 100), "x");
    for (auto _ : state) benchmark::DoNotOptimize(ghost_search(dir.path(), "e1m1", 1, 0));
}
BENCHMARK(BM_GhostSearch2000Files)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> big_demo(std::size_t bytes) {
    zsupport::DemoFileBuilder d;
    std::vector<zsupport::DemoRunPoint> points;
    // Each block is about 40 bytes: a 20 MB run is half a million samples.
    const std::size_t n = bytes / 40;
    for (std::size_t i = 0; i < n; ++i)
        points.push_back({static_cast<float>(i) / 72, {static_cast<float>(i % 4000), 0, 0}, 0});
    zsupport::demo_run(d, "e1m1", points);
    d.close();
    return d.bytes();
}

// The tests' smoke run makes a small demo: the full one takes seconds to write under the sanitizers.
std::size_t demo_size(std::size_t full) {
    // Only the variable's presence counts, so an empty value also selects the small size. A 20 MB
    // request then becomes 327,680 bytes, or 8,192 points.
    return std::getenv("ZORVA_BENCH_SMOKE") ? full / 64 : full;
}

void BM_GhostTrack20MB(benchmark::State& state) {
    const std::vector<uint8_t> demo = big_demo(demo_size(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(ghost_track_build(demo, "e1m1").samples.size());
    // Reports the size really built, since the 40 bytes per block used for sizing is an estimate.
    state.counters["bytes"] = static_cast<double>(demo.size());
}
BENCHMARK(BM_GhostTrack20MB)->Arg(20 << 20)->Unit(benchmark::kMillisecond);

void BM_GhostFramePlayback(benchmark::State& state) {
    const GhostTrack track = ghost_track_build(big_demo(demo_size(1 << 20)), "e1m1");
    double t = 0;
    for (auto _ : state) {
        // The step of 0.013 s is a little shorter than the 1/72 s between points, so the time
        // keeps landing at different places between samples. The wrap needs a track with at least
        // one sample and a last time above zero.
        t = std::fmod(t + 0.013, track.samples.back().time);
        benchmark::DoNotOptimize(ghost_pose_at(track, t, true));
    }
}
BENCHMARK(BM_GhostFramePlayback)->Unit(benchmark::kNanosecond);

} // namespace
