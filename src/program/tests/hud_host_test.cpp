// What the HUD reads of the host each frame: the face's pain after a damage message, and each view's aim
// with the aim assist's lock, traced in the local server.
#include "src/program/client_events.h"
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/hud_host.h"
#include "src/program/level_stats.h"
#include "src/program/local_server.h"
#include "src/program/split.h"
#include "src/program/tests/fixtures.h"
#include "src/program/tests/split_rig.h"

#include "src/program/client_step.h"
#include "src/view/frame_overlay.h"
#include "src/view/overlay_services.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zserver/server_probe.h"
#include "zclient/receive.h"
#include "znet/msg.h"
#include "znet/protocol.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::program {
namespace {

// A host with "start" running and player 1 in it, as the frame's HUD sees it.
struct PlayingHost {
    testing::PlayHost play{1};
    Host* host = play.host.get();
    PlayingHost() {
        host->frame_assembly.client = &host->client.state;
        host->map_name = "start";
        host->console.forced = false; // a game runs: the console is not held down
    }
};

TEST(HudHost, ADamageMessageMakesTheFaceFlinchForAFifthOfASecond) {
    PlayingHost h;
    zclient::ClientState& cs = h.host->client.state;
    hud_host_fill(*h.host);
    EXPECT_FALSE(h.host->hud_host.face_pain);
    cs.events.push_back(zclient::ev::Damage{0, 15, {100, 0, 0}});
    auto rh = client_receive_host(*h.host);
    zclient::cl_process_events(h.host->client.receive.events, cs, *rh);
    hud_host_fill(*h.host);
    EXPECT_TRUE(h.host->hud_host.face_pain);
    cs.time += 0.25;
    hud_host_fill(*h.host);
    EXPECT_FALSE(h.host->hud_host.face_pain);
}

TEST(HudHost, EachViewAimsFromItsEyeWithItsOwnAssistLock) {
    PlayingHost h;
    zclient::ClientState& cs = h.host->client.state;
    cs.entities.resize(2);
    cs.view_entity = 1;
    cs.entities[cs.view_entity].origin = {10, 20, 30};
    cs.view_height = 22;
    cs.view_angles = {0, 90, 0};
    h.host->input.autoaim.locked = true;
    SplitPlayer extra;
    extra.client.signon = 4;
    extra.client.view_angles = {90, 0, 0}; // looking straight down
    extra.input.autoaim.engaged = true;
    h.host->split_players.push_back(std::move(extra));
    SplitPlayer joining; // not in the game yet: no view, no aim
    joining.client.signon = 2;
    h.host->split_players.push_back(std::move(joining));

    view::OverlayState ov;
    overlay_views_fill(*h.host, ov);
    ASSERT_EQ(ov.views.size(), 2u);
    EXPECT_EQ(ov.server, h.host->server.get()) << "a local game traces in its own server";
    const view::OverlayView& main = ov.views[0];
    EXPECT_EQ(main.entity, cs.view_entity);
    EXPECT_EQ(main.eye, (zcore::Vec3{10, 20, 52}));
    EXPECT_NEAR(main.dir.x, 0, 1e-6);
    EXPECT_NEAR(main.dir.y, 1, 1e-6);
    EXPECT_TRUE(main.locked);
    EXPECT_FALSE(main.engaged);
    EXPECT_NEAR(ov.views[1].dir.z, -1, 1e-6);
    EXPECT_FALSE(ov.views[1].locked);
    EXPECT_TRUE(ov.views[1].engaged);

    // The box room has nothing that takes damage; without a server nothing is traced at all.
    view::ProgramOverlay overlay;
    EXPECT_FALSE(overlay.aim_trace(ov, 0));
    EXPECT_FALSE(overlay.aim_trace(ov, 7));
    ov.server = nullptr;
    EXPECT_FALSE(overlay.aim_trace(ov, 0));
}

TEST(HudHost, ANewPersonalBestOnTheSameMapShowsAtOnce) {
    PlayingHost h;
    Host& host = *h.host;
    zcore::cvar_set(host.cvars, "hud_layout", "pb@tr");
    zclient::ClientState& cs = host.client.state;
    auto pb_frame = [&] {
        hud_host_fill(host);
        zui::DrawContext ctx;
        ctx.width = 640;
        ctx.height = 480;
        ctx.scale = 2;
        hud::HudFrame frame;
        hud::hud_update(frame, host.hud, host.hud_host, ctx);
        return frame;
    };
    level_run_begin(host);
    hud::HudFrame f = pb_frame();
    EXPECT_EQ(f.pb_status, 0u) << "no time on this map yet";
    cs.intermission = 1;
    cs.intermission_time = 42.5;
    level_end_record(host);
    f = pb_frame();
    EXPECT_EQ(f.pb_status, 1u);
    EXPECT_FLOAT_EQ(f.pb_time, 42.5f);
    // A skill typed during the level is the next level's: the best shown is still this level's.
    zcore::cvar_set(host.cvars, "skill", "3");
    f = pb_frame();
    EXPECT_EQ(f.pb_status, 1u);
    EXPECT_FLOAT_EQ(f.pb_time, 42.5f);
}

TEST(HudHost, GameplayInputsJoinPlayerOnesSequenceWhileTheLayoutShowsOne) {
    PlayingHost h;
    Host& host = *h.host;
    using Kind = zinput::InputEventKind;
    auto event = [](Kind kind, int32_t key, uint8_t code, bool down, float x = 0) {
        zinput::InputEvent e;
        e.kind = kind;
        e.key = key;
        e.code = code;
        e.down = down ? 1 : 0;
        e.x = x;
        return e;
    };
    const zinput::InputEvent w = event(Kind::key, 'w', 0, true);
    input_sequence_record(host, std::nullopt, w);
    EXPECT_TRUE(host.input_sequence.entries.empty()) << "no input sequence element: nothing kept";
    host.hud.layout = hud::hud_layout_parse("inputsequence@bc");
    host.menu_page = kMenuNoPage;
    host.console.open = false;
    host.glyph_family = 2;
    host.input.key_down['a'] = 1;
    for (const zinput::InputEvent& e :
         {w, event(Kind::key, 'w', 0, false), event(Kind::key, zinput::K_ESCAPE, 0, true),
          event(Kind::key, 'a', 0, true), event(Kind::wheel, 0, 0, false, -1),
          event(Kind::mouse_button, 0, 1, true), event(Kind::pad_button, 0, 0, true),
          event(Kind::pad_axis, 0, 5, false, 0.9f), event(Kind::pad_axis, 0, 0, false, 0.8f),
          event(Kind::mouse_motion, 0, 0, false, 5)})
        input_sequence_record(host, std::nullopt, e);
    std::vector<uint32_t> keys;
    for (const auto& entry : host.input_sequence.entries) keys.push_back(entry.tag == 0 ? entry.key : 0);
    // w; no release, no Escape, not the held a; the wheel down, mouse 1, the south button, the right
    // trigger and the stick's arrow.
    EXPECT_EQ(keys, (std::vector<uint32_t>{119, 206, 200, 217, 222, 0}));
    ASSERT_FALSE(host.input_sequence.entries.empty());
    EXPECT_EQ(host.input_sequence.entries.front().style, 2) << "the glyph style of player 1's device";
    // The console up takes the keys: they are not gameplay.
    host.console.open = true;
    input_sequence_record(host, std::nullopt, w);
    EXPECT_EQ(host.input_sequence.entries.size(), keys.size());
}

TEST(HudHost, EverySplitPlayerKeepsItsOwnMovementSample) {
    testing::PlayHost p(4);
    p.set("cl_splitscreen", "2");
    split_players_sync(*p.host);
    ASSERT_EQ(p.host->split_players.size(), 1u);
    local_server_step(*p.host, 0.05);
    SplitPlayer& two = p.host->split_players[0];
    ASSERT_EQ(two.client.signon, 4);
    // A stale result in the extra player's sample: the tick samples that player's own slot, whose entity
    // in this placeholder game is not a walking, living player, so the sample starts over.
    two.movement.jump_kind = 0;
    two.movement.valid = true;
    p.host->hud.layout = hud::hud_layout_parse("strafe@bc");
    local_server_step(*p.host, 0.05);
    EXPECT_EQ(two.movement.jump_kind, 2u);
    EXPECT_FALSE(two.movement.valid);
    // And the view of that player draws from it.
    p.host->frame_assembly.client = &p.host->client.state;
    view::OverlayState ov;
    overlay_views_fill(*p.host, ov);
    ASSERT_EQ(ov.views.size(), 2u);
    EXPECT_EQ(ov.views[1].movement, &two.movement);
    EXPECT_EQ(ov.views[0].movement, &p.host->movement_sample);
}

// Player 2 in a split-screen game on the local server, signed on; the frame's two views on a 640 x 480
// screen in rows; player 2's health element hides itself while the value stays the same.
struct SplitPlaying {
    testing::PlayHost p{4};
    Host& host = *p.host;
    zorva::view::testing::FakeRenderer* renderer = nullptr;
    SplitPlaying() {
        p.set("cl_splitscreen", "2");
        split_players_sync(host);
        local_server_step(host, 0.05);
        auto port = std::make_unique<zorva::view::testing::FakeRenderer>();
        renderer = port.get();
        host.frame_assembly.render_port = std::move(port);
        host.frame_assembly.client = &host.client.state;
        p.set("hud_hitmarkers", "1");
        p.set("crosshair", "0");
        p.set("hud_layout", "health@bl,i");
    }
    SplitPlayer& two() { return host.split_players.at(0); }
    // A confirmation from the server, as it tells any attacker: a line in that player's reliable message.
    void confirm(uint64_t slot, bool kill) {
        znet::MsgWriter& msg = zsupport::probe_slot(*host.server, slot).message;
        znet::msg_write_byte(msg, znet::proto::svc_stufftext);
        znet::msg_write_string(msg, kill ? "//zhit 1\n" : "//zhit 0\n");
        local_server_step(host, 0.05);
        client_step(host, 0.05);
    }
    // The red of the kill marker's fills in the upper (player 1) and the lower (player 2) view.
    std::pair<std::size_t, std::size_t> kill_fills() {
        EXPECT_TRUE(host.subsystems->render_frame(host, 0.01));
        const zframe::FrameDesc& f = renderer->frames.back();
        EXPECT_EQ(f.views.size(), 2u);
        std::pair<std::size_t, std::size_t> n{0, 0};
        for (const auto& c : f.draw_commands)
            if (const auto* fill = std::get_if<zframe::DrawFill>(&c);
                fill && fill->colour == hud::kCrosshairPalette[5])
                ++(fill->y < 240 ? n.first : n.second);
        return n;
    }
    // The split-screen pass over the host's own views and layout: whether player 2's health element draws.
    bool player_two_health_drawn() {
        view::OverlayState ov;
        overlay_views_fill(host, ov);
        hud_host_fill(host);
        EXPECT_EQ(ov.views.size(), 2u);
        ov.width = 640;
        ov.height = 480;
        ov.has_3d = true;
        ov.split_views = 1;
        ov.viewports = {{0, 0, 640, 240}, {0, 240, 640, 240}};
        ov.now = host.realtime;
        zorva::view::testing::RecordingOverlay services;
        services.hud.elements = host.hud.layout;
        services.hud.rects = {hud::HudRect{8, 200, 40, 20}};
        const view::HudInputs in = view::hud_inputs_gather(ov, services, host.cvars, host.input, 0, {}, 2);
        std::vector<zframe::DrawCmd> draw;
        view::frame_overlay_build(ov, services, in, host.cvars, draw);
        for (std::size_t i = 0; i < services.log.size(); ++i)
            if (services.log[i] == "hud_element" && services.args[i].view == 1) return true;
        return false;
    }
};

TEST(HudHost, AnExtraPlayersHitMarksItsOwnViewAndNotPlayerOnes) {
    SplitPlaying s;
    ASSERT_EQ(s.two().client.signon, 4);
    EXPECT_EQ(s.kill_fills(), (std::pair<std::size_t, std::size_t>{0, 0}));
    s.confirm(s.two().slot, true);
    EXPECT_TRUE(s.two().hit_marker.kill);
    EXPECT_DOUBLE_EQ(s.two().hit_marker.marker_until, s.host.realtime + 0.35);
    EXPECT_EQ(s.host.hit_marker.marker_until, 0) << "player 1 hit nothing";
    const auto [one, two] = s.kill_fills();
    EXPECT_EQ(one, 0u);
    EXPECT_GT(two, 0u) << "the kill marker in player 2's colour for kills";
    // Faded after its 0.35 s; a new level leaves none behind.
    s.host.realtime += 0.4;
    EXPECT_EQ(s.kill_fills(), (std::pair<std::size_t, std::size_t>{0, 0}));
    s.confirm(s.two().slot, false);
    EXPECT_DOUBLE_EQ(s.two().hit_marker.marker_until, s.host.realtime + 0.22);
    new_level_resets(s.host);
    EXPECT_EQ(s.two().hit_marker.marker_until, 0);
}

// The jump-timing element's last result is the level's: a new level starts every player's movement
// samples afresh, as a disconnect does.
TEST(HudHost, ANewLevelForgetsEveryPlayersJumps) {
    SplitPlaying s;
    for (hud::MovementSample* m : {&s.host.movement_sample, &s.two().movement}) {
        m->jump_kind = 0; // an early jump
        m->jump_frames = 3;
        m->initialised = true;
        m->valid = true;
    }
    new_level_resets(s.host);
    for (const hud::MovementSample* m : {&s.host.movement_sample, &s.two().movement}) {
        EXPECT_EQ(m->jump_kind, 2u);
        EXPECT_FALSE(m->initialised);
        EXPECT_FALSE(m->valid);
    }
}

TEST(HudHost, AnExtraPlayersFaceFlinchesAtItsOwnDamage) {
    SplitPlaying s;
    ASSERT_EQ(s.two().client.signon, 4);
    // A damage message to player 2, drawn by the frame into that player's view.
    s.two().client.events.push_back(zclient::ev::Damage{0, 15, {100, 0, 0}});
    EXPECT_TRUE(s.host.subsystems->render_frame(s.host, 0.01));
    view::OverlayState ov;
    overlay_views_fill(s.host, ov);
    ASSERT_EQ(ov.views.size(), 2u);
    EXPECT_TRUE(ov.views[1].face_pain);
    EXPECT_FALSE(ov.views[0].face_pain) << "player 1 was not hurt";
    // A fifth of a second on player 2's own clock.
    s.two().client.time += 0.25;
    overlay_views_fill(s.host, ov);
    EXPECT_FALSE(ov.views[1].face_pain);
}

TEST(HudHost, AnExtraPlayersAutoHidingElementFadesByItsOwnValue) {
    SplitPlaying s;
    ASSERT_EQ(s.two().client.signon, 4);
    s.host.hud.layout = hud::hud_layout_parse("health@bl,i");
    ASSERT_TRUE(s.host.hud.layout.at(0).on_change);
    s.two().client.stats[0] = 100;
    EXPECT_TRUE(s.player_two_health_drawn());
    // 3.5 s with the same health: gone, also while player 1's own value changes.
    s.host.realtime += 2;
    EXPECT_TRUE(s.player_two_health_drawn());
    s.host.realtime += 2;
    s.host.client.state.stats[0] = 40;
    EXPECT_FALSE(s.player_two_health_drawn());
    // Player 2 hurt: shown again.
    s.two().client.stats[0] = 90;
    EXPECT_TRUE(s.player_two_health_drawn());
}

} // namespace
} // namespace zorva::program
