// The spark motion step with 6,000 live sparks bouncing in a room.
#include "src/hitfx/hit_sparks.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva::hitfx;

// A floor at z = 0: every spark's bounce trace costs a plane test.
struct Floor final : zpart::FxWorld {
    bool fx_world_ready() override { return true; }
    zpart::FxTrace fx_trace_line(const zpart::Vec3& a, const zpart::Vec3& b) override {
        // A hit needs a start on or above the floor and an end below it, so a[2] - b[2] is above
        // zero and can be divided by. From z = 3 to z = -1, f is 3 / 4 and the hit point gets z =
        // 0 exactly.
        if (a[2] >= 0 && b[2] < 0) {
            const float f = a[2] / (a[2] - b[2]);
            return {f, {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, 0}, {0, 0, 1}, 0};
        }
        return {1, b, {0, 0, 1}, 0};
    }
    uint32_t fx_point_contents(const zpart::Vec3&) override { return 0; }
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t) override { return std::nullopt; }
    void decal_project(int32_t, const zpart::Vec3&, float, const zpart::Vec3&, bool,
                       const zpart::DecalPolygonCallback&) override {}
};

void BM_Sparks6000Step(benchmark::State& state) {
    Floor world;
    HitSparkSystem base;
    const HitSparkEmitter e{{0, 0, 40}, {0, 0, 1}, {0.3f, 0, 0.9f}, 10, 1.6f};
    while (base.sparks.size() < 6000) hitspark_impact_recipe(base, 1, {120, 115, 105}, e);
    // The recipe may overshoot 6,000, so the surplus is cut; the lifetime of 1e9 then keeps sparks
    // from running out during the run.
    base.sparks.resize(6000);
    for (auto& k : base.sparks) k.lifetime = 1e9f;
    HitSparkSystem s = base;
    double now = 0;
    for (auto _ : state) {
        now += 1.0 / 60;
        hitsparks_update(s, &world, now, 800);
        hitsparks_trim(s, 6000);
    }
    // Shows whether the load was still 6,000 sparks at the end.
    state.counters["sparks"] = static_cast<double>(s.sparks.size());
}
BENCHMARK(BM_Sparks6000Step)->Unit(benchmark::kMicrosecond);

} // namespace
