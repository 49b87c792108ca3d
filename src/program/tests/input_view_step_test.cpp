// The player input step, bullet time and the game speed, the view step and the menu key repeat.
#include "src/hud/editor.h"
#include "src/program/dispatch.h"
#include "src/program/input_step.h"
#include "src/program/tests/split_rig.h"
#include "src/program/view_step.h"

#include "tests/support/zorva_host/host_doubles.h"
#include "tests/support/zorva_program/recording_menus.h"
#include "tests/support/zserver/server_probe.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorva::program {
namespace {

using testing::PlayHost;

// A local custom game with player 1 alive in it.
struct StepHost : PlayHost {
    explicit StepHost(uint64_t slots = 1) : PlayHost(slots) {
        zsupport::probe_set_custom_game(*host->server, true);
        host->client.state.stats[0] = 100;
        host->console.forced = false;
        host->console.open = false;
        set("deathmatch", "0");
    }
    void hold(zinput::Button b, bool down) {
        auto& kb = host->input.button(b);
        kb.state = down ? static_cast<uint8_t>(zinput::KB_HELD | zinput::KB_PRESSED) : 0;
    }
};

TEST(FreeCameraMove, YawSnapsToTheAngleGridAndWraps) {
    MoveSettings m;
    zinput::InputFrame f;
    Camera cam;
    f.yaw = 0.003f; // below one grid step
    freecam_move(cam, f, m, 1.0f / 60);
    EXPECT_EQ(cam.angles.y, 0);
    f.yaw = -1;
    freecam_move(cam, f, m, 1.0f / 60);
    EXPECT_NEAR(cam.angles.y, 359.0, 0.006);
    EXPECT_EQ(std::fmod(cam.angles.y / (360.0 / 65536), 1.0), 0.0);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f}) {
        f.yaw = bad;
        freecam_move(cam, f, m, 1.0f / 60);
        EXPECT_GE(cam.angles.y, 0);
        EXPECT_LT(cam.angles.y, 360);
        EXPECT_TRUE(std::isfinite(cam.origin.x));
    }
}

TEST(FreeCameraMove, TheInputMovesTheCameraNotThePlayer) {
    StepHost s;
    s.set("cl_forwardspeed", "400");
    s.host->freecam = {true, Camera{{0, 0, 100}, {0, 0, 0}}, "start"};
    s.hold(zinput::Button::forward, true);
    s.hold(zinput::Button::attack, true);
    player_input_step(*s.host, 0.5);
    EXPECT_TRUE(s.host->freecam.on);
    EXPECT_GT(s.host->freecam.camera.origin.x, 0);
    EXPECT_EQ(s.host->pending_buttons, (std::array<uint8_t, 4>{}));
    EXPECT_EQ(s.host->pending_move.forward_move, 0);
    // The server sends what the camera sees from where it was at the start of the step.
    const zserver::Client& slot = zsupport::probe_slot(*s.host->server, *s.host->client.local_slot);
    EXPECT_TRUE(slot.extra_view);
    EXPECT_EQ(slot.extra_view_origin, (zcore::Vec3{0, 0, 100}));
    // A new map switches it off, and the server stops looking from it.
    s.host->client.state.map_name = "e1m2";
    player_input_step(*s.host, 0.1);
    EXPECT_FALSE(s.host->freecam.on);
    EXPECT_NE(s.text().find("freecam OFF\n"), std::string::npos);
    EXPECT_FALSE(slot.extra_view);
}

TEST(WeaponPick, NeedsTheWeaponAndItsAmmunition) {
    zclient::ClientState c;
    c.items = 0x40; // the Thunderbolt
    EXPECT_FALSE(weapon_pick_accept(c, 8)) << "no cells";
    c.stats[9] = 5;
    EXPECT_TRUE(weapon_pick_accept(c, 8));
    EXPECT_FALSE(weapon_pick_accept(c, 7));
    c.items = 0x1000;
    EXPECT_TRUE(weapon_pick_accept(c, 1)) << "the axe needs no ammunition";

    StepHost s;
    s.host->client.state.items = 0x40;
    s.host->input.impulse = 8;
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->pending_impulse, 0);
    s.host->client.state.stats[9] = 1;
    s.host->input.impulse = 8;
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->pending_impulse, 8);
}

