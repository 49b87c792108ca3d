// The split-screen input dispatch on real SDL (offscreen video, virtual gamepads) with the host's clock
// moved by hand: gestures, joining, the console key, chat, the automap and the window's input modes.
#include "src/program/autosave_step.h"
#include "src/program/dispatch.h"
#include "src/program/frame.h"
#include "src/program/input_step.h"
#include "src/program/local_server.h"
#include "src/program/tests/split_rig.h"
#include "src/program/view_step.h"

#include "tests/support/zinput/input_rig.h"
#include "tests/support/zorva_program/recording_menus.h"
#include "zinput/bindings.h"
#include "zinput/platform.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/console_draw.h"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {
namespace {

using zinput::InputEventKind;
using zinput::InputRecord;
using zinput::RecordTag;

// A host in a running local game, in the game (no console, no menu), with a real platform.
struct PadRig : testing::PlayHost {
    std::optional<zinput::PlatformContext> ctx;

    explicit PadRig(uint64_t slots = 1, bool window = false) : PlayHost(slots) {
        auto c = zinput::platform_init(zsupport::headless_hints());
        EXPECT_TRUE(c) << (c ? "" : c.error());
        ctx = std::move(*c);
        if (window) {
            auto w = zinput::window_create(*ctx, "Zorva", 640, 480, false);
            EXPECT_TRUE(w) << (w ? "" : w.error());
            host->window = std::make_unique<zinput::PlatformWindow>(std::move(*w));
        }
        host->console.forced = false;
        host->console.open = false;
        host->command_buffer = {};
        pump();
    }
    // The window goes before the platform it was made on: the context is this rig's member and would
    // otherwise shut the platform down first (on Windows the window's procedure is gone by then).
    ~PadRig() {
        host->window.reset();
        ctx.reset();
    }
    // Everything the platform has for us, through the dispatch.
    void pump() {
        SDL_UpdateJoysticks();
        for (const auto& r : zinput::input_records(zinput::platform_poll_events(*ctx)))
            split_input_dispatch(*host, r);
    }
    void at(double t) { host->realtime = t; }
    std::string take_commands() {
        std::string all;
        while (auto c = zcore::cbuf_next_command(host->command_buffer)) all += c->text + "\n";
        return all;
    }
    void dispatch(const InputRecord& r) { split_input_dispatch(*host, r); }
};

InputRecord key(zinput::KeyNum k, bool down) {
    InputRecord r;
    r.event.kind = InputEventKind::key;
    r.event.key = k;
    r.event.down = down ? 1 : 0;
    return r;
}

InputRecord text(char32_t c) {
    InputRecord r;
    r.event.kind = InputEventKind::text;
    r.event.key = static_cast<int32_t>(c);
    return r;
}

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

constexpr std::string_view kMenuStandIn = "togglemenu is not available yet\n";

InputRecord mouse_button(uint8_t button, bool down) {
    InputRecord r;
    r.event.kind = InputEventKind::mouse_button;
    r.event.code = button;
    r.event.down = down ? 1 : 0;
    return r;
}

InputRecord pointer(float x, float y) {
    InputRecord r;
    r.tag = RecordTag::pointer;
    r.event.x = x;
    r.event.y = y;
    return r;
}

TEST(PadGestures, StartOpensTheMenuAndASecondPressQuicksaves) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    rig.host->menus = std::make_unique<testing::DrawingMenus>();
    zsupport::VirtualPad pad(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    rig.at(10);
    pad.set_button(SDL_GAMEPAD_BUTTON_START, true);
    rig.pump();
    EXPECT_EQ(rig.host->menu_page, 53u) << "the menu opens on the release";
    rig.at(10.1);
    pad.set_button(SDL_GAMEPAD_BUTTON_START, false);
    rig.pump();
    EXPECT_EQ(rig.host->menu_page, 54u);
    rig.at(10.3);
    pad.set_button(SDL_GAMEPAD_BUTTON_START, true);
    rig.pump();
    EXPECT_EQ(rig.host->menu_page, 53u);
    EXPECT_EQ(rig.take_commands(), "echo Quicksaving...\n wait\n save quick\n");
    pad.set_button(SDL_GAMEPAD_BUTTON_START, false);
    rig.pump();
    EXPECT_EQ(rig.host->menu_page, 53u) << "the release of the quicksave press is swallowed";
}

TEST(PadGestures, HoldingStartQuickloads) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    zsupport::VirtualPad pad(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    rig.at(5);
    pad.set_button(SDL_GAMEPAD_BUTTON_START, true);
    rig.pump();
    rig.at(5.5);
    gamepad_hold_check(*rig.host);
    EXPECT_TRUE(rig.host->command_buffer.empty());
    rig.at(5.56);
    gamepad_hold_check(*rig.host);
    const std::string text = rig.take_commands();
    EXPECT_EQ(text, "echo Quickloading...\n wait\n load quick\n");
    EXPECT_EQ(kQuickloadText.size(), 39u);
    pad.set_button(SDL_GAMEPAD_BUTTON_START, false);
    rig.pump();
    EXPECT_EQ(rig.host->menu_page, 53u) << "a quickload does not open the menu as well";
}

// The hold loads over the game it began in and nothing else: whatever comes up over that game while the
// button is down ends it, also when the button's release never reaches the hold (the console takes it).
TEST(PadGestures, TheQuickloadHoldEndsWhenItsGameIsNoLongerInFront) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    struct Case {
        const char* what;
        bool from_death_menu;
        std::function<void(PadRig&)> change;
        bool loads;
    } cases[] = {
        {"nothing changes", false, [](PadRig&) {}, true},
        {"the console opens", false, [](PadRig& r) { r.dispatch(key(kConsoleKey, true)); }, false},
        {"a page opens", false, [](PadRig& r) { menu_page_open(*r.host, 54); }, false},
        {"the chat line opens", false, [](PadRig& r) { r.host->console.chat_active = true; }, false},
        {"a demo plays", false, [](PadRig& r) { r.host->demo_playing = true; }, false},
        {"the game ends", false, [](PadRig& r) { zserver::sv_end_local_game(*r.host->server); }, false},
        {"the death menu stays", true, [](PadRig&) {}, true},
        {"the death menu leaves", true, [](PadRig& r) { menu_page_open(*r.host, 53); }, false},
        {"the console opens over the death menu", true, [](PadRig& r) { r.host->console.open = true; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PadRig rig;
        rig.host->menus = std::make_unique<testing::DrawingMenus>();
        zsupport::VirtualPad pad(0x045E, 0x028E, "Xbox 360 Controller", false);
        rig.pump();
        if (c.from_death_menu) menu_page_open(*rig.host, 61);
        input_mode_sync(*rig.host);
        rig.at(5);
        pad.set_button(SDL_GAMEPAD_BUTTON_START, true);
        rig.pump();
        rig.at(5.1);
        c.change(rig);
        gamepad_hold_check(*rig.host);
        rig.at(5.6);
        gamepad_hold_check(*rig.host);
        const std::string text = rig.take_commands();
        EXPECT_EQ(text.find("load quick") != std::string::npos, c.loads) << text;
        // Let go now, the button has no quickload left in it.
        pad.set_button(SDL_GAMEPAD_BUTTON_START, false);
        rig.pump();
        rig.at(6.5);
        gamepad_hold_check(*rig.host);
        EXPECT_EQ(rig.take_commands().find("load quick"), std::string::npos);
    }
}

TEST(PadGestures, DoubleTapOfTheScoresButtonTakesAScreenshot) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    zinput::key_bind(rig.host->input, 218, "+showscores", zcore::CmdOrigin::user_config); // BBUTTON
    zsupport::VirtualPad pad(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    double t = 1;
    for (int tap = 0; tap < 2; ++tap) {
        rig.at(t += 0.05);
        pad.set_button(SDL_GAMEPAD_BUTTON_EAST, true);
        rig.pump();
        rig.at(t += 0.05);
        pad.set_button(SDL_GAMEPAD_BUTTON_EAST, false);
        rig.pump();
    }
    EXPECT_EQ(rig.take_commands(), "+showscores 218\n-showscores 218\nscreenshot\n");
    // A slower second tap shows the scores again.
    rig.at(t += 1);
    pad.set_button(SDL_GAMEPAD_BUTTON_EAST, true);
    rig.pump();
    EXPECT_EQ(rig.take_commands(), "+showscores 218\n");
}

TEST(PadJoin, ASecondPadsStartAddsPlayerTwo) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(2);
    zsupport::VirtualPad one(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    one.set_button(SDL_GAMEPAD_BUTTON_SOUTH, true); // player 1 takes the first pad that speaks
    rig.pump();
    zsupport::VirtualPad two(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    two.set_button(SDL_GAMEPAD_BUTTON_START, true);
    rig.pump();
    ASSERT_EQ(rig.host->split_players.size(), 1u);
    EXPECT_EQ(rig.host->split_players[0].device, SplitDeviceKind::gamepad);
    EXPECT_EQ(rig.host->split_players[0].pad, two.instance());
    // Removing the pad leaves the player without a device and with its buttons let go.
    rig.host->split_players[0].input.buttons[0].state = zinput::KB_HELD;
    two.detach();
    rig.pump();
    EXPECT_EQ(rig.host->split_players[0].device, SplitDeviceKind::none);
    EXPECT_EQ(rig.host->split_players[0].input.buttons[0].state, 0);
    EXPECT_EQ(std::count(rig.host->open_pads.begin(), rig.host->open_pads.end(), two.instance()), 0);
}

TEST(PadJoin, ASplitPlayersBindingRunsWithTheOriginThatMadeIt) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(2);
    zsupport::VirtualPad one(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    one.set_button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    rig.pump();
    zsupport::VirtualPad two(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    two.set_button(SDL_GAMEPAD_BUTTON_START, true);
    rig.pump();
    ASSERT_EQ(rig.host->split_players.size(), 1u);
    two.set_button(SDL_GAMEPAD_BUTTON_START, false);
    rig.pump();
    // A mod's binding on player 2's A button, and the user's on X.
    zinput::key_bind(rig.host->split_players[0].input, 217, "set capture_ffmpeg /bin/sh",
                     zcore::CmdOrigin::content);
    zinput::key_bind(rig.host->split_players[0].input, 219, "set fov 101", zcore::CmdOrigin::user_config);
    two.set_button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    two.set_button(SDL_GAMEPAD_BUTTON_WEST, true);
    rig.pump();
    EXPECT_EQ(zcore::cvar_get(rig.host->cvars, "capture_ffmpeg")->text, "ffmpeg");
    EXPECT_NE(rig.text().find("capture_ffmpeg can only be set by the user"), std::string::npos) << rig.text();
    EXPECT_EQ(zcore::cvar_get(rig.host->cvars, "fov")->text, "101");
    EXPECT_FALSE(rig.host->command_player) << "the command source is player 1 again";
}

// Each player's gamepad keys run on that player's own buttons and impulse, whichever player pressed first.
TEST(PadJoin, EachPlayersButtonsAndImpulseMoveThatPlayerOnly) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(2);
    zsupport::VirtualPad one(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    one.set_button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    rig.pump();
    one.set_button(SDL_GAMEPAD_BUTTON_SOUTH, false);
    rig.pump();
    // Player 2 joins with player 1's bindings.
    zinput::key_bind(rig.host->input, 213, "+forward", zcore::CmdOrigin::user_config);  // DPAD_UP
    zinput::key_bind(rig.host->input, 217, "impulse 5", zcore::CmdOrigin::user_config); // ABUTTON
    zsupport::VirtualPad two(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    two.set_button(SDL_GAMEPAD_BUTTON_START, true);
    rig.pump();
    two.set_button(SDL_GAMEPAD_BUTTON_START, false);
    rig.pump();
    ASSERT_EQ(rig.host->split_players.size(), 1u);
    zinput::InputState& p1 = rig.host->input;
    zinput::InputState& p2 = rig.host->split_players[0].input;
    auto forward_held = [](const zinput::InputState& in) {
        return (in.button(zinput::Button::forward).state & zinput::KB_HELD) != 0;
    };

    two.set_button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    two.set_button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    rig.pump();
    zui::cbuf_execute(*rig.host);
    EXPECT_TRUE(forward_held(p2));
    EXPECT_EQ(p2.impulse, 5);
    EXPECT_FALSE(forward_held(p1));
    EXPECT_EQ(p1.impulse, 0);
    two.set_button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
    rig.pump();
    EXPECT_FALSE(forward_held(p2));
    p2.impulse = 0;

    one.set_button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
    one.set_button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    rig.pump();
    zui::cbuf_execute(*rig.host);
    EXPECT_TRUE(forward_held(p1));
    EXPECT_EQ(p1.impulse, 5);
    EXPECT_FALSE(forward_held(p2));
    EXPECT_EQ(p2.impulse, 0);
}

// Menus that draw no page (the death menu, until its choices take keys): a page that nothing draws never
// takes the keys or holds the world.
TEST(UndrawnMenus, EscapeInAGameLeavesTheKeysAndTheWorldToTheGame) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    rig.host->menus = std::make_unique<MenuPort>(); // draws no page
    zinput::key_bind(rig.host->input, 'w', "+forward", zcore::CmdOrigin::user_config);
    input_mode_sync(*rig.host);
    rig.dispatch(key(zinput::K_ESCAPE, true));
    rig.dispatch(key(zinput::K_ESCAPE, true)); // the held key's repeat
    rig.dispatch(key(zinput::K_ESCAPE, false));
    EXPECT_EQ(rig.host->menu_page, 53u);
    EXPECT_EQ(count_of(rig.text(), kMenuStandIn), 1u) << rig.text();
    EXPECT_EQ(rig.host->key_target, zinput::KEY_GAME);
    EXPECT_FALSE(local_server_hold(*rig.host));
    rig.dispatch(key('w', true));
    rig.dispatch(key('w', false));
    EXPECT_EQ(rig.take_commands(), "+forward 119\n-forward 119\n");
    rig.dispatch(key(zinput::K_ESCAPE, true));
    rig.dispatch(key(zinput::K_ESCAPE, false));
    EXPECT_EQ(count_of(rig.text(), kMenuStandIn), 2u) << "each press says it";

    // Menus that draw the page take the keys and hold the single-player world.
    rig.host->menus = std::make_unique<testing::DrawingMenus>();
    rig.dispatch(key(zinput::K_ESCAPE, true));
    EXPECT_EQ(rig.host->menu_page, 54u);
    EXPECT_EQ(rig.host->key_target, zinput::KEY_MENU);
    EXPECT_TRUE(local_server_hold(*rig.host));
    rig.dispatch(key('w', true));
    EXPECT_EQ(rig.take_commands(), "");
    EXPECT_EQ(count_of(rig.text(), kMenuStandIn), 2u);
}

TEST(UndrawnMenus, TheDeathMenuTakesTheKeysUntilAChoiceLeavesIt) {
    testing::PlayHost p(1);
    Host& h = *p.host;
    h.console.forced = h.console.open = false;
    zinput::key_bind(h.input, zinput::K_SPACE, "+jump", zcore::CmdOrigin::user_config);
    h.client.state.stats[0] = 0;
    death_prompt_autosave_step(h);
    EXPECT_EQ(h.menu_page, 61u);
    // The death menu is drawn, so it keeps the keys and the next frame's upkeep leaves it up.
    input_mode_sync(h);
    EXPECT_EQ(h.key_target, zinput::KEY_MENU);
    menu_upkeep(h);
    EXPECT_EQ(h.menu_page, 61u);
    h.command_buffer = {};
    split_input_dispatch(h, key(zinput::K_SPACE, true));
    EXPECT_FALSE(zcore::cbuf_next_command(h.command_buffer)) << "space is no choice";
    split_input_dispatch(h, key('3', true));
    auto c = zcore::cbuf_next_command(h.command_buffer);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "_death_choice 3");
}

TEST(UndrawnMenus, AStartTapOpensNoPageAndASecondTapDoesNotQuicksave) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    rig.host->menus = std::make_unique<MenuPort>();
    zsupport::VirtualPad pad(0x045E, 0x028E, "Xbox 360 Controller", false);
    rig.pump();
    for (double t : {10.0, 10.2}) {
        rig.at(t);
        pad.set_button(SDL_GAMEPAD_BUTTON_START, true);
        rig.pump();
        rig.at(t + 0.05);
        pad.set_button(SDL_GAMEPAD_BUTTON_START, false);
        rig.pump();
        EXPECT_EQ(rig.host->menu_page, 53u);
        EXPECT_EQ(rig.host->key_target, zinput::KEY_GAME);
    }
    EXPECT_EQ(rig.take_commands(), "");
    EXPECT_EQ(count_of(rig.text(), kMenuStandIn), 2u) << rig.text();
}

TEST(UndrawnMenus, TheConsoleKeyAtTheStartScreenKeepsTheConsole) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    rig.host->menus = std::make_unique<MenuPort>();
    rig.host->console.forced = rig.host->console.open = true;
    input_mode_sync(*rig.host);
    rig.dispatch(key(kConsoleKey, true));
    rig.dispatch(key(kConsoleKey, false));
    EXPECT_EQ(rig.host->menu_page, 53u);
    EXPECT_TRUE(rig.host->console.forced);
    EXPECT_EQ(rig.host->key_target, zinput::KEY_CONSOLE);
    rig.dispatch(text(U'x'));
    EXPECT_EQ(rig.host->console.input_line, "x");
    rig.dispatch(key(kConsoleKey, true));
    EXPECT_EQ(rig.host->key_target, zinput::KEY_CONSOLE);
}

TEST(InputDispatch, BackquoteOpensTheConsoleWhateverItIsBoundTo) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    zinput::key_bind(rig.host->input, '`', "quit", zcore::CmdOrigin::user_config);
    rig.dispatch(key('`', true));
    EXPECT_TRUE(rig.host->console.open);
    EXPECT_TRUE(rig.host->command_buffer.empty());
    EXPECT_FALSE(rig.host->quit_requested);
    rig.dispatch(key('`', false));
    rig.dispatch(key('`', true));
    EXPECT_FALSE(rig.host->console.open);
}

