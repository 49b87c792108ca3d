// Monster steering: turning, the ground test on ledges, steps of walkers, fliers and swimmers, and the
// goal step's choice of direction.
#include "tests/support/physics_maps.h"
#include "zserver/monster.h"
#include "zserver/tests/physics_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using zcore::Vec3;
using zserver::kEdictFlagOnGround;
using zserver::kEdictFlagPartialGround;
using zsupport::PhysicsFixture;

// The box reaches 24 units below the origin, so an origin at z 24 stands on a floor at 0 and one
// at z 88 on a ledge whose top is at 64.
constexpr Vec3 kMonsterMins{-16, -16, -24}, kMonsterMaxs{16, 16, 40};

uint32_t monster(PhysicsFixture& f, Vec3 origin, int32_t flags) {
    uint32_t m = f.make(origin, kMonsterMins, kMonsterMaxs, 2, zserver::kMoveTypeStep);
    f.set(m, "flags", static_cast<float>(flags | 32));
    return m;
}

// The result is cut down to one of 65536 steps of the circle, so even an angle already in range
// may change: 350 degrees is 63715.6 steps, cut to 63715, which is 349.99695 degrees.
TEST(Monster, AnglemodWrapsNegativeAndNaN) {
    EXPECT_EQ(zserver::sv_anglemod(-90), 270.0f);
    EXPECT_EQ(zserver::sv_anglemod(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(zserver::sv_anglemod(350), 349.9969482421875f);
}

// From 350 to 10 the short way is 20 degrees forward, which yaw_speed limits to 15. Start and sum
// are both cut to whole steps of the circle: 63715 + 2730.67 gives 66445, and less 65536 that is
// 909 steps, or 4.99329 degrees. Exact comparison therefore depends on both cuts.
TEST(Monster, ChangeYawTurnsForwardThroughZero) {
    PhysicsFixture f;
    uint32_t m = monster(f, {0, 0, 24}, kEdictFlagOnGround);
    f.set_vec(m, "angles", {0, 350, 0});
    f.set(m, "ideal_yaw", 10);
    f.set(m, "yaw_speed", 15);
    zserver::sv_change_yaw(*f.ph, m);
    EXPECT_EQ(f.get_vec(m, "angles").y, 4.9932861328125f);
}

// With the origin at 56 the box spans 40 to 72 on that axis, so two corners hang over the edge
// while the middle is still supported.
TEST(Monster, CheckBottomOnALedge) {
    struct Case {
        Vec3 origin;
        bool ok;
    } cases[] = {
        {{0, 0, 88}, true},   // all four corners over the ledge: no trace needed
        {{56, 0, 88}, true},  // one side over the 12-unit drop
        {{0, 56, 88}, false}, // one side over the 64-unit drop
    };
    for (const Case& c : cases) {
        PhysicsFixture f(zsupport::ledge_map());
        uint32_t m = monster(f, c.origin, kEdictFlagOnGround);
        EXPECT_EQ(zserver::sv_check_bottom(*f.ph, m), c.ok) << c.origin.x << " " << c.origin.y;
    }
}

TEST(Monster, WalkerOffAnEdgeFailsUnlessOnPartialGround) {
    for (bool partial : {false, true}) {
        PhysicsFixture f(zsupport::ledge_map());
        uint32_t m = monster(f, {0, 40, 88}, kEdictFlagOnGround | (partial ? kEdictFlagPartialGround : 0));
        bool ok = zserver::sv_move_step(*f.ph, m, {0, 100, 0}, true);
        EXPECT_EQ(ok, partial);
        // A refused step leaves the origin where it was. With partial ground the walker goes the
        // full 100 units at its old height, and losing the on-ground flag marks it as falling.
        EXPECT_EQ(f.get_vec(m, "origin"), partial ? (Vec3{0, 140, 88}) : (Vec3{0, 40, 88}));
        if (partial) {
            EXPECT_FALSE(f.flags(m) & kEdictFlagOnGround);
        }
    }
}

TEST(Monster, WalkerClimbsAStepAndRecordsItsGround) {
    PhysicsFixture f(zsupport::steps_map());
    uint32_t m = monster(f, {40, -100, 24}, kEdictFlagOnGround);
    ASSERT_TRUE(zserver::sv_move_step(*f.ph, m, {40, 0, 0}, true));
    // The climb is 18 units, from 24 to 42; the tolerance allows for the small gap a trace leaves
    // above the surface it hits.
    EXPECT_NEAR(f.get_vec(m, "origin").z, 42.0f, 0.05f);
    EXPECT_EQ(f.get_word(m, "groundentity"), 0u);
    EXPECT_FALSE(
        zserver::sv_move_step(*f.ph, monster(f, {40, 100, 24}, kEdictFlagOnGround), {40, 0, 0}, true));
}

// The flier starts at z 150. At 50 above its enemy it sinks by 8, at 20 above it rises by 8, and
// at 35 it keeps its height.
TEST(Monster, FlierKeepsItsHeightAgainstTheEnemy) {
    struct Case {
        float enemy_z, expected_z;
    } cases[] = {{100, 142}, {130, 158}, {115, 150}};
    for (const Case& c : cases) {
        PhysicsFixture f;
        uint32_t m = monster(f, {0, 0, 150}, zserver::kEdictFlagFly);
        uint32_t enemy = f.make({100, 0, c.enemy_z}, {}, {}, 0, 0);
        f.set_word(m, "enemy", enemy);
        ASSERT_TRUE(zserver::sv_move_step(*f.ph, m, {10, 0, 0}, true));
        EXPECT_EQ(f.get_vec(m, "origin"), (Vec3{10, 0, c.expected_z})) << c.enemy_z;
    }
}

TEST(Monster, SwimmerStaysInTheWater) {
    PhysicsFixture f(zsupport::water_map());
    uint32_t m = monster(f, {-20, 0, 40}, zserver::kEdictFlagSwim);
    EXPECT_FALSE(zserver::sv_move_step(*f.ph, m, {40, 0, 0}, true));
    EXPECT_EQ(f.get_vec(m, "origin"), (Vec3{-20, 0, 40}));
    EXPECT_TRUE(zserver::sv_move_step(*f.ph, m, {-40, 0, 0}, true));
    EXPECT_EQ(f.get_vec(m, "origin"), (Vec3{-60, 0, 40}));
}

// With yaw_speed 0 the monster cannot turn, so yaw less ideal stays at 100 or -80. The difference
// is signed: 100 puts the monster back at its old origin, -80 lets the move stand. The call
// returns true both times, so the origin has to be checked.
TEST(Monster, StepDirectionUndoesOnlyTheOneSidedTurn) {
    struct Case {
        float yaw, ideal;
        bool stands;
    } cases[] = {{100, 0, false}, {20, 100, true}};
    for (const Case& c : cases) {
        PhysicsFixture f;
        uint32_t m = monster(f, {0, 0, 24}, kEdictFlagOnGround);
        f.set_vec(m, "angles", {0, c.yaw, 0});
        f.set(m, "yaw_speed", 0);
        EXPECT_TRUE(zserver::sv_step_direction(*f.ph, m, c.ideal, 10)) << c.yaw;
        bool moved = f.get_vec(m, "origin") != Vec3{0, 0, 24};
        EXPECT_EQ(moved, c.stands) << c.yaw;
    }
}

// A monster with none of the ground, fly and swim flags must return before the first random draw,
// or the numbers drawn later by other code would shift.
TEST(Monster, GoalStepInTheAirDoesNothingAndDrawsNothing) {
    PhysicsFixture f;
    uint32_t m = monster(f, {0, 0, 100}, 0);
    uint32_t before = f.vm().random_state;
    zserver::sv_move_to_goal(*f.ph, m, 10);
    EXPECT_EQ(f.vm().random_state, before);
    EXPECT_EQ(f.get_vec(m, "origin"), (Vec3{0, 0, 100}));
}

// A random state whose next draw has (r AND 3) = 1, so the goal step skips the ideal direction.
uint32_t seed_for_new_direction() {
    // Seeds 1, 2 and 3 give low bits 2, 0 and 3; seed 4 wraps to 119106029, whose upper half is
    // 1817, and 1817 AND 3 is 1, so 4 is returned.
    for (uint32_t seed = 1;; ++seed) {
        // This repeats the program's random step and must stay equal to it, or the seed no longer
        // leads to the wanted draw. Unsigned arithmetic wraps, as the step needs.
        uint32_t next = seed * 1103515245u + 12345u;
        if (((next >> 16) & 32767u & 3u) == 1u) return seed;
    }
}

TEST(Monster, GoalToTheSouthWestTriesTheDiagonalFirst) {
    PhysicsFixture f;
    uint32_t m = monster(f, {0, 0, 24}, kEdictFlagOnGround);
    // A yaw speed of 360 lets the monster face its new direction within one step.
    f.set(m, "yaw_speed", 360);
    uint32_t goal = f.make({-100, -100, 24}, {}, {}, 0, 0);
    f.set_word(m, "goalentity", goal);
    f.vm().random_state = seed_for_new_direction();
    zserver::sv_move_to_goal(*f.ph, m, 10);
    // West is 180 and south 270, so the diagonal is 225. A step of 10 along it is about 7.07 on
    // each axis, which passes the limit of -5 below.
    EXPECT_EQ(f.get(m, "ideal_yaw"), 225.0f);
    Vec3 o = f.get_vec(m, "origin");
    EXPECT_LT(o.x, -5.0f);
    EXPECT_LT(o.y, -5.0f);
}

} // namespace
