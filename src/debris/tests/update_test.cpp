// The debris update: switching off, the quality profile, and the reactions to explosions and shots.
#include "src/debris/debris.h"

#include "src/debris/tests/scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::debris {
namespace {

using testing::Scene;

// Pieces, the world and the hidden flags go on the first disabled update, while the shard model's
// handle and built mark outlive it.
TEST(DebrisUpdate, SwitchingOffEmptiesEverythingOnceAndThenDoesNothing) {
    Scene s;
    const uint64_t e = s.add_entity(1, {0, 0, 100});
    s.update();
    ASSERT_TRUE(s.system.active);
    s.spawn({0, 0, 100});
    // The update above sized debris_hidden to the entity list, so this index exists; before the
    // first update the vector is empty.
    s.client.debris_hidden[static_cast<std::size_t>(e)] = 1;
    s.system.shard_built = 1;
    s.system.shard_model = 7;

    s.update(false);
    EXPECT_FALSE(s.system.active);
    EXPECT_TRUE(s.system.pieces.empty());
    // The reset replaces the whole system with a default one, so the next enabled update has to
    // take its world from the input again.
    EXPECT_FALSE(s.system.world);
    EXPECT_TRUE(s.client.debris_hidden.empty());
    EXPECT_EQ(s.system.shard_model, 7u);
    EXPECT_EQ(s.system.shard_built, 1u);

    // Off and inactive: nothing is touched, not even flags someone else set.
    s.client.debris_hidden = {0, 1};
    s.update(false);
    EXPECT_EQ(s.client.debris_hidden, (std::vector<uint8_t>{0, 1}));
    // The one refresh comes from the enabled update at the start; a disabled update returns long
    // before it reaches the services.
    EXPECT_EQ(s.services.refreshes, 1u);
}

TEST(DebrisUpdate, WithoutAWorldNothingStarts) {
    Scene s;
    // With no world held and none offered, the update returns before it sets active, so the
    // spawned piece is neither moved nor dropped.
    s.input.world = nullptr;
    s.spawn({0, 0, 100});
    s.update();
    EXPECT_FALSE(s.system.active);
    EXPECT_EQ(s.system.pieces.size(), 1u);
    EXPECT_EQ(s.services.refreshes, 0u);
}

TEST(DebrisUpdate, TheProfileClampsTheRagdollCapAndFollowsTheLevel) {
    // 500 is clamped to 128 and 0 to 1 before the level's own limit applies, and level 2 adds no
    // limit of its own.
    EXPECT_EQ(debris_quality_profile(2, 500, true).ragdoll_cap, 128u);
    EXPECT_EQ(debris_quality_profile(2, 0, true).ragdoll_cap, 1u);
    // 48 passes the clamp, then level 0 takes min(48, 16) and level 1 takes min(48, 32).
    EXPECT_EQ(debris_quality_profile(0, 48, true).ragdoll_cap, 16u);
    EXPECT_EQ(debris_quality_profile(1, 48, true).ragdoll_cap, 32u);
    // Level 0 refuses movers whatever the argument says; level 1 passes the argument through.
    EXPECT_FALSE(debris_quality_profile(0, 48, true).movers);
    EXPECT_FALSE(debris_quality_profile(1, 48, false).movers);
    EXPECT_TRUE(debris_quality_profile(0, 48, true).low_quality);
    EXPECT_TRUE(std::isinf(debris_quality_profile(2, 48, true).adopted_life));
    EXPECT_EQ(debris_quality_profile(1, 48, true).shard_cap, 48u);
}

// Pieces up in the air of the box room, out of reach of the floor, so only the push shows in the
// velocity after the frame's steps are taken off.
TEST(DebrisUpdate, AnExplosionThrowsPiecesByDistance) {
    // The push fades linearly to nothing at 200 units: at 199 it is 500 * 2 * (1 - 199/200) = 5,
    // and at exactly 200 the piece is already out of reach.
    struct Case {
        float distance;
        float strength; // of 500 x force
    } cases[] = {{0, 1}, {199, 1.0f / 200}, {200, 0}, {250, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.distance);
        Scene s;
        s.input.force = 2;
        s.input.gravity = 0;
        s.update();
        s.spawn({0, 0, 128});
        // The blast lies on the -y side, so the push must show along +y.
        s.impacts = {{2, {0, -k.distance, 128}}};
        s.update();
        ASSERT_EQ(s.system.pieces.size(), 1u);
        const Vec3 v = s.system.pieces[0].velocity;
        const float full = 500 * 2 * k.strength;
        // At distance 0 there is no direction to push in, so only the lift of half the strength
        // remains.
        EXPECT_NEAR(v.y, k.distance == 0 ? 0 : full, 0.01f);
        EXPECT_NEAR(v.z, 0.5f * full, 0.01f);
        EXPECT_EQ(s.system.explosions.size(), 1u);
    }
}

TEST(DebrisUpdate, AShotFromItsOwnHitPointLiftsNearbyPieces) {
    Scene s;
    s.input.force = 1.5f;
    s.input.gravity = 0;
    s.update();
    s.spawn({0, 0, 128});
    s.spawn({0, 8.9f, 128}); // radius 3 + 6 reaches 9
    s.spawn({0, 9.1f, 128});
    // Source and hit point coincide, so the shot has no direction and its path shrinks to a point.
    // What is left is the lift alone: 60 * 1.5 = 90.
    s.services.source = Vec3{0, 0, 128};
    s.impacts = {{0, {0, 0, 128}}};
    s.update();
    ASSERT_EQ(s.system.hits.size(), 1u);
    EXPECT_EQ(s.system.pieces[0].velocity, (Vec3{0, 0, 90}));
    EXPECT_EQ(s.system.pieces[1].velocity, (Vec3{0, 0, 90}));
    EXPECT_EQ(s.system.pieces[2].velocity, (Vec3{}));
}

TEST(DebrisUpdate, BloodPointsMarkHitsAndPushNothing) {
    Scene s;
    s.input.gravity = 0;
    s.update();
    s.spawn({0, 0, 128});
    s.client.blood_points = {{0, 0, 128}};
    // The table sets no source, so the estimate falls back to the view origin, which is then
    // expected as the mark's source.
    s.input.view_origin = {0, -100, 128};
    s.update();
    ASSERT_EQ(s.system.hits.size(), 1u);
    EXPECT_EQ(s.system.hits[0].source, (Vec3{0, -100, 128}));
    EXPECT_EQ(s.system.pieces[0].velocity, (Vec3{}));
    // Marks older than 0.3 s go.
    s.client.blood_points.clear();
    // A mark stays only while its age is below 0.3, so one of exactly that age must be gone.
    s.advance(0.3);
    s.update();
    EXPECT_TRUE(s.system.hits.empty());
}

TEST(DebrisUpdate, AnExpiredAdoptedGibKeepsItsEntityHiddenUntilItsFrameChanges) {
    Scene s;
    const uint64_t e = s.add_entity(1, {0, 0, 100}, 3);
    s.update();
    DebrisPiece& p = s.spawn({0, 0, 100});
    // Kind 1 makes this an adopted piece. Its entity and model row are checked against the client
    // each frame, so both must match or the piece is dropped as orphaned.
    p.origin_kind = 1;
    p.entity = e;
    p.model_row = 1;
    p.life = 0.01f;
    s.client.debris_hidden[static_cast<std::size_t>(e)] = 1;
    s.client.visible_entities.clear(); // the scan must not adopt it again
    s.advance(0.05);
    s.update(); // its life runs out in the steps
    s.advance(0.05);
    // Expired pieces are dropped near the start of an update, before the steps, so it takes this
    // second update to remove the piece and record its entity as consumed.
    s.update();
    EXPECT_TRUE(s.system.pieces.empty());
    ASSERT_TRUE(s.system.consumed.contains(e));
    EXPECT_TRUE(debris_entity_hidden(s.client, e));
    s.advance(0.05);
    s.update();
    EXPECT_TRUE(debris_entity_hidden(s.client, e));
    // The consumed record holds frame 3; any other frame ends it and shows the entity again.
    s.entity(e).frame = 4;
    s.advance(0.05);
    s.update();
    EXPECT_FALSE(debris_entity_hidden(s.client, e));
    EXPECT_TRUE(s.system.consumed.empty());
}

TEST(DebrisUpdate, AnAdoptedPieceWhoseEntityLeavesShowsItAgain) {
    Scene s;
    const uint64_t e = s.add_entity(1, {0, 0, 100});
    s.update();
    DebrisPiece& p = s.spawn({0, 0, 100});
    p.origin_kind = 1;
    p.entity = e;
    p.model_row = 1;
    s.client.debris_hidden[static_cast<std::size_t>(e)] = 1;
    // The entity is still in the latest message, but its row no longer matches the piece's, which
    // counts as gone.
    s.entity(e).model = 0; // the server reused the number
    s.update();
    EXPECT_TRUE(s.system.pieces.empty());
    EXPECT_FALSE(debris_entity_hidden(s.client, e));
}

TEST(DebrisUpdate, TheLifeCapsFollowTheQuality) {
    Scene s;
    s.input.quality = 2;
    s.update();
    // The third argument is bleeds: 0 makes a shard, 1 a gib. Both start with 100 seconds, far
    // above the caps of the low level.
    s.spawn({0, 0, 128}, 0, 100);
    s.spawn({0, 0, 128}, 1, 100);
    s.input.quality = 0;
    s.update();
    EXPECT_LE(s.system.pieces[0].life, 6);
    EXPECT_LE(s.system.pieces[1].life, 10);
    // The step follows the level as well, going from 1/60 to 1/30 when the quality drops.
    EXPECT_EQ(s.system.step, 1.0f / 30);
}

TEST(DebrisUpdate, ANonFiniteForcePushesNothing) {
    for (const float force :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Scene s;
        s.input.force = force;
        s.input.gravity = 0;
        s.update();
        s.spawn({0, 0, 128});
        // The blast sits on the piece, where an infinite force times a zero direction would give
        // NaN; the update turns such a force into 0 first.
        s.impacts = {{2, {0, 0, 128}}};
        s.update();
        EXPECT_EQ(s.system.pieces[0].velocity, (Vec3{}));
    }
}

// Round trip from angles through matrix and quaternion back to angles, which pins the signs and
// the order of the three rotations.
TEST(DebrisUpdate, APieceIsDrawnAtTheAnglesOfItsOrientation) {
    DebrisPiece p;
    p.orientation = quat_from_matrix(entity_rotation_matrix({20, 30, 40}));
    const Vec3 a = debris_piece_angles(p);
    EXPECT_NEAR(a.x, 20, 1e-3f);
    EXPECT_NEAR(a.y, 30, 1e-3f);
    EXPECT_NEAR(a.z, 40, 1e-3f);
}

} // namespace
} // namespace zorva::debris