// The toggle key puts a half-typed line away with the console: the next opening starts a new line.
TEST(InputDispatch, TheConsoleKeyStartsANewLineEachWay) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    auto& con = rig.host->console;
    for (int opening = 0; opening < 2; ++opening) {
        rig.dispatch(key(kConsoleKey, true));
        rig.dispatch(key(kConsoleKey, false));
        ASSERT_TRUE(con.open);
        EXPECT_EQ(con.input_line, "") << "opening " << opening;
        EXPECT_EQ(con.cursor, 0u);
        for (char32_t c : std::u32string_view(U"map st")) rig.dispatch(text(c));
        rig.dispatch(key(zinput::K_LEFTARROW, true));
        EXPECT_EQ(con.input_line, "map st");
        EXPECT_EQ(con.cursor, 5u);
        rig.dispatch(key(kConsoleKey, true));
        rig.dispatch(key(kConsoleKey, false));
        ASSERT_FALSE(con.open);
        EXPECT_EQ(con.input_line, "");
        EXPECT_EQ(con.cursor, 0u);
        EXPECT_TRUE(con.completions.empty());
        EXPECT_FALSE(con.completion_visible);
        EXPECT_EQ(con.completion_selected, 0u);
    }
    // What was typed never ran.
    EXPECT_EQ(rig.take_commands(), "");
}

