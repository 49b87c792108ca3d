// Entity movement and player physics in small built maps: gravity, velocity repair, the slide move, the
// toss family on floors and slopes, the stair step and the stuck recovery.
#include "tests/support/physics_maps.h"
#include "zserver/move.h"
#include "zserver/tests/physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zcore::Vec3;
using zserver::kEdictFlagOnGround;
using zsupport::PhysicsFixture;

// The box reaches 24 below the origin and 16 to each side. A player standing on a floor at z = 0
// therefore has origin z 24, and one stopped by a face at x = 64 has origin x 48. Many expected
// positions below rest on these two sums.
constexpr Vec3 kPlayerMins{-16, -16, -24}, kPlayerMaxs{16, 16, 32};

// The speed lost is factor * 800 * 0.1. A factor of 0 counts as unset and acts as 1, giving -80,
// not weightlessness. With 1e38 the product is 8e39, above the largest float (about 3.4e38), so
// the stored velocity is minus infinity.
TEST(PhysicsMove, GravityUsesTheOwnFactorOnlyWhenSet) {
    struct Case {
        float own, expected_vz;
    } cases[] = {{0.0f, -80.0f},
                 {0.5f, -40.0f},
                 {2.0f, -160.0f},
                 {1e38f, -std::numeric_limits<float>::infinity()}}; // past the float range
    for (const Case& c : cases) {
        // A new fixture for each case starts the velocity at zero, so the result is one frame's
        // gravity alone.
        PhysicsFixture f;
        uint32_t e = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeToss);
        f.set(e, "gravity", c.own);
        zserver::sv_add_gravity(*f.ph, e, 0.1, 800);
        EXPECT_FLOAT_EQ(f.get_vec(e, "velocity").z, c.expected_vz) << c.own;
    }
}

TEST(PhysicsMove, GravityWithoutTheFieldIsOrdinary) {
    PhysicsFixture f;
    // Clears the field's offset, so the factor can't be read from the entity. The fall must then
    // be the plain 800 * 0.05 = 40.
    f.sv.level.fields.gravity = {};
    uint32_t e = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeToss);
    zserver::sv_add_gravity(*f.ph, e, 0.05, 800);
    EXPECT_FLOAT_EQ(f.get_vec(e, "velocity").z, -40.0f);
}

// The limit holds per axis, not on the vector's length: 5000 and -5000 each end at 2000 in size.
// In the origin a NaN becomes 0 while the valid 3 beside it is kept.
TEST(PhysicsMove, VelocityCheckRepairsNaNThenClamps) {
    PhysicsFixture f;
    uint32_t e = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeToss);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    f.set_vec(e, "velocity", {5000, -5000, nan});
    f.set_vec(e, "origin", {nan, 3, nan});
    zserver::sv_check_velocity(*f.ph, e, 2000);
    EXPECT_EQ(f.get_vec(e, "velocity"), (Vec3{2000, -2000, 0}));
    EXPECT_EQ(f.get_vec(e, "origin"), (Vec3{0, 3, 0}));
}

TEST(PhysicsMove, OutOfRangeEdictReadsZerosAndWritesNothing) {
    PhysicsFixture f;
    // An index beyond the slots in use now. Each entry point has to cope with it: the fly move
    // reports 0, the player physics returns false, and the two calls without an expectation pass
    // by returning.
    uint32_t past = f.vm().edicts.slot_count() + 5;
    EXPECT_EQ(zserver::sv_fly_move(*f.ph, past, 0.1f, nullptr), 0);
    zserver::sv_check_velocity(*f.ph, past, 2000);
    zserver::sv_physics_toss(*f.ph, past, f.settings());
    EXPECT_FALSE(zserver::sv_physics_client(*f.ph, past, f.settings()));
}

TEST(PhysicsMove, FlyMoveWithZeroVelocityReturnsNothingHit) {
    PhysicsFixture f;
    uint32_t e = f.make({0, 0, 100}, kPlayerMins, kPlayerMaxs, 2, zserver::kMoveTypeStep);
    // 0 means that no blocking flag was set. There is no displacement to trace, so the origin must
    // stay exactly as it was.
    EXPECT_EQ(zserver::sv_fly_move(*f.ph, e, 0.1f, nullptr), 0);
    EXPECT_EQ(f.get_vec(e, "origin"), (Vec3{0, 0, 100}));
}

