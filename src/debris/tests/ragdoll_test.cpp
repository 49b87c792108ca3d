// Ragdolls, with the ragdolls switch on as only the tests set it: rigs, starts and evictions, the step
// in water, the pushes of shots and explosions, and the pose.
#include "src/debris/ragdoll.h"

#include "src/debris/scan.h"
#include "src/debris/tests/scene.h"
#include "tests/support/format_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorva::debris {
namespace {

using testing::Scene;

// 80 vertices within 16 x 32 x 48 units, a monster's size.
zsupport::MdlSpec small_body(std::vector<std::string> names = {"death1"}) {
    auto spec = zsupport::mdl_named_frames_spec(names, 0, 80);
    // MDL vertices are stored as bytes, so a scale of 0.2 keeps each axis within 255 * 0.2 = 51
    // units; the 48 units of height are 240 stored steps.
    spec.scale = {0.2f, 0.2f, 0.2f};
    return spec;
}

// Builds the file's bytes and reads them back, so the rig works on a model that went through the
// reader. ASSERT_TRUE cannot be used in a function that returns a value, hence EXPECT_TRUE and the
// if: after a failed read the caller gets an info with an empty model.
DebrisModelInfo info_of(const zsupport::MdlSpec& spec) {
    DebrisModelInfo info;
    auto m = zformats::mdl_read(zsupport::build_mdl(spec));
    EXPECT_TRUE(m);
    if (m) info.model = std::move(*m);
    return info;
}

TEST(RagdollRig, TheLinkCountFollowsTheVertexCountAndTheSetting) {
    struct Case {
        int verts;
        uint32_t setting;
        std::size_t links;
    } cases[] = {{80, 12, 5}, {400, 12, 12}, {400, 6, 6}, {400, 2, 5}};
    // 80 vertices give 5 links although 12 are allowed. With 400 the setting decides, 12 or 6, but
    // a setting of 2 still gives 5, so the setting does not go below that floor.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.verts);
        const auto rig = ragdoll_rig_build(info_of(zsupport::mdl_small_spec(k.verts, 1)), 0, k.setting);
        ASSERT_TRUE(rig);
        EXPECT_EQ(rig->links.size(), k.links);
        // Each vertex needs a binding, or the pose would have nothing to move it by.
        EXPECT_EQ(rig->bindings.size(), static_cast<std::size_t>(k.verts));
        for (const float r : rig->radii) {
            EXPECT_GE(r, 2);
            EXPECT_LE(r, 10);
        }
    }
}

TEST(RagdollRig, CoincidentVerticesGiveOneLinkOfRadiusTwo) {
    auto spec = zsupport::mdl_small_spec(40, 1);
    // With each vertex on the same point there is nothing to split, whatever the vertex count and
    // the setting ask for.
    for (auto& v : spec.frames[0].poses[0].verts) v = {10, 10, 10, 0};
    const auto rig = ragdoll_rig_build(info_of(spec), 0, 12);
    ASSERT_TRUE(rig);
    ASSERT_EQ(rig->links.size(), 1u);
    // The spread around the link is zero, so the radius is the lower bound of 2 and not 0.
    EXPECT_EQ(rig->radii[0], 2);
    EXPECT_TRUE(rig->constraints.empty());
}

TEST(RagdollRig, TwoMeshPartsAreJoinedIntoOnePiece) {
    const auto rig = ragdoll_rig_build(info_of(zsupport::mdl_pieces_spec({60, 60}, {"death1"})), 0, 12);
    ASSERT_TRUE(rig);
    const std::size_t k = rig->links.size();
    // A flood fill from link 0 over the neighbour lists. If it reaches all k links the graph is
    // connected; a part left unjoined would drift off on its own.
    std::vector<uint8_t> seen(k, 0);
    std::vector<std::size_t> todo{0};
    // Links are marked when they are queued, not when they are taken, so each enters the list once
    // and the loop ends even where neighbours form a ring.
    seen[0] = 1;
    while (!todo.empty()) {
        const std::size_t a = todo.back();
        todo.pop_back();
        for (const uint8_t b : rig->neighbours[a])
            if (!seen[b]) todo.push_back(b), seen[b] = 1;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(k));
}

TEST(RagdollRig, FramesThatCannotCarryARigFail) {
    auto few = zsupport::mdl_small_spec(3, 1);
    EXPECT_FALSE(ragdoll_rig_build(info_of(few), 0, 12));
    // This model has frames 0 and 1, so the calls below try the first index past the end and the
    // one before the start.
    const DebrisModelInfo info = info_of(zsupport::mdl_small_spec(10, 2));
    EXPECT_FALSE(ragdoll_rig_build(info, 2, 12));
    EXPECT_FALSE(ragdoll_rig_build(info, -1, 12));
    // The same model built a rig's worth of vertices but loses its triangles here, so a missing
    // mesh alone must fail the build.
    DebrisModelInfo bare = info;
    bare.model.triangles.clear();
    EXPECT_FALSE(ragdoll_rig_build(bare, 0, 12));
}