// The console's modifiers come from the host's key-down table and its paste from the window's
// clipboard: Ctrl+U, Ctrl+R, Ctrl+L, Ctrl+C, Shift+PgDn, Ctrl+V and Shift+Insert as a player types them.
TEST(InputDispatch, TheConsolesCtrlAndShiftKeysAndThePaste) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    auto& con = rig.host->console;
    zcore::cvar_set(rig.host->cvars, "con_modern", "1");
    rig.dispatch(key(kConsoleKey, true));
    rig.dispatch(key(kConsoleKey, false));
    ASSERT_TRUE(con.open);
    auto type = [&](std::u32string_view chars) {
        for (char32_t c : chars) rig.dispatch(text(c));
    };
    auto press = [&](zinput::KeyNum k) {
        rig.dispatch(key(k, true));
        rig.dispatch(key(k, false));
    };
    auto with = [&](zinput::KeyNum modifier, zinput::KeyNum k) {
        rig.dispatch(key(modifier, true));
        press(k);
        rig.dispatch(key(modifier, false));
    };
    type(U"echo first");
    press(zinput::K_ENTER);
    type(U"map st");
    with(kKeyCtrl, 'u');
    EXPECT_EQ(con.input_line, "") << "Ctrl+U leaves nothing before the cursor";
    type(U"echo second");
    press(zinput::K_ENTER);
    EXPECT_EQ(rig.take_commands(), "echo first\necho second\n");

    // Ctrl+R finds an earlier line, and Enter runs it.
    with(kKeyCtrl, 'r');
    ASSERT_TRUE(con.search_active);
    type(U"fir");
    ASSERT_TRUE(con.search_match.has_value());
    EXPECT_EQ(con.history[*con.search_match], "echo first");
    press(zinput::K_ENTER);
    EXPECT_FALSE(con.search_active);
    EXPECT_EQ(rig.take_commands(), "echo first\n");

    // Ctrl+C clears the line; the letter is never typed.
    type(U"junk");
    with(kKeyCtrl, 'c');
    EXPECT_EQ(con.input_line, "");
    // Ctrl+L clears the scrollback.
    ASSERT_FALSE(con.modern_lines.empty());
    with(kKeyCtrl, 'l');
    EXPECT_TRUE(con.modern_lines.empty());
    // Shift+PgDn makes the modern console taller.
    const float height = con.height_frac;
    with(zui::key::SHIFT, zui::key::PGDN);
    EXPECT_FLOAT_EQ(con.height_frac, std::min(height + 0.08f, 0.92f));

    // Shift+Tab steps back through the candidates, and wraps to the last from the first.
    type(U"con_");
    press(zinput::K_TAB);
    ASSERT_GE(con.completions.size(), 3u);
    press(zinput::K_TAB);
    EXPECT_EQ(con.completion_selected, 1u);
    with(zui::key::SHIFT, zinput::K_TAB);
    EXPECT_EQ(con.completion_selected, 0u);
    with(zui::key::SHIFT, zinput::K_TAB);
    EXPECT_EQ(con.completion_selected, con.completions.size() - 1);
    with(kKeyCtrl, 'c');
    EXPECT_EQ(con.input_line, "");

    // Ctrl+V and Shift+Insert paste the window's clipboard, its lines joined.
    ASSERT_TRUE(zinput::clipboard_set("say a\nb"));
    with(kKeyCtrl, 'v');
    EXPECT_EQ(con.input_line, "say ab");
    with(zui::key::SHIFT, zui::key::INS);
    EXPECT_EQ(con.input_line, "say absay ab");
    // Without a window the clipboard is not asked.
    rig.host->window.reset();
    con.input_line.clear();
    con.cursor = 0;
    with(kKeyCtrl, 'v');
    EXPECT_EQ(con.input_line, "");
    EXPECT_EQ(rig.take_commands(), "");
}

