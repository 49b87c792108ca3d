// Impact marks: switches, ageing, the limit, the atlas, the drawing, nails in flight and loose nails, on
// rooms built in code.
#include "src/view/frame_marks.h"

#include "tests/support/map_builder.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include "zformats/bsp.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorva::view {
namespace {

using impacts::ImpactMark;
using impacts::NailImpact;

ImpactMark mark(uint8_t kind, double created, std::size_t vertices = 4) {
    ImpactMark m;
    m.kind = kind;
    m.time = created;
    m.normal = {0, 0, 1};
    for (std::size_t i = 0; i < vertices; ++i)
        m.polygon.push_back(
            {static_cast<float>(i % 2), static_cast<float>(i / 2), {static_cast<float>(i), 0, 0}, {}});
    return m;
}

NailImpact nail(uint32_t kind, double created) {
    NailImpact n;
    n.kind = kind;
    n.time = created;
    n.direction = {1, 0, 0};
    return n;
}

zcore::CvarRegistry switches(const char* bullets, const char* nails, const char* scorches) {
    zcore::CvarRegistry cv;
    zcore::cvar_register(cv, "r_enhancedfx", "1", 0);
    zcore::cvar_register(cv, "r_enhancedparticles", "1", 0);
    zcore::cvar_register(cv, "r_impact_bullets", bullets, 0);
    zcore::cvar_register(cv, "r_impact_nails", nails, 0);
    zcore::cvar_register(cv, "r_impact_scorches", scorches, 0);
    return cv;
}

struct Room {
    zformats::BspFile map;
    zworld::HullModel hulls;
    std::vector<impacts::BrushEntityBox> entities;
    explicit Room(const zsupport::MapBuilder& b) {
        auto m = zformats::bsp_read(b.build());
        EXPECT_TRUE(m);
        if (m) map = std::move(*m);
        hulls = zworld::model_build_hulls(map);
    }
    impacts::EffectWorld world() { return impacts::EffectWorld(map, hulls, entities); }
};

// The stage over a room, the way the frame runs it.
struct Stage {
    Room room{zsupport::box_room_map()};
    impacts::EffectWorld world = room.world();
    zclient::ClientState client = testing::frame_client(4);
    impacts::HitSources sources;
    impacts::AliasModelTable aliases;
    std::vector<ModelLoadResult> models = testing::frame_model_table();
    testing::FakeRenderer renderer;
    zcore::CvarRegistry cvars = switches("1", "1", "1");
    ImpactStore store;
    std::vector<EntityInstance> instances;
    zframe::LineBatch lines;
    void run(std::vector<zclient::Impact> events = {}, bool with_world = true) {
        MarksFrameIo io{cvars,       client,   with_world ? &world : nullptr, sources, aliases, models, {},
                        {0, 0, 100}, &renderer};
        impact_marks_frame(store, events, io, instances, lines);
    }
};

TEST(ImpactMarks, OnlyNailsDropsBulletAndScorchMarks) {
    ImpactStore store;
    store.world_marks = {mark(0, 1), mark(2, 1), mark(2, 1)};
    store.loose_marks = {nail(2, 1)};
    impact_marks_upkeep(store, impacts::impact_flags_read(switches("0", "1", "0")), 2, 120, 512, {});
    EXPECT_TRUE(store.world_marks.empty());
    EXPECT_EQ(store.loose_marks.size(), 1u);
}

TEST(ImpactMarks, LimitDropsTheOldestOfEitherQueue) {
    ImpactStore store;
    for (int i = 0; i < 256; ++i) store.world_marks.push_back(mark(0, 10 + i));
    for (int i = 0; i < 256; ++i) store.loose_marks.push_back(nail(2, 5.0 + i));
    store.world_marks.push_back(mark(0, 300));
    const impacts::ImpactFlags on{1, 1, 1};
    impact_marks_upkeep(store, on, 300, 600, 512, {});
    EXPECT_EQ(store.world_marks.size() + store.loose_marks.size(), 512u);
    EXPECT_EQ(store.loose_marks.size(), 255u); // the loose mark made at 5 was the oldest
    // A mark exactly the lifetime old goes.
    store.world_marks.push_back(mark(0, 180));
    impact_marks_upkeep(store, on, 300, 120, 2048, {});
    for (const auto& m : store.world_marks) EXPECT_LT(300 - m.time, 120);
    // A nail in a creature that is gone goes with it.
    store.loose_marks = {nail(1, 299), nail(2, 299)};
    impact_marks_upkeep(store, on, 300, 120, 2048, [](const NailImpact&) { return false; });
    ASSERT_EQ(store.loose_marks.size(), 1u);
    EXPECT_EQ(store.loose_marks[0].kind, 2u);
}

TEST(ImpactMarks, OffAndOnKeepsTheAtlas) {
    Stage s;
    s.store.world_marks = {mark(0, 1)};
    s.store.atlas_ready = true;
    s.store.atlas = 7;
    s.cvars = switches("0", "0", "0");
    s.run();
    EXPECT_TRUE(s.store.world_marks.empty());
    EXPECT_TRUE(s.store.atlas_ready);
    EXPECT_EQ(s.store.atlas, 7u);
}

TEST(ImpactMarks, FadeOverTheLastFiveSeconds) {
    EXPECT_EQ(impact_mark_alpha(120, 0), 255);
    EXPECT_EQ(impact_mark_alpha(120, 115), 255);
    EXPECT_EQ(impact_mark_alpha(120, 117.5), 127);
    EXPECT_EQ(impact_mark_alpha(120, 120), 0);
    EXPECT_EQ(impact_mark_alpha(120, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(ImpactMarks, DrawingFansCellsAndNails) {
    ImpactStore store;
    store.atlas = 3;
    store.world_marks = {mark(2, 0, 2)};
    zframe::LineBatch lines;
    impact_marks_draw(store, 1, 120, {}, {}, lines);
    EXPECT_TRUE(lines.indices.empty()); // two vertices make no triangle
    EXPECT_TRUE(lines.ranges.empty());
    store.world_marks = {mark(0, 0), mark(2, 0)};
    NailImpact up = nail(2, 0);
    up.direction = {0, 0, 1}; // straight up: the x axis is the reference
    store.loose_marks = {up};
    impact_marks_draw(store, 1, 120, {}, {}, lines);
    ASSERT_EQ(lines.ranges.size(), 2u);
    EXPECT_EQ(lines.ranges[0].index_count, 2u * 2 * 3);
    EXPECT_EQ(lines.ranges[1].index_count, 4u * 9);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LE(lines.vertices[i].uv[0], 1.0f / 3); // a bullet hole's cell
    for (std::size_t i = 4; i < 8; ++i) EXPECT_GE(lines.vertices[i].uv[0], 1.0f / 3);
    EXPECT_FLOAT_EQ(lines.vertices[0].position[2], 0.12f); // lifted off the surface
}

TEST(ImpactMarks, MarksOnABrushEntityRideItAndARotatedOneShowsNone) {
    ImpactStore store;
    store.atlas = 3;
    ImpactMark on_door = mark(0, 0);
    on_door.entity = 5;
    store.world_marks = {on_door};
    impacts::BrushEntityBox door;
    door.entity = 5;
    door.origin = {100, 0, 0};
    std::vector<impacts::BrushEntityBox> brushes{door};
    zframe::LineBatch lines;
    impact_marks_draw(store, 1, 120, brushes, {}, lines);
    ASSERT_EQ(lines.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(lines.vertices[0].position[0], 100);
    brushes[0].rotated = 1;
    lines = {};
    impact_marks_draw(store, 1, 120, brushes, {}, lines);
    EXPECT_TRUE(lines.vertices.empty());
}

TEST(ImpactMarks, ABulletOnAWallLeavesADrawnMarkAndNoMarksMakeNoAtlas) {
    Stage s;
    s.run();
    EXPECT_TRUE(s.renderer.textures.empty());
    // A shot from the view's side into the +x wall.
    s.client.time = 1;
    s.run({zclient::Impact{0, {255, 0, 100}}});
    ASSERT_EQ(s.store.world_marks.size(), 1u);
    EXPECT_EQ(s.store.world_marks[0].kind, 0);
    ASSERT_EQ(s.renderer.textures.size(), 1u);
    EXPECT_EQ(s.renderer.textures[0].width, 96u);
    const auto& px = s.renderer.textures[0].rgba;
    EXPECT_EQ(px[(15 * 96 + 15) * 4], 18); // the hole's dark centre
    EXPECT_EQ(px[(15 * 96 + 64 + 15) * 4 + 3], 255);
    ASSERT_EQ(s.lines.ranges.size(), 1u);
    EXPECT_GT(s.lines.ranges[0].index_count, 0u);
    // Bullets off: the next frame drops the mark and places no new one.
    s.cvars = switches("0", "1", "0");
    s.lines = {};
    s.run({zclient::Impact{0, {255, 10, 100}}});
    EXPECT_TRUE(s.store.world_marks.empty());
    // Without a world nothing is traced.
    s.cvars = switches("1", "1", "1");
    s.run({zclient::Impact{0, {255, 10, 100}}}, false);
    EXPECT_TRUE(s.store.world_marks.empty());
}

// A spike entity at `x` that came 30 units (300 u/s at the table's 0.1 s) or `step` along +x.
void spike(zclient::ClientState& cl, uint32_t n, float x, float step) {
    auto& e = cl.entities[n];
    e.model = 3;
    e.msg_time = cl.mtime[0];
    e.origin = {x, 0, 100};
    e.msg_origins = {e.origin, {x - step, 0, 100}};
}

TEST(NailTracking, OnlyNailsFasterThan250AreWatchedAndTheServersImpactMarksTheWall) {
    Stage s;
    s.client.model_precache = {"", "maps/start.bsp", "progs/player.mdl", "progs/spike.mdl"};
    s.client.mtime = {1.0, 0.9};
    s.client.time = 1.0;
    spike(s.client, 2, 230, 25);    // 250 u/s: not watched
    spike(s.client, 3, 240, 25.1f); // 251 u/s
    s.run();
    EXPECT_EQ(s.store.nails_seen.size(), 1u);
    EXPECT_TRUE(s.store.nails_seen.contains(3));
    // Both vanish into the wall: watching pins nails in creatures only, the world's marks are the
    // server's impacts.
    s.client.entities[2].model = s.client.entities[3].model = 0;
    s.client.mtime = {1.1, 1.0};
    s.client.time = 1.1;
    s.run();
    EXPECT_TRUE(s.store.loose_marks.empty());
    EXPECT_TRUE(s.store.nails_seen.empty());
    // The server's nail impact on the wall: no wood there, so it ricochets and falls loose.
    s.run({zclient::Impact{1, {255, 0, 100}}});
    ASSERT_EQ(s.store.loose_marks.size(), 1u);
    EXPECT_EQ(s.store.loose_marks[0].kind, 2u);
}

TEST(NailTracking, ANailThatVanishedByAReportedImpactLeavesNoSecondMark) {
    Stage s;
    s.client.model_precache = {"", "maps/start.bsp", "progs/player.mdl", "progs/spike.mdl"};
    s.client.mtime = {1.0, 0.9};
    s.client.time = 1.0;
    spike(s.client, 3, 230, 30);
    s.run();
    s.client.entities[3].model = 0;
    s.client.mtime = {1.1, 1.0};
    s.client.time = 1.1;
    // The server's nail event 100 units away: that event made the mark.
    s.run({zclient::Impact{1, {255, 100, 100}}});
    EXPECT_EQ(s.store.loose_marks.size(), 1u);
}

// A quad in the plane x = 0 facing -x, 32 units square, whose one frame is a death frame.
std::shared_ptr<const zformats::AliasModel> dying_quad() {
    zformats::AliasModel m;
    m.num_verts = 4;
    m.scale = {1, 1, 1};
    m.translate = {0, -16, -16};
    zformats::AliasFrameGroup g;
    zformats::AliasFrame f;
    f.name = "death1";
    f.verts = {{0, 0, 0, 0}, {0, 32, 0, 0}, {0, 32, 32, 0}, {0, 0, 32, 0}};
    g.frames.push_back(f);
    m.frames.push_back(g);
    m.triangles = {{1, {0, 1, 2}}, {1, {0, 2, 3}}};
    return std::make_shared<const zformats::AliasModel>(std::move(m));
}

TEST(NailTracking, ANailThroughACreatureStaysInItAndIsNoLongerDrawnInFlight) {
    Stage s;
    s.client.model_precache.push_back("progs/spike.mdl"); // model 3
    s.aliases[7] = {dying_quad(), 24, 1};
    EntityInstance creature;
    creature.model = 7; // the client's model 1 ("progs/soldier.mdl") as the level registered it
    creature.entity = 2;
    creature.origin = {100, 0, 100};
    EntityInstance flying;
    flying.model = 11;
    flying.entity = 3;
    s.instances = {creature, flying};
    spike(s.client, 3, 60, 30);
    s.run();
    EXPECT_TRUE(s.store.nails_seen.contains(3));
    // The next message: the nail went on through the creature at x = 100.
    s.client.mtime = {10.1, 10};
    s.client.time = 10.1;
    s.client.entities[2].msg_time = 10.1;
    spike(s.client, 3, 120, 60);
    s.instances = {creature, flying};
    s.lines = {};
    s.run();
    ASSERT_EQ(s.store.loose_marks.size(), 1u);
    EXPECT_EQ(s.store.loose_marks[0].kind, 1u);
    EXPECT_EQ(s.store.loose_marks[0].entity, 2u);
    EXPECT_TRUE(s.store.nails_spent.contains(3));
    ASSERT_EQ(s.instances.size(), 1u) << "the spent nail is not drawn in flight";
    EXPECT_EQ(s.instances[0].entity, 2u);
    ASSERT_EQ(s.lines.ranges.size(), 1u) << "the nail drawn where it sits in the creature";
    EXPECT_NEAR(s.lines.vertices[4].position[0], 100, 0.01f) << "its tip";
    ASSERT_TRUE(s.store.pose_models.at(7));
    EXPECT_EQ(s.store.pose_models.at(7)->has_death_frames, 1);
    // The creature gone from the messages: the nail goes with it.
    s.client.mtime = {10.2, 10.1};
    s.client.time = 10.2;
    s.run();
    EXPECT_TRUE(s.store.loose_marks.empty());
}

TEST(LooseNails, ANailFallsToRestOnTheFloorAndRidesALift) {
    Room room(zsupport::lift_map());
    impacts::BrushEntityBox lift;
    lift.entity = 7;
    lift.model = 1;
    lift.origin = {0, 0, 0};
    lift.absmin = {64, 64, 0};
    lift.absmax = {128, 128, 32};
    room.entities = {lift};
    impacts::EffectWorld world = room.world();
    NailImpact n = nail(2, 0);
    n.position = {96, 96, 60};
    for (int i = 0; i < 20 && !n.stuck; ++i) ASSERT_TRUE(loose_mark_update(n, world, {}, 0.1f, 800));
    ASSERT_EQ(n.stuck, 1);
    EXPECT_EQ(n.on_mover, 1);
    EXPECT_EQ(n.mover, 7u);
    EXPECT_NEAR(n.position.z, 32.4f, 0.5f);
    EXPECT_FLOAT_EQ(n.direction.z, 0) << "it lies flat";
    // The lift goes up 40 units: the nail goes with it.
    room.entities[0].origin = {0, 0, 40};
    room.entities[0].absmin.z += 40;
    room.entities[0].absmax.z += 40;
    impacts::EffectWorld moved = room.world();
    ASSERT_TRUE(loose_mark_update(n, moved, {}, 0.1f, 800));
    EXPECT_NEAR(n.position.z, 72.4f, 0.5f);
    EXPECT_EQ(n.stuck, 1);
    // On the floor it rests too, with no mover.
    NailImpact floor = nail(2, 0);
    floor.position = {-100, -100, 30};
    for (int i = 0; i < 20 && !floor.stuck; ++i) loose_mark_update(floor, world, {}, 0.1f, 800);
    EXPECT_EQ(floor.stuck, 1);
    EXPECT_EQ(floor.on_mover, 0);
}

TEST(LooseNails, ANailInACreatureFollowsItsPoseOrGoesWithADifferentMesh) {
    Room room(zsupport::box_room_map());
    impacts::EffectWorld world = room.world();
    NailImpact n = nail(1, 0);
    n.entity = 4;
    n.model = 9;
    n.corners = {0, 1, 2};
    n.weights = {0.5f, 0.25f, 0.25f};
    PoseMeshes poses;
    EXPECT_TRUE(loose_mark_update(n, world, poses, 0.1f, 800)) << "no pose this frame: kept as it is";
    poses[4] = {9, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}};
    ASSERT_TRUE(loose_mark_update(n, world, poses, 0.1f, 800));
    EXPECT_FLOAT_EQ(n.position.x, 1);
    EXPECT_FLOAT_EQ(n.position.y, 1);
    EXPECT_FLOAT_EQ(n.direction.z, -1);
    poses[4].vertices.resize(2);
    EXPECT_FALSE(loose_mark_update(n, world, poses, 0.1f, 800)) << "a corner past the mesh";
    poses[4] = {8, {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}};
    EXPECT_FALSE(loose_mark_update(n, world, poses, 0.1f, 800)) << "another model";
}

} // namespace
} // namespace zorva::view
