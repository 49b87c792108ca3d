// The effect stages inside whole frames: the client's temporary entities, impact records and effect
// requests are used up every frame, and nothing waits for a view that never comes.
#include "src/view/frame_effects.h"
#include "src/view/frame_lines.h"

#include "tests/support/map_builder.h"
#include "tests/support/zorva_view/frame_doubles.h"

#include "zformats/bsp.h"

#include "zpart/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace zorva::view {
namespace {

class TestEffectsPort final : public EffectsPort {
public:
    zpart::EffectLibrary& library() override { return lib; }
    zpart::ParticleSystem& system() override { return sys; }
    bool& scripts_reloaded() override { return reloaded; }
    zpart::FileSource& files() override { return source; }
    const zformats::BspFile* map() override { return level ? &*level : nullptr; }
    std::shared_ptr<const zworld::HullModel> hulls() override { return level_hulls; }
    const impacts::AliasModelTable& alias_models() override { return aliases; }
    std::vector<ParticleRequest>& particle_requests() override { return requests; }
    std::vector<TracerShot>& tracer_shots() override { return shots; }

    zpart::EffectLibrary lib;
    zpart::ParticleSystem sys = zpart::part_system_new(zpart::ParticleSettings{});
    bool reloaded = false;
    zpart::MemoryFileSource source;
    std::vector<ParticleRequest> requests;
    std::vector<TracerShot> shots;
    std::optional<zformats::BspFile> level;
    std::shared_ptr<const zworld::HullModel> level_hulls;
    impacts::AliasModelTable aliases;
    // The level the client plays, compiled from `b`.
    void load(const zsupport::MapBuilder& b) {
        auto m = zformats::bsp_read(b.build());
        ASSERT_TRUE(m);
        level = std::move(*m);
        level_hulls = std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*level));
    }
};

struct Rig {
    zcore::CvarRegistry cvars;
    zui::Console console;
    FrameAssemblyState state;
    TestEffectsPort* port = nullptr;
    zclient::ClientState client = testing::frame_client(1);
    Rig() {
        state.render_port = std::make_unique<testing::FakeRenderer>();
        state.overlay = std::make_unique<testing::RecordingOverlay>();
        auto p = std::make_unique<TestEffectsPort>();
        port = p.get();
        state.stages = std::make_unique<FrameEffects>(std::move(p));
        state.model_table = testing::frame_model_table();
        client.map_name = "start";
    }
    void frame(bool with_view) {
        FrameInputs in;
        in.cvars = &cvars;
        in.console = &console;
        in.dt = 0.01f;
        in.client = &client;
        if (with_view) {
            in.has_view = true;
            in.main_view.warp_mode = 0;
            in.view_weapon.kind = 2;
            FrameViewInput v;
            v.rect = {0, 0, 640, 480};
            v.client = &client;
            v.view_state = &state.main_view;
            in.views.push_back(v);
        }
        host_render_frame(state, in);
    }
    FrameEffects& effects() { return static_cast<FrameEffects&>(*state.stages); }
    testing::FakeRenderer& renderer() { return static_cast<testing::FakeRenderer&>(*state.render_port); }
    void set(const char* name, const char* value) {
        if (!zcore::cvar_get(cvars, name)) zcore::cvar_register(cvars, name, value, 0);
        zcore::cvar_set(cvars, name, value);
    }
    void enhanced() {
        for (const char* n : {"r_enhancedfx", "r_enhancedparticles", "r_impact_bullets", "r_impact_nails",
                              "r_impact_scorches", "r_impact_fx"})
            set(n, "1");
        set("r_particle_quality", "2");
    }
};

// The box room with a teleporter pad standing in it at x 150..152, and a solid column at x 40..50 that
// hides part of it from the room's middle.
zsupport::MapBuilder teleporter_room() {
    auto b = zsupport::box_room_map();
    b.add_box({150, -64, 0}, {152, 64, 128}, zsupport::kMapWater, "*teleport");
    return b;
}

