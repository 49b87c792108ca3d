// The collision queries over compiled rooms with a door and a lift, and over damaged hull tables.
#include "src/debris/collision.h"

#include "src/debris/tests/scene.h"

#include <gtest/gtest.h>

namespace zorva::debris {
namespace {

using testing::hulls_of;

// The effects room: its door (model 1) is x in [100, 116], y in [-32, 32], z in [0, 96].
struct DoorRoom {
    std::shared_ptr<const zworld::HullModel> hulls = hulls_of(zsupport::effects_room_map());
    DebrisMover door(Vec3 origin, uint64_t entity = 5) const {
        return {entity, 1, origin, origin + Vec3{100, -32, 0}, origin + Vec3{116, 32, 96}};
    }
};

TEST(DebrisCollision, AStartInSolidStopsAtOnceEvenWithAMoverAcrossTheLine) {
    DoorRoom room;
    ASSERT_TRUE(room.hulls);
    const DebrisMover door = room.door({});
    DebrisCollision c{room.hulls.get(), std::span(&door, 1)};
    // Under the floor, through the door's box.
    const DebrisTrace t = c.debris_trace({108, 0, -8}, {108, 0, 48});
    EXPECT_EQ(t.fraction, 0);
    EXPECT_EQ(t.end, (Vec3{108, 0, -8}));
    EXPECT_EQ(t.normal, (Vec3{0, 0, 1}));
}

TEST(DebrisCollision, ADoorAcrossAClearLineIsHitInWorldCoordinates) {
    DoorRoom room;
    const DebrisMover door = room.door({20, 0, 0}); // the door now stands at x 120..136
    const DebrisCollision none{room.hulls.get(), {}};
    EXPECT_EQ(none.debris_trace({0, 0, 48}, {200, 0, 48}).fraction, 1);
    // The door model's own brushes are not where the world is: without the mover nothing is there.
    EXPECT_FALSE(none.debris_point_solid({128, 0, 48}));

    const DebrisCollision c{room.hulls.get(), std::span(&door, 1)};
    const DebrisTrace t = c.debris_trace({0, 0, 48}, {200, 0, 48});
    EXPECT_NEAR(t.fraction, 0.6f, 0.01f);
    EXPECT_NEAR(t.end.x, 120, 0.1f);
    EXPECT_EQ(t.end.z, 48);
    EXPECT_EQ(t.normal, (Vec3{-1, 0, 0}));
    EXPECT_TRUE(c.debris_point_solid({128, 0, 48}));
}

TEST(DebrisCollision, TheNearerOfTwoMoversWinsInEitherOrder) {
    DoorRoom room;
    const DebrisMover near = room.door({-40, 0, 0}, 5), far = room.door({40, 0, 0}, 6);
    for (const auto& movers : {std::vector{near, far}, std::vector{far, near}}) {
        const DebrisCollision c{room.hulls.get(), movers};
        EXPECT_NEAR(c.debris_trace({0, 0, 48}, {200, 0, 48}).end.x, 60, 0.1f);
    }
}

TEST(DebrisCollision, ALineStartingInsideADoorPassesOutOfIt) {
    DoorRoom room;
    const DebrisMover door = room.door({});
    const DebrisCollision c{room.hulls.get(), std::span(&door, 1)};
    EXPECT_EQ(c.debris_trace({108, 0, 48}, {200, 0, 48}).fraction, 1);
    EXPECT_TRUE(c.debris_point_solid({108, 0, 48}));
}

TEST(DebrisCollision, APointOnAMoversBoxFaceIsInsideTheBox) {
    DoorRoom room;
    DebrisMover door = room.door({});
    door.mins.x = 108; // the box's face through the door's solid
    const DebrisCollision c{room.hulls.get(), std::span(&door, 1)};
    EXPECT_TRUE(c.debris_point_solid({108, 0, 48}));
    door.mins.x = 108.01f;
    EXPECT_FALSE(c.debris_point_solid({108, 0, 48}));
}

TEST(DebrisCollision, LiquidsAreLavaSlimeAndWaterOnly) {
    auto b = zsupport::box_room_map();
    b.add_box({-200, -200, 0}, {-150, -150, 40}, zsupport::kMapLava);
    b.add_box({-100, -200, 0}, {-50, -150, 40}, zsupport::kMapSlime);
    b.add_box({0, -200, 0}, {50, -150, 40}, zsupport::kMapWater);
    b.add_box({100, -200, 0}, {150, -150, 40}, zsupport::kMapSky);
    const auto hulls = hulls_of(b);
    ASSERT_TRUE(hulls);
    const DebrisCollision c{hulls.get(), {}};
    struct Case {
        Vec3 p;
        bool liquid, solid;
    } cases[] = {{{-175, -175, 20}, true, false}, {{-75, -175, 20}, true, false},
                 {{25, -175, 20}, true, false},   {{125, -175, 20}, false, false},
                 {{0, 0, -8}, false, true},       {{0, 0, 20}, false, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::array{k.p.x, k.p.y, k.p.z}));
        EXPECT_EQ(c.debris_point_contents(k.p), k.liquid);
        EXPECT_EQ(c.debris_point_solid(k.p), k.solid);
    }
}

TEST(DebrisCollision, AMapWithoutBrushModelsTracesFromClipNodeZero) {
    auto hulls = std::make_shared<zworld::HullModel>(*hulls_of(zsupport::box_room_map()));
    ASSERT_FALSE(hulls->submodels.empty());
    ASSERT_EQ(hulls->submodels[0].head_nodes[0], 0);
    hulls->submodels.clear();
    const DebrisCollision c{hulls.get(), {}};
    const DebrisTrace t = c.debris_trace({0, 0, 48}, {0, 0, -48});
    EXPECT_NEAR(t.end.z, 0, 0.1f);
    EXPECT_EQ(t.normal, (Vec3{0, 0, 1}));
}

// A downloaded map may hold a looping node graph or indices past its tables: the walk ends, as solid.
TEST(DebrisCollision, DamagedHullTablesReadAsSolidAndLoopsEnd) {
    const std::vector<zworld::Plane> planes{{{1, 0, 0}, 0, 0}, {{0.6f, 0.8f, 0}, 1, 3}};
    struct Case {
        const char* what;
        std::vector<zworld::ClipNode> nodes;
        int32_t first;
    } cases[] = {
        {"a node that is its own child", {{{0, 0}, 0}}, 0},
        {"two nodes in a ring", {{{1, 1}, 1}, {{0, 0}, 0}}, 0},
        {"a child past the table", {{{7, 7}, 0}}, 0},
        {"a plane past the table", {{{-1, -1}, 9}}, 0},
        {"a first node past the table", {{{-1, -1}, 0}}, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(hull_walk(k.nodes, planes, k.first, {1, 1, 1}), zformats::kContentsSolid);
    }
    // A sound general plane is measured in double precision: 0.6 + 0.8 - 1 is ahead of it.
    const std::vector<zworld::ClipNode> sound{{{-1, -3}, 1}};
    EXPECT_EQ(hull_walk(sound, planes, 0, {1, 1, 0}), zformats::kContentsEmpty);
    EXPECT_EQ(hull_walk(sound, planes, 0, {0, 0, 0}), zformats::kContentsWater);
}

} // namespace
} // namespace zorva::debris