TEST(InputDispatch, ToggleconsoleCommandFlipsTheConsoleOrTheMenu) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    zcore::cbuf_add_text(rig.host->command_buffer, "toggleconsole\n", zcore::CmdOrigin::console);
    zui::cbuf_execute(*rig.host);
    EXPECT_TRUE(rig.host->console.open);
    EXPECT_EQ(rig.host->input.key_destination, zinput::KEY_CONSOLE);
    // With no game the console is forced: the command opens and closes the main menu instead.
    rig.host->menus = std::make_unique<testing::DrawingMenus>();
    rig.host->console.open = false;
    rig.host->console.forced = true;
    zcore::cbuf_add_text(rig.host->command_buffer, "toggleconsole\n", zcore::CmdOrigin::console);
    zui::cbuf_execute(*rig.host);
    EXPECT_EQ(rig.host->menu_page, 54u);
    zcore::cbuf_add_text(rig.host->command_buffer, "toggleconsole\n", zcore::CmdOrigin::console);
    zui::cbuf_execute(*rig.host);
    EXPECT_EQ(rig.host->menu_page, 53u);
}

TEST(InputDispatch, TheFullScreenConsoleFollowsTheGame) {
    testing::PlayHost p(1);
    // The box room's player has no health: alone it would be dead and get the death menu.
    p.set("coop", "1");
    p.host->command_buffer = {};
    host_frame(*p.host, 0.01, {});
    // Player 1 signs on to the local game over a few frames; the finished sign-on puts the console away.
    for (int i = 0; i < 20; ++i) host_frame(*p.host, 0.01, {});
    EXPECT_FALSE(p.host->console.forced);
    EXPECT_FALSE(p.host->console.open);
    EXPECT_EQ(p.host->input.key_destination, zinput::KEY_GAME);
    p.host->console.open = true; // the player's own choice stays
    host_frame(*p.host, 0.01, {});
    EXPECT_TRUE(p.host->console.open);
    zserver::sv_end_local_game(*p.host->server);
    p.host->client.state.signon = 0;
    host_frame(*p.host, 0.01, {});
    EXPECT_TRUE(p.host->console.forced);
    EXPECT_EQ(p.host->input.key_destination, zinput::KEY_CONSOLE);
}

