#include "src/program/sound_step.h"

#include "tests/support/format_builders.h"
#include "tests/support/map_builder.h"
#include "zformats/bsp.h"
#include "zworld/hull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zorva::program {
namespace {

// A closed cube of `half` units each way round the origin, all of one surface.
ReverbTracer cube_tracer(float half, SurfaceClass surface) {
    return [half, surface](const zcore::Vec3& a, const zcore::Vec3& b) {
        float best = 1;
        for (int i = 0; i < 3; ++i) {
            const float d = b[i] - a[i];
            if (d == 0) continue;
            const float t = ((d > 0 ? half : -half) - a[i]) / d;
            if (t >= 0 && t < best) best = t;
        }
        return ReverbHit{best, surface};
    };
}

std::vector<zsound::MixerEvent> take(zsound::SoundHandle& h) {
    std::lock_guard lock(h.queue()->mutex);
    return std::exchange(h.queue()->events, {});
}

zsound::SoundHandle handle() {
    return zsound::SoundHandle([](std::string_view) { return std::nullopt; }, 48000);
}

zcore::CvarRegistry sound_cvars(std::initializer_list<std::pair<const char*, const char*>> values) {
    zcore::CvarRegistry c;
    for (const char* n :
         {"volume", "bgmvolume", "s_vol_ambient", "s_vol_weapons", "s_vol_monsters", "s_vol_world", "s_hrtf",
          "s_occlusion", "snd_waterfx", "s_music_crossfade", "s_reverb", "s_reverb_amount"})
        zcore::cvar_register(c, n, "1", 0);
    for (const auto& [n, v] : values) zcore::cvar_set(c, n, v);
    return c;
}

TEST(SoundStepReverb, AClosedStoneCubeIsFullyEnclosed) {
    for (float amount : {1.0f, 2.0f}) {
        const ReverbEstimate e =
            reverb_estimate(cube_tracer(100, SurfaceClass::stone), {0, 0, 0}, amount, false);
        EXPECT_EQ(e.open, 0u);
        EXPECT_FLOAT_EQ(e.enclosure, 1);
        EXPECT_FLOAT_EQ(e.damping, 0.3f);
        EXPECT_NEAR(e.room, 0.26f, 0.005f);
        EXPECT_NEAR(e.wet, 0.158f * amount, 0.003f);
    }
}

TEST(SoundStepReverb, WaterSkyAndOpenRaysChangeTheEstimate) {
    EXPECT_FLOAT_EQ(reverb_estimate(cube_tracer(100, SurfaceClass::wood), {}, 1, true).damping, 0.88f);
    // Sky counts as open, and nothing absorbing gives the plain damping.
    const ReverbEstimate sky = reverb_estimate(cube_tracer(100, SurfaceClass::none), {}, 1, false);
    EXPECT_EQ(sky.open, 14u);
    EXPECT_FLOAT_EQ(sky.enclosure, 0);
    EXPECT_FLOAT_EQ(sky.damping, 0.45f);
    EXPECT_FLOAT_EQ(sky.wet, 0);
    const ReverbEstimate far = reverb_estimate(cube_tracer(5000, SurfaceClass::stone), {}, 1, false);
    EXPECT_EQ(far.open, 14u);
    // A tracer answering garbage is read as open, not as a hit behind the listener.
    const ReverbEstimate nan = reverb_estimate(
        [](auto&, auto&) {
            return ReverbHit{NAN, SurfaceClass::metal};
        },
        {}, 1, false);
    EXPECT_EQ(nan.open, 14u);
}

TEST(SoundStepReverb, TheBoxRoomsHullEnclosesItsMiddle) {
    auto map = zformats::bsp_read(zsupport::box_room_map().build());
    ASSERT_TRUE(map);
    const zworld::HullModel hulls = zworld::model_build_hulls(*map);
    impacts::EffectWorld world(*map, hulls, {});
    const ReverbEstimate e = reverb_estimate(hull_reverb_tracer(world), {0, 0, 128}, 1, false);
    EXPECT_EQ(e.open, 0u);
    EXPECT_FLOAT_EQ(e.enclosure, 1);
    EXPECT_GT(e.room, 0.22f);
    EXPECT_FLOAT_EQ(e.damping, 0.3f) << "stone walls";
}

// The rays are classed by the texture they hit: the sky ceiling counts as open, the planks absorb as wood.
TEST(SoundStepReverb, TheRaysKnowTheSurfacesTheyHit) {
    auto map = zformats::bsp_read(zsupport::effects_room_map().build());
    ASSERT_TRUE(map);
    const zworld::HullModel hulls = zworld::model_build_hulls(*map);
    impacts::EffectWorld world(*map, hulls, {});
    const ReverbTracer trace = hull_reverb_tracer(world);
    EXPECT_EQ(trace({64, 0, 64}, {64, 0, -64}).surface, SurfaceClass::wood);
    EXPECT_EQ(trace({-64, 0, 64}, {-64, 0, -64}).surface, SurfaceClass::stone);
    EXPECT_EQ(trace({0, 0, 64}, {0, 0, 64}).surface, std::nullopt) << "nothing hit";
    const ReverbEstimate e = reverb_estimate(trace, {64, 0, 128}, 1, false);
    EXPECT_GT(e.damping, 0.3f) << "the wood floor soaks up more than stone";
}

TEST(SoundStepSettings, SettingsAreSentOnceAndHeldToTheirRanges) {
    auto h = handle();
    SoundStepState s;
    auto cvars = sound_cvars({{"s_music_crossfade", "10"}, {"volume", "3"}});
    sound_settings_send(s, cvars, h);
    auto events = take(h);
    ASSERT_EQ(events.size(), 7u); // volume, music volume, gains, three switches, crossfade
    EXPECT_FLOAT_EQ(std::get<zsound::Volume>(events[0]).value, 1);
    EXPECT_FLOAT_EQ(std::get<zsound::MusicCrossfade>(events[6]).seconds, 3);
    sound_settings_send(s, cvars, h);
    EXPECT_TRUE(take(h).empty());
    zcore::cvar_set(cvars, "s_hrtf", "0");
    sound_settings_send(s, cvars, h);
    events = take(h);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(std::get<zsound::Hrtf>(events[0]).on);
}

TEST(SoundStepReverb, TurningReverbOffSendsTheDisabledReverbOnceAndOnAgainSmooths) {
    auto h = handle();
    SoundStepState s;
    auto cvars = sound_cvars({});
    const ReverbTracer stone = cube_tracer(100, SurfaceClass::stone);
    reverb_update(s, cvars, h, zcore::Vec3{}, &stone, false, 0);
    auto events = take(h);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::get<zsound::Reverb>(events[0]).settings.enabled);
    // Standing still within 0.08 s: no new estimate.
    reverb_update(s, cvars, h, zcore::Vec3{}, &stone, false, 0.05);
    EXPECT_TRUE(take(h).empty());
    zcore::cvar_set(cvars, "s_reverb", "0");
    reverb_update(s, cvars, h, zcore::Vec3{}, &stone, false, 1);
    reverb_update(s, cvars, h, zcore::Vec3{}, &stone, false, 2);
    events = take(h);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(std::get<zsound::Reverb>(events[0]).settings.enabled);
    zcore::cvar_set(cvars, "s_reverb", "1");
    const ReverbTracer wood = cube_tracer(100, SurfaceClass::wood);
    reverb_update(s, cvars, h, zcore::Vec3{}, &wood, false, 3);
    events = take(h);
    ASSERT_EQ(events.size(), 1u);
    // 35 % of the way from stone's 0.3 toward wood's 0.58.
    EXPECT_NEAR(std::get<zsound::Reverb>(events[0]).settings.damping, 0.3f + 0.35f * 0.28f, 1e-4);
}

} // namespace
} // namespace zorva::program

