// Debris motion: the fixed steps, bounce, slide and rest, water, movers that carry, and blood trails.
#include "src/debris/motion.h"

#include "src/debris/tests/scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::debris {
namespace {

using testing::hulls_of;
using testing::Scene;

TEST(DebrisMotion, ALongFrameCountsAsATenthOfASecondInWholeSteps) {
    Scene s;
    s.update();
    DebrisPiece& p = s.spawn({0, 0, 128});
    p.life = 10;
    s.advance(0.5);
    s.update();
    // 4 steps of 1/45 s taken, 1/90 s carried, the rest dropped.
    EXPECT_NEAR(s.system.pieces[0].life, 10 - 4.0f / 45, 1e-4f);
    EXPECT_NEAR(s.system.accumulator, 1.0f / 90, 1e-4f);
    // Never more than five steps are held.
    s.system.accumulator = 0.1f;
    s.advance(0.1);
    s.update();
    EXPECT_LE(s.system.accumulator, 5.0f / 45);
}

// One piece stepped alone at 1/60 s.
struct Drop {
    std::shared_ptr<const zworld::HullModel> hulls;
    DebrisPiece p;
    explicit Drop(const zsupport::MapBuilder& map, Vec3 at, Vec3 velocity = {}) : hulls(hulls_of(map)) {
        p.position = at;
        p.velocity = velocity;
        p.radius = 1;
        p.life = 100;
    }
    void step(int n = 1, float g = 800) {
        const DebrisCollision c{hulls.get(), {}};
        for (int i = 0; i < n; ++i) debris_step(p, g, c, 1.0f / 60, false);
    }
};

TEST(DebrisMotion, APieceBouncesOnTheFloorThenStopsAndRests) {
    Drop d(zsupport::box_room_map(), {0, 0, 40});
    float last_bounce = 1e9f;
    int steps = 0;
    while (!d.p.at_rest && steps < 600) {
        const float before = d.p.velocity.z;
        d.step();
        ++steps;
        if (before < 0 && d.p.velocity.z > 0) {
            EXPECT_GE(length(d.p.velocity), 30); // bounces below 30 stop instead
            EXPECT_LT(d.p.velocity.z, last_bounce);
            last_bounce = d.p.velocity.z;
        }
    }
    ASSERT_TRUE(d.p.at_rest);
    EXPECT_NEAR(d.p.position.z, 1, 0.2f);
    EXPECT_EQ(d.p.velocity, (Vec3{}));
    // Rest comes a little over 0.3 s after the last motion.
    Drop once(zsupport::box_room_map(), {0, 0, 1.05f});
    once.step();
    EXPECT_FALSE(once.p.at_rest);
    once.step(16); // 17 steps still: 0.283 s
    EXPECT_FALSE(once.p.at_rest);
    once.step(3);
    EXPECT_TRUE(once.p.at_rest);
}

// The wedges rise towards +x with a top plane of normal z 0.71 for y in [32, 256].
TEST(DebrisMotion, OnASteepSlopeFastPiecesSlideAndSlowOnesStop) {
    const float nz = 0.71f, nx = -std::sqrt(1 - nz * nz);
    // A point on the slope's surface at x = -128 (the wedge runs from -192 to -64 over its height).
    Drop probe(zsupport::ramps_map(), {-128, 128, 200});
    const DebrisTrace down =
        DebrisCollision{probe.hulls.get(), {}}.debris_trace({-128, 128, 200}, {-128, 128, -10});
    ASSERT_LT(down.fraction, 1);
    ASSERT_NEAR(down.normal.z, nz, 0.01f);
    const Vec3 on = down.end + Vec3{0, 0, 0.8f};
    const Vec3 along{nz, 0, -nx}; // up the slope
    Drop fast(zsupport::ramps_map(), on, along * -100);
    fast.step();
    EXPECT_GT(length(fast.p.velocity), 30);
    Drop slow(zsupport::ramps_map(), on, along * -10);
    slow.step(2);
    EXPECT_EQ(slow.p.velocity, (Vec3{}));
}

TEST(DebrisMotion, InWaterAPieceSinksSlowlyAndLosesItsSpeed) {
    Drop d(zsupport::water_map(), {-128, 0, 48}, {60, 0, 0});
    d.step();
    EXPECT_NEAR(d.p.velocity.x, 60 * 0.92f, 1e-3f);
    EXPECT_NEAR(d.p.velocity.z, -0.1f * 800 / 60, 1e-3f);
    Drop dry(zsupport::water_map(), {128, 0, 48});
    dry.step();
    EXPECT_NEAR(dry.p.velocity.z, -800.0f / 60, 1e-3f);
}

TEST(DebrisMotion, AStepStartingInSolidMovesFreelyAndATraceFromSolidStays) {
    Drop d(zsupport::box_room_map(), {0, 0, -8}, {0, 0, 60});
    d.step();
    EXPECT_GT(d.p.position.z, -8);
    EXPECT_EQ(quat_integrate(kQuatIdentity, {}, 1), kQuatIdentity);
    const Quat q = quat_integrate(kQuatIdentity, {0, 0, 3.14159265f}, 0.5f);
    EXPECT_NEAR(q[2], std::sin(3.14159265f / 4), 1e-5f);
    EXPECT_NEAR(q[3], std::cos(3.14159265f / 4), 1e-5f);
}

TEST(DebrisMotion, MoverContact) {
    // A lift top at z 32 that rose by 2 units.
    const DebrisMover lift{5, 1, {0, 0, 2}, {64, 64, 2}, {128, 128, 34}};
    struct Case {
        Vec3 p;
        uint8_t want;
    } cases[] = {
        {{96, 96, 33}, kMoverCarried}, // lying on the old top
        {{96, 96, 35}, kMoverCarried}, // inside the new box grown by the radius
        {{138, 96, 33}, kMoverNear},   // 10 units beside it
        {{96, 96, 55}, kMoverNear},    // above, within 24
        {{96, 96, 70}, kMoverUnaffected}, {{200, 96, 33}, kMoverUnaffected},
    };
    for (const auto& k : cases) EXPECT_EQ(mover_contact_test(lift, {0, 0, 2}, k.p, 1), k.want);
}

TEST(DebrisMotion, InlineModelNames) {
    EXPECT_EQ(inline_model_index("*3"), 3u);
    EXPECT_EQ(inline_model_index("*+12"), 12u);
    for (const char* bad : {"*", "*+", "*-1", "*1a", "3", "*99999999999999999999", ""})
        EXPECT_FALSE(inline_model_index(bad)) << bad;
}

// The lift map's platform (model 1) x, y in [64, 128], z in [0, 32].
struct LiftScene : Scene {
    uint64_t lift_entity;
    LiftScene() : Scene(zsupport::lift_map()) {
        client.model_precache = {"", "maps/lift.bsp", "*1"};
        models.push_back({2, 0, 0, 0});
        lift_entity = add_entity(2, {0, 0, 0});
        input.gravity = 0;
    }
};

TEST(DebrisMotion, ARisingLiftCarriesWhatLiesOnItAndOnlyWakesWhatIsBeside) {
    LiftScene s;
    s.update();
    DebrisPiece& on = s.spawn({96, 96, 33});
    on.at_rest = 1;
    DebrisPiece& beside = s.spawn({138, 96, 33});
    beside.at_rest = 1;
    beside.radius = 1;
    s.system.pieces[0].radius = 1;
    s.entity(s.lift_entity).origin = {0, 0, 2};
    s.update();
    ASSERT_EQ(s.system.movers.size(), 1u);
    EXPECT_EQ(s.system.pieces[0].position, (Vec3{96, 96, 35}));
    EXPECT_FALSE(s.system.pieces[0].at_rest);
    EXPECT_EQ(s.system.pieces[1].position, (Vec3{138, 96, 33}));
    EXPECT_FALSE(s.system.pieces[1].at_rest);
}

TEST(DebrisMotion, ADoorThatJumpsFarCarriesNothingAndMoversOffListNone) {
    LiftScene s;
    s.update();
    s.spawn({96, 96, 33}).at_rest = 1;
    s.entity(s.lift_entity).origin = {0, 0, 65};
    s.update();
    EXPECT_EQ(s.system.pieces[0].position, (Vec3{96, 96, 33}));
    EXPECT_TRUE(s.system.pieces[0].at_rest);

    LiftScene off;
    off.input.movers = 0;
    off.update();
    EXPECT_TRUE(off.system.movers.empty());
    LiftScene low;
    low.input.quality = 0;
    low.update();
    EXPECT_TRUE(low.system.movers.empty());
    LiftScene turned;
    turned.entity(turned.lift_entity).angles = {0, 90, 0};
    turned.update();
    EXPECT_TRUE(turned.system.movers.empty());
}

TEST(DebrisMotion, ABleedingPieceTrailsEveryThreeUnitsAndAShardNever) {
    Scene s;
    s.update();
    s.spawn({0, 0, 128});
    s.spawn({0, 50, 128}, 0);
    int trails = 0;
    for (int frame = 1; frame <= 6; ++frame) {
        s.system.pieces[0].position.x += 2;
        s.system.pieces[1].position.x += 2;
        s.client.effect_requests.clear();
        debris_trails(s.system, s.client);
        const bool trailed = s.system.pieces[0].last_trail == s.system.pieces[0].position;
        EXPECT_EQ(trailed, frame % 2 == 0) << frame;
        trails += trailed;
        EXPECT_EQ(s.system.pieces[1].last_trail, (Vec3{0, 50, 128}));
    }
    EXPECT_EQ(trails, 3);
    // With a scripted blood trail the request carries the piece's key.
    s.client.effect_names.insert("tr_blood");
    s.system.pieces[0].position.x += 4;
    debris_trails(s.system, s.client);
    ASSERT_EQ(s.client.effect_requests.size(), 1u);
    const auto* t = std::get_if<zclient::fx::Trail>(&s.client.effect_requests[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->name, "TR_BLOOD");
    EXPECT_EQ(t->entity, static_cast<int32_t>(kDebrisTrailKey));
}

} // namespace
} // namespace zorva::debris
