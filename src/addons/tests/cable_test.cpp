#include "src/addons/cable.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zorva_addons/recording_addon_port.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace zorva::addons;

struct Rig {
    zsupport::TempDir dir;
    zcore::SearchPath fs{dir.path()};
    zsupport::RecordingAddonPort port;
    ModelCache cache;
    AddonModelServices services{cache, fs, port, {}};
};

TEST(CableRope, SegmentBudgetAndRestLengths) {
    struct Case {
        std::vector<Vec3> path;
        float length;
        size_t points;
        float rest0;
    } cases[] = {
        {{{0, 0, 0}, {700, 0, 0}}, 512, 71, 10.0f * 0.97f},         // floor(700 / 10) segments, taut
        {{{0, 0, 0}, {100, 0, 0}}, 101, 11, 10.0f * 0.97f},         // below 1.02 x the path: 0.97
        {{{0, 0, 0}, {100, 0, 0}}, 200, 21, 100.0f * 2.0f / 20.0f}, // the budget follows the length
        {{{0, 0, 0}, {0, 0, 0}, {50, 0, 0}}, 40, 7, 0.0f},          // a zero-length span keeps one
        {{{0, 0, 0}, {5, 0, 0}}, 1, 2, 5.0f * 0.97f},               // at least n - 1 segments
    };
    for (const Case& c : cases) {
        CableRope rope;
        cable_rope_simulate(rope, c.path, c.length, 1.0, 800, nullptr);
        EXPECT_EQ(rope.points.size(), c.points);
        EXPECT_EQ(rope.anchors.size(), c.path.size());
        EXPECT_NEAR(rope.rest[0], c.rest0, 1e-4);
        EXPECT_EQ(rope.points.back(), c.path.back());
    }
}

TEST(CableRope, SagsWithTimeAndRestartsStraightAfterAPause) {
    CableRope rope;
    const std::vector<Vec3> path{{0, 0, 0}, {100, 0, 0}};
    for (int i = 0; i <= 20; ++i) cable_rope_simulate(rope, path, 150, 1.0 + 0.02 * i, 800, nullptr);
    float lowest = 0;
    for (const Vec3& p : rope.points) lowest = std::min(lowest, p.z);
    EXPECT_LT(lowest, -5.0f);
    // A bend added within 0.25 s keeps the sag.
    const std::vector<Vec3> bent{{0, 0, 0}, {50, 0, 10}, {100, 0, 0}};
    cable_rope_simulate(rope, bent, 150, 1.42, 800, nullptr);
    float sag = 0;
    for (const Vec3& p : rope.points) sag = std::min(sag, p.z);
    EXPECT_LT(sag, -1.0f);
    cable_rope_simulate(rope, path, 150, 2.0, 800, nullptr);
    for (const Vec3& p : rope.points) EXPECT_FLOAT_EQ(p.z, 0.0f);
}

TEST(CableRope, LongPathsAndNonNumbersStayBounded) {
    std::vector<Vec3> path;
    for (int i = 0; i < 300; ++i) path.push_back({static_cast<float>(i) * 3, 0, 0});
    path[50].x = std::nanf("");
    path[51].y = INFINITY;
    CableRope rope;
    for (int i = 0; i < 5; ++i) cable_rope_simulate(rope, path, 1e30f, 1.0 + 0.01 * i, 800, nullptr);
    EXPECT_EQ(rope.anchors.size(), kMaxRopePath);
    EXPECT_EQ(rope.points.back(), path.back()); // the owner stays the rope's end
    EXPECT_LE(rope.points.size(), 2 * kMaxRopePath);
    cable_rope_simulate(rope, std::span<const Vec3>(path.data(), 1), 10, 2, 800, nullptr); // fewer than 2
    EXPECT_EQ(rope.anchors.size(), kMaxRopePath);
}