#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/local_server.h"
#include "src/program/menu_commands.h"
#include "src/program/tests/fixtures.h"
#include "zui/exec.h"

namespace zorva::program {
namespace {

TEST(SoundStep, TheListenerGoesOutEveryFrameAndTheReverbFollowsTheRoom) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    host->sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 48000);
    // Without a view: only the listener, with no position.
    sound_step(*host, 0.01);
    auto events = take(*host->sound);
    ASSERT_FALSE(events.empty());
    ASSERT_TRUE(std::holds_alternative<zsound::Listener>(events.back()));
    EXPECT_FALSE(std::get<zsound::Listener>(events.back()).state.ambient_valid);
    auto map = zformats::bsp_read(zsupport::box_room_map().build());
    ASSERT_TRUE(map);
    host->client_world.map = std::make_shared<const zformats::BspFile>(std::move(*map));
    host->main_view.present = true;
    host->main_view.camera.origin = {0, 0, 128};
    zcore::cvar_set(host->cvars, "s_reverb", "1");
    host->realtime = 1;
    sound_step(*host, 0.01);
    events = take(*host->sound);
    bool reverb = false;
    for (const auto& e : events)
        if (auto* r = std::get_if<zsound::Reverb>(&e)) reverb = r->settings.enabled && r->settings.wet > 0;
    EXPECT_TRUE(reverb);
    const auto& l = std::get<zsound::Listener>(events.back()).state;
    EXPECT_TRUE(l.ambient_valid);
    EXPECT_FALSE(l.under_water);
    EXPECT_FLOAT_EQ(l.origin[2], 128);
}