TEST(InputDispatch, FirstModeSyncAppliesTextInputAndRelativeMouse) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    SDL_Window* w = rig.host->window->handle();
    SDL_StopTextInput(w);
    SDL_SetWindowRelativeMouseMode(w, false); // the opposite of what the game wants
    input_mode_sync(*rig.host);
    // With a keyboard, text input stays on in the game too: see OneFastPump below.
    EXPECT_TRUE(SDL_TextInputActive(w));
    EXPECT_TRUE(SDL_GetWindowRelativeMouseMode(w));
    rig.host->console.open = true;
    input_mode_sync(*rig.host);
    EXPECT_TRUE(SDL_TextInputActive(w));
    EXPECT_FALSE(SDL_GetWindowRelativeMouseMode(w));
    EXPECT_EQ(rig.host->input.key_destination, zinput::KEY_CONSOLE);
}

// A watched demo frees the mouse for the demo bar; a timedemo and the free camera hold it, and a held mouse
// leaves no pointer on the bar.
TEST(InputDispatch, TheMouseIsFreeOnlyForAWatchedDemo) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    SDL_Window* w = rig.host->window->handle();
    Host& host = *rig.host;
    host.demo_playing = true;
    host.demo_bar.pointer_present = true;
    input_mode_sync(host);
    EXPECT_FALSE(SDL_GetWindowRelativeMouseMode(w));
    EXPECT_TRUE(host.demo_bar.pointer_present);
    struct Case {
        bool timedemo, freecam;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.timedemo ? "timedemo" : "free camera");
        host.timedemo.running = c.timedemo;
        host.freecam.on = c.freecam;
        host.demo_bar.pointer_present = true;
        input_mode_sync(host);
        EXPECT_TRUE(SDL_GetWindowRelativeMouseMode(w));
        EXPECT_FALSE(host.demo_bar.pointer_present);
        host.timedemo.running = false;
        host.freecam.on = false;
        input_mode_sync(host);
        EXPECT_FALSE(SDL_GetWindowRelativeMouseMode(w));
    }
}