// A dead soldier (80 vertices) in the box room, started at once (mode 1) with the switch on.
struct BodyScene : Scene {
    // Member initialisers run before the constructor's body, so the model has its row before the
    // player slots are filled. Frame 0 is stand1 and frame 1 is death1, the frame that dead()
    // uses.
    uint64_t body = add_model("progs/soldier.mdl", 1, zsupport::build_mdl(small_body({"stand1", "death1"})));
    BodyScene() {
        input.ragdolls = 1;
        input.ragdoll_start = 1;
        client.max_clients = 4;
        for (int i = 0; i < 4; ++i) add_entity(0, {}); // the player slots
        // The slots must exist so that later bodies get numbers beyond the players, but they are
        // not to be scanned as visible entities.
        client.visible_entities.clear();
    }
    uint64_t dead(Vec3 at) { return add_entity(body, at, 1); }
};

TEST(Ragdoll, ADeadMonsterBecomesABodyAndAPlayerNever) {
    BodyScene s;
    const uint64_t player = 2;
    // The right side of an assignment is evaluated first, so dead() has added its entity before
    // the reference to the player's slot is taken. Taken earlier, that reference could dangle once
    // the entity list grows.
    s.entity(player) = s.entity(s.dead({100, 0, 24}));
    // Drops the body that served as the pattern from the list, or it would start a second ragdoll.
    // dead() then adds the monster.
    s.client.visible_entities = {player};
    const uint64_t monster = s.dead({0, 0, 24});
    s.update();
    ASSERT_EQ(s.system.ragdolls.size(), 1u);
    EXPECT_EQ(s.system.ragdolls[0].entity, monster);
    EXPECT_TRUE(debris_entity_hidden(s.client, monster));
    EXPECT_FALSE(debris_entity_hidden(s.client, player));
    EXPECT_EQ(s.system.ragdolls[0].positions.size(), 5u);
    EXPECT_TRUE(ragdoll_pose(s.system.ragdolls[0]));

    // With the switch off the bodies go and their entities show again.
    s.input.ragdolls = 0;
    s.update();
    EXPECT_TRUE(s.system.ragdolls.empty());
    EXPECT_FALSE(debris_entity_hidden(s.client, monster));
}

TEST(Ragdoll, AtAFullListTheLeastLifeGoesBeforeTheRigIsLookedUp) {
    BodyScene s;
    s.input.max_ragdolls = 2;
    s.input.quality = 2;
    const uint64_t a = s.dead({-100, 0, 24}), b = s.dead({0, 0, 24});
    s.update();
    ASSERT_EQ(s.system.ragdolls.size(), 2u);
    // Both lives are infinite and so equal, which leaves the order in the list to decide who goes.
    EXPECT_TRUE(std::isinf(s.system.ragdolls[0].life));
    // A third body whose frame cannot carry a rig: the first of the equal lives goes all the same.
    const uint64_t bad = s.add_model("progs/tiny.mdl", 1,
                                     zsupport::build_mdl(zsupport::mdl_named_frames_spec({"death1"}, 0, 3)));
    const uint64_t c = s.add_entity(bad, {100, 0, 24}, 0);
    s.update();
    // One body is left, not two: a was evicted to make room before c's three vertices turned out
    // to carry no rig.
    ASSERT_EQ(s.system.ragdolls.size(), 1u);
    EXPECT_EQ(s.system.ragdolls[0].entity, b);
    EXPECT_TRUE(s.system.consumed.contains(a)); // the corpse stays hidden
    EXPECT_TRUE(debris_entity_hidden(s.client, a));
    EXPECT_FALSE(debris_entity_hidden(s.client, c));
}

TEST(Ragdoll, AQualityChangeKeepsItsVelocity) {
    BodyScene s;
    s.input.gravity = 0;
    s.dead({0, 0, 128});
    s.update();
    Ragdoll& r = s.system.ragdolls.at(0);
    // Velocity is not stored but is the gap between positions and previous, divided by the step.
    // This sets one unit per step along x for each link.
    for (std::size_t i = 0; i < r.positions.size(); ++i) r.previous[i] = r.positions[i] - Vec3{1, 0, 0};
    const float before = 1 / r.step;
    s.input.quality = 2;
    s.update();
    const Ragdoll& q = s.system.ragdolls.at(0);
    EXPECT_EQ(q.step, 1.0f / 60);
    // If the gap stayed at one unit, the shorter step would speed the body up. From a step of 1/45
    // s, 45 units/s has to become a gap of 45 / 60 = 0.75 units.
    EXPECT_NEAR((q.positions[0].x - q.previous[0].x) / q.step, before, 1e-2f);
}

