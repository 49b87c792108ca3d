// The blood frame at its level-2 ceiling: 2,048 flying drops, 2,048 marks (64 of them wounds on 64
// posed bodies) in the box room, every frame a sixtieth of a second; the mesh append alone against a
// memcpy of what it writes; and the atlas paint, done once per run.
#include "src/blood/internal.h"

#include "tests/support/zorva_blood/blood_scene.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

using namespace zorva::blood;
using zorva::operator+;

// The shared load of the frame and mesh benchmarks. The constructor runs one frame over the
// bodies, then writes the marks straight into the system. The drops stay here as a master list,
// because a frame works on the system's own copy and would leave different drops to the next one.
struct Ceiling {
    testing::Scene scene;
    std::deque<BloodDrop> drops;
    double time = 10;

    Ceiling() {
        scene.settings.quality = 2;
        scene.settings.max_marks = 2048;
        scene.settings.lifetime = 600;
        const auto body = zsupport::build_mdl(testing::blood_body_spec({"stand1", "death1"}));
        const uint64_t row = scene.add_model("progs/soldier.mdl", body);
        for (int i = 0; i < 64; ++i)
            scene.add_entity(row, {float(i % 8) * 56 - 200, float(i / 8) * 56 - 200, 0});
        // The wounds below copy entity and model from scene.instances at indices 0 to 63, so one
        // frame is run first with the bodies in place.
        scene.frame(time);
        for (int i = 0; i < 64; ++i) {
            BloodMark w;
            w.kind = kWound;
            w.entity = scene.instances[static_cast<std::size_t>(i)].entity;
            w.model = scene.instances[static_cast<std::size_t>(i)].model;
            w.time = time;
            // Two polygons a wound, on model vertices {0, 1, 2} and {0, 2, 3}. The last three
            // numbers of each polygon vertex add up to 1.
            for (int t = 0; t < 2; ++t) {
                BloodMarkPolygon p;
                p.model_vertices = {0, uint64_t(1 + t), uint64_t(2 + t)};
                for (int k = 0; k < 5; ++k) p.vertices.push_back({0.2f * k, 0.5f, {}, {0.4f, 0.3f, 0.3f}});
                w.polygons.push_back(p);
            }
            scene.system.marks.push_back(w);
        }
        // The bound counts the 64 wounds already there, so this adds 1,984 floor marks. The 40 x
        // 40 grid has 1,600 cells; from i = 1600 on the row wraps to 0 and the last 384 marks lie
        // over earlier ones.
        for (int i = 0; scene.system.marks.size() < 2048; ++i) {
            BloodMark m;
            m.time = time;
            m.normal = {0, 0, 1};
            m.radius = 8;
            m.centre = {float(i % 40) * 12 - 240, float(i / 40 % 40) * 12 - 240, 0};
            BloodMarkPolygon p;
            for (int k = 0; k < 6; ++k)
                p.vertices.push_back({0.1f * k, 0.2f, m.centre + Vec3{float(k % 3), float(k / 3), 0}, {}});
            m.polygons.push_back(p);
            scene.system.marks.push_back(m);
        }
        for (int i = 0; i < 2048; ++i)
            drops.push_back({{float(i % 32) * 14 - 220, float(i / 32) * 7 - 220, 60 + float(i % 9) * 20},
                             {float(i % 7) * 30 - 90, float(i % 5) * 30 - 60, float(i % 11) * 20 - 100},
                             5,
                             0});
    }
};

void BM_BloodFrameLevelTwoCeiling(benchmark::State& state) {
    Ceiling c;
    for (auto _ : state) {
        // Restores all 2,048 drops, so that one used up in a frame is back for the next. The copy
        // is part of the timed figure.
        c.scene.system.drops = c.drops;
        c.time += 1.0 / 60;
        c.scene.lines.vertices.clear();
        c.scene.lines.indices.clear();
        c.scene.lines.ranges.clear();
        c.scene.frame(c.time);
        benchmark::DoNotOptimize(c.scene.lines.indices.data());
    }
    // Read after the last frame, so this counts the drops that outlived it.
    state.counters["drops"] = double(c.scene.system.drops.size());
    state.counters["marks"] = double(c.scene.system.marks.size());
}
BENCHMARK(BM_BloodFrameLevelTwoCeiling)->Unit(benchmark::kMillisecond);

// One posed frame of the ceiling, then the append alone, again and again.
struct MeshOnly {
    // in keeps raw pointers into c, so a MeshOnly must stay where it was built and not be copied
    // or moved.
    Ceiling c;
    BloodQuality q;
    BloodFrameInput in;
    std::optional<BloodFrame> frame;
    MeshOnly() {
        c.scene.system.drops = c.drops;
        q = blood_quality_apply(c.scene.settings);
        in.client = &c.scene.client;
        in.world = &*c.scene.world;
        in.models = c.scene.models;
        in.instances = c.scene.instances;
        in.view_origin = c.scene.view_origin;
        in.services = &c.scene.services;
        frame.emplace(
            BloodFrame{c.scene.system, q, in, c.scene.client, *in.world, c.scene.services, c.time, {}});
        // Posed here, outside the timed loops, so that the append alone is measured. model_of must
        // find a model for every instance, as its result is dereferenced.
        for (std::size_t i = 0; i < c.scene.instances.size(); ++i)
            frame->pose(i, *frame->model_of(c.scene.instances[i].model));
    }
};

void BM_BloodMeshAppend(benchmark::State& state) {
    MeshOnly m;
    zframe::LineBatch lines;
    for (auto _ : state) {
        lines.vertices.clear();
        lines.indices.clear();
        lines.ranges.clear();
        blood_mesh_append(*m.frame, lines);
        benchmark::DoNotOptimize(lines.indices.data());
    }
    // The batch is emptied before each append, so this is the size of one append's output, not the
    // run's total.
    state.counters["bytes"] =
        double(lines.vertices.size() * sizeof(zframe::LineVertex) + lines.indices.size() * sizeof(uint32_t));
}
BENCHMARK(BM_BloodMeshAppend)->Unit(benchmark::kMicrosecond);

// The same bytes as the append writes, copied.
void BM_BloodMeshMemcpyOfItsOutput(benchmark::State& state) {
    MeshOnly m;
    zframe::LineBatch lines;
    blood_mesh_append(*m.frame, lines);
    const std::size_t vb = lines.vertices.size() * sizeof(zframe::LineVertex),
                      ib = lines.indices.size() * sizeof(uint32_t);
    std::vector<uint8_t> out(vb + ib);
    for (auto _ : state) {
        std::memcpy(out.data(), lines.vertices.data(), vb);
        // The indices follow the vertices directly: out is exactly vb + ib bytes.
        std::memcpy(out.data() + vb, lines.indices.data(), ib);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BloodMeshMemcpyOfItsOutput)->Unit(benchmark::kMicrosecond);

void BM_BloodAtlasPaint(benchmark::State& state) {
    for (auto _ : state) {
        auto px = blood_wound_atlas_pixels();
        benchmark::DoNotOptimize(px.data());
    }
}
BENCHMARK(BM_BloodAtlasPaint)->Unit(benchmark::kMillisecond);

} // namespace