TEST(GogglesChoice, StickLeftAndReleaseTogglesNightVision) {
    EXPECT_EQ(goggles_kind_at(-1, 0), 0); // left
    EXPECT_EQ(goggles_kind_at(0, -1), 0); // up
    EXPECT_EQ(goggles_kind_at(0, 1), 1);  // down
    StepHost s;
    s.set("addon_goggles", "1");
    s.hold(zinput::Button::equipwheel, true);
    s.host->input.wheel_dir[0] = -1;
    s.host->input.wheel_dir[1] = 0;
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->goggles, (std::array<bool, 2>{false, false}));
    s.hold(zinput::Button::equipwheel, false);
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->goggles, (std::array<bool, 2>{true, false}));
    // In deathmatch they go off and cannot be chosen.
    s.set("deathmatch", "1");
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->goggles, (std::array<bool, 2>{false, false}));
}

TEST(AutoSwitch, SwitchesBackOnARemoteServerWithAutoswitchOff) {
    const auto order = zcore::weapon_priority_parse(zcore::kWeaponPriorityDefault);
    EXPECT_EQ(weapon_switch_back(false, order, 0x1, 0x1, 0x4, 0x5), 2);
    EXPECT_EQ(weapon_switch_back(true, order, 0x1, 0x1, 0x4, 0x5), 0);
    EXPECT_EQ(weapon_switch_back(false, order, 0x1, 0x5, 0x4, 0x5), 0) << "nothing new was picked up";
    StepHost s;
    s.host->client.local_slot.reset(); // a remote game
    s.set("cl_autoswitch", "0");
    s.host->client.state.stats[10] = 0x1;
    s.host->client.state.items = 0x1;
    player_input_step(*s.host, 0.01);
    s.host->client.state.stats[10] = 0x4;
    s.host->client.state.items = 0x5;
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->pending_impulse, 2);
    // Just after a weapon key of the player's own, the pickup's switch stands.
    StepHost t;
    t.host->client.local_slot.reset();
    t.set("cl_autoswitch", "0");
    t.host->client.state.stats[10] = 0x1;
    t.host->client.state.items = 0x1 | 0x1000;
    t.host->input.impulse = 1;
    player_input_step(*t.host, 0.01);
    t.host->pending_impulse = 0; // the tick sent it
    t.host->realtime += 0.1;
    t.host->client.state.stats[10] = 0x4;
    t.host->client.state.items = 0x5 | 0x1000;
    player_input_step(*t.host, 0.01);
    EXPECT_EQ(t.host->pending_impulse, 0);
}

// With switching on, a pickup's switch stands only when the new weapon ranks above the one held (the
// server's rule for its own players); the switch-back's impulse is the old weapon's number.
TEST(AutoSwitch, WithAutoswitchOnTheSwitchBackFollowsThePriorityList) {
    struct Case {
        const char* order;
        int32_t w0, i0, w, i;
        uint8_t back;
    };
    const Case cases[] = {
        {"8 7 5 6 3 4 2 1", 0x20, 0x20, 0x40, 0x60, 0},      // rockets, then the thunderbolt: stands
        {"8 7 5 6 3 4 2 1", 0x20, 0x20, 0x2, 0x22, 7},       // rockets, then the super shotgun: back
        {"8 7 5 6 3 4 2 1", 0x1, 0x1, 0x4, 0x5, 0},          // shotgun, then the nailgun: stands
        {"1 2 3 4 5 6 7 8", 0x1, 0x1, 0x4, 0x5, 2},          // the player ranks the shotgun higher
        {"1 2 3 4 5 6 7 8", 0x1000, 0x1000, 0x1, 0x1001, 1}, // the axe first: back to the axe
        {"2", 0x1, 0x1, 0x40, 0x41, 2},                      // a short list puts the rest after it
        {"garbage", 0x40, 0x40, 0x20, 0x60, 8},              // any text gives the default order
        {"8 7 5 6 3 4 2 1", 0x3, 0x3, 0x4, 0x7, 0},          // two bits in hand: no weapon to go back to
        {"8 7 5 6 3 4 2 1", 0x20, 0x20, 0x80, 0xA0, 0},      // not a weapon bit that was gained
        {"8 7 5 6 3 4 2 1", 0x20, 0x20, 0x2, 0x2, 0},        // the old weapon is gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.order << " from " << c.w0 << " to " << c.w);
        const auto order = zcore::weapon_priority_parse(c.order);
        EXPECT_EQ(weapon_switch_back(true, order, c.w0, c.i0, c.w, c.i), c.back);
    }
    // On a remote server the step reads the list from cl_weaponpriority.
    StepHost s;
    s.host->client.local_slot.reset();
    s.set("cl_autoswitch", "1");
    s.set("cl_weaponpriority", "1 2 3 4 5 6 7 8");
    s.host->client.state.stats[10] = 0x1;
    s.host->client.state.items = 0x1;
    player_input_step(*s.host, 0.01);
    s.host->client.state.stats[10] = 0x4;
    s.host->client.state.items = 0x5;
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->pending_impulse, 2);
}

