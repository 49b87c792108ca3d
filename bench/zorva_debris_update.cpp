// The debris frame in its worst case, every frame a tenth of a second (the most fixed steps a frame
// takes): the box room with 128 gibs and 96 shards (64 and 48 at quality 1), and at quality 2 also 128
// ragdolls of 12 links, through the whole update. And the rig of a 2,000-vertex frame, built once per
// model, frame and link setting.
#include "src/debris/debris.h"
#include "src/debris/ragdoll.h"
#include "src/debris/tests/scene.h"

#include "tests/support/format_builders.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva::debris;
using zorva::operator-;

zsupport::MdlSpec body_spec(int verts) {
    auto spec = zsupport::mdl_named_frames_spec({"death1"}, 0, verts);
    spec.scale = {0.15f, 0.15f, 0.15f};
    return spec;
}

void throw_all(testing::Scene& s, const DebrisQualityProfile& p) {
    s.system.pieces.clear();
    for (uint64_t i = 0; i < p.gib_cap + p.shard_cap; ++i) {
        const bool gib = i < p.gib_cap;
        DebrisPiece& d =
            s.spawn({float(i % 16) * 24 - 180, float(i / 16) * 24 - 180, 40.0f + float(i % 7) * 20},
                    gib ? 1 : 0, 1e9f);
        d.velocity = {float(i % 5) * 40 - 80, float(i % 3) * 50 - 50, 100};
        d.spin = {3, 1, 2};
        d.radius = gib ? 3 : 1.2f;
    }
    for (Ragdoll& r : s.system.ragdolls) {
        r.asleep = 0;
        r.sleep_timer = 0;
        for (std::size_t i = 0; i < r.positions.size(); ++i) r.previous[i] = r.positions[i] - Vec3{1, 0, -2};
    }
}

void BM_DebrisFrame(benchmark::State& state) {
    const auto quality = static_cast<uint8_t>(state.range(0));
    const auto bodies = static_cast<uint64_t>(state.range(1));
    testing::Scene s;
    s.input.quality = quality;
    s.input.max_ragdolls = 128;
    s.input.ragdolls = bodies > 0;
    s.input.ragdoll_start = 1;
    const uint64_t body = s.add_model("progs/soldier.mdl", 1, zsupport::build_mdl(body_spec(400)));
    for (uint64_t i = 0; i < bodies; ++i)
        s.add_entity(body, {float(i % 12) * 40 - 220, float(i / 12) * 40 - 220, 80}, 0);
    s.update();
    const DebrisQualityProfile p = debris_quality_profile(quality, 128, true);
    throw_all(s, p);
    int frames = 0;
    for (auto _ : state) {
        s.advance(0.1);
        s.update();
        for (Ragdoll& r : s.system.ragdolls) benchmark::DoNotOptimize(ragdoll_pose(r));
        // After a few seconds everything has settled: throw it again so the steps keep their cost.
        if (++frames % 30 == 0) {
            state.PauseTiming();
            throw_all(s, p);
            state.ResumeTiming();
        }
    }
    state.counters["pieces"] = static_cast<double>(s.system.pieces.size());
    state.counters["ragdolls"] = static_cast<double>(s.system.ragdolls.size());
}
BENCHMARK(BM_DebrisFrame)->Args({1, 0})->Args({2, 0})->Args({2, 128})->Unit(benchmark::kMicrosecond);

void BM_RagdollRig(benchmark::State& state) {
    DebrisModelInfo info;
    info.model = *zformats::mdl_read(zsupport::build_mdl(body_spec(2000)));
    for (auto _ : state) benchmark::DoNotOptimize(ragdoll_rig_build(info, 0, 12));
}
BENCHMARK(BM_RagdollRig)->Unit(benchmark::kMillisecond);

} // namespace