TEST(Ragdoll, AnExplosionPushesOrMarksByTheGibsSwitch) {
    for (const uint8_t gibs : {0, 1}) {
        SCOPED_TRACE(int(gibs));
        BodyScene s;
        s.input.gibs = gibs;
        s.input.gravity = 0;
        s.dead({0, 0, 128});
        s.update();
        // A copy, not a reference, since the next update changes the ragdoll in place.
        const Ragdoll before = s.system.ragdolls.at(0);
        s.impacts = {{2, before.positions[0] + Vec3{0, 0, 10}}};
        s.update();
        const Ragdoll& r = s.system.ragdolls.at(0);
        EXPECT_EQ(r.gib_mark.set, gibs == 1);
        // A push shows as a change in previous. With gibs on the explosion just sets the mark, so
        // previous must stay exactly equal; with gibs off it must differ, and at link 1 too, not
        // just at the link next to the blast.
        EXPECT_EQ(r.previous[1] == before.previous[1], gibs == 1);
    }
}

TEST(Ragdoll, AShotPushesTheLinksNearWhereItPassesAndWakesTheBody) {
    BodyScene s;
    s.input.gravity = 0;
    s.dead({0, 0, 128});
    s.update();
    Ragdoll& r = s.system.ragdolls.at(0);
    // Put to sleep by hand, so that the shot has something to wake.
    r.asleep = 1;
    const Vec3 at = r.positions[0];
    const std::vector<Vec3> before = r.previous;
    // The shot starts 300 units before link 0 and ends 300 units past it, so the link is hit by
    // the line between them and not by the impact point, which is far away.
    s.services.source = at - Vec3{0, 300, 0};
    s.impacts = {{0, at + Vec3{0, 300, 0}}};
    s.update();
    const Ragdoll& q = s.system.ragdolls.at(0);
    EXPECT_FALSE(q.asleep);
    // The link hit moves along the shot (+y) and up; links 20 or more units from it do not.
    EXPECT_LT(q.previous[0].y, before[0].y);
    EXPECT_LT(q.previous[0].z, before[0].z);
    for (std::size_t j = 0; j < q.positions.size(); ++j)
        if (length(q.positions[j] - at) >= 20) {
            EXPECT_EQ(q.previous[j], before[j]) << j;
        }
}

TEST(Ragdoll, EveryPelletOfTheLatestBurstPushes) {
    BodyScene s;
    s.dead({0, 0, 64});
    s.update();
    const Ragdoll& r = s.system.ragdolls.at(0);
    const Vec3 at = r.positions[0];
    std::vector<HitMark> hits;
    // Three pellets at 0.9 and four at 1.0 pass through link 0. Of these the four later ones
    // count; the last hit added below has the right time but misses the body by its height.
    for (int i = 0; i < 3; ++i) hits.push_back({at - Vec3{200, 0, 0}, at + Vec3{200, 0, 0}, 0.9});
    for (int i = 0; i < 4; ++i) hits.push_back({at - Vec3{200, 0, 0}, at + Vec3{200, 0, 0}, 1.0});
    hits.push_back({at + Vec3{-200, 0, 500}, at + Vec3{200, 0, 500}, 1.0}); // passes far above
    EXPECT_EQ(ragdoll_recent_hit_find(r, hits, 1.0), 1.0);
    EXPECT_EQ(ragdoll_burst_hits(r, hits, 1.0).size(), 4u);
    // At 1.5 the newest hit is 0.5 s old, which is no longer recent.
    EXPECT_FALSE(ragdoll_recent_hit_find(r, hits, 1.5));
}

TEST(Ragdoll, InWaterABodySinksAtASixthOfGravity) {
    Scene s(zsupport::water_map());
    const auto rig = ragdoll_rig_build(info_of(small_body()), 0, 8);
    ASSERT_TRUE(rig);
    Ragdoll r;
    ragdoll_state_new(r, rig, {-128, 0, 20}, {}, {}, 1.0f / 60, s.input.world.get());
    const DebrisCollision c{s.input.world.get(), {}};
    const DebrisQualityProfile profile = debris_quality_profile(1, 48, true);
    // Copied before the step, which overwrites the positions.
    const Vec3 p = r.positions[0];
    ragdoll_step(r, c, 800, profile);
    // With the constraints and orientations settled (a rest shape), only gravity moves it.
    EXPECT_NEAR(r.positions[0].z - p.z, -800.0f / 3600 * 0.15f, 1e-3f);
}