TEST(PhysicsMove, FlyMoveLandsOnTheWorldAndSlidesAlongAWall) {
    PhysicsFixture f;
    uint32_t e = f.make({0, 0, 30}, kPlayerMins, kPlayerMaxs, 2, zserver::kMoveTypeStep);
    // The feet start 6 above the floor and this speed asks for 20 units down in 0.1 s, so the
    // floor cuts the move short at origin z 24.
    f.set_vec(e, "velocity", {0, 0, -200});
    EXPECT_EQ(zserver::sv_fly_move(*f.ph, e, 0.1f, nullptr), zserver::kMoveResultFloor);
    EXPECT_TRUE(f.flags(e) & kEdictFlagOnGround);
    // Word 0 is the world's own entity, so this field alone can't tell standing on the world from
    // an unset value; the flag checked above does that.
    EXPECT_EQ(f.get_word(e, "groundentity"), 0u);
    EXPECT_NEAR(f.get_vec(e, "origin").z, 24.0f, 0.05f);

    // Into the east wall (inner face x = 256) at an angle: the wall's normal z is 0, the slide keeps y.
    f.set_vec(e, "origin", {230, 0, 100});
    // The box touches the wall at x = 256 - 16 = 240, after 10 of the 30 units wanted. The rest of
    // the frame goes on along y, which still covers its full 300 * 0.1 = 30.
    f.set_vec(e, "velocity", {300, 300, 0});
    // Receives the trace that hit the wall, so the caller can look at the plane. Callers that
    // don't need it pass null, as the first move does.
    zworld::Trace step{};
    int32_t r = zserver::sv_fly_move(*f.ph, e, 0.1f, &step);
    EXPECT_EQ(r, zserver::kMoveResultStep);
    EXPECT_EQ(step.plane_normal, (Vec3{-1, 0, 0}));
    EXPECT_EQ(f.get_vec(e, "velocity"), (Vec3{0, 300, 0}));
    EXPECT_NEAR(f.get_vec(e, "origin").y, 30.0f, 0.05f);
}

TEST(PhysicsMove, FlyMoveInsideSolidIsTrapped) {
    PhysicsFixture f;
    // The box spans z -124 to -68, wholly below the floor. No direction is free, so the move must
    // also clear the velocity, or the entity would keep pushing from inside the solid.
    uint32_t e = f.make({0, 0, -100}, kPlayerMins, kPlayerMaxs, 2, zserver::kMoveTypeStep);
    f.set_vec(e, "velocity", {10, 0, 0});
    EXPECT_EQ(zserver::sv_fly_move(*f.ph, e, 0.1f, nullptr), zserver::kMoveResultTrapped);
    EXPECT_EQ(f.get_vec(e, "velocity"), (Vec3{}));
}

// Drops a point entity from above a spot and runs toss frames until it stops or the frames run out.
struct Drop {
    bool on_ground;
    Vec3 velocity;
    Vec3 origin;
};
Drop drop(PhysicsFixture& f, uint32_t e, int frames) {
    // The flag is tested before each frame, so an entity already on the ground gets none. Position
    // and speed come from the caller, and a second call carries on from where the first ended.
    for (int i = 0; i < frames && !(f.flags(e) & kEdictFlagOnGround); ++i)
        zserver::sv_physics_toss(*f.ph, e, f.settings(0.05));
    return {(f.flags(e) & kEdictFlagOnGround) != 0, f.get_vec(e, "velocity"), f.get_vec(e, "origin")};
}

