// The effect stages inside whole frames: the client's temporary entities, impact records and effect
// requests are used up every frame, and nothing waits for a view that never comes.
#include "src/view/frame_effects.h"

#include "tests/support/zorva_view/frame_doubles.h"

#include "zpart/effects.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorva::view {
namespace {

class TestEffectsPort final : public EffectsPort {
public:
    zpart::EffectLibrary& library() override { return lib; }
    zpart::ParticleSystem& system() override { return sys; }
    bool& scripts_reloaded() override { return reloaded; }
    zpart::FileSource& files() override { return source; }
    const zformats::BspFile* map() override { return nullptr; }
    const zworld::HullModel* hulls() override { return nullptr; }
    std::vector<ParticleRequest>& particle_requests() override { return requests; }
    std::vector<TracerShot>& tracer_shots() override { return shots; }

    zpart::EffectLibrary lib;
    zpart::ParticleSystem sys = zpart::part_system_new(zpart::ParticleSettings{});
    bool reloaded = false;
    zpart::MemoryFileSource source;
    std::vector<ParticleRequest> requests;
    std::vector<TracerShot> shots;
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
};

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
