// The frame's world effects: the particle stages beyond the particle system's own frame at 65536
// particles, the surface-emitter build of a large map, impact-mark upkeep and drawing, and hit sparks
// tracing a real map.
#include "src/view/frame_hits.h"
#include "src/view/frame_marks.h"
#include "src/view/frame_particles.h"

#include "tests/support/map_builder.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zpart/fake_fx_world.h"
#include "tests/support/zpart/world_fx.h"

#include "zpart/effects.h"
#include "zpart/resolve.h"
#include "zpart/scripts.h"
#include "zpart/textures.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva::view;

// The setup both particle benchmarks share: an in-memory script with one effect, spawned until
// 65536 particles stand. Its die value of 1000 is huge beside the 0.001 the clock gains per pass,
// so the population holds while the benchmark runs.
struct Particles {
    Particles() {
        // The script must be in the file source before the library loads it, and the effect can be
        // looked up only after that load; the spawn loop dereferences the id without a test.
        files.add("particles/b.cfg", "r_part p\n{\ntexture vem_glow\ncount 1\ndie 1000\nscale 2\n}\n");
        zpart::part_load_config(library, "b", false, true, files);
        zpart::part_load_textures(library, files);
        client = testing::frame_client(0);
        auto id = zpart::part_find_effect(library, "p", files);
        // With count 1, each spawn adds one particle on its own cell of a 256 by 256 grid in x and
        // z: i = 257 lands at (101, 0, 1).
        for (int i = 0; i < 65536; ++i) {
            zpart::FxDir dir;
            zpart::part_spawn_effect(system, library, world,
                                     {static_cast<float>(100 + i % 256), 0, static_cast<float>(i / 256)}, dir,
                                     1, *id, nullptr);
        }
    }
    ParticleFrameIo io() {
        return ParticleFrameIo{library, system, reloaded, files, world, client, requests, nullptr, "b", {}};
    }
    zpart::MemoryFileSource files;
    zpart::EffectLibrary library;
    zpart::ParticleSystem system = zpart::part_system_new(zpart::ParticleSettings{});
    bool reloaded = false;
    zsupport::FakeFxWorld world;
    zclient::ClientState client;
    std::vector<ParticleRequest> requests;
    ParticleFrameState state;
    testing::FakeRenderer renderer;
};

void BM_ParticleStages65536(benchmark::State& st) {
    Particles p;
    p.renderer.keep_frames = false;
    ParticleOutputIo out;
    out.port = &p.renderer;
    out.width = 640;
    out.height = 480;
    zframe::LineBatch lines;
    for (auto _ : st) {
        // The clock moves before the io is made, so both stages of a pass work at the same new
        // time.
        p.client.time += 0.001;
        auto io = p.io();
        particle_requests_frame(p.state, io);
        // Clearing keeps the vectors' capacity, so later passes write into storage that has
        // already grown.
        lines.vertices.clear();
        lines.indices.clear();
        lines.ranges.clear();
        particle_frame_output(p.state, io, out, lines);
        benchmark::DoNotOptimize(lines.indices.data());
    }
    // Shows whether the particles survived the run; a count well under 65536 would mean the timing
    // covers less work than the name says.
    st.counters["live"] = static_cast<double>(p.system.live_particles);
}
BENCHMARK(BM_ParticleStages65536)->Unit(benchmark::kMillisecond);

// The baseline for BM_ParticleStages65536: the same particles through part_frame alone, on a clock
// of its own. The difference between the two is what the surrounding stages cost.
void BM_PartFrameAlone65536(benchmark::State& st) {
    Particles p;
    zpart::ParticleGeometry g;
    double t = 10;
    for (auto _ : st) {
        t += 0.001;
        g.vertices.clear();
        g.indices.clear();
        g.draws.clear();
        zpart::FrameInput in;
        in.time = t;
        zpart::part_frame(p.system, p.library, p.world, in, g);
        benchmark::DoNotOptimize(g.indices.data());
    }
}
BENCHMARK(BM_PartFrameAlone65536)->Unit(benchmark::kMillisecond);