TEST(FrameEffects, QueuedTempEntitiesRunTheirClassicEffects) {
    Rig rig;
    rig.frame(true); // the level's first frame clears what the client kept of the last one
    rig.client.temp_entity_queue.push_back(zclient::TempEntity{zclient::kTeGunshot, 0, 0, {10, 0, 0}});
    rig.client.temp_entity_queue.push_back(zclient::TempEntity{zclient::kTeExplosion, 0, 0, {50, 0, 0}});
    const std::size_t before = rig.client.particles.size();
    rig.frame(true);
    EXPECT_TRUE(rig.client.temp_entity_queue.empty());
    EXPECT_GT(rig.client.particles.size(), before); // the classic bursts of both
    EXPECT_FALSE(rig.client.dlights.empty());       // the explosion's light
    // Their impacts are the next frame's records, and the client's list is used up then.
    EXPECT_EQ(rig.client.impacts.size(), 2u);
    rig.client.time += 0.01;
    rig.frame(true);
    EXPECT_TRUE(rig.client.impacts.empty());
    EXPECT_EQ(rig.effects().state().impact_records.size(), 2u);
    // The deferral the receive path set stays as it was.
    EXPECT_FALSE(rig.client.defer_temp_entities);
}

TEST(FrameEffects, EffectRequestsAreUsedUpEveryFrame) {
    Rig rig;
    rig.frame(true);
    for (int i = 0; i < 3; ++i) {
        rig.client.effect_requests.push_back(zclient::fx::Named{"TE_GUNSHOT", 0, {}, {0, 0, 0}, 20});
        rig.client.effect_requests.push_back(zclient::fx::Trail{"TR_ROCKET", 0, 0, {}, {1, 0, 0}, 2});
        rig.frame(true);
        EXPECT_TRUE(rig.client.effect_requests.empty());
        EXPECT_TRUE(rig.port->requests.empty());
    }
}

TEST(FrameEffects, NewLevelClearsWhatTheClientKeptOfTheOldOne) {
    Rig rig;
    rig.frame(true);
    rig.client.beams.push_back(zclient::Beam{});
    rig.client.dlights.push_back(zclient::Dlight{});
    rig.client.blood_points.push_back({});
    rig.frame(true);
    EXPECT_EQ(rig.client.beams.size(), 1u); // the same level keeps them
    rig.client.map_name = "e1m2";
    rig.frame(true);
    EXPECT_TRUE(rig.client.beams.empty());
    EXPECT_TRUE(rig.client.blood_points.empty());
}

// Debris on with a port that holds no debris system: nothing moves and nothing claims to be missing.
TEST(FrameEffects, DebrisOnWithoutADebrisSystemSaysNothing) {
    Rig rig;
    rig.set("r_debris", "1");
    for (int i = 0; i < 3; ++i) rig.frame(true);
    for (const std::string& line : rig.console.classic_lines)
        EXPECT_EQ(line.find("not available"), std::string::npos) << line;
}

// With `r_shotgun_tracers` on, each gunshot impact becomes a tracer shot from its shooter: one seen
// firing (a muzzle flash), else the player's own gun. Nails are no hitscan shots.
TEST(FrameEffects, GunshotsLeaveTracersFromTheirShooter) {
    Rig rig;
    rig.frame(true);
    const zcore::Vec3 gun = tracer_muzzle(ViewBlock{});
    struct Case {
        const char* tracers;
        bool shooter;
        std::size_t shots;
        zcore::Vec3 start;
    } cases[] = {{"0", false, 0, {}}, {"1", false, 1, gun}, {"1", true, 1, {0, 100, 16}}};
    for (const Case& c : cases) {
        rig.set("r_shotgun_tracers", c.tracers);
        rig.port->shots.clear();
        rig.client.entities[2].effects = c.shooter ? 2 : 0;
        rig.client.entities[2].origin = {0, 100, 0};
        rig.client.time += 0.01;
        rig.client.impacts.push_back(zclient::Impact{0, {255, 0, 100}});
        rig.client.impacts.push_back(zclient::Impact{1, {255, 0, 50}});
        rig.frame(true);
        ASSERT_EQ(rig.port->shots.size(), c.shots) << c.tracers << c.shooter;
        if (c.shots == 0) continue;
        EXPECT_EQ(rig.port->shots[0].end, (zcore::Vec3{255, 0, 100}));
        EXPECT_EQ(rig.port->shots[0].start, c.start);
        EXPECT_DOUBLE_EQ(rig.port->shots[0].spawn_time, rig.client.time);
        const auto& ranges = rig.renderer().frames.back().lines.ranges;
        EXPECT_TRUE(std::any_of(ranges.begin(), ranges.end(), [](const zframe::LineRange& r) {
            return line_range_mode_word(r) == 2;
        })) << "the glowing streak";
    }
    // A new level takes the shots of the old one.
    rig.client.map_name = "e1m2";
    rig.frame(true);
    EXPECT_TRUE(rig.port->shots.empty());
}