TEST(PhysicsMove, TossStopsOnASlopeOfNormalZ071AndSlidesOn070) {
    // The two wedges lie on either side of the limit for standing, a normal z of 0.7: 0.71 is flat
    // enough to stop on, 0.70 is not.
    PhysicsFixture f(zsupport::ramps_map());
    // A few units above the slope surface at x = -128 (about z 65 for both wedges), falling.
    uint32_t steep = f.make({-128, -128, 72}, {}, {}, 0, zserver::kMoveTypeToss);
    uint32_t gentle = f.make({-128, 128, 72}, {}, {}, 0, zserver::kMoveTypeToss);
    // Gravity makes this -240 in the first 0.05 s frame, a fall of 12 units from z 72. That passes
    // the surface near 65, so one frame is enough to hit.
    f.set_vec(steep, "velocity", {0, 0, -200});
    f.set_vec(gentle, "velocity", {0, 0, -200});
    Drop g = drop(f, gentle, 1);
    EXPECT_TRUE(g.on_ground);
    EXPECT_EQ(g.velocity, (Vec3{}));
    EXPECT_EQ(f.get_word(gentle, "groundentity"), 0u);

    Drop s = drop(f, steep, 1);
    EXPECT_FALSE(s.on_ground);
    EXPECT_LT(s.velocity.x, 0.0f); // down the slope, towards -x
    // It keeps its speed along the slope frame after frame and is never marked on ground.
    Drop later = drop(f, steep, 10);
    EXPECT_FALSE(later.on_ground);
    // Gravity is added again each frame and the slope turns part of it sideways, so the speed
    // toward -x must have grown since the first hit.
    EXPECT_LT(later.velocity.x, s.velocity.x);
}

// Gravity acts before the hit, so the speed judged is not the one set. With -30 the entity lands
// at -110 and a 1.5 reflection leaves +55, under the limit of 60, so it stops. With -300 it lands
// at -380 and leaves at +190.
TEST(PhysicsMove, BounceKeepsBouncingWhileFastAndStopsWhenSlow) {
    struct Case {
        float movetype, vz;
        bool stops;
        float after_vz;
    } cases[] = {
        {zserver::kMoveTypeBounce, -300, false, 0},       // reflected with 1.5: upward 60 or more
        {zserver::kMoveTypeBounce, -30, true, 0},         // reflected below 60: stops
        {zserver::kMoveTypeBounceMissile, -300, true, 0}, // factor 1: no upward speed left, stops
    };
    for (const Case& c : cases) {
        PhysicsFixture f;
        uint32_t e = f.make({0, 0, 4}, {}, {}, 0, c.movetype);
        f.set_vec(e, "velocity", {0, 0, c.vz});
        // A spin is set so that the stop can be seen to clear it along with the velocity.
        f.set_vec(e, "avelocity", {0, 90, 0});
        zserver::sv_physics_toss(*f.ph, e, f.settings(0.1));
        EXPECT_EQ((f.flags(e) & kEdictFlagOnGround) != 0, c.stops) << c.movetype << " " << c.vz;
        if (c.stops) {
            EXPECT_EQ(f.get_vec(e, "velocity"), (Vec3{}));
            EXPECT_EQ(f.get_vec(e, "avelocity"), (Vec3{}));
        } else {
            // Gravity first (-380), then the 1.5 reflection: +190.
            EXPECT_NEAR(f.get_vec(e, "velocity").z, 190.0f, 0.01f);
        }
    }
}

TEST(PhysicsMove, TossOnGroundDoesNotMoveButStillThinks) {
    PhysicsFixture f;
    uint32_t e = f.make({0, 0, 50}, {}, {}, 0, zserver::kMoveTypeToss);
    // The entity hangs at z 50 with nothing under it: the flag alone holds it still. Without the
    // flag, the velocity set next would carry it 10 units in the frame.
    f.set(e, "flags", kEdictFlagOnGround);
    f.set_vec(e, "velocity", {100, 0, 0});
    f.set_word(e, "think", f.fn("think_count"));
    // The clock stands at 1.0 and the frame lasts 0.1, so a think due at 1.05 falls inside it and
    // must run once.
    f.set(e, "nextthink", 1.05f);
    zserver::sv_physics_toss(*f.ph, e, f.settings(0.1));
    EXPECT_EQ(f.get_vec(e, "origin"), (Vec3{0, 0, 50}));
    EXPECT_EQ(f.global("counter"), 1.0f);
}