void BM_SurfaceEmitterBuild30kFaces(benchmark::State& st) {
    // The panel room's faces repeated to 30000, every one bound to an effect through its texture.
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({240, -48, 120}, {256, 48, 176}, zsupport::kMapSolid, "lava1");
    b.world_key("texpart_lava1", "fire");
    auto map = zformats::bsp_read(b.build());
    if (!map) {
        st.SkipWithError("map");
        return;
    }
    // A separate copy, because a vector must not insert a range of its own elements: growth would
    // invalidate the iterators. Whole copies are appended until the count is reached, and the
    // resize cuts off the surplus.
    const std::vector<zformats::BspFace> faces = map->faces;
    while (map->faces.size() < 30000) map->faces.insert(map->faces.end(), faces.begin(), faces.end());
    map->faces.resize(30000);
    // Only the first model is kept, and its range is stretched over all 30000 faces; the appended
    // ones would otherwise lie outside it.
    map->models.resize(1);
    map->models[0].first_face = 0;
    map->models[0].num_faces = 30000;
    // Every texture takes the name the world key binds, so no face drops out for lack of an
    // effect. Empty texture slots are skipped.
    for (auto& t : map->textures)
        if (t) t->name = "lava1";
    // Answers from a fixed comparison instead of an effect library, which leaves the build itself
    // as the measured work.
    const EffectFinder find = [](std::string_view n) -> std::optional<zpart::EffectId> {
        if (n == "fire") return 1;
        return std::nullopt;
    };
    for (auto _ : st) benchmark::DoNotOptimize(surface_emitters_build(*map, find));
    st.counters["faces"] = static_cast<double>(map->faces.size());
}
BENCHMARK(BM_SurfaceEmitterBuild30kFaces)->Unit(benchmark::kMillisecond);

// The store is filled once and never refilled, and both calls get the same time, 10, on every
// pass. The marks therefore have the same ages each time, and the load stays equal only as long as
// upkeep leaves them in place.
void BM_ImpactMarks512And64(benchmark::State& st) {
    ImpactStore store;
    for (int i = 0; i < 512; ++i) {
        zorva::impacts::ImpactMark m;
        m.time = 1 + i * 0.001;
        m.normal = {0, 0, 1};
        for (int k = 0; k < 8; ++k)
            m.polygon.push_back({0.5f, 0.5f, {static_cast<float>(i), static_cast<float>(k), 0}, {}});
        store.world_marks.push_back(m);
    }
    for (int i = 0; i < 64; ++i) {
        zorva::impacts::NailImpact m;
        m.time = 2.0 + i * 0.001;
        m.kind = 2;
        m.direction = {0, 0, 1};
        store.loose_marks.push_back(m);
    }
    const zorva::impacts::ImpactFlags on{1, 1, 1};
    zframe::LineBatch lines;
    for (auto _ : st) {
        lines.vertices.clear();
        lines.indices.clear();
        lines.ranges.clear();
        impact_marks_upkeep(store, on, 10, 120, 2048, {});
        impact_marks_draw(store, 10, 120, {}, {}, lines);
        benchmark::DoNotOptimize(lines.indices.data());
    }
}
BENCHMARK(BM_ImpactMarks512And64)->Unit(benchmark::kMillisecond);

void BM_Sparks6000OnAMap(benchmark::State& st) {
    zsupport::WorldFx world(zsupport::box_room_map());
    std::vector<zorva::hitfx::HitSpark> start(6000);
    for (std::size_t i = 0; i < start.size(); ++i) {
        zorva::hitfx::HitSpark& s = start[i];
        // A grid of 100 by 60 at one height: i = 205 starts at x = -180, y = -168.
        s.position = {static_cast<float>(i % 100) * 4 - 200, static_cast<float>(i / 100) * 6 - 180, 40};
        s.velocity = {static_cast<float>(i % 7) * 30 - 90, 20, -200};
        s.lifetime = 100;
        s.size = 1;
        s.gravity_factor = 1;
        s.bounces_left = 3;
        s.kind = static_cast<uint8_t>(i % 4);
    }
    zorva::hitfx::HitSparkSystem sparks;
    for (auto _ : st) {
        // The update changes the sparks in place, so each pass restores the starting set with the
        // timer stopped. last_update goes back to 0 too; otherwise the second pass, at the same
        // 0.016, would have no time left to advance.
        st.PauseTiming();
        sparks.sparks = start;
        sparks.last_update = 0;
        st.ResumeTiming();
        zorva::hitfx::hitsparks_update(sparks, &world, 0.016, 800);
        benchmark::DoNotOptimize(sparks.sparks.data());
    }
}
BENCHMARK(BM_Sparks6000OnAMap)->Unit(benchmark::kMillisecond);

} // namespace