TEST(BulletTime, AHeldKeyDrainsTheMeterThenLocks) {
    StepHost s;
    s.set("addon_bullet_time", "1");
    s.set("addon_bullet_time_meter", "1");
    s.set("addon_bullet_time_duration", "3");
    s.set("addon_bullet_time_regen", "1");
    double active_time = 0;
    for (int i = 0; i < 50; ++i) {
        s.hold(zinput::Button::bullettime, true);
        if (i > 0) s.host->input.button(zinput::Button::bullettime).state = zinput::KB_HELD;
        bullet_time_update(*s.host, 0.1);
        if (s.host->bullet_time.active) active_time += 0.1;
    }
    EXPECT_NEAR(active_time, 2.9, 1e-6) << "the frame that empties the meter ends it";
    EXPECT_TRUE(s.host->bullet_time.locked);
    EXPECT_FALSE(s.host->bullet_time.active);
    // Locked, the meter refills at the regen rate while the key is still held (20 frames of 0.1 s).
    EXPECT_NEAR(*s.host->bullet_time.meter, 2.0, 1e-6);
    // Letting go unlocks; the next press starts bullet time again.
    s.hold(zinput::Button::bullettime, false);
    bullet_time_update(*s.host, 0.5);
    EXPECT_FALSE(s.host->bullet_time.locked);
    EXPECT_NEAR(*s.host->bullet_time.meter, 2.5, 1e-6);
    s.hold(zinput::Button::bullettime, true);
    bullet_time_update(*s.host, 0.1);
    EXPECT_TRUE(s.host->bullet_time.active);
    // A duration of 0 is a full meter of one second.
    s.set("addon_bullet_time_duration", "0");
    s.host->client.state.map_name = "other";
    bullet_time_update(*s.host, 0);
    EXPECT_NEAR(*s.host->bullet_time.meter, 1.0, 1e-9);
}

// Bullet time starting and ending plays its two local sounds, each once.
TEST(BulletTime, OnAndOffPlayTheirSounds) {
    StepHost s;
    s.host->sound = std::make_unique<zsound::SoundHandle>(
        [](std::string_view) -> std::optional<std::vector<uint8_t>> { return zsupport::tagged_wav(1); },
        48000);
    s.set("addon_bullet_time", "1");
    s.set("addon_bullet_time_meter", "0");
    auto locals = [&] {
        auto& q = *s.host->sound->queue();
        std::lock_guard lock(q.mutex);
        std::vector<std::string> names;
        for (const auto& e : std::exchange(q.events, {}))
            if (const auto* c = std::get_if<zsound::ChannelOp>(&e))
                if (const auto* l = std::get_if<zsound::Local>(&c->op)) names.push_back(l->sound->name);
        return names;
    };
    (void)locals();
    s.hold(zinput::Button::bullettime, true);
    bullet_time_update(*s.host, 0.1);
    ASSERT_TRUE(s.host->bullet_time.active);
    s.host->input.button(zinput::Button::bullettime).state = zinput::KB_HELD;
    bullet_time_update(*s.host, 0.1);
    EXPECT_EQ(locals(), std::vector<std::string>{"items/protect.wav"});
    s.hold(zinput::Button::bullettime, false);
    bullet_time_update(*s.host, 0.1);
    EXPECT_FALSE(s.host->bullet_time.active);
    EXPECT_EQ(locals(), std::vector<std::string>{"items/protect3.wav"});
}

