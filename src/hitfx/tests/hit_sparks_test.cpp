// Hit sparks: counts, directions, recipes, motion with bounces and resting, and the budget.
#include "src/hitfx/hit_sparks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::hitfx {
namespace {

// A floor at z = 0 and a wall at x = 100.
struct FloorAndWall final : zpart::FxWorld {
    bool fx_world_ready() override { return true; }
    zpart::FxTrace fx_trace_line(const zpart::Vec3& a, const zpart::Vec3& b) override {
        // Fraction 1 means the line reached its end without a hit, which is how hitsparks_update
        // reads it.
        zpart::FxTrace t{1, b, {0, 0, 1}, 0};
        // Only a downward crossing hits; a start exactly on the floor counts as above it.
        if (a[2] >= 0 && b[2] < 0) {
            // The share of the line before the crossing: from z = 1 to z = -1 it is 1 / 2 = 0.5.
            const float f = a[2] / (a[2] - b[2]);
            t = {f, {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, 0}, {0, 0, 1}, 0};
        }
        if (a[0] <= 100 && b[0] > 100) {
            const float f = (100 - a[0]) / (b[0] - a[0]);
            // The wall replaces the floor only when it is met first.
            if (f < t.fraction)
                t = {f, {100, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f}, {-1, 0, 0}, 0};
        }
        return t;
    }
    // hitsparks_update calls only fx_trace_line, so the remaining overrides just return empty
    // answers.
    uint32_t fx_point_contents(const zpart::Vec3&) override { return 0; }
    std::optional<zpart::Vec3> fx_brush_model_origin(int32_t) override { return std::nullopt; }
    void decal_project(int32_t, const zpart::Vec3&, float, const zpart::Vec3&, bool,
                       const zpart::DecalPolygonCallback&) override {}
};

// Amount 1 at rate 2.3 asks for 2.3 puffs. The test repeats the generator's first step by hand to
// predict, for each seed, whether the fraction adds a third.
TEST(HitSparks, AFractionalAmountRoundsByTheRandomNumber) {
    int twos = 0, threes = 0;
    for (uint32_t seed = 0; seed < 400; ++seed) {
        HitSparkSystem s;
        s.random = seed * 2654435761u;
        const uint32_t after = s.random * 1664525u + 1013904223u;
        const bool below = static_cast<float>(after >> 8) / 16777216.0f < 0.3f;
        hitspark_emit_puffs(s, HitSparkEmitter{{}, {0, 0, 1}, {0, 0, 1}, 2.3f, 1}, 1, 100, 0xFFFFFF);
        EXPECT_EQ(s.sparks.size(), below ? 3u : 2u) << seed;
        (s.sparks.size() == 3 ? threes : twos)++;
    }
    // Guards against seeds that all fall on one side, which would leave half the rule untested.
    EXPECT_GT(twos, 0);
    EXPECT_GT(threes, 0);
}

TEST(HitSparks, RandomDirectionsAreUnitAndNeverBehindTheBase) {
    HitSparkSystem s;
    for (int i = 0; i < 2000; ++i) {
        // A spread of 3 outweighs the unit base, so many raw vectors point backwards and the
        // mirroring is truly exercised.
        const Vec3 v = hitspark_random_dir(s, {0, 0, 1}, 3);
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1, 1e-4);
        EXPECT_GE(v[2], -1e-6f);
    }
}

TEST(HitSparks, RecipesFollowTheSurfaceClass) {
    // Rate 5 makes the expected counts large enough to be certain: stone gives 2 x 5 = 10 streaks
    // whatever the random state.
    const HitSparkEmitter e{{0, 0, 10}, {0, 0, 1}, {0, 0, 1}, 5, 1.25f};
    auto kinds = [&](uint8_t c, bool explosion) {
        HitSparkSystem s;
        if (explosion)
            hitspark_explosion_recipe(s, c, {100, 100, 100}, e);
        else
            hitspark_impact_recipe(s, c, {100, 100, 100}, e);
        std::array<int, 4> n{};
        // Indexed by kind, so the four kind codes must stay within 0..3.
        for (const auto& k : s.sparks) ++n[k.kind];
        return n;
    };
    EXPECT_EQ(kinds(0, false)[kSparkFlash], 1) << "metal flashes";
    EXPECT_GT(kinds(1, false)[kSparkStreak], 0);
    EXPECT_EQ(kinds(2, false)[kSparkPuff], 0) << "wood throws no puffs";
    EXPECT_EQ(kinds(6, false)[kSparkStreak], 0);
    EXPECT_EQ(kinds(7, false), (std::array<int, 4>{}));
    EXPECT_EQ(kinds(6, true), (std::array<int, 4>{}));
    EXPECT_GT(kinds(0, true)[kSparkPuff], 0);
    EXPECT_EQ(hitspark_level(1, true).rate, 0);
    EXPECT_EQ(hitspark_level(4, false).scale, 1.6f);
}

