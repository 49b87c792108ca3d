// Hit sources from the entity states of a client: fast movers, muzzle flashes and the fallback.
#include "src/impacts/hit_sources.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::impacts {
namespace {

using zcore::Vec3;

struct Scene {
    zclient::ClientState client;
    std::vector<uint8_t> kinds{kHitSourceNoModel, 1, 2};
    HitSources state;
    Scene() {
        client.mtime = {10.0, 9.9};
        client.view_entity = 1;
        client.entities.resize(2);
    }
    // An entity of model `model` at `origin` that moved `moved` since the previous message.
    uint64_t add(Vec3 origin, Vec3 moved = {}, int32_t effects = 0, uint64_t model = 1) {
        zclient::ClientEntity e;
        e.model = model;
        e.origin = origin;
        e.msg_origins = {origin, {origin.x - moved.x, origin.y - moved.y, origin.z - moved.z}};
        e.msg_time = client.mtime[0];
        e.effects = effects;
        client.entities.push_back(e);
        return client.entities.size() - 1;
    }
};

std::shared_ptr<const zworld::HullModel> room_hulls(zsupport::MapBuilder b) {
    auto map = zformats::bsp_read(b.build());
    EXPECT_TRUE(map);
    return std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*map));
}

TEST(HitSources, ARocketsPathGivesTheSourceStoppedByTheFirstWall) {
    Scene s;
    s.add({0, 0, 100}, {100, 0, 0}); // 1000 units a second along +x
    hit_sources_refresh(s.state, s.client, s.kinds, 10);
    ASSERT_EQ(s.state.fast_movers.size(), 1u);
    EXPECT_EQ(hit_source_estimate(s.state, {}, {150, 0, 100}), (Vec3{150 - 512, 0, 100}));
    s.state.collision = room_hulls(zsupport::box_room_map());
    const Vec3 src = hit_source_estimate(s.state, {}, {150, 0, 100});
    EXPECT_NEAR(src.x, -256, 0.1f) << "the -x wall";
    // Too far, or behind the mover: the fallback.
    EXPECT_EQ(hit_source_estimate(s.state, {7, 7, 7}, {170, 0, 100}), (Vec3{7, 7, 7}));
    EXPECT_EQ(hit_source_estimate(s.state, {7, 7, 7}, {-20, 0, 100}), (Vec3{7, 7, 7}));
}

TEST(HitSources, OnlyFastAliasModelsMovingSmoothlyAreMovers) {
    Scene s;
    s.add({0, 0, 0}, {500, 0, 0});                   // a teleport: 500 units in one message
    s.add({0, 0, 0}, {20, 0, 0});                    // 200 units a second
    s.add({0, 0, 0}, {100, 0, 0}, 0, 2);             // not an alias model
    s.add({0, 0, 0}, {100, 0, 0}, 0, 9);             // no model loaded
    s.client.entities[1] = s.client.entities.back(); // the view entity never moves as a mover
    s.client.entities[1].model = 1;
    hit_sources_refresh(s.state, s.client, s.kinds, 10);
    EXPECT_TRUE(s.state.fast_movers.empty());
}

TEST(HitSources, MuzzleFlashesNameTheShooterInSightForAShortWhile) {
    Scene s;
    s.state.collision = room_hulls(zsupport::box_room_map().add_box({-20, -100, 0}, {20, 100, 200}));
    const uint64_t shooter = s.add({-200, 0, 40}, {}, 2);
    s.client.entities[1].model = 1; // the view entity flashes too
    s.client.entities[1].msg_time = 10;
    s.client.entities[1].effects = 2;
    hit_sources_refresh(s.state, s.client, s.kinds, 10);
    ASSERT_EQ(s.state.recent_shots.size(), 2u);
    EXPECT_EQ(s.state.recent_shots[0].has_position, 0u) << "the view entity";
    // A hit on the shooter's side of the block: the shooter is in sight, the view (the fallback) is not.
    EXPECT_EQ(hit_source_estimate(s.state, {200, 0, 40}, {-100, 0, 40}), (Vec3{-200, 0, 56}));
    // A hit beyond the block: the shooter is out of sight and the fallback is taken.
    EXPECT_EQ(hit_source_estimate(s.state, {200, 0, 40}, {100, 0, 40}), (Vec3{200, 0, 40}));
    // A flash 40 units from the hit counts for nothing.
    EXPECT_EQ(hit_source_estimate(s.state, {230, 0, 40}, {-200, 0, 16}), (Vec3{230, 0, 40}));
    // A second flash of the same entity replaces its record; flashes 0.15 s old are gone.
    hit_sources_refresh(s.state, s.client, s.kinds, 10.1);
    EXPECT_EQ(s.state.recent_shots.size(), 2u);
    s.client.entities[shooter].effects = 0;
    s.client.entities[1].effects = 0;
    hit_sources_refresh(s.state, s.client, s.kinds, 10.25);
    EXPECT_TRUE(s.state.recent_shots.empty());
}

} // namespace
} // namespace zorva::impacts