TEST(WeaponWheel, HoldPointAndReleaseSendsTheWeaponsImpulseAndSlowsTheGame) {
    StepHost s;
    auto& cl = s.host->client.state;
    cl.items = 4096 | 1 | 4; // axe, shotgun, nailgun
    cl.stats[6] = 10;
    cl.stats[7] = 20;
    cl.stats[10] = 1; // the shotgun in hand
    s.set("cl_wheel_timescale", "0.25");
    s.hold(zinput::Button::weaponwheel, true);
    for (int i = 0; i < 3; ++i) player_input_step(*s.host, 0.1);
    ASSERT_TRUE(s.host->weapon_wheel.shown);
    EXPECT_EQ(s.host->weapon_wheel.selection, 1u) << "it opens on the weapon in hand";
    EXPECT_NEAR(s.host->game_speed, 0.25, 1e-6);
    // The mouse moves down and right: slot 4 of 8, the nailgun.
    s.host->input.mouse_delta[0] = 50;
    s.host->input.mouse_delta[1] = 50;
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->weapon_wheel.selection, 3u);
    s.host->pending_impulse = 0;
    s.hold(zinput::Button::weaponwheel, false);
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->pending_impulse, 4);
    EXPECT_FALSE(s.host->weapon_wheel.shown);
    EXPECT_EQ(s.host->game_speed, 1);
    // Dead, the wheel does not open.
    cl.stats[0] = 0;
    s.hold(zinput::Button::weaponwheel, true);
    for (int i = 0; i < 3; ++i) player_input_step(*s.host, 0.1);
    EXPECT_FALSE(s.host->weapon_wheel.shown);
}

TEST(WeaponSlots, TheSlotKeyCommandsSendTheirSlotsImpulse) {
    StepHost s;
    auto& cl = s.host->client.state;
    cl.items = 4096 | 32;
    cl.stats[8] = 5;
    cl.stats[10] = 4096;
    zui::console_execute_line(*s.host, "weapon_slot 7", zcore::CmdOrigin::console);
    s.host->pending_impulse = 0;
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->pending_impulse, 7);
    // Slot 10 (weapon_slot 0) holds nothing here: no impulse.
    s.host->pending_impulse = 0;
    zui::console_execute_line(*s.host, "weapon_slot 0", zcore::CmdOrigin::console);
    player_input_step(*s.host, 0.01);
    EXPECT_EQ(s.host->pending_impulse, 0);
}

TEST(GameSpeed, TheProductOfItsParts) {
    StepHost s;
    s.set("a11y_gamespeed", "0.5");
    s.set("cl_wheel_timescale", "0.1");
    s.host->weapon_wheel.shown = true;
    s.host->bullet_time.active = true;
    EXPECT_NEAR(game_speed_compute(*s.host), 0.01, 1e-7);
    s.host->weapon_wheel.shown = false;
    s.host->bullet_time.active = false;
    s.set("a11y_gamespeed", "2");
    EXPECT_EQ(game_speed_compute(*s.host), 1);
    StepHost four(4);
    four.set("a11y_gamespeed", "0.5");
    EXPECT_EQ(game_speed_compute(*four.host), 1);
}