TEST(PhysicsMove, UnobstructedTossLeavesWaterTypeAlone) {
    PhysicsFixture f(zsupport::water_map());
    uint32_t e = f.make({-100, 0, 200}, {}, {}, 0, zserver::kMoveTypeFly);
    f.set_vec(e, "velocity", {0, 0, -100});
    zserver::sv_physics_toss(*f.ph, e, f.settings(0.1));
    // The transition check would have stored the contents here, as the next test shows with -3 in
    // water and -1 out of it. A value still at 0 proves that a move which hit nothing ended before
    // that check.
    EXPECT_EQ(f.get(e, "watertype"), 0.0f);
    EXPECT_EQ(f.get_vec(e, "origin"), (Vec3{-100, 0, 190}));
}

TEST(PhysicsMove, WaterTransitionSplashesOnEntryAndExit) {
    PhysicsFixture f(zsupport::water_map());
    // The splash is sent as a precached sound, so its name has to be in the list before the entity
    // changes contents.
    f.sv.level.sound_precache_names.emplace_back("misc/h2ohit1.wav");
    uint32_t e = f.make({-100, 0, 50}, {}, {}, 0, zserver::kMoveTypeToss);
    zserver::sv_check_water_transition(*f.ph, e); // first time: recorded, no splash
    EXPECT_EQ(f.get(e, "watertype"), -3.0f);
    // Taken after the first call, so the growth checked at the end belongs to the crossing out of
    // the water alone.
    size_t before = f.sv.level.datagram.data.size();
    f.set_vec(e, "origin", {-100, 0, 150});
    zserver::sv_check_water_transition(*f.ph, e);
    EXPECT_EQ(f.get(e, "watertype"), -1.0f);
    // Out of the water the level takes the contents value too, not 0.
    EXPECT_EQ(f.get(e, "waterlevel"), -1.0f);
    EXPECT_GT(f.sv.level.datagram.data.size(), before);
}

TEST(PhysicsMove, ImpactRunsBothTouchesAndRestoresSelfAndOther) {
    PhysicsFixture f;
    uint32_t a = f.make({0, 0, 100}, {}, {}, 2, zserver::kMoveTypeToss);
    uint32_t b = f.make({0, 0, 50}, {-8, -8, -8}, {8, 8, 8}, 2, zserver::kMoveTypeNone);
    f.set_word(a, "touch", f.fn("touch_record"));
    f.set_word(b, "touch", f.fn("touch_record"));
    // Marker values that match neither entity, so a missed restore after the touches would show.
    f.set_global_word("self", 77);
    f.set_global_word("other", 78);
    zserver::sv_impact(*f.ph, a, b);
    EXPECT_EQ(f.global("touches"), 2.0f);
    EXPECT_EQ(f.global_word("seen_self"), b); // b's touch ran last
    EXPECT_EQ(f.global_word("seen_other"), a);
    EXPECT_EQ(f.global_word("self"), 77u);
    EXPECT_EQ(f.global_word("other"), 78u);
    // The script's clock is set to the server's time for the touch functions, which may read it.
    EXPECT_EQ(f.global("time"), 1.0f);
}

TEST(PhysicsMove, TouchOfNonSolidEntityDoesNotRun) {
    PhysicsFixture f;
    // Solid type 0 must be enough to skip the touch, even though this entity has a function set.
    uint32_t a = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeToss);
    uint32_t b = f.make({0, 0, 50}, {}, {}, 0, zserver::kMoveTypeNone);
    f.set_word(a, "touch", f.fn("touch_record"));
    zserver::sv_impact(*f.ph, a, b);
    EXPECT_EQ(f.global("touches"), 0.0f);
}