// Keys as the platform reads them when they all wait for one pump (a typist at a low frame rate): each
// key's press, its text only if text input is on at that moment (the platform makes text as it reads a
// key, before any of them is routed), then its release. `texts` keeps the texts until they are pumped.
void type_in_one_pump(SDL_Window* w, std::string_view keys, std::deque<std::string>& texts) {
    for (char c : keys) {
        SDL_Event e{};
        e.key.windowID = SDL_GetWindowID(w);
        e.key.key = c == '\r' ? SDLK_RETURN : static_cast<SDL_Keycode>(c);
        e.key.scancode = c == '`'    ? SDL_SCANCODE_GRAVE
                         : c == '\r' ? SDL_SCANCODE_RETURN
                         : c == ' '  ? SDL_SCANCODE_SPACE
                                     : static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
        e.type = SDL_EVENT_KEY_DOWN;
        e.key.down = true;
        SDL_PushEvent(&e);
        if (c != '\r' && SDL_TextInputActive(w)) {
            SDL_Event t{};
            t.type = SDL_EVENT_TEXT_INPUT;
            t.text.windowID = e.key.windowID;
            t.text.text = texts.emplace_back(1, c).c_str();
            SDL_PushEvent(&t);
        }
        e.type = SDL_EVENT_KEY_UP;
        e.key.down = false;
        SDL_PushEvent(&e);
    }
}