TEST(CableVisuals, RibbonQuadsAndTheirRange) {
    zframe::LineBatch batch;
    const std::vector<Vec3> points{{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    rope_ribbon_build(points, Vec3{30, 0, 0}, {5, 0, 100}, 7, batch);
    ASSERT_EQ(batch.vertices.size(), 8u); // the zero-length segment is dropped
    EXPECT_EQ(batch.indices.size(), 12u);
    ASSERT_EQ(batch.ranges.size(), 1u);
    EXPECT_EQ(batch.ranges[0].texture, 7u);
    EXPECT_EQ(batch.ranges[0].index_count, 12u);
    EXPECT_EQ(batch.ranges[0].topology, 0);
    EXPECT_FLOAT_EQ(batch.vertices[4].position[0], 10 - 0.54f); // the replacement end: 10 .. 30
    EXPECT_FLOAT_EQ(batch.vertices[5].position[0], 30 + 0.54f);
    zframe::LineBatch end_on;
    rope_ribbon_build(points, std::nullopt, {-50, 0, 0}, 7, end_on);
    EXPECT_TRUE(end_on.ranges.empty());
}

TEST(CableVisuals, TextureRows) {
    const std::vector<uint8_t> t = cable_texture_build();
    for (uint32_t row = 0; row < 16; ++row) {
        const float a = std::fabs((row + 0.5f) * 0.125f - 1);
        const int k = static_cast<int>(std::clamp((1 - a) * (1 - a) * 48 + 22, 0.0f, 255.0f));
        for (uint32_t col = 0; col < 16; ++col) {
            const uint8_t* p = &t[(row * 16 + col) * 4];
            EXPECT_EQ(p[0], k);
            EXPECT_EQ(p[2], static_cast<int>(k * 1.08f));
            EXPECT_EQ(p[3], 255);
        }
    }
    EXPECT_EQ(t[0], 22);
    EXPECT_EQ(t[7 * 64], 64);
}

TEST(CableVisuals, TheRigsFirstFrameMovesNoSpringAndTurnsWrap) {
    Rig rig;
    std::vector<CableViewRig> rigs;
    const auto first = cable_fx_update(rigs, 2, {}, 5.0, {{0, 0, 0}, {0, 179, 0}}, rig.services);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(rigs.size(), 3u);
    EXPECT_EQ(rigs[2].a.velocity[0], 0.0f);
    EXPECT_EQ(rigs[2].a.position[0], 0.0f);
    const auto next = cable_fx_update(rigs, 2, {}, 5.01, {{0, 0, 0}, {0, -179, 0}}, rig.services);
    EXPECT_NEAR(rigs[2].a.velocity[0], 0.9f * 2.0f, 1e-3);
    EXPECT_NEAR(rigs[2].c.velocity[0], 0.15f * 0.9f * 2.0f, 1e-3);
    // Deployed: the hold blend ramps at 4 a second, and the left hand goes once its smoothstep passes 0.95.
    const std::vector<CableEffect> cables{{{}, {}, {1, 0, 0}, {}, 100, 0, 2}};
    double t = 5.01;
    for (int i = 0; i < 30; ++i)
        cable_fx_update(rigs, 2, cables, t += 0.05, {{0, 0, 0}, {0, 0, 0}}, rig.services);
    EXPECT_FLOAT_EQ(rigs[2].hold, 1.0f);
    EXPECT_EQ(cable_fx_update(rigs, 2, cables, t + 0.05, {{0, 0, 0}, {0, 0, 0}}, rig.services).size(), 2u);
    rig.port.fail_register = true;
    Rig none;
    none.port.fail_register = true;
    EXPECT_TRUE(cable_fx_update(rigs, 2, {}, 9, {{0, 0, 0}, {0, 0, 0}}, none.services).empty());
}

TEST(CableVisuals, LiveArcsEveryThirtyUnits) {
    Rig rig;
    std::vector<CableWorldRope> ropes;
    std::vector<CableViewRig> rigs;
    std::vector<CableOwner> owners(4);
    owners[1] = {true, {0, 0, 0}, 0};
    // The hand of a player seen from outside: 18 ahead at 14 up; the arc ends 100 units on.
    const std::vector<CableEffect> cables{{{}, {200, 0, 0}, {-1, 0, 0}, {118, 0, 14}, 300, 1, 1}};
    CableFrame frame;
    frame.time = 3.0;
    frame.owners = owners;
    frame.bolt_model = 77;
    std::vector<ModelInstance> instances;
    cable_world_step(ropes, rigs, cables, frame, rig.services, instances);
    ASSERT_EQ(instances.size(), 5u); // the plug, then four bolts
    EXPECT_EQ(instances[0].is_view_model, 0);
    EXPECT_FLOAT_EQ(instances[0].origin.x, 200 - 4.5f);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(instances[1 + j].model, 77u);
        EXPECT_FLOAT_EQ(instances[1 + j].origin.x, 18.0f + 30.0f * static_cast<float>(j));
    }
    ASSERT_EQ(ropes.size(), 1u);
    EXPECT_EQ(ropes[0].rope.anchors.size(), 2u);
    // Not live, or no owner: no arcs.
    std::vector<ModelInstance> quiet;
    owners[1].present = false;
    cable_world_step(ropes, rigs, cables, frame, rig.services, quiet);
    EXPECT_EQ(quiet.size(), 1u);
}

// The links' roll runs on from one cable to the next within a frame, and the plug shows only with the
// cable's hands: a plug whose hands could not be built is left out.
TEST(CableVisuals, TwoCablesTwistApartAndThePlugNeedsTheHands) {
    Rig rig;
    std::vector<CableWorldRope> ropes;
    std::vector<CableViewRig> rigs;
    std::vector<CableOwner> owners(4);
    owners[1] = {true, {0, 0, 0}, 0};
    owners[2] = {true, {0, 0, 0}, 0};
    const std::vector<CableEffect> cables{{{}, {200, 0, 0}, {-1, 0, 0}, {118, 0, 14}, 300, 1, 1},
                                          {{}, {200, 0, 0}, {-1, 0, 0}, {118, 0, 14}, 300, 1, 2}};
    CableFrame frame;
    frame.time = 3.0;
    frame.owners = owners;
    frame.bolt_model = 77;
    std::vector<ModelInstance> instances;
    cable_world_step(ropes, rigs, cables, frame, rig.services, instances);
    ASSERT_EQ(instances.size(), 10u); // each cable: its plug, then four bolts
    EXPECT_NE(instances[1].angles.z, instances[6].angles.z) << "the second cable's rolls start afresh";

    Rig handless;
    zorva::view::ModelLoadResult failed;
    failed.state = zorva::view::kModelFailed;
    handless.cache.entries["@cable_hand_l"] = failed;
    std::vector<CableWorldRope> ropes2;
    std::vector<ModelInstance> without;
    cable_world_step(ropes2, rigs, std::span(cables).first(1), frame, handless.services, without);
    ASSERT_EQ(without.size(), 4u) << "no plug without the hands, the bolts still";
    for (const ModelInstance& m : without) EXPECT_EQ(m.model, 77u);
}

// The held slack rope goes along with the hands: turned with their bearing about its midpoint and moved
// with it, not left hanging where the hands were.
TEST(CableVisuals, TheHeldSlackRopeIsCarriedWithTheHands) {
    Rig rig;
    std::vector<CableWorldRope> ropes;
    std::vector<CableViewRig> rigs(3);
    CableViewRig& held = rigs[2];
    held.left_plug_back = {-10, 0, 0};
    held.right_plug_back = {10, 0, 0};
    CableFrame frame;
    frame.local_slot = 2;
    frame.local_holds_cable = true;
    std::vector<ModelInstance> instances;
    for (int i = 0; i < 10; ++i) {
        frame.time = 1.0 + 0.02 * i;
        cable_world_step(ropes, rigs, {}, frame, rig.services, instances);
    }
    const std::vector<Vec3> before = held.slack.points;
    ASSERT_GE(before.size(), 5u);
    const size_t quarter = before.size() / 4;
    ASSERT_LT(before[quarter].x, -2);
    ASSERT_LT(before[quarter].z, -1); // it sags
    // A quarter turn to the left and 20 units on: each point turns about the midpoint and moves with it (and
    // falls on).
    held.left_plug_back = {20, -10, 0};
    held.right_plug_back = {20, 10, 0};
    frame.time += 0.02;
    cable_world_step(ropes, rigs, {}, frame, rig.services, instances);
    const std::vector<Vec3>& after = held.slack.points;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].x, 20 - before[i].y, 1) << i;
        EXPECT_NEAR(after[i].y, before[i].x, 1) << i;
    }
    EXPECT_TRUE(instances.empty());
}

} // namespace