TEST(FrameEffects, WithoutAViewNothingWaits) {
    Rig rig;
    rig.client.effect_requests.push_back(zclient::fx::Named{"TE_GUNSHOT", 0, {}, {0, 0, 0}, 20});
    rig.client.temp_entity_queue.push_back(zclient::TempEntity{zclient::kTeGunshot, 0, 0, {10, 0, 0}});
    rig.client.impacts.push_back(zclient::Impact{0, {}});
    rig.port->requests.push_back(preq::Effect{"x", false, {}, {}, 1});
    rig.frame(false);
    EXPECT_TRUE(rig.client.effect_requests.empty());
    EXPECT_TRUE(rig.client.temp_entity_queue.empty());
    EXPECT_TRUE(rig.client.impacts.empty());
    EXPECT_TRUE(rig.port->requests.empty());
}

TEST(FrameEffects, ImpactsMarkTheWallAndHitsThrowSparksInTheRoom) {
    Rig rig;
    rig.port->load(zsupport::box_room_map());
    rig.enhanced();
    rig.frame(true);
    rig.client.time += 0.01;
    // A bullet from the middle of the room into the +x wall, and its hit.
    rig.client.impacts.push_back(zclient::Impact{0, {255, 0, 100}});
    rig.client.hits.push_back(zclient::Hit{0, {255, 0, 100}});
    rig.frame(true);
    EXPECT_EQ(rig.effects().state().marks.world_marks.size(), 1u);
    EXPECT_FALSE(rig.effects().state().hits.system.sparks.empty());
    EXPECT_TRUE(rig.client.hits.empty());
    ASSERT_FALSE(rig.renderer().frames.empty());
    const auto& lines = rig.renderer().frames.back().lines;
    EXPECT_GE(lines.ranges.size(), 2u) << "the mark and the sparks";
    EXPECT_EQ(rig.renderer().textures.size(), 2u) << "the mark atlas and the spark atlas";
    // A new level takes the marks of the old one and the models they posed with it.
    rig.effects().state().marks.pose_models[99] = std::nullopt;
    rig.client.map_name = "e1m2";
    rig.frame(true);
    EXPECT_TRUE(rig.effects().state().marks.world_marks.empty());
    EXPECT_FALSE(rig.effects().state().marks.pose_models.contains(99));
    EXPECT_TRUE(rig.effects().state().marks.atlas_ready);
}

TEST(FrameEffects, AShotOnATeleporterPadRipplesItInsteadOfItsOrdinaryEffects) {
    Rig rig;
    rig.port->load(teleporter_room());
    rig.enhanced();
    rig.set("r_teleportwindows", "1");
    rig.frame(true);
    rig.client.time += 0.01;
    const std::size_t before = rig.client.particles.size();
    rig.client.temp_entity_queue.push_back(zclient::TempEntity{zclient::kTeGunshot, 0, 0, {151, 0, 64}});
    rig.client.impacts.push_back(zclient::Impact{0, {151, 0, 64}});
    rig.frame(true);
    EXPECT_EQ(rig.client.particles.size(), before) << "the teleporter took the gunshot";
    EXPECT_TRUE(rig.effects().state().marks.world_marks.empty()) << "and the bullet left no hole";
    ASSERT_FALSE(rig.renderer().frames.empty());
    ASSERT_FALSE(rig.renderer().frames.back().teleport_effects.empty());
    EXPECT_NEAR(rig.renderer().frames.back().teleport_effects[0].position[0], 150, 2);
    // The windows off: the list goes at once, and a shot elsewhere runs as ever.
    rig.set("r_teleportwindows", "0");
    rig.client.time += 0.01;
    rig.client.temp_entity_queue.push_back(zclient::TempEntity{zclient::kTeGunshot, 0, 0, {-255, 0, 64}});
    rig.frame(true);
    EXPECT_TRUE(rig.renderer().frames.back().teleport_effects.empty());
    EXPECT_GT(rig.client.particles.size(), before);
}