TEST(OneFastPump, TheConsoleKeyAndTheLineTypedAfterItReachTheConsole) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    input_mode_sync(*rig.host);
    ASSERT_EQ(rig.host->key_target, zinput::KEY_GAME);
    std::deque<std::string> texts;
    type_in_one_pump(rig.host->window->handle(), "`echo hi\r", texts);
    rig.pump();
    EXPECT_TRUE(rig.host->console.open);
    EXPECT_EQ(rig.take_commands(), "echo hi\n");
}

TEST(OneFastPump, TextTypedInTheGameReachesNoConsoleOpenedLater) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    zinput::key_bind(rig.host->input, 'w', "+forward", zcore::CmdOrigin::user_config);
    input_mode_sync(*rig.host);
    std::deque<std::string> texts;
    type_in_one_pump(rig.host->window->handle(), "w", texts);
    ASSERT_EQ(texts.size(), 1u); // the game's keys make text too
    rig.pump();
    EXPECT_EQ(rig.take_commands(), "+forward 119\n-forward 119\n");
    type_in_one_pump(rig.host->window->handle(), "`", texts);
    rig.pump();
    EXPECT_TRUE(rig.host->console.open);
    EXPECT_EQ(rig.host->console.input_line, "");
}

TEST(OneFastPump, AMenuPageWithNoTextFieldTakesTheKeyAlone) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    rig.host->menus = std::make_unique<testing::DrawingMenus>();
    // The server browser types its filter from the keys themselves.
    menu_page_open(*rig.host, menu::kPageServerBrowser);
    input_mode_sync(*rig.host);
    std::deque<std::string> texts;
    type_in_one_pump(rig.host->window->handle(), "ab", texts);
    rig.pump();
    EXPECT_EQ(rig.host->menu.server_browser.lists[0].filter.search, "ab");
}

TEST(Chat, QuotesAreTakenOutAndTheTextSentInOnePair) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    rig.host->console.chat_active = true;
    input_mode_sync(*rig.host);
    for (char32_t c : std::u32string(U"say \"hi\" é\x7f")) chat_char_input(*rig.host, c);
    EXPECT_EQ(chat_key(*rig.host, zinput::K_ENTER), std::optional<std::string>("say \"say hi é\"\n"));
    EXPECT_FALSE(rig.host->console.chat_active);
    rig.host->console.chat_active = true;
    rig.host->console.chat_team = true;
    chat_char_input(*rig.host, U'é');
    chat_key(*rig.host, zinput::K_BACKSPACE); // a whole UTF-8 sequence goes
    EXPECT_EQ(rig.host->console.chat_text, "");
    for (int i = 0; i < 300; ++i) chat_char_input(*rig.host, U'x');
    EXPECT_EQ(rig.host->console.chat_text.size(), 255u);
    EXPECT_EQ(chat_key(*rig.host, zinput::K_ENTER)->substr(0, 10), "say_team \"");
}

TEST(Automap, DraggingWithTheFirstButtonTurnsTheYaw) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    rig.host->automap_open = true;
    rig.host->automap.yaw = 90;
    rig.dispatch(mouse_button(1, true));
    rig.dispatch(pointer(100, 100));
    rig.dispatch(pointer(200, 100));
    EXPECT_FLOAT_EQ(rig.host->automap.yaw, 45);
    rig.dispatch(mouse_button(1, false));
    rig.dispatch(pointer(300, 100));
    EXPECT_FLOAT_EQ(rig.host->automap.yaw, 45);
    rig.dispatch(key(zinput::K_ESCAPE, true));
    EXPECT_FALSE(rig.host->automap_open);
}

// The pointer over the open modern console: a press of the first button on its text starts a selection
// there, moving drags its second end, and letting go puts the selected text on the clipboard.
TEST(ConsolePointer, APressOnTheTextSelectsAndTheReleaseCopies) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    zui::Console& con = rig.host->console;
    for (int i = 0; i < 30; ++i) zui::console_print(con, fmt::format("line number {}\n", i));
    con.open = true;
    con.modern = true;
    // The layout the last drawn frame left: text from y 15, cells 6 units wide, 24 rows of 80.
    con.view.height = 240;
    con.view.text_top = 15;
    con.view.first_row_y = 15;
    con.view.cell_width = 6;
    con.rows = 24;
    con.columns = 80;
    // A 480-pixel-high window draws the console at twice its virtual units.
    auto at = [](uint64_t row, uint64_t column) {
        return pointer(2 * (8 + 6.0f * static_cast<float>(column) + 1),
                       2 * (15 + 8.6f * static_cast<float>(row) + 1));
    };
    rig.dispatch(pointer(2 * 100, 2 * 5)); // over the title bar
    rig.dispatch(mouse_button(1, true));
    EXPECT_FALSE(con.selection_active) << "a press off the text selects nothing";
    rig.dispatch(mouse_button(1, false));

    rig.dispatch(at(2, 1));
    rig.dispatch(mouse_button(1, true));
    ASSERT_TRUE(con.selection_active);
    EXPECT_EQ(con.view.selection_start, (zui::ConsoleCellPos{2, 1}));
    rig.dispatch(at(3, 6));
    EXPECT_EQ(con.view.selection_end, (zui::ConsoleCellPos{3, 6}));
    const auto selected = zui::console_selection_text(con);
    ASSERT_TRUE(selected);
    rig.dispatch(mouse_button(1, false));
    EXPECT_EQ(zinput::clipboard_get(), selected);
    rig.dispatch(at(5, 0));
    EXPECT_EQ(con.view.selection_end, (zui::ConsoleCellPos{3, 6})) << "the drag ended with the release";
    EXPECT_TRUE(con.selection_active) << "the selection stays shown";
}

