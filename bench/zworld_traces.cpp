// Line traces through a hull of about 20,000 clip nodes, and box traces through a brush tree of 10,000
// brushes.
#include "zworld/brush.h"
#include "zworld/hull.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace zworld;
using zcore::Vec3;

namespace {

// Grows a random tree of axis-aligned splits over a box. The fixed seed gives the same tree in
// every run, so timings can be compared.
struct Builder {
    std::vector<ClipNode> nodes;
    std::vector<Plane> planes;
    std::mt19937 rng{7};
    size_t target = 20000;

    int32_t build(Vec3 mins, Vec3 maxs, int depth) {
        std::uniform_real_distribution<float> u(0.3f, 0.7f);
        // Stops at the node target or past depth 16. A full tree of that depth would hold 131,071
        // nodes, so the target is what ends the growth. One leaf in five, on average, is solid.
        if (nodes.size() >= target || depth > 16) return rng() % 5 == 0 ? kContentsSolid : kContentsEmpty;
        Vec3 ext{maxs.x - mins.x, maxs.y - mins.y, maxs.z - mins.z};
        // Splits the longest side, ties going to x and then y: the 8192 x 8192 x 2048 root is cut
        // across x, somewhere between 30 and 70 percent of its width.
        int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
        float dist = mins[axis] + ext[axis] * u(rng);
        Plane p;
        p.normal[axis] = 1;
        p.dist = dist;
        p.type = axis;
        planes.push_back(p);
        int32_t index = static_cast<int32_t>(nodes.size());
        // The children are not known yet, so a placeholder goes in. They are filled in later
        // through the index, because the recursion may reallocate the vector and leave a reference
        // dangling.
        nodes.push_back({{0, 0}, static_cast<uint32_t>(planes.size() - 1)});
        Vec3 fmins = mins, bmaxs = maxs;
        fmins[axis] = dist;
        bmaxs[axis] = dist;
        int32_t front = build(fmins, maxs, depth + 1);
        int32_t back = build(mins, bmaxs, depth + 1);
        nodes[static_cast<size_t>(index)].children = {front, back};
        return index;
    }
};

// Heights are scaled by a quarter to suit the flat test volume: with half 4000 and length 256,
// starts lie within 1000 of z = 0 and ends are at most 64 higher or lower.
std::vector<std::pair<Vec3, Vec3>> segments(float half, float length, size_t n) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-half, half), dir(-1, 1);
    std::vector<std::pair<Vec3, Vec3>> out;
    for (size_t i = 0; i < n; ++i) {
        Vec3 a{pos(rng), pos(rng), pos(rng) * 0.25f};
        Vec3 b{a.x + dir(rng) * length, a.y + dir(rng) * length, a.z + dir(rng) * length * 0.25f};
        out.push_back({a, b});
    }
    return out;
}

void BM_HullTraceLine(benchmark::State& state) {
    Builder b;
    b.build({-4096, -4096, -1024}, {4096, 4096, 1024}, 0);
    Hull h;
    h.clip_nodes = b.nodes;
    h.planes = b.planes;
    auto segs = segments(4000, 256, 4096);
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index and works because there are exactly 4096 segments, a power of
        // two.
        const auto& s = segs[i++ & 4095];
        Trace t = hull_trace_line(h, s.first, s.second);
        benchmark::DoNotOptimize(t);
    }
    state.counters["clip_nodes"] = static_cast<double>(b.nodes.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HullTraceLine);

void BM_BrushTrace(benchmark::State& state) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-4000, 4000), size(8, 64);
    std::vector<zformats::BrushListBrush> brushes;
    for (int i = 0; i < 10000; ++i) {
        Vec3 lo{pos(rng), pos(rng), pos(rng) * 0.25f};
        Vec3 hi{lo.x + size(rng), lo.y + size(rng), lo.z + size(rng)};
        zformats::BrushListBrush br;
        br.mins = {lo.x, lo.y, lo.z};
        br.maxs = {hi.x, hi.y, hi.z};
        br.contents = i % 10 == 0 ? kContentsWater : kContentsSolid;
        // Six outward normals with their distances. The lower faces negate the coordinate: lo.x =
        // -100 gives the normal (-1, 0, 0) and the distance 100.
        br.planes = {{1, 0, 0, hi.x},   {-1, 0, 0, -lo.x}, {0, 1, 0, hi.y},
                     {0, -1, 0, -lo.y}, {0, 0, 1, hi.z},   {0, 0, -1, -lo.z}};
        brushes.push_back(br);
    }
    BrushTree tree = brush_tree_new(brushes);
    auto segs = segments(4000, 256, 4096);
    size_t i = 0;
    for (auto _ : state) {
        const auto& s = segs[i++ & 4095];
        Trace t = brush_trace(tree, s.first, {-12, -12, -20}, {12, 12, 20}, s.second);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrushTrace);

} // namespace