// A closed door between the listener and a sound muffles it as a wall would; opened (gone from the
// client's entities) it lets the sound through.
TEST(SoundStep, AClosedDoorOccludesASound) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    host->sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 48000);
    auto map = zformats::bsp_read(zsupport::effects_room_map().build());
    ASSERT_TRUE(map);
    host->client_world.map = std::make_shared<const zformats::BspFile>(std::move(*map));
    zcore::cvar_set(host->cvars, "s_occlusion", "1");
    host->main_view.present = true;
    host->main_view.camera = {{0, 0, 48}, {0, 0, 0}};
    zclient::ClientState& cl = host->client.state;
    cl.model_precache = {"", "maps/effects.bsp", "*1"};
    cl.entities.resize(6);
    cl.mtime[0] = 3;
    zclient::ClientEntity& door = cl.entities[5];
    door.model = 2;
    door.msg_time = 3;
    const auto occlusion_of_a_sound = [&] {
        take(*host->sound);
        sound_occlusion_start(*host, 4, 1, {200, 0, 48}, 1.0);
        for (const auto& e : take(*host->sound))
            if (const auto* o = std::get_if<zsound::ChannelOcclusion>(&e)) return o->occlusion;
        return -1.0f;
    };
    EXPECT_EQ(occlusion_of_a_sound(), 1.0f);
    door.msg_time = 2; // not in the latest message: the door has gone
    EXPECT_EQ(occlusion_of_a_sound(), 0.0f);
}

// The periodic pass probes a playing sound from where its entity is now: a monster that walks out from
// behind the closed door is heard clear; one that has left the latest message stays where it was heard.
TEST(SoundStep, TheOcclusionPassFollowsTheSoundsEntity) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    host->sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 48000);
    auto map = zformats::bsp_read(zsupport::effects_room_map().build());
    ASSERT_TRUE(map);
    host->client_world.map = std::make_shared<const zformats::BspFile>(std::move(*map));
    zcore::cvar_set(host->cvars, "s_occlusion", "1");
    host->main_view.present = true;
    host->main_view.camera = {{0, 0, 48}, {0, 0, 0}};
    zclient::ClientState& cl = host->client.state;
    cl.model_precache = {"", "maps/effects.bsp", "*1"};
    cl.entities.resize(6);
    cl.mtime[0] = 3;
    cl.entities[5].model = 2; // the closed door, x from 100 to 116
    cl.entities[5].msg_time = 3;
    zclient::ClientEntity& monster = cl.entities[4];
    monster.origin = {200, 0, 48};
    monster.msg_time = 3;
    host->realtime = 1;
    sound_occlusion_start(*host, 4, 1, monster.origin, 5.0);
    const auto pass = [&] {
        take(*host->sound);
        host->realtime += 0.1;
        sound_step(*host, 0.01);
        for (const auto& e : take(*host->sound))
            if (const auto* b = std::get_if<zsound::OcclusionBatch>(&e))
                for (const auto& d : b->dynamic)
                    if (d.entity == 4 && d.entity_channel == 1) return d.occlusion;
        return -1.0f;
    };
    EXPECT_EQ(pass(), 1.0f);
    monster.origin = {60, 0, 48};
    EXPECT_EQ(pass(), 0.0f);
    monster.origin = {200, 0, 48};
    monster.msg_time = 2; // gone from the latest message: probed where it was last seen, clear of the door
    EXPECT_EQ(pass(), 0.0f);
}