// A walking player on the floor of the steps map, pushed toward +x each frame.
uint32_t walk_into_step(PhysicsFixture& f, float y, int frames) {
    uint32_t p = zsupport::PhysicsFixture::player_edict();
    f.setup(p, {0, y, 24}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
    // The step up needs a player on the ground, or one in water, so the flag is set before the
    // first frame.
    f.set(p, "flags", kEdictFlagOnGround);
    for (int i = 0; i < frames; ++i) {
        Vec3 v = f.get_vec(p, "velocity");
        // Hitting the block removes the forward speed, so it is given anew each frame; z is kept
        // so that gravity and landing still work. At 320 a 0.05 s frame covers 16 units, and the
        // block's face is met after three frames.
        f.set_vec(p, "velocity", {320, 0, v.z});
        zserver::sv_physics_client(*f.ph, p, f.settings(0.05));
    }
    return p;
}

// At y = -100 the block is 18 high and the origin ends at 24 + 18 = 42. At y = 100 it is 19 high,
// and the player stays on the floor, stopped at x = 64 - 16 = 48.
TEST(PhysicsPlayer, ClimbsAnEighteenUnitStepButNotNineteen) {
    PhysicsFixture f(zsupport::steps_map());
    uint32_t p = walk_into_step(f, -100, 6);
    EXPECT_GT(f.get_vec(p, "origin").x, 64.0f);
    EXPECT_NEAR(f.get_vec(p, "origin").z, 42.0f, 0.1f);

    PhysicsFixture g(zsupport::steps_map());
    uint32_t q = walk_into_step(g, 100, 6);
    EXPECT_LE(g.get_vec(q, "origin").x, 48.1f);
    EXPECT_NEAR(g.get_vec(q, "origin").z, 24.0f, 0.1f);
}

TEST(PhysicsPlayer, NoStepAndWaterJumpNeverStepUp) {
    for (int variant = 0; variant < 2; ++variant) {
        PhysicsFixture f(zsupport::steps_map());
        if (variant == 0) zcore::cvar_set(f.sv.cvars, "sv_nostep", "1");
        uint32_t p = zsupport::PhysicsFixture::player_edict();
        // 8 units short of the climbable block, with a frame's move of 16, so a single frame is
        // bound to hit it. Climbing would put z near 42, well above the limit of 30 checked below.
        f.setup(p, {40, -100, 24}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
        f.set(p, "flags", kEdictFlagOnGround | (variant == 1 ? zserver::kEdictFlagWaterJump : 0));
        f.set_vec(p, "velocity", {320, 0, 0});
        zserver::sv_physics_client(*f.ph, p, f.settings(0.05));
        EXPECT_LE(f.get_vec(p, "origin").x, 48.1f) << variant;
        EXPECT_LT(f.get_vec(p, "origin").z, 30.0f) << variant;
    }
}

TEST(PhysicsPlayer, AirborneDryPlayerDoesNotStepUp) {
    PhysicsFixture f(zsupport::steps_map());
    uint32_t p = zsupport::PhysicsFixture::player_edict();
    // The feet are 6 above the floor and the ground flag is not set. The block is the one a
    // walking player climbs, so being airborne is what prevents the step.
    f.setup(p, {40, -100, 30}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
    f.set_vec(p, "velocity", {320, 0, 0});
    zserver::sv_physics_client(*f.ph, p, f.settings(0.05));
    EXPECT_LE(f.get_vec(p, "origin").x, 48.1f);
}

TEST(PhysicsPlayer, WaterLevelsAndNoGravityAtTheWaist) {
    PhysicsFixture f(zsupport::water_map());
    uint32_t p = zsupport::PhysicsFixture::player_edict();
    struct Case {
        float z;
        float level;
    } cases[] = {{24 + 80, 1}, {24 + 60, 2}, {24, 3}, {24 + 200, 0}};
    for (const Case& c : cases) {
        f.setup(p, {-100, 0, c.z}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
        f.set_vec(p, "view_ofs", {0, 0, 22});
        zserver::sv_player_water_level(*f.ph, p);
        EXPECT_EQ(f.get(p, "waterlevel"), c.level) << c.z;
    }
    // Deeper than the case that gave level 2, so gravity must be left out. If it ran, the 0.1 s
    // frame would leave a z velocity of -80.
    f.setup(p, {-100, 0, 24 + 40}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
    f.set_vec(p, "velocity", {});
    zserver::sv_physics_client(*f.ph, p, f.settings(0.1));
    EXPECT_EQ(f.get_vec(p, "velocity").z, 0.0f);
}

TEST(PhysicsPlayer, StuckRecoveryFindsTheNearestFreeSpotAbove) {
    PhysicsFixture f(zsupport::steps_map());
    uint32_t p = zsupport::PhysicsFixture::player_edict();
    // Inside the 18-unit block by 10 units; the old origin is stuck too.
    f.setup(p, {96, -100, 32}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
    // The feet are at 8 here and at 6 in the old origin, both under the block's top at 18. Going
    // back to the old origin can't help, so the recovery has to search.
    f.set_vec(p, "oldorigin", {96, -100, 30});
    zserver::sv_player_stuck_recovery(*f.ph, p);
    // The first free spot in z, then x, then y order: 10 or 11 units up (the block's top at the plane
    // itself), one unit toward -x and -y.
    Vec3 o = f.get_vec(p, "origin");
    // The side offsets are tried from -1 upward, so at the first free height the corner spot wins
    // over the one straight above.
    EXPECT_EQ(o.x, 95.0f);
    EXPECT_EQ(o.y, -101.0f);
    EXPECT_GE(o.z, 42.0f);
    EXPECT_LE(o.z, 43.0f);
}

TEST(PhysicsPlayer, StuckWithNoFreeSpotKeepsItsOrigin) {
    PhysicsFixture f;
    uint32_t p = zsupport::PhysicsFixture::player_edict();
    f.setup(p, {0, 0, -100}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
    // Both boxes lie entirely below the floor, and no spot within the search's reach is free. The
    // player must then be left where it was, not moved to the old origin.
    f.set_vec(p, "oldorigin", {0, 0, -90});
    zserver::sv_player_stuck_recovery(*f.ph, p);
    EXPECT_EQ(f.get_vec(p, "origin"), (Vec3{0, 0, -100}));
}

TEST(PhysicsPlayer, UnstickThatGainsNothingReturnsStuck) {
    PhysicsFixture f;
    uint32_t p = zsupport::PhysicsFixture::player_edict();
    f.setup(p, {0, 0, -100}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
    // The 100 and 0 are the x and y speed to try again after each nudge. When no nudge gains
    // ground, the origin is put back and the velocity cleared, so a failed try leaves no drift.
    EXPECT_EQ(zserver::sv_try_unstick(*f.ph, p, 100, 0), zserver::kMoveResultStuck);
    EXPECT_EQ(f.get_vec(p, "velocity"), (Vec3{}));
    EXPECT_EQ(f.get_vec(p, "origin"), (Vec3{0, 0, -100}));
}

TEST(PhysicsPlayer, MoveTypesWithoutPlayerPhysicsAreRefused) {
    PhysicsFixture f;
    uint32_t p = zsupport::PhysicsFixture::player_edict();
    // For these types the call returns false and leaves the origin alone despite the velocity set.
    for (float type : {4.0f, 7.0f, 1.0f}) {
        f.setup(p, {0, 0, 100}, kPlayerMins, kPlayerMaxs, 3, type);
        f.set_vec(p, "velocity", {100, 0, 0});
        EXPECT_FALSE(zserver::sv_physics_client(*f.ph, p, f.settings())) << type;
        EXPECT_EQ(f.get_vec(p, "origin"), (Vec3{0, 0, 100}));
    }
    f.setup(p, {0, 0, 100}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeNoclip);
    f.set_vec(p, "velocity", {100, 0, 0});
    EXPECT_TRUE(zserver::sv_physics_client(*f.ph, p, f.settings(0.1)));
    // Noclip adds velocity times frame time, 100 * 0.1 = 10, and z stays at 100 because gravity is
    // not applied.
    EXPECT_EQ(f.get_vec(p, "origin"), (Vec3{10, 0, 100}));
}

TEST(PhysicsPlayer, ThinkThatFreesThePlayerEndsItsPhysics) {
    PhysicsFixture f;
    uint32_t p = zsupport::PhysicsFixture::player_edict();
    f.setup(p, {0, 0, 100}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
    f.set_word(p, "think", f.fn("free_self"));
    // Due at the current server time, so the think runs within this call. The edict is free
    // afterwards, and the false result tells the caller to do no more with it.
    f.set(p, "nextthink", 1.0f);
    EXPECT_FALSE(zserver::sv_physics_client(*f.ph, p, f.settings()));
    EXPECT_FALSE(f.vm().edicts.in_use(p));
}

} // namespace