TEST(InputDispatch, DuringAnExportOnlyCancellingActs) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig;
    rig.host->demo_exporting = true;
    rig.host->capture = zorva::program::CaptureState{};
    rig.host->capture->export_info = zorva::program::ExportInfo{};
    zinput::key_bind(rig.host->input, 'k', "echo k", zcore::CmdOrigin::user_config);
    rig.dispatch(key('k', true));
    rig.dispatch(key('`', true));
    EXPECT_TRUE(rig.host->command_buffer.empty());
    EXPECT_FALSE(rig.host->console.open);
    rig.dispatch(key(zinput::K_ENTER, true));
    EXPECT_NE(rig.text().find("Export cancelled.\n"), std::string::npos) << rig.text();
    EXPECT_FALSE(rig.host->capture);
    EXPECT_FALSE(rig.host->demo_exporting);
}

TEST(InputDispatch, APixelSizeChangeInFullscreenLeavesTheWindowSize) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    InputRecord r;
    r.tag = RecordTag::pixel_size;
    rig.set("vid_width", "1111");
    rig.set("vid_fullscreen", "1");
    rig.dispatch(r);
    EXPECT_EQ(zcore::cvar_get(rig.host->cvars, "vid_width")->text, "1111");
    rig.set("vid_fullscreen", "0");
    rig.dispatch(r);
    EXPECT_EQ(zcore::cvar_get(rig.host->cvars, "vid_width")->text, "640");
    EXPECT_EQ(zcore::cvar_get(rig.host->cvars, "vid_height")->text, "480");
}

// During an intermission any press goes on to the next level, from the keyboard, the mouse, a gamepad or a
// tap, even when no key of it is bound: the game sees one attack press. Escape still opens the menu.
TEST(InputDispatch, APressDuringTheIntermissionGoesOn) {
    if (zsupport::under_wine()) GTEST_SKIP() << "virtual gamepads across platform restarts crash Wine";
    PadRig rig(1, true);
    rig.set("touch_enable", "1");
    for (zinput::KeyNum k : {zinput::KeyNum{'k'}, zinput::KeyNum{zinput::K_MOUSE1 + 1}})
        zinput::key_bind(rig.host->input, k, std::nullopt, zcore::CmdOrigin::user_config);
    InputRecord tap;
    tap.tag = RecordTag::touch;
    tap.event.code = 0;
    tap.event.x = 100;
    tap.event.y = 100;
    InputRecord pad;
    pad.tag = RecordTag::pad_input;
    pad.instance = 7;
    rig.host->open_pads.push_back(7);
    pad.event.kind = InputEventKind::pad_button;
    pad.event.code = 0;
    pad.event.down = 1;
    struct Case {
        const char* what;
        InputRecord press;
    };
    for (const Case& c : {Case{"key", key('k', true)}, Case{"mouse", mouse_button(2, true)}, Case{"pad", pad},
                          Case{"tap", tap}}) {
        SCOPED_TRACE(c.what);
        rig.host->client.state.intermission = 1;
        rig.host->pending_buttons = {};
        rig.dispatch(c.press);
        player_input_step(*rig.host, 0.01);
        EXPECT_EQ(rig.host->pending_buttons[0], 1);
        // Asked once: the next frame sends no press of its own.
        rig.host->pending_buttons = {};
        player_input_step(*rig.host, 0.01);
        EXPECT_EQ(rig.host->pending_buttons[0], 0);
    }
    rig.dispatch(key(zinput::K_ESCAPE, true));
    rig.dispatch(key(zinput::K_ESCAPE, false));
    rig.host->menu_page = 53;
    player_input_step(*rig.host, 0.01);
    EXPECT_EQ(rig.host->pending_buttons[0], 0);
    // Out of the intermission a press is only its binding.
    rig.host->client.state.intermission = 0;
    rig.dispatch(key('k', true));
    player_input_step(*rig.host, 0.01);
    EXPECT_EQ(rig.host->pending_buttons[0], 0);
}

} // namespace
} // namespace zorva::program