TEST(ViewStep, ZoomTakesEightFramesAtSpeedEight) {
    ZoomState z{0, 1};
    int frames = 0;
    while (z.direction != 0 && frames < 100) {
        z = zoom_advance(z, 8, 1.0f / 60);
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    EXPECT_EQ(z.fraction, 1);
    EXPECT_EQ(zoom_advance({0, 1}, 0, 1.0f / 60).fraction, 1) << "speed 0 zooms at once";
    EXPECT_EQ(zoom_advance({0.5f, -1}, 8, std::numeric_limits<float>::quiet_NaN()).direction, 0);
}

TEST(ViewStep, StatusInsetAtTenEighty) {
    const std::pair<float, float> bar[] = {{246, 24}};
    EXPECT_EQ(status_inset(1080, bar), 96u);
    const std::pair<float, float> floating[] = {{100, 24}};
    EXPECT_EQ(status_inset(1080, floating), 0u);
    EXPECT_EQ(status_inset(0, bar), 0u);
}

TEST(ViewStep, NoViewBeforeTheGameAndTheConsoleSlides) {
    StepHost s;
    s.host->console_shown = 0; // put away: opening it slides it down
    s.host->client.state.signon = 3;
    s.host->console.open = true;
    view_step(*s.host, 0.1);
    EXPECT_FALSE(s.host->main_view.present);
    EXPECT_FLOAT_EQ(s.host->console_shown, 0.4f);
    s.host->client.state.signon = 4;
    s.host->console.open = false;
    view_step(*s.host, 1);
    EXPECT_EQ(s.host->console_shown, 0);
    EXPECT_TRUE(s.host->main_view.present);
}

// The camera starts from the view the frame shows, not from the bare eye: at an intermission, in every
// camera mode but the free one, that is the level's camera spot (no view height) with its sway.
TEST(ViewStep, TheCameraStartsFromTheOffsetView) {
    struct Case {
        const char* camera;
        int intermission;
        zcore::Vec3 origin, angles;
    };
    const float sway = 2 * std::sin(1.0f);
    const Case cases[] = {
        {"0", 1, {0, 0, 24}, {5, 90 + sway, 0}},
        {"1", 1, {0, 0, 24}, {5, 90 + sway, 0}},
        {"2", 1, {0, 0, 24}, {5, 90 + sway, 0}},
        // In play the eye is a view height up (and a 32nd of a unit off the grid); the idle sway is scaled.
        {"0", 0, {1 / 32.0f, 1 / 32.0f, 46 + 1 / 32.0f}, {0, 45 + 0.5f * sway, 0}},
    };
    for (const Case& c : cases) {
        StepHost s;
        s.set("cl_camera", c.camera);
        s.set("v_iyaw_level", "2");
        s.set("v_iyaw_cycle", "1");
        s.set("v_idlescale", "0.5");
        s.set("v_ipitch_level", "0");
        s.set("v_iroll_level", "0");
        zclient::ClientState& cl = s.host->client.state;
        cl.time = 1;
        cl.intermission = c.intermission;
        cl.view_height = 22;
        cl.view_angles = {0, 45, 0};
        cl.view_entity = 1;
        cl.entities.resize(2);
        cl.entities[1].origin = {0, 0, 24};
        cl.entities[1].angles = {5, 90, 0};
        s.host->frame_assembly.main_view.damage_time = 0.5f;
        view_step(*s.host, 0.01);
        ASSERT_TRUE(s.host->main_view.present);
        const Camera& cam = s.host->main_view.camera;
        EXPECT_EQ(cam.origin, c.origin) << c.camera << " " << c.intermission;
        EXPECT_NEAR(cam.angles.x, c.angles.x, 1e-4) << c.camera << " " << c.intermission;
        EXPECT_NEAR(cam.angles.y, c.angles.y, 1e-4) << c.camera << " " << c.intermission;
        EXPECT_NEAR(cam.angles.z, c.angles.z, 1e-4) << c.camera << " " << c.intermission;
        // The frame assembly advances the view state once, when it builds the frame; this step does not.
        EXPECT_EQ(s.host->frame_assembly.main_view.damage_time, 0.5f);
    }
}

// The main menu shown, the last input a gamepad's and DPAD_DOWN held.
void hold_down_in_a_menu(StepHost& s) {
    s.host->menus = std::make_unique<testing::DrawingMenus>();
    s.host->menu_page = 54;
    s.host->input.last_input_gamepad = true;
    s.host->input.key_down[214] = 1; // DPAD_DOWN
}

TEST(MenuRepeat, DelayThenIntervalAndNoBurstAfterAStall) {
    StepHost s;
    hold_down_in_a_menu(s);
    std::vector<double> sent;
    for (double t = 0; t < 1.0; t += 0.01) {
        s.host->realtime = t;
        if (menu_repeat_step(*s.host) == 214) sent.push_back(t);
    }
    ASSERT_GE(sent.size(), 3u);
    EXPECT_NEAR(sent[0], 0.35, 0.011);
    EXPECT_NEAR(sent[1] - sent[0], 0.09, 0.011);
    // A half-second stall gives one key, then the rhythm again.
    s.host->realtime = 1.5;
    EXPECT_EQ(menu_repeat_step(*s.host), 214);
    s.host->realtime = 1.51;
    EXPECT_EQ(menu_repeat_step(*s.host), 214) << "the one key after the stall is 0.1 s back";
    s.host->realtime = 1.52;
    EXPECT_EQ(menu_repeat_step(*s.host), -1);
    s.host->realtime = 1.58;
    EXPECT_EQ(menu_repeat_step(*s.host), 214);
    // The keyboard does not repeat when the last input was not a gamepad's.
    s.host->input.last_input_gamepad = false;
    EXPECT_EQ(menu_repeat_step(*s.host), -1);
}

// A popup takes the held key itself: the repeat stops, and starts its delay again once the popup is gone.
TEST(MenuRepeat, APopupResetsTheRepeat) {
    StepHost s;
    hold_down_in_a_menu(s);
    s.host->realtime = 0;
    EXPECT_EQ(menu_repeat_step(*s.host), -1);
    ASSERT_TRUE(s.host->menu_repeat.active);
    s.host->menu.popup = menu::Confirm{};
    for (double t : {0.4, 0.5, 0.6}) {
        s.host->realtime = t;
        EXPECT_EQ(menu_repeat_step(*s.host), -1) << t;
        EXPECT_FALSE(s.host->menu_repeat.active);
    }
    s.host->menu.popup = std::monostate{};
    s.host->realtime = 0.7;
    EXPECT_EQ(menu_repeat_step(*s.host), -1) << "the delay starts again";
    s.host->realtime = 1.06;
    EXPECT_EQ(menu_repeat_step(*s.host), 214);
}

// The left stick crossing half way presses an arrow key in the menus, but not while the HUD editor holds an
// element, which the stick moves by itself.
TEST(MenuUpkeep, AHeldHudElementKeepsTheLeftStickFromTheArrowKeys) {
    StepHost s;
    s.host->menus = std::make_unique<testing::DrawingMenus>();
    s.host->menu_page = kMenuHudEditorPage;
    input_mode_sync(*s.host);
    const auto stick = [&](float x) {
        zinput::InputRecord r;
        r.event.kind = zinput::InputEventKind::pad_axis;
        r.event.code = 0;
        r.event.x = x;
        split_input_dispatch(*s.host, r);
        return s.host->input.key_down[zinput::K_RIGHTARROW] != 0;
    };
    menu_upkeep(*s.host);
    EXPECT_FALSE(s.host->input.left_stick_taken);
    EXPECT_TRUE(stick(0.8f)) << "nothing held: the stick steps the editor's cursor";
    EXPECT_FALSE(stick(0));
    s.host->menu.hud_editor.op = hud::op::MoveMode{};
    menu_upkeep(*s.host);
    EXPECT_TRUE(s.host->input.left_stick_taken);
    EXPECT_FALSE(stick(0.8f));
    s.host->menu.hud_editor.op = std::monostate{};
    EXPECT_FALSE(stick(0));
    menu_upkeep(*s.host);
    EXPECT_FALSE(s.host->input.left_stick_taken) << "let go, the stick steps the cursor again";
}

} // namespace
} // namespace zorva::program