// The box room with a wedge rising towards +x from x = -150 to -64, its top of normal (nx, 0, nz).
zsupport::MapBuilder wedge_room(float nx, float nz) {
    // Each plane is an outward normal and a distance, with the solid where the dot product is at
    // most the distance. No plane closes the wedge towards -x, because there the top meets the
    // floor at x = -150.
    zsupport::MapBrush wedge;
    wedge.planes = {
        {{0, 0, -1}, 0}, {{1, 0, 0}, -64}, {{0, 1, 0}, 256}, {{0, -1, 0}, 256}, {{nx, 0, nz}, nx * -150}};
    auto b = zsupport::box_room_map();
    b.add_brush(wedge);
    return b;
}

// One link of radius 4 lying 2 units above a slope, stepped once.
float slope_step(const zsupport::MapBuilder& map, float nx, float nz, float x) {
    Scene s(map);
    const float dist = nx * -150; // the slope's foot at x = -150
    // Solves the top plane for z at this x. For the steep wedge at x = -100 that is (132.44 -
    // 88.30) / 0.46947 = 94.04, so the link starts at z 96.04.
    const Vec3 p{x, 0, (dist - nx * x) / nz + 2};
    // A rig built by hand, with one link and no constraints, leaves gravity and the contact with
    // the slope as the forces to measure.
    auto rig = std::make_shared<RagdollRig>();
    rig->links = {{}};
    rig->neighbours = {{}};
    rig->radii = {4};
    Ragdoll r;
    r.rig = rig;
    // Equal positions and previous mean that the link starts at rest.
    r.positions = r.previous = {p};
    r.orientations = {kQuatIdentity};
    r.radii = {4};
    r.step = 1.0f / 60;
    const DebrisCollision c{s.input.world.get(), {}};
    ragdoll_step(r, c, 800, debris_quality_profile(1, 48, true));
    return r.positions[0].z - p.z;
}

TEST(Ragdoll, ASteepSlopeGetsNoFloorCorrection) {
    // The height lost in one step of free fall, 0.222 units. A result equal to it means that the
    // slope did not lift the link.
    const float fall = -800.0f / 3600;
    // 62 degrees: a wedge rising towards +x from x = -150.
    const float nx = -0.88295f, nz = 0.46947f;
    const auto steep = wedge_room(nx, nz);
    EXPECT_NEAR(slope_step(steep, nx, nz, -100), fall, 1e-4f);
    // The ramp of normal z 0.71 lifts the link to its radius above the surface.
    const float rx = -std::sqrt(1 - 0.71f * 0.71f);
    const auto gentle = wedge_room(rx, 0.71f);
    // The link's centre is 2 * 0.71 = 1.42 units from the surface, well inside its radius of 4, so
    // the lift must clearly outweigh the fall.
    EXPECT_GT(slope_step(gentle, rx, 0.71f, -100), fall + 0.5f);
}

TEST(Ragdoll, WithUnlimitedLivesTheFirstIsEvicted) {
    Scene s;
    s.client.entities.resize(10);
    for (uint64_t e : {5, 6, 7}) {
        Ragdoll r;
        r.entity = e;
        s.system.ragdolls.push_back(r);
    }
    // Every entity starts hidden, so entity 5 can show again only if the eviction clears its mark.
    s.client.debris_hidden.assign(10, 1);
    ragdoll_evict(s.system, s.client);
    ASSERT_EQ(s.system.ragdolls.size(), 2u);
    // The last ragdoll fills the gap, turning 5, 6, 7 into 7, 6. An index or reference into the
    // list does not keep its meaning across an eviction.
    EXPECT_EQ(s.system.ragdolls[0].entity, 7u);
    EXPECT_EQ(s.system.ragdolls[1].entity, 6u);
    EXPECT_FALSE(debris_entity_hidden(s.client, 5)); // not present: it shows again
}

TEST(Ragdoll, ThePosePacksEveryVertexIntoBytesEvenFarAway) {
    const auto rig = ragdoll_rig_build(info_of(zsupport::mdl_small_spec(80, 1)), 0, 8);
    ASSERT_TRUE(rig);
    Ragdoll r;
    ragdoll_state_new(r, rig, {0, 0, 0}, {0, 90, 0}, {}, 1.0f / 45, nullptr);
    // These are close to the largest float, about 3.4e38, so arithmetic on the body's extent can
    // overflow before it is scaled to bytes.
    r.positions[1] = {3e38f, -3e38f, 1e30f};
    r.life = 5;
    const RagdollPose* pose = ragdoll_pose(r);
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->packed.size(), 80u);
    // Building the pose clears the flag.
    EXPECT_FALSE(r.pose_dirty);
    // A ragdoll whose life has run out has no pose, even though one was packed a moment ago.
    r.life = 0;
    EXPECT_FALSE(ragdoll_pose(r));
}

} // namespace
} // namespace zorva::debris
