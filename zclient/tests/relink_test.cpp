// Client time, interpolation, entity lights and trails.
#include "tests/support/zclient/client_doubles.h"
#include "zclient/effects.h"
#include "zclient/relink.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;

// A state with entity 1 present in the two newest messages, moving from `from` to `to`.
ClientState moving_entity(Vec3 from, Vec3 to, uint32_t model_flags = 0) {
    // Entity 1 uses model 2, and model_flags is looked up by model number, so the caller's flags
    // go into slot 2.
    ClientState s = zsupport::connected_state();
    s.model_flags = {0, 0, model_flags, 0};
    // Both mtime and msg_origins hold the newest message first. With time at 1.05 between 1.0 and
    // 1.1 the fraction is 0.5, so a move from x 0 to x 10 gives x 5.
    s.mtime = {1.1, 1.0};
    s.time = 1.05;
    s.entities.resize(2);
    ClientEntity& e = s.entities[1];
    e.model = 2;
    // Matching the newest message time is what marks the entity as present; an older value makes
    // the relink take its model away.
    e.msg_time = 1.1;
    e.msg_origins = {to, from};
    e.origin = from;
    return s;
}

TEST(Relink, FractionAndClockLimits) {
    struct Case {
        double m0, m1, time;
        double expect_time;
        float expect_x; // entity 1 moves x from 0 to 10 between the messages
    };
    const Case cases[] = {
        {1.0, 1.0, 0.5, 1.0, 10.0f},       // same time: fraction 1, time set to the message time
        {1.1, 1.0, 1.05, 1.05, 5.0f},      // halfway
        {1.1, 1.0, 1.12, 1.1, 10.0f},      // 0.02 ahead: pulled back
        {1.1, 1.0, 1.1005, 1.1005, 10.0f}, // a hair ahead: kept, fraction 1
        {1.1, 1.0, 0.9, 1.0, 0.0f},        // far behind: pulled up to the older message
        {1.5, 1.0, 1.45, 1.45, 5.0f},      // a 0.5 s gap interpolates over its last 0.1 s
    };
    for (const Case& c : cases) {
        ClientState s = moving_entity({0, 0, 0}, {10, 0, 0});
        s.mtime = {c.m0, c.m1};
        // This has to follow m0, or the entity would count as absent from the newest message.
        s.entities[1].msg_time = c.m0;
        // In the last row 1.45 lies at 0.9 of the whole gap, but the gap is cut to 1.4 up to 1.5,
        // so the fraction is 0.5 and x is 5, not 9.
        s.time = c.time;
        cl_relink_entities(s);
        EXPECT_DOUBLE_EQ(s.time, c.expect_time) << c.time;
        EXPECT_NEAR(s.entities[1].origin.x, c.expect_x, 1e-3) << c.time;
    }
    // Freezing forces the fraction to 1, so x is 10 instead of the halfway 5, and the clock stays
    // where it was.
    ClientState s = moving_entity({0, 0, 0}, {10, 0, 0});
    s.freeze_lerp = true;
    cl_relink_entities(s);
    EXPECT_EQ(s.entities[1].origin.x, 10.0f);
    EXPECT_DOUBLE_EQ(s.time, 1.05);
}

// A move of 150 units between two messages counts as a jump: the entity goes straight to 150
// instead of 75, and its trail start goes with it so that no trail spans the gap.
TEST(Relink, BigMovesSnapAndAbsentEntitiesLoseTheirModel) {
    ClientState s = moving_entity({0, 0, 0}, {150, 0, 0});
    s.entities.resize(3);
    s.entities[2].model = 2;
    s.entities[2].msg_time = 1.0; // not in the newest message
    cl_relink_entities(s);
    EXPECT_EQ(s.entities[1].origin.x, 150.0f);
    EXPECT_TRUE(s.entities[1].flags & kEntLinkForced);
    EXPECT_EQ(s.entities[1].trail_origin, (Vec3{150, 0, 0}));
    EXPECT_EQ(s.entities[1].trail_time, kTrailStep);
    EXPECT_EQ(s.entities[2].model, 0u);
    // Comparing the masked value with 0x0A demands both bits; a plain truth test would pass with
    // one.
    EXPECT_EQ(s.entities[2].flags & 0x0A, 0x0Au);
    EXPECT_EQ(s.visible_entities, (std::vector<uint64_t>{1}));
}

// Entity 2 is a copy of entity 1 and thus just as present. Only being the view entity, or having
// effect bit 128, keeps them off the list.
TEST(Relink, ViewEntityAndHiddenEntitiesAreNotDrawn) {
    ClientState s = moving_entity({0, 0, 0}, {1, 0, 0});
    s.entities.resize(3);
    s.entities[2] = s.entities[1];
    s.entities[2].effects = 128;
    s.view_entity = 1;
    cl_relink_entities(s);
    EXPECT_TRUE(s.visible_entities.empty());
}

TEST(Relink, AnglesTakeTheShortWayAndRotateModelsSpin) {
    ClientState s = moving_entity({0, 0, 0}, {0, 0, 0});
    // The newest yaw is 10 and the older 350. The difference of -340 wraps to +20, whereas plain
    // interpolation would pass through 180. The sum is left at 360 and not wrapped to 0.
    s.entities[1].msg_angles = {Vec3{0, 10, 0}, Vec3{0, 350, 0}};
    cl_relink_entities(s);
    EXPECT_NEAR(s.entities[1].angles.y, 360.0f, 1e-3); // 350 + 0.5 * 20
    ClientState r = moving_entity({0, 0, 0}, {0, 0, 0}, kModelRotate);
    r.time = 1.05;
    cl_relink_entities(r);
    // The yaw of a rotating model comes from the clock, here 1.05 times 100, and not from the
    // message angles.
    EXPECT_EQ(r.entities[1].angles.y, quantise_angle(105.0));
}