HitSpark streak(Vec3 at, Vec3 v, uint8_t bounces) {
    HitSpark k;
    k.position = at;
    k.velocity = v;
    // Long enough that no spark expires by age unless a test shortens it; drag stays 0, which
    // keeps the arithmetic simple.
    k.lifetime = 100;
    k.bounces_left = bounces;
    k.kind = kSparkStreak;
    k.gravity_factor = 1;
    return k;
}

TEST(HitSparks, BouncesStopAtTheLastOrOnASlowFloorHit) {
    FloorAndWall world;
    HitSparkSystem s;
    // Two sparks fly 500 x 0.05 = 25 units from x = 90, past the wall at 100. The third falls onto
    // the floor: gravity takes it from -30 to -70, and the bounce leaves 17.3 upwards, below the
    // limit of 40.
    s.sparks = {streak({90, 0, 50}, {500, 0, 0}, 0), streak({90, 0, 50}, {500, 0, 0}, 1),
                streak({0, 0, 1}, {0, 0, -30}, 3)};
    s.last_update = 0;
    hitsparks_update(s, &world, 0.05, 800);
    ASSERT_EQ(s.sparks.size(), 3u);
    EXPECT_GT(s.sparks[0].position[0], 100) << "0 bounces pass walls";
    // The wall at x = 100 less the 0.3 by which a bounce lifts a spark off the surface.
    EXPECT_NEAR(s.sparks[1].position[0], 99.7f, 1e-3f);
    EXPECT_EQ(s.sparks[1].bounces_left, 0);
    EXPECT_EQ(s.sparks[1].velocity, (Vec3{0, 0, 0})) << "stopped at its last bounce";
    EXPECT_EQ(s.sparks[1].resting, 0) << "a wall is no floor";
    EXPECT_EQ(s.sparks[2].resting, 1) << "slow on a floor";
    EXPECT_EQ(s.sparks[2].bounces_left, 2);
    // dt above 0.1 is held to 0.1.
    const float age = s.sparks[2].age;
    hitsparks_update(s, &world, 5, 800);
    EXPECT_NEAR(s.sparks[2].age - age, 0.1f, 1e-6f);
}

TEST(HitSparks, ARestingPuffDiesSoonAndTheBudgetKeepsTheNewest) {
    FloorAndWall world;
    HitSparkSystem s;
    HitSpark puff = streak({0, 0, 1}, {0, 0, -30}, 2);
    puff.kind = kSparkPuff;
    s.sparks = {puff};
    hitsparks_update(s, &world, 0.05, 800);
    ASSERT_EQ(s.sparks.size(), 1u);
    // It lands at age 0.05 and is allowed 0.05 more, in place of the 100 it began with.
    EXPECT_NEAR(s.sparks[0].lifetime, 0.1f, 1e-6f);
    hitsparks_update(s, &world, 0.1, 800);
    // At time 0.1 age and lifetime are nearly equal and rounding could decide either way; this
    // further step puts the age clearly past the end.
    hitsparks_update(s, &world, 0.11, 800);
    EXPECT_TRUE(s.sparks.empty());

    for (int i = 0; i < 10; ++i) s.sparks.push_back(streak({static_cast<float>(i), 0, 50}, {}, 0));
    hitsparks_trim(s, 4);
    ASSERT_EQ(s.sparks.size(), 4u);
    // Sparks 0 to 5 were at the front and went, leaving 6 to 9 in order.
    EXPECT_EQ(s.sparks[0].position[0], 6);
}

} // namespace
} // namespace zorva::hitfx
