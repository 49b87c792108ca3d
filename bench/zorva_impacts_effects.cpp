// The effect world's hot paths: line traces through a 2,000-node hull with 0, 16 and 64 brush entities,
// decal projection with clipping on a map of about 5,000 faces, and the clip-hull faces of a 50,000-node
// hull.
#include "src/impacts/clip_hull.h"
#include "src/impacts/effect_world.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
#include <memory>

namespace {

using namespace zorva::impacts;

// A balanced tree of axial splits over a 4096-unit cube, `count` nodes, leaves alternating solid and empty
// so that lines cross many of them.
void kd_tree(std::vector<zworld::ClipNode>& nodes, std::vector<zworld::Plane>& planes, uint32_t count) {
    nodes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const auto depth = static_cast<uint32_t>(std::bit_width(i + 1) - 1);
        const int axis = static_cast<int>(depth % 3);
        const uint32_t first = (1u << depth) - 1, slot = i - first, span = 1u << (depth / 3 + 1);
        const float at =
            -2048 + 4096.0f * static_cast<float>(slot % span * 2 + 1) / static_cast<float>(2 * span);
        zworld::Plane p;
        p.normal[axis] = 1;
        p.dist = at;
        p.type = axis;
        planes.push_back(p);
        nodes[i].plane = static_cast<uint32_t>(planes.size() - 1);
        for (int c = 0; c < 2; ++c) {
            const uint32_t child = 2 * i + 1 + static_cast<uint32_t>(c);
            nodes[i].children[static_cast<std::size_t>(c)] =
                child < count ? static_cast<int32_t>(child)
                              : (((i + static_cast<uint32_t>(c)) % 7 == 0) ? -2 : -1);
        }
    }
}

struct TraceWorld {
    zformats::BspFile map;
    zworld::HullModel hulls;
    std::vector<BrushEntityBox> entities;
    TraceWorld(uint32_t nodes, uint32_t brush_entities) {
        kd_tree(hulls.hull0_nodes, hulls.planes, nodes);
        hulls.submodels.resize(2);
        // Submodel 1: a small box tree of its own behind the world's nodes.
        const auto base = static_cast<int32_t>(hulls.hull0_nodes.size());
        const auto plane = static_cast<uint32_t>(hulls.planes.size());
        hulls.planes.push_back({{1, 0, 0}, 16, 0});
        hulls.planes.push_back({{1, 0, 0}, -16, 0});
        hulls.hull0_nodes.push_back({{-1, base + 1}, plane});
        hulls.hull0_nodes.push_back({{-2, -1}, plane + 1});
        hulls.submodels[1].head_nodes[0] = base;
        for (uint32_t i = 0; i < brush_entities; ++i) {
            BrushEntityBox e;
            e.model = 1;
            e.entity = i + 1;
            e.origin = {-1800 + 56.0f * static_cast<float>(i), 100, 0};
            e.absmin = {e.origin.x - 16, e.origin.y - 16, e.origin.z - 16};
            e.absmax = {e.origin.x + 16, e.origin.y + 16, e.origin.z + 16};
            entities.push_back(e);
        }
    }
};

void BM_FxTraceLine(benchmark::State& state) {
    TraceWorld w(2000, static_cast<uint32_t>(state.range(0)));
    EffectWorld world(w.map, w.hulls, w.entities);
    float x = -1900;
    for (auto _ : state) {
        x = x > 1900 ? -1900 : x + 37;
        benchmark::DoNotOptimize(world.fx_trace_line({x, 90, 10}, {x + 300, 120, -40}));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FxTraceLine)->Arg(0)->Arg(16)->Arg(64);

// About 5,000 faces: a grid of 28 x 30 pillars in a large room.
// The tests' smoke run (ZORVA_BENCH_SMOKE) only shows that the benchmarks run: it builds a small map and
// hull, since building the full ones under the sanitizers takes minutes.
bool smoke() {
    return std::getenv("ZORVA_BENCH_SMOKE") != nullptr;
}

const zformats::BspFile& pillar_map() {
    static const zformats::BspFile map = [] {
        zsupport::MapBuilder b;
        b.add_room({-2048, -2048, 0}, {2048, 2048, 512});
        const int rows = smoke() ? 3 : 28, columns = smoke() ? 3 : 30;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                const float x = -1900 + 136.0f * static_cast<float>(i),
                            y = -1900 + 128.0f * static_cast<float>(j);
                b.add_box({x, y, 0}, {x + 40, y + 40, 96 + 8.0f * static_cast<float>((i + j) % 5)});
            }
        return *zformats::bsp_read(b.build());
    }();
    return map;
}

void BM_DecalProjectClip(benchmark::State& state) {
    const zformats::BspFile& map = pillar_map();
    const zworld::HullModel hulls = zworld::model_build_hulls(map);
    EffectWorld world(map, hulls, {});
    std::vector<zcore::Vec3> corners;
    std::size_t kept = 0, visited = 0, calls = 0;
    float x = -1880;
    for (auto _ : state) {
        x = x > 1800 ? -1880 : x + 136;
        const zcore::Vec3 centre{x, -1880, 0};
        ++calls;
        world.decal_project(0, {centre.x, centre.y, centre.z}, 7 * 1.5f, {0, 0, 1}, false,
                            [&](std::span<const zpart::Vec3> poly) {
                                ++visited;
                                corners.clear();
                                for (const auto& v : poly) corners.push_back({v[0], v[1], v[2]});
                                kept += decal_clip_polygon(corners, centre, {0, 0, 1}, 7, 0.4f, 1).size();
                            });
    }
    benchmark::DoNotOptimize(kept);
    state.counters["faces"] = static_cast<double>(map.faces.size());
    state.counters["visited"] = static_cast<double>(visited) / static_cast<double>(calls);
    state.counters["nodes"] = static_cast<double>(map.nodes.size());
}
BENCHMARK(BM_DecalProjectClip);

void BM_ClipHullFaces50k(benchmark::State& state) {
    HullFaceWalk base;
    std::vector<zworld::Plane> planes;
    kd_tree(base.clip_nodes, planes, smoke() ? 2000 : 50000);
    for (const auto& p : planes) base.planes.push_back({p.normal, p.dist});
    base.half_size = 8192;
    for (auto _ : state) {
        HullFaceWalk walk = base;
        const auto box = box_planes_build({-2100, -2100, -2100}, {2100, 2100, 2100});
        std::vector<HullPlane> stack(box.begin(), box.end());
        hull_faces_walk(walk, 0, stack);
        benchmark::DoNotOptimize(walk.faces.size());
        state.counters["faces"] = static_cast<double>(walk.faces.size());
    }
}
BENCHMARK(BM_ClipHullFaces50k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