TEST(FrameEffects, ABackwardSeekResetsTheImpactStateAndExpiresNothingElse) {
    Rig rig;
    rig.port->load(teleporter_room());
    rig.enhanced();
    rig.set("r_teleportwindows", "1");
    rig.frame(true);
    rig.client.time += 0.01;
    rig.client.impacts.push_back(zclient::Impact{0, {-255, 0, 64}}); // on the wall: no teleporter takes it
    rig.client.temp_entity_queue.push_back(zclient::TempEntity{zclient::kTeGunshot, 0, 0, {151, 0, 64}});
    rig.frame(true);
    auto& st = rig.effects().state();
    EXPECT_EQ(st.impact_records.size(), 1u);
    EXPECT_EQ(st.teleporters.ripples.size(), 1u);
    EXPECT_EQ(st.marks.world_marks.size(), 1u);
    rig.client.time -= 5;
    rig.frame(true);
    EXPECT_TRUE(st.impact_records.empty());
    EXPECT_TRUE(st.teleporters.ripples.empty());
    EXPECT_TRUE(st.teleporters.polygons) << "the level's teleporter faces stay";
    EXPECT_EQ(st.marks.world_marks.size(), 1u) << "the marks stay";
}

TEST(ExplosionSprites, OneWhereATeleporterTookAnExplosionIsHidden) {
    zclient::ClientState cl = testing::frame_client(2);
    cl.model_precache = {"", "progs/s_explod.spr", "progs/soldier.mdl"};
    cl.entities[2].origin = {100, 0, 0};
    cl.entities[3].origin = {100, 0, 0};
    cl.entities[3].model = 2;
    std::deque<impacts::TeleporterExplosion> recent{{{103, 0, 0}, 1}};
    EXPECT_FALSE(explosion_sprite_visible(cl, 2, recent));
    EXPECT_TRUE(explosion_sprite_visible(cl, 3, recent)) << "not a sprite";
    recent[0].position = {105, 0, 0};
    EXPECT_TRUE(explosion_sprite_visible(cl, 2, recent)) << "more than 4 units away";
    EXPECT_TRUE(explosion_sprite_visible(cl, 99, recent));
    // Explosions are kept 0.6 s, ripples 0.65 s while the windows are on.
    impacts::TeleporterImpacts t;
    t.explosions = {{{}, 1.0}, {{}, 1.5}};
    t.ripples = {{{}, 1.0f}, {{}, 1.5f}};
    teleporter_windows_upkeep(t, true, 1.62);
    EXPECT_EQ(t.explosions.size(), 1u);
    EXPECT_EQ(t.ripples.size(), 2u);
    teleporter_windows_upkeep(t, false, 1.62);
    EXPECT_TRUE(t.ripples.empty());
}

TEST(ImpactRecords, AtMost1024AndNoneOlderThanASecond) {
    std::deque<ImpactRecord> q;
    std::vector<zclient::Impact> fresh(1500, zclient::Impact{1, {}});
    fresh[1499].kind = 2;
    impact_records_upkeep(q, fresh, 10);
    EXPECT_TRUE(fresh.empty());
    ASSERT_EQ(q.size(), kMaxImpactRecords);
    EXPECT_EQ(q.back().impact.kind, 2); // the newest stay
    std::vector<zclient::Impact> later{zclient::Impact{0, {}}};
    impact_records_upkeep(q, later, 11.0);
    EXPECT_EQ(q.size(), kMaxImpactRecords);
    impact_records_upkeep(q, later, 11.5);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q.front().time, 11.0);
    // A time that is not a number expires everything rather than keeping it for ever.
    impact_records_upkeep(q, later, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(q.empty());
}

} // namespace
} // namespace zorva::view