std::vector<zsound::Start> starts(zsound::SoundHandle& h, std::vector<zsound::SfxRef>* locals = nullptr) {
    std::vector<zsound::Start> out;
    for (auto& e : take(h))
        if (auto* op = std::get_if<zsound::ChannelOp>(&e)) {
            if (auto* s = std::get_if<zsound::Start>(&op->op)) out.push_back(*s);
            if (auto* l = std::get_if<zsound::Local>(&op->op); l && locals) locals->push_back(l->sound);
        }
    return out;
}

// `zorva +map start +set s_footsteps 1`, signed on in the sample room with a sound system at 22050 Hz;
// the player is alive and no menu is up, so the steps it takes reach the mixer.
std::unique_ptr<Host> walking_host(testing::GameFolder& folder) {
    auto host = testing::make_host(folder, {"+map", "start", "+set", "s_footsteps", "1"});
    host->port = 0;
    host->sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 22050);
    for (int i = 0; i < 30 && host->client.state.signon != 4; ++i) host_frame(*host, 1.0 / 72, {});
    zclient::ClientState& cs = host->client.state;
    if (cs.signon != 4 || cs.view_entity >= cs.entities.size() || !host->client_world.map) return nullptr;
    cs.stats[0] = 100;
    host->menu_page = kMenuNoPage; // the room's player is alive here: no death prompt over the walk
    take(*host->sound);
    return host;
}

TEST(SoundStep, FootstepsOfAPlayerWalkingTheRoomReachTheMixer) {
    testing::GameFolder folder{768, testing::playable_files()};
    auto host = walking_host(folder);
    ASSERT_TRUE(host) << "the sample room did not come up";
    zclient::ClientState& cs = host->client.state;
    // 2 s along the room at 320 units a second, one sound step per frame.
    std::vector<zsound::Start> steps;
    const double dt = 1.0 / 72;
    for (int i = 0; i <= 144; ++i) {
        cs.entities[cs.view_entity].origin = {-200 + static_cast<float>(320 * dt * i), 20, 24};
        cs.time += dt;
        host->realtime += dt;
        sound_step(*host, dt);
        for (auto& s : starts(*host->sound)) steps.push_back(s);
    }
    ASSERT_GE(steps.size(), 7u);
    EXPECT_LE(steps.size(), 9u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(steps[i].sound);
        EXPECT_EQ(steps[i].sound->name, fmt::format("footsteps/stone_{}", i % 4));
        EXPECT_FALSE(steps[i].sound->samples.empty());
        EXPECT_EQ(steps[i].attenuation, 0);
        EXPECT_FLOAT_EQ(steps[i].origin[2], 0);
    }
    EXPECT_EQ(host->sound_state.footsteps.clips->rate, 22050u) << "decoded at the mixer's rate";
    // The same walk while a demo seeks, or with the main menu up, plays no step.
    for (int still = 0; still < 2; ++still) {
        host->demo.seek_pending = still == 0;
        host->menu_page = still == 1 ? kMenuMainPage : kMenuNoPage;
        for (int i = 0; i <= 72; ++i) {
            cs.entities[cs.view_entity].origin = {-200 + static_cast<float>(320 * dt * i), 40, 24};
            cs.time += dt;
            host->realtime += dt;
            sound_step(*host, dt);
            EXPECT_TRUE(starts(*host->sound).empty()) << (still == 0 ? "seeking" : "in the menu");
        }
    }
    host->demo.seek_pending = false;
    host->menu_page = kMenuNoPage;
    // A volume that is not a number reads as the lowest loudness, never as a NaN volume.
    zcore::cvar_set(host->cvars, "s_footsteps_volume", "nan");
    for (int i = 145; i <= 220; ++i) {
        cs.entities[cs.view_entity].origin = {-200 + static_cast<float>(320 * dt * (i - 145)), 60, 24};
        cs.time += dt;
        host->realtime += dt;
        sound_step(*host, dt);
        for (auto& s : starts(*host->sound)) EXPECT_NEAR(s.volume, 0.1f * 0.48f, 1e-6f);
    }
}

