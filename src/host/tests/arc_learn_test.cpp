// The grenade-arc learner and flights on the box room of a running server.
#include "src/host/arc_learn.h"

#include "tests/support/zserver/game_folder.h"

#include "zserver/script_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorva::host {
namespace {

// One frame's snapshot. Leaving the projectiles out is how the tests make a grenade disappear.
zserver::ArcPlayerState at(double time, std::vector<zserver::ArcProjectile> projectiles = {}) {
    zserver::ArcPlayerState s;
    s.time = time;
    s.origin = {0, 0, 24};
    s.projectiles = std::move(projectiles);
    return s;
}

// The position is the same in every frame, whatever the velocity, so across frames the learner is
// shown changes of velocity and time only. The number n identifies the grenade from one frame to
// the next.
zserver::ArcProjectile grenade(uint32_t n, zcore::Vec3 velocity, bool bounces = true) {
    return {n, {0, 0, 100}, velocity, 1, bounces};
}

constexpr std::string_view kModel = "progs/v_rock.mdl";

TEST(ArcLearner, SlowProjectilesZeroStepsAndLongStepsAndNonFiniteProfiles) {
    zsupport::RunningServer server(1);
    ArcWorld world{&server.sv, 1};
    ArcLearner l;
    // An empty frame comes first, so that grenade 9 appears between two frames instead of being
    // there from the start.
    arc_learn_update(l, "kx1", at(1.0), kModel, 800, world);
    arc_learn_update(l, "kx1", at(1.1, {grenade(9, {100, 0, 0})}), kModel, 800, world);
    EXPECT_TRUE(l.profiles.empty());
    EXPECT_TRUE(l.tracked.empty());

    // The speed is now about 632 units per second (600 forward, 200 up), against 100 in the frame
    // before, which left no profile and no tracking.
    arc_learn_update(l, "kx1", at(1.2, {grenade(9, {600, 0, 200})}), kModel, 800, world);
    ASSERT_EQ(l.profiles.size(), 1u) << "seen as new once it is fast enough";
    const ArcProfile first = l.profiles.at(std::string(kModel));
    EXPECT_NEAR(first.speed_forward, 600, 1e-3);
    // Nothing has been seen of this grenade's bounce or end yet, so lifetime and bounce are still
    // the values a new profile starts with.
    EXPECT_EQ(first.lifetime, 4.0f);
    EXPECT_EQ(first.bounce, 1.5f);
    // A frame without time advance changes nothing.
    arc_learn_update(l, "kx1", at(1.2, {grenade(10, {900, 0, 0})}), kModel, 800, world);
    EXPECT_EQ(l.tracked.size(), 1u);
    // A step over half a second drops the tracking and keeps what was learned.
    arc_learn_update(l, "kx1", at(2.0, {grenade(9, {600, 0, 200})}), kModel, 800, world);
    EXPECT_TRUE(l.tracked.empty());
    EXPECT_EQ(l.profiles.size(), 1u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The step is 0.1 s, so neither the zero-step nor the long-step rule applies and the NaN
    // velocity alone keeps the profile out.
    arc_learn_update(l, "kx1", at(2.1, {grenade(11, {nan, 300, 0})}), "progs/v_odd.mdl", 800, world);
    EXPECT_FALSE(l.profiles.contains("progs/v_odd.mdl"));
    // Another set of game folders starts afresh.
    arc_learn_update(l, "kx1,mod", at(2.2), kModel, 800, world);
    EXPECT_TRUE(l.profiles.empty());
}

// A grenade followed from 1.0 s, deviated (bounced) at once, gone at `gone`.
float learned_lifetime(double gone, bool bounce) {
    zsupport::RunningServer server(1);
    ArcWorld world{&server.sv, 1};
    ArcLearner l;
    arc_learn_update(l, "kx1", at(0.9), kModel, 800, world);
    zcore::Vec3 v = {400, 0, 0};
    double t = 1.0;
    // Adding 0.05 repeatedly drifts a little; the small margin prevents an extra frame when t ends
    // up just below `gone`.
    for (; t < gone - 1e-9; t += 0.05) {
        arc_learn_update(l, "kx1", at(t, {grenade(5, v)}), kModel, 800, world);
        if (bounce)
            v.z += 300; // far more than gravity explains
        else
            v.z -= 800 * 0.05f;
    }
    // The first frame without grenade 5 is what ends its flight for the learner.
    arc_learn_update(l, "kx1", at(t), kModel, 800, world);
    return l.profiles.at(std::string(kModel)).lifetime;
}

TEST(ArcLearner, BouncedGrenadesTeachTheirLifetimeWithinItsLimits) {
    // The grenade is in view from 1.0 s and missing at 3.45 s. That is 2.45 s, and the expected
    // 2.5 allows for one frame step of 0.05 s.
    EXPECT_NEAR(learned_lifetime(3.45, true), 2.5f, 0.06f);
    EXPECT_EQ(learned_lifetime(1.1, true), 0.2f) << "seen for 0.15 s";
    // Twelve seconds in view are held to the upper limit of 10, as the short flight above is
    // raised to the lower limit of 0.2.
    EXPECT_EQ(learned_lifetime(13.0, true), 10.0f);
    EXPECT_EQ(learned_lifetime(1.5, false), 4.0f) << "gone within its first second in open air";
}

TEST(ArcLearner, AProjectileThatVanishesAgainstTheWorldBurstOnContact) {
    zsupport::RunningServer server(1);
    ArcWorld world{&server.sv, 1};
    ArcLearner l;
    arc_learn_update(l, "kx1", at(0.9), kModel, 800, world);
    // Heading for the floor from 10 units above it at 400 u/s: two frames of flight reach it.
    zserver::ArcProjectile p{5, {0, 0, 10}, {300, 0, -400}, 1, false};
    arc_learn_update(l, "kx1", at(1.0, {p}), kModel, 800, world);
    // At 400 units per second the projectile covers 20 units in this 0.05 s step, twice its height
    // above the floor, so its disappearance is put down to the impact.
    arc_learn_update(l, "kx1", at(1.05), kModel, 800, world);
    EXPECT_EQ(l.profiles.at(std::string(kModel)).stop_on_impact, 1);
}

// Sets only bounce and lifetime; tests that need a throw add speed_forward themselves.
ArcProfile drop(float bounce) {
    ArcProfile p;
    p.bounce = bounce;
    p.lifetime = 3;
    return p;
}

TEST(ArcFlight, BounceOneStopsOnTheFloorAndBounceOneAndAHalfBouncesOn) {
    zsupport::RunningServer server(1);
    ArcWorld world{&server.sv, 1};
    const ArcPrediction slide =
        grenade_arc_simulate(world, {0, 0, 100}, {0, 0, 0}, {0, 0, 0}, 800, drop(1.0f));
    ASSERT_EQ(slide.hit, 1u);
    EXPECT_NEAR(slide.path.back().z, 0, 1.0f);
    EXPECT_EQ(slide.impact_normal, (zcore::Vec3{0, 0, 1}));
    const ArcPrediction bouncy =
        grenade_arc_simulate(world, {0, 0, 100}, {0, 0, 0}, {0, 0, 0}, 800, drop(1.5f));
    EXPECT_GT(bouncy.path.size(), slide.path.size() + 10);
    float highest_after = 0;
    bool landed = false;
    for (const auto& p : bouncy.path) {
        // Any point below 1 counts as the first landing; from then on the highest point is kept.
        // The limit of 5 checked afterwards is well above that margin, so merely resting on the
        // floor cannot pass.
        landed = landed || p.z < 1;
        if (landed) highest_after = std::max(highest_after, p.z);
    }
    EXPECT_GT(highest_after, 5) << "it rose again after the first floor contact";

    // Without a world the flight meets nothing and lasts its lifetime.
    const ArcPrediction open =
        grenade_arc_simulate(ArcWorld{}, {0, 0, 100}, {0, 0, 0}, {0, 0, 0}, 800, drop(1.5f));
    EXPECT_EQ(open.hit, 0u);
    // 3 s of 1/72 s steps, counted in single precision: 216 steps and one more for the rounding.
    EXPECT_GE(open.path.size(), 1u + 216u);
    EXPECT_LE(open.path.size(), 1u + 217u);
}

TEST(ArcFlight, AShootableEntityEndsThePathWhateverTheBounce) {
    zsupport::RunningServer server(1);
    ArcWorld world{&server.sv, 1};
    ArcProfile p = drop(1.5f);
    p.speed_forward = 600;
    // Flown before the monster is put in place, as the unobstructed length to compare with at the
    // end.
    const ArcPrediction open = grenade_arc_simulate(world, {0, 0, 40}, {0, 0, 0}, {}, 800, p);
    // The player start (entity 2) becomes a monster standing in the way.
    const auto& f = server.sv.level.fields;
    const uint32_t monster = 2;
    // The first three numbers are mins and the last three maxs. From floor level the box reaches
    // 56 up, so it covers the launch height of 40.
    const float box[] = {-16, -16, 0, 16, 16, 56};
    for (int i = 0; i < 3; ++i) {
        server.set(monster, f.origin + i, i == 0 ? 150.0f : 0.0f);
        server.set(monster, f.mins + i, box[i]);
        server.set(monster, f.maxs + i, box[3 + i]);
    }
    server.set(monster, f.solid, 3);
    server.set(monster, f.takedamage, 2);
    {
        // Linking comes after origin, size and solidity are written, so that the world is told
        // about the finished box. The flight below would otherwise be traced against the entity's
        // earlier placement.
        zserver::ServerVmHost host(server.sv, server.sv.loaded_map->world);
        zserver::sv_link_edict(host, server.vm(), monster);
    }
    const ArcPrediction blocked = grenade_arc_simulate(world, {0, 0, 40}, {0, 0, 0}, {}, 800, p);
    ASSERT_EQ(blocked.hit, 1u);
    // The monster stands at x 150 and its box reaches 16 towards the thrower, so the near face is
    // at 134.
    EXPECT_NEAR(blocked.path.back().x, 134, 2);
    EXPECT_LT(blocked.path.size(), open.path.size());
}

TEST(ArcFlight, SpreadsGiveTheRingAndZeroSpreadsNone) {
    zsupport::RunningServer server(1);
    ArcWorld world{&server.sv, 1};
    ArcProfile p = drop(1.5f);
    p.speed_forward = 300;
    // The forward speed alone gives every launch the same path, so with both spreads at zero there
    // is no ring to draw.
    EXPECT_TRUE(grenade_arc_path_build(world, {0, 0, 100}, {0, 0, 0}, {}, 800, p).empty());
    p.spread_forward = 40;
    p.spread_up = 20;
    auto ring = grenade_arc_path_build(world, {0, 0, 100}, {0, 0, 0}, {}, 800, p);
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_LT(ring[0].x, 0) << "the slower launch lands short";
    EXPECT_GT(ring[3].x, 0);
}

TEST(ArcColour, IndexAndAlphaAreClampedAndNaNIsSafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // An alpha of 0.6 becomes 0.6 * 255 = 153.
    EXPECT_EQ(arc_colour(1, 0.6f), (std::array<uint8_t, 4>{255, 216, 25, 153}));
    // A NaN alpha gives 12, the same lowest value that an alpha of 0 gives below, so the arc never
    // becomes fully transparent.
    EXPECT_EQ(arc_colour(nan, nan), (std::array<uint8_t, 4>{255, 255, 255, 12}));
    EXPECT_EQ(arc_colour(3.9f, 2), (std::array<uint8_t, 4>{51, 229, 255, 255}));
    // Converting 1e30 straight to an integer is undefined in C++, so the index has to be limited
    // while it is still a float.
    EXPECT_EQ(arc_colour(1e30f, 0), (std::array<uint8_t, 4>{165, 165, 165, 12}));
}

} // namespace
} // namespace zorva::host
