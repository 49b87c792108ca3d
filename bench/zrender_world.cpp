// The render world's CPU paths on maps made in code: the build of a 30k-face map and its atlas alone,
// light traces through a 10k-node tree (cached and uncached), surface lists of a leaf seeing 1000
// leaves (cache hit and miss), and the mip reduction of a 1024 x 1024 image.
#include "tests/support/zrender/grid_map.h"
#include "zrender/world.h"
#include "zrender/world_textures.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using zsupport::GridMap;

// Makes a world ready for light traces. The tree and leaves are copied from the map first, because
// the trace benchmarks need more than world_build is given in BM_WorldBuild30kFaces, which times
// it on an empty world.
std::unique_ptr<zrender::RenderWorld> built(const zformats::BspFile& map) {
    auto w = std::make_unique<zrender::RenderWorld>();
    w->nodes = map.nodes;
    w->planes = map.planes;
    w->leaves = map.leafs;
    w->has_light_data = 1;
    zrender::world_build(*w, map, {}, 0);
    return w;
}

void BM_WorldBuild30kFaces(benchmark::State& state) {
    GridMap grid(174); // 30276 faces
    for (auto _ : state) {
        // A new world per iteration makes each build start from nothing; its destruction is timed
        // as well.
        zrender::RenderWorld w;
        zrender::world_build(w, grid.map, {}, 0);
        benchmark::DoNotOptimize(w.vertices.data());
    }
    state.counters["faces"] = double(grid.map.faces.size());
}
BENCHMARK(BM_WorldBuild30kFaces)->Unit(benchmark::kMillisecond);

void BM_Atlas30kRectangles(benchmark::State& state) {
    for (auto _ : state) {
        // The atlas starts empty each time. Widths run from 5 to 11 and heights from 5 to 9, and
        // as 7 and 5 share no factor, all 35 size pairs turn up.
        zrender::AtlasAllocator atlas;
        for (uint32_t i = 0; i < 30000; ++i)
            benchmark::DoNotOptimize(zrender::atlas_place(atlas, 5 + i % 7, 5 + i % 5));
    }
}
BENCHMARK(BM_Atlas30kRectangles)->Unit(benchmark::kMillisecond);

void BM_WorldTraceCached(benchmark::State& state) {
    GridMap grid(71); // 5041 cells: 5040 split nodes and 5041 face nodes
    auto w = built(grid.map);
    std::vector<int32_t> styles(4, 256);
    // This untimed trace leaves its result behind, so the timed ones at the same point and with
    // the same styles can hit the cache.
    zrender::world_trace(*w, {100.5f, 100.5f, 50}, styles);
    for (auto _ : state) benchmark::DoNotOptimize(zrender::world_trace(*w, {100.5f, 100.5f, 50}, styles));
    state.counters["nodes"] = double(w->nodes.size());
}
BENCHMARK(BM_WorldTraceCached);

void BM_WorldTraceUncached(benchmark::State& state) {
    GridMap grid(71);
    auto w = built(grid.map);
    std::vector<int32_t> styles(4, 256);
    uint32_t i = 0;
    for (auto _ : state) {
        // The point moves one unit in x per trace and one in y every 4500: trace 4499 is at
        // (4499.5, 0.5), trace 4500 at (0.5, 1.5). No point repeats for 20,250,000 traces.
        float x = float(i % 4500) + 0.5f, y = float((i / 4500) % 4500) + 0.5f;
        ++i;
        benchmark::DoNotOptimize(zrender::world_trace(*w, {x, y, 50}, styles));
    }
}
BENCHMARK(BM_WorldTraceUncached);

// 1000 leaves with four surfaces each, every one visible from every other.
std::unique_ptr<zrender::RenderWorld> thousand_leaves() {
    auto w = std::make_unique<zrender::RenderWorld>();
    // One more than the 1000 used, since leaf 0 is the shared solid leaf in a Quake BSP and the
    // loop below starts at 1.
    w->leaves.resize(1001);
    w->surfaces.resize(4000);
    for (auto& s : w->surfaces) s.index_count = 3;
    for (uint32_t l = 1; l <= 1000; ++l) {
        w->leaves[l].vis_offset = 0;
        w->leaves[l].first_mark_surface = (l - 1) * 4;
        w->leaves[l].num_mark_surfaces = 4;
        w->leaves[l].maxs = {1, 1, 1};
        // No two leaves share a surface: leaf 5 owns 16 to 19, leaf 1000 owns 3996 to 3999.
        for (uint32_t k = 0; k < 4; ++k) w->mark_surfaces.push_back((l - 1) * 4 + k);
    }
    // 125 bytes hold 1000 bits, one for each leaf from 1. Every leaf points at this same row
    // through offset 0. The format's run-length packing applies to zero bytes alone, so 0xFF bytes
    // stand for themselves.
    w->visibility.assign(125, 0xFF);
    w->visible_leaf_count = 1000;
    return w;
}

void BM_LeafSurfacesHit(benchmark::State& state) {
    auto w = thousand_leaves();
    // Fills the cache for leaf 5 before timing starts.
    zrender::world_leaf_surfaces(*w, 5);
    for (auto _ : state) benchmark::DoNotOptimize(zrender::world_leaf_surfaces(*w, 5));
}
BENCHMARK(BM_LeafSurfacesHit);

void BM_LeafSurfacesMiss(benchmark::State& state) {
    auto w = thousand_leaves();
    // The leaf runs from 1 to 999 and back to 1, so each one returns only after 998 others.
    uint32_t leaf = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zrender::world_leaf_surfaces(*w, leaf));
        leaf = leaf % 999 + 1; // never among the 16 cached
    }
}
BENCHMARK(BM_LeafSurfacesMiss)->Unit(benchmark::kMicrosecond);

void BM_MipDownsample1024(benchmark::State& state) {
    std::vector<uint8_t> level(1024 * 1024 * 4);
    for (size_t i = 0; i < level.size(); ++i) level[i] = static_cast<uint8_t>(i * 31);
    for (auto _ : state)
        benchmark::DoNotOptimize(zrender::mip_downsample(level, 1024, 1024, state.range(0) != 0));
    // Counts the bytes of the source level, 4 MiB per iteration, not those of the smaller result.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * level.size()));
}
BENCHMARK(BM_MipDownsample1024)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