// At half the game's speed (bullet time, a demo played slowly) a player running 320 units a second of game
// time covers 160 units a second as the player hears it: the steps are timed on real time, so they come at
// the 82-unit stride of that pace and at its loudness, clamp(160 / 280, 0.55, 1) x volume x 0.48, not at
// the full-speed run's 77-unit stride and full loudness.
TEST(SoundStep, FootstepsFollowRealTimeAtHalfTheGamesSpeed) {
    testing::GameFolder folder{768, testing::playable_files()};
    auto host = walking_host(folder);
    ASSERT_TRUE(host) << "the sample room did not come up";
    zclient::ClientState& cs = host->client.state;
    const float volume = zcore::cvar_value(host->cvars, "s_footsteps_volume").value_or(0.0f);
    ASSERT_FLOAT_EQ(volume, 0.6f);
    const double dt = 1.0 / 72, speed = 0.5;
    std::vector<zsound::Start> steps;
    std::vector<double> heard_at;
    for (int i = 0; i <= 2 * 72; ++i) {
        const double game_time = speed * dt * i;
        cs.entities[cs.view_entity].origin = {-200 + static_cast<float>(320 * game_time), 20, 24};
        cs.time += speed * dt;
        host->realtime += dt;
        sound_step(*host, dt);
        for (auto& s : starts(*host->sound)) {
            steps.push_back(s);
            heard_at.push_back(host->realtime);
        }
    }
    // 320 units walked in 2 s of real time: a step at every 82 of them.
    EXPECT_EQ(steps.size(), 3u);
    const float expected = std::clamp(160.0f / 280.0f, 0.55f, 1.0f) * volume * 0.48f;
    for (const auto& s : steps) EXPECT_NEAR(s.volume, expected, 2e-3f);
    for (std::size_t i = 1; i < heard_at.size(); ++i)
        EXPECT_NEAR(heard_at[i] - heard_at[i - 1], 82.0 / 160.0, 2 * dt) << "step " << i;
}

TEST(HitFeedback, KindsAreHeldAndUnchangedSettingsReuseOneSound) {
    zcore::CvarRegistry cvars;
    for (const char* n : {"s_hit_kind", "s_kill_kind", "s_kill_pitch", "s_hit_volume", "s_kill_volume"})
        zcore::cvar_register(cvars, n, "1", 0);
    struct Case {
        const char* value;
        zsound::FeedbackKind kind;
    };
    const Case cases[] = {{"12", zsound::FeedbackKind::Coin},
                          {"-3", zsound::FeedbackKind::Click},
                          {"2.9", zsound::FeedbackKind::Pop},
                          {"nan", zsound::FeedbackKind::Click}};
    for (const Case& c : cases) {
        zcore::cvar_set(cvars, "s_hit_kind", c.value);
        EXPECT_EQ(feedback_params_read(cvars, false).kind, c.kind) << c.value;
    }
    zcore::cvar_set(cvars, "s_hit_volume", "inf");
    EXPECT_TRUE(std::isfinite(feedback_params_read(cvars, false).volume));

    FeedbackSoundCache cache;
    hit_feedback_sound_play(cache, cvars, nullptr, true);
    EXPECT_FALSE(cache.entries[1]) << "nothing is made without sound output";
    auto h = handle();
    std::vector<zsound::SfxRef> played;
    hit_feedback_sound_play(cache, cvars, &h, true);
    hit_feedback_sound_play(cache, cvars, &h, true);
    starts(h, &played);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], played[1]) << "unchanged settings reuse one sound";
    zcore::cvar_set(cvars, "s_kill_pitch", "1.5");
    hit_feedback_sound_play(cache, cvars, &h, true);
    starts(h, &played);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_NE(played[2], played[1]);
    EXPECT_FALSE(cache.entries[0]) << "the hit group is its own";
}

TEST(HitFeedback, ThePreviewPlaysRegardlessOfTheSwitchAndSaysItsUsage) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    testing::RecordingSink out;
    host->console.error_sink = &out;
    host->sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 48000);
    ASSERT_EQ(zcore::cvar_value(host->cvars, "s_hitfeedback"), 0.0f);
    auto run = [&](std::string_view text) {
        zcore::cbuf_add_text(host->command_buffer, text, zcore::CmdOrigin::console);
        zui::cbuf_execute(*host);
    };
    zui::cbuf_execute(*host); // the start-up script
    take(*host->sound);
    out.text_.clear();
    run("hitfeedback_preview\nhitfeedback_preview Kill\n");
    EXPECT_EQ(out.text_, "hitfeedback_preview <hit|kill>\nhitfeedback_preview <hit|kill>\n");
    std::vector<zsound::SfxRef> played;
    run("hitfeedback_preview kill\nhitfeedback_preview hit\n");
    starts(*host->sound, &played);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], host->sound_state.feedback.entries[1]->sound);
    EXPECT_EQ(played[1], host->sound_state.feedback.entries[0]->sound);
    host->console.error_sink = &zui::stderr_sink();
}

