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

#include "src/view/overlay_services.h"
#include "zclient/receive.h"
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

} // namespace
} // namespace zorva::program