TEST(Relink, LightsFromEffectBits) {
    ClientState s = moving_entity({0, 0, 0}, {0, 0, 0});
    s.entities[1].effects = 4 | 8; // bright then dim: one light, the dim one wins
    cl_relink_entities(s);
    ASSERT_EQ(s.dlights.size(), 1u);
    // The radius has a random part, so the test accepts a range instead of one value.
    EXPECT_GE(s.dlights[0].radius, 200.0f);
    EXPECT_LE(s.dlights[0].radius, 231.0f);
    EXPECT_EQ(s.dlights[0].key, 1);
    EXPECT_EQ(s.dlights[0].origin, (Vec3{0, 0, 0}));
    EXPECT_DOUBLE_EQ(s.dlights[0].die, s.time + 0.001);

    ClientState m = moving_entity({0, 0, 0}, {0, 0, 0});
    m.entities[1].effects = 2;
    // Equal angles in both messages keep the yaw at 90 whatever the fraction. Forward is then +y,
    // which puts the light 18 units along y and 16 up.
    m.entities[1].msg_angles = {Vec3{0, 90, 0}, Vec3{0, 90, 0}};
    cl_relink_entities(m);
    ASSERT_EQ(m.dlights.size(), 1u);
    EXPECT_NEAR(m.dlights[0].origin.y, 18.0f, 1e-4);
    EXPECT_NEAR(m.dlights[0].origin.z, 16.0f, 1e-4);
    EXPECT_EQ(m.dlights[0].minlight, 32.0f);
    EXPECT_TRUE(m.entities[1].flags & kEntLightFlash);
}

TEST(Relink, NamedRocketTrailHasNoClassicParticles) {
    ClientState s = moving_entity({0, 0, 0}, {10, 0, 0}, kModelRocket);
    s.effect_names = {"tr_rocket"};
    for (int frame = 0; frame < 3; ++frame) {
        // No time passes between these frames, yet each one requests the named trail; a classic
        // trail would wait for its step. The clock stands still too, so the first request can be
        // compared with the origin left by the third call.
        s.old_time = s.time;
        cl_relink_entities(s);
    }
    EXPECT_EQ(s.particles.size(), 0u);
    ASSERT_EQ(s.effect_requests.size(), 3u);
    auto t = std::get<fx::Trail>(s.effect_requests[0]);
    EXPECT_EQ(t.name, "TR_ROCKET");
    EXPECT_EQ(t.source, 0u);
    EXPECT_EQ(t.entity, 1);
    EXPECT_EQ(t.end, s.entities[1].origin);
    // Three frames still leave one light.
    ASSERT_EQ(s.dlights.size(), 1u);
    EXPECT_EQ(s.dlights[0].radius, 200.0f);
}

TEST(Relink, ClassicTrailsAreTimed) {
    ClientState s = moving_entity({0, 0, 0}, {30, 0, 0}, kModelGrenade);
    s.entities[1].trail_origin = {0, 0, 0};
    s.old_time = s.time - 0.001; // not yet a 1/72 s step
    cl_relink_entities(s);
    EXPECT_EQ(s.particles.size(), 0u);
    // 0.02 s is longer than 1/72 s, about 0.0139, so particles are now due.
    s.old_time = s.time - 0.02;
    cl_relink_entities(s);
    EXPECT_GT(s.particles.size(), 0u);
    EXPECT_EQ(s.entities[1].trail_time, kTrailStep);

    // A ragdolled entity (trail flag set) gets no trail at all.
    ClientState r = moving_entity({0, 0, 0}, {30, 0, 0}, kModelGrenade);
    // trail_flags is indexed by entity number. The full second set below rules out the step time
    // as the reason for the missing particles.
    r.trail_flags = {0, 1};
    r.old_time = r.time - 1.0;
    cl_relink_entities(r);
    EXPECT_EQ(r.particles.size(), 0u);
}

TEST(Relink, EntityFrameTrailEffect) {
    ClientState s = moving_entity({0, 0, 0}, {5, 0, 0});
    s.particle_precache = {"", "", "sparks"};
    // The number is an index into particle_precache, so 2 selects "sparks".
    s.entities[1].state.trail_effect = 2;
    cl_relink_entities(s);
    ASSERT_EQ(s.effect_requests.size(), 1u);
    EXPECT_EQ(std::get<fx::Trail>(s.effect_requests[0]).name, "sparks");
    s.entities[1].snapped = true; // snapped this message: no trail, but the state is reset
    cl_relink_entities(s);
    EXPECT_EQ(s.effect_requests.size(), 1u);
}

TEST(AdvanceTime, PausedKeepsTheClock) {
    ClientState s = moving_entity({0, 0, 0}, {10, 0, 0});
    s.paused = true;
    cl_advance_time(s, 0.5);
    EXPECT_DOUBLE_EQ(s.old_time, 1.05);
    EXPECT_DOUBLE_EQ(s.time, 1.05);
    s.paused = false;
    // Advancing also relinks: at 1.06 the fraction is 0.6, which moves x to 6 without a separate
    // relink call.
    cl_advance_time(s, 0.01);
    EXPECT_DOUBLE_EQ(s.time, 1.06);
    EXPECT_NEAR(s.entities[1].origin.x, 6.0f, 1e-3);
}

} // namespace