// The extra players' hits and kills reach the mixer through the same cache, only with the switch on.
TEST(HitFeedback, AnExtraPlayersKillPlaysWithTheSwitchOn) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    host->sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 48000);
    host->split_players.resize(1);
    zcore::cvar_set(host->cvars, "s_hitfeedback", "1");
    host->split_hit_feedback[0].pending = 1; // a kill
    take(*host->sound);
    client_step(*host, 0.01);
    std::vector<zsound::SfxRef> played;
    starts(*host->sound, &played);
    ASSERT_EQ(played.size(), 1u);
    ASSERT_TRUE(host->sound_state.feedback.entries[1]);
    EXPECT_EQ(played[0], host->sound_state.feedback.entries[1]->sound);
    zcore::cvar_set(host->cvars, "s_hitfeedback", "0");
    host->split_hit_feedback[0].pending = 0; // a hit
    host->realtime += 1;
    client_step(*host, 0.01);
    starts(*host->sound, &played);
    EXPECT_EQ(played.size(), 1u);
}

// The other local players' ears: each signed-on extra split-screen player at its eye (player 1 is the
// listener itself); alone, no extra points are sent. Five slots hold the five extra players of six.
TEST(SoundStep, SplitScreenEarsAreTheExtraPlayers) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    host->sound = std::make_unique<zsound::SoundHandle>([](std::string_view) { return std::nullopt; }, 48000);
    auto signed_on = [](zclient::ClientState& c, uint64_t entity, zcore::Vec3 origin) {
        c.signon = 4;
        c.view_entity = entity;
        c.view_height = 22;
        c.entities.resize(entity + 1);
        c.entities[entity].origin = origin;
    };
    signed_on(host->client.state, 1, {10, 20, 30});
    host->split_players.resize(1);
    auto listener = [&] {
        take(*host->sound);
        sound_step(*host, 0.01);
        std::optional<zsound::ListenerState> out;
        for (auto& e : take(*host->sound))
            if (auto* l = std::get_if<zsound::Listener>(&e)) out = l->state;
        return out;
    };
    auto alone = listener();
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->extra_count, 0u); // the extra player has not signed on
    signed_on(host->split_players[0].client, 2, {-5, 0, 0});
    auto split = listener();
    ASSERT_TRUE(split);
    ASSERT_EQ(split->extra_count, 1u);
    EXPECT_EQ(split->extra[0].entity, 2);
    EXPECT_EQ(split->extra[0].origin, (zsound::Vec3{-5, 0, 22}));
}

// The frame's own sounds go out from the first frame of a host with sound, not only once `play` has been
// typed: here a sound only the extra split-screen player is near enough to hear.
TEST(SoundStep, TheFramesSoundPortIsThereFromTheFirstFrame) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    const auto wav = zsupport::build_wav_pcm(1, 11025, 16, std::vector<uint8_t>(200, 1));
    host->sound = std::make_unique<zsound::SoundHandle>(
        [wav](std::string_view path) -> std::optional<std::vector<uint8_t>> {
            if (path == "sound/misc/far.wav") return wav;
            return std::nullopt;
        },
        48000);
    host->client.state.sound_precache = {"", "misc/far.wav"};
    sound_step(*host, 0.01);
    take(*host->sound);
    zclient::ev::StartSound far;
    far.sound = 1;
    far.entity = 7;
    far.channel = 2;
    far.origin = {4000, 0, 0};
    far.volume = 1;
    far.attenuation = 1;
    std::vector<zclient::ClientEvent> events{far};
    split_player_sounds(*host, events);
    const auto started = starts(*host->sound);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].entity, 7);
    EXPECT_EQ(started[0].entity_channel, 2);
    ASSERT_TRUE(started[0].sound);
    EXPECT_EQ(started[0].sound->name, "misc/far.wav");
}

} // namespace
} // namespace zorva::program
