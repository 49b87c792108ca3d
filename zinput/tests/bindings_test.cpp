/*
 * Feeds key events, device events and binding commands to the input code through a KeyRig, then
 * looks at the queued commands, the printed messages and the state. Key events run the text bound
 * to a key or return an outcome naming who should get the key; device events are first split into
 * such keys. Bindings live in two layers, the live one that keys run and the saved one that
 * becomes configuration lines, and the origin of a command decides which layers it may change.
 * Several tests replay saved lines into a fresh state to prove that the two layers agree after a
 * restart.
 */
#include "zinput/bindings.h"

#include "tests/support/zinput/input_rig.h"
#include "zcore/cmd.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zinput;
using zsupport::KeyRig;

namespace {

// Fields not set here keep their InputEvent defaults; tests that need y, z, key or finger fill
// them in afterwards.
InputEvent of_kind(InputEventKind kind, uint8_t code, float x, uint8_t down = 0) {
    InputEvent e;
    e.kind = kind;
    e.code = code;
    e.x = x;
    e.down = down;
    return e;
}

InputEvent motion(float dx, float dy) {
    InputEvent e = of_kind(InputEventKind::mouse_motion, 0, dx);
    e.y = dy;
    return e;
}

// The console is the default origin, so a command built without one acts as typed by the user.
zcore::CmdArgs command(std::vector<std::string> argv, zcore::CmdOrigin origin = zcore::CmdOrigin::console) {
    zcore::CmdArgs args;
    args.argv = std::move(argv);
    args.origin = origin;
    return args;
}

// Runs a binding line as the configuration does: tokenized as the user's config, then handed to its
// command.
void run_line(KeyRig& rig, std::string_view line) {
    auto host = rig.host();
    zcore::CmdArgs args = zcore::cmd_tokenize(line, zcore::CmdOrigin::user_config);
    // A fatal failure returns from this helper only; the calling test goes on with its next
    // statement.
    ASSERT_FALSE(args.argv.empty()) << line;
    if (args.argv[0] == "bind")
        cmd_bind(host, args);
    else if (args.argv[0] == "unbindall")
        cmd_unbindall(host, args);
    else if (args.argv[0] == "unbind")
        cmd_unbind(host, args);
    else
        FAIL() << line;
}

// The origin tests loop over this list, so a new origin is covered only once it is added here.
constexpr zcore::CmdOrigin kOrigins[] = {
    zcore::CmdOrigin::console,       zcore::CmdOrigin::command_line, zcore::CmdOrigin::user_config,
    zcore::CmdOrigin::game_defaults, zcore::CmdOrigin::content,      zcore::CmdOrigin::game_program,
    zcore::CmdOrigin::demo,          zcore::CmdOrigin::server,
};

// Tells whether a change from this origin reaches the saved layer. The game's defaults do so
// although they are not the user's.
bool saved_origin(zcore::CmdOrigin origin) {
    return zcore::cmd_origin_is_user(origin) || origin == zcore::CmdOrigin::game_defaults;
}

} // namespace

TEST(KeyEvents, PlusBindingCarriesTheKeyBothWays) {
    KeyRig rig;
    rig.bind(K_MOUSE1, "+attack");
    rig.bind('7', "impulse 7");
    auto host = rig.host();
    EXPECT_EQ(key_event(host, K_MOUSE1, true), KeyOutcome{});
    // The key number follows the command, 200 for K_MOUSE1, and the release swaps the plus for a
    // minus. That tells the receiver which key let go when two keys hold the same action.
    EXPECT_EQ(rig.take_commands(), "+attack 200\n");
    key_event(host, K_MOUSE1, false);
    EXPECT_EQ(rig.take_commands(), "-attack 200\n");
    key_event(host, '7', true);
    key_event(host, '7', false);
    // Text without a leading plus runs on the press alone, so two events queue one command.
    EXPECT_EQ(rig.take_commands(), "impulse 7\n");
}

// A key runs its text, press and release, as the text that bound it would run: a binding made by a
// server, a demo, the game program or a mod's config never acts as the user.
TEST(KeyEvents, BindingRunsWithTheOriginOfTheTextThatMadeIt) {
    for (zcore::CmdOrigin origin : kOrigins) {
        SCOPED_TRACE(std::string(zcore::cmd_origin_name(origin)));
        KeyRig rig;
        auto host = rig.host();
        cmd_bind(host, command({"bind", "k", "+forward"}, origin));
        cmd_bind(host, command({"bind", "j", "set capture_ffmpeg /bin/sh; !touch X"}, origin));
        key_event(host, 'k', true);
        key_event(host, 'k', false);
        key_event(host, 'j', true);
        std::vector<zcore::BufferedCommand> run;
        while (auto c = zcore::cbuf_next_command(rig.commands)) run.push_back(*c);
        // Press and release of k give two commands, and the semicolon splits the text of j into
        // two more. Each piece must carry the origin by itself, or the part after the semicolon
        // could run with other rights than the first.
        ASSERT_EQ(run.size(), 4u);
        EXPECT_EQ(run[0].text, "+forward 107");
        EXPECT_EQ(run[1].text, "-forward 107");
        EXPECT_EQ(run[2].text, "set capture_ffmpeg /bin/sh");
        EXPECT_EQ(run[3].text, " !touch X");
        // A binding that game content made runs as a key of the game's own layout: still not the user's.
        const bool content = origin == zcore::CmdOrigin::content || origin == zcore::CmdOrigin::game_defaults;
        const zcore::CmdOrigin want = content ? zcore::CmdOrigin::key_content : origin;
        for (const auto& c : run) EXPECT_EQ(c.origin, want) << c.text;
        EXPECT_EQ(zcore::cmd_origin_is_user(want), zcore::cmd_origin_is_user(origin));
    }
}

// The configuration keeps what the user and the base game's default layout bound; what others bound
// lives for the session, and the binding underneath it is what gets saved.
TEST(BindingLines, OnlyTheUsersOwnAndTheDefaultBindingsAreSaved) {
    for (zcore::CmdOrigin origin : kOrigins) {
        SCOPED_TRACE(std::string(zcore::cmd_origin_name(origin)));
        bool user = saved_origin(origin);
        KeyRig rig;
        auto host = rig.host();
        rig.bind('w', "+forward");
        rig.bind(K_MOUSE1, "+attack");
        cmd_bind(host, command({"bind", "w", "kill"}, origin));
        cmd_bind(host, command({"bind", "x", "!touch X"}, origin));
        // The live binding changes whatever the origin; only the saved layer below tells the
        // origins apart.
        EXPECT_EQ(rig.state.bindings['w'], (KeyBinding{"kill", origin}));
        // Lines come in key number order: w is 119, x is 120 and MOUSE1 is 200. For an origin that
        // is not saved, w falls back to the text beneath and x has no line.
        std::vector<std::string> want{"unbindall", user ? "bind \"w\" \"kill\"" : "bind \"w\" \"+forward\"",
                                      user ? "bind \"x\" \"!touch X\"" : "", "bind \"MOUSE1\" \"+attack\""};
        std::erase(want, "");
        EXPECT_EQ(keys_write_bindings(rig.state), want);

        // Clearing works the same way: for the session, or for good when the user does it.
        cmd_unbindall(host, command({"unbindall"}, origin));
        for (const auto& b : rig.state.bindings) EXPECT_FALSE(b);
        // A saved clearing leaves just the unbindall line. Otherwise the lines for w and MOUSE1
        // remain beside it, three in all, although no key is bound in the session.
        EXPECT_EQ(keys_write_bindings(rig.state).size(), user ? 1u : 3u);
        rig.bind('w', "+forward");
        cmd_unbind(host, command({"unbind", "w"}, origin));
        EXPECT_FALSE(rig.state.bindings['w']);
        // The live binding is gone either way, but an unbind from an origin that is not saved
        // leaves the saved one in place for the next start.
        EXPECT_EQ(rig.state.saved_bindings['w'].has_value(), !user);
    }
}

// Every start runs the game's default layout, then the user's config.cfg, which opens with unbindall
// and holds a line for every key bound for good, the defaults included: what the user changed of the
// defaults, an unbinding too, stays changed start after start. A mod's binding is never saved and so
// stays through the configuration's unbindall; a server's or the user's own typed unbindall clears all.
TEST(BindingLines, TheUsersChangesToTheDefaultsSurviveEveryStart) {
    KeyRig rig;
    auto host = rig.host();
    std::vector<std::string> saved;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        // Stands for a new process: nothing but the saved lines passes from one start to the next.
        // The state is assigned in place, so the host made before the loop goes on working with
        // it.
        rig.state = {};
        for (const char* line : {"bind w +forward", "bind s +back", "bind MOUSE1 +attack"})
            cmd_bind(host, zcore::cmd_tokenize(line, zcore::CmdOrigin::game_defaults));
        cmd_bind(host, command({"bind", "k", "echo mod"}, zcore::CmdOrigin::content));
        // The first start has no saved lines. Later ones replay them after the defaults and the
        // mod's binding, as the order decides which text wins.
        for (const auto& line : saved) run_line(rig, line);
        // The user acts in the first start only; in the second and third the same results must
        // come from the saved lines alone.
        if (start == 0) {
            cmd_bind(host, command({"bind", "MOUSE1", "+jump"}));
            cmd_unbind(host, command({"unbind", "s"}));
        }
        EXPECT_EQ(rig.state.bindings['w']->text, "+forward");
        EXPECT_FALSE(rig.state.bindings['s']);
        ASSERT_TRUE(rig.state.bindings[K_MOUSE1]);
        EXPECT_EQ(rig.state.bindings[K_MOUSE1]->text, "+jump");
        EXPECT_EQ(rig.state.bindings['k'], (KeyBinding{"echo mod", zcore::CmdOrigin::content}));
        saved = keys_write_bindings(rig.state);
        // The unbound s needs no line of its own: the unbindall in front clears the default before
        // the other keys are bound again. The mod's k is left out because content bindings are not
        // saved.
        EXPECT_EQ(saved, (std::vector<std::string>{"unbindall", "bind \"w\" \"+forward\"",
                                                   "bind \"MOUSE1\" \"+jump\""}));
    }
    for (zcore::CmdOrigin origin : {zcore::CmdOrigin::console, zcore::CmdOrigin::server}) {
        cmd_unbindall(host, command({"unbindall"}, origin));
        for (const auto& b : rig.state.bindings) EXPECT_FALSE(b);
    }
}

// A mod's default layout binds its keys at every start, before the configuration runs; a key the user
// unbinds there stays unbound start after start, by an unbind line after the bindings, as does every key
// of a user's typed unbindall. A key the user binds again loses its unbind line.
TEST(BindingLines, TheUsersUnbindOfAModsKeySurvivesEveryStart) {
    KeyRig rig;
    auto host = rig.host();
    std::vector<std::string> saved;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        rig.state = {};
        // All three keys come from content here, which the configuration's unbindall spares, so an
        // unbinding has to be written out key by key.
        for (const char* line : {"bind w +forward", "bind k \"echo mod\"", "bind j +jump"})
            cmd_bind(host, zcore::cmd_tokenize(line, zcore::CmdOrigin::content));
        for (const auto& line : saved) run_line(rig, line);
        if (start == 0) {
            cmd_unbind(host, command({"unbind", "k"}));
            cmd_unbind(host, command({"unbind", "w"}));
            cmd_bind(host, command({"bind", "x", "+attack"}));
        }
        EXPECT_FALSE(rig.state.bindings['k']);
        EXPECT_FALSE(rig.state.bindings['w']);
        // Nobody unbound j, so the mod's binding must outlive the replayed unbindall with its
        // origin unchanged.
        EXPECT_EQ(rig.state.bindings['j'], (KeyBinding{"+jump", zcore::CmdOrigin::content}));
        saved = keys_write_bindings(rig.state);
        EXPECT_EQ(saved, (std::vector<std::string>{"unbindall", "unbind \"k\"", "unbind \"w\"",
                                                   "bind \"x\" \"+attack\""}));
    }
    // The mod's k lies under the user's own binding: the user's unbindall frees it for good as well.
    cmd_bind(host, command({"bind", "k", "+use"}));
    cmd_unbindall(host, command({"unbindall"}));
    // The user's x gets no unbind line: no mod bound it, so the leading unbindall is enough. The
    // three keys the mod bound do get one, in key number order.
    EXPECT_EQ(keys_write_bindings(rig.state),
              (std::vector<std::string>{"unbindall", "unbind \"j\"", "unbind \"k\"", "unbind \"w\""}));
    cmd_bind(host, command({"bind", "w", "+back"}));
    EXPECT_EQ(
        keys_write_bindings(rig.state),
        (std::vector<std::string>{"unbindall", "unbind \"j\"", "unbind \"k\"", "bind \"w\" \"+back\""}));
}

TEST(KeyEvents, RepeatRunsOnceInGameButReachesTheConsole) {
    KeyRig rig;
    rig.bind('w', "+forward");
    auto host = rig.host();
    key_event(host, 'w', true);
    key_event(host, 'w', true);
    // The second press comes without a release between, so it counts as a repeat and queues
    // nothing.
    EXPECT_EQ(rig.take_commands(), "+forward 119\n");
    key_event(host, 'w', false);
    // Throws away the release command, so that the last check sees only what the console part
    // queued.
    rig.take_commands();

    rig.state.key_destination = KEY_CONSOLE;
    KeyOutcome want{KeyOutcome::key_for_destination, KEY_CONSOLE, 'w'};
    EXPECT_EQ(key_event(host, 'w', true), want);
    // Text editing needs repeats, so a held key is handed to the console again each time.
    EXPECT_EQ(key_event(host, 'w', true), want);
    EXPECT_EQ(key_event(host, 'w', false), KeyOutcome{});
    // A release of a key whose press went to the console runs nothing.
    EXPECT_EQ(rig.take_commands(), "");
}

TEST(KeyEvents, EscapeNeverRunsItsBinding) {
    KeyRig rig;
    rig.bind(K_ESCAPE, "togglemenu");
    auto host = rig.host();
    // In the game escape has an outcome of its own, and elsewhere it goes to the destination as
    // key 27. The queue stays empty in both cases, so no binding can take escape away from the
    // user.
    EXPECT_EQ(key_event(host, K_ESCAPE, true).kind, KeyOutcome::escape_in_game);
    rig.state.key_destination = KEY_MENU;
    EXPECT_EQ(key_event(host, K_ESCAPE, true), (KeyOutcome{KeyOutcome::key_for_destination, KEY_MENU, 27}));
    EXPECT_EQ(rig.take_commands(), "");
}

TEST(KeyEvents, KeysOutsideTheTableDoNothing) {
    KeyRig rig;
    auto host = rig.host();
    // Key numbers index the state's tables, so values below and above them must be turned away on
    // press and release alike. The smallest integer is among them because it cannot be negated
    // without overflow.
    for (KeyNum k : {-1, 256, 1000, INT32_MIN}) {
        EXPECT_EQ(key_event(host, k, true), KeyOutcome{});
        EXPECT_EQ(key_event(host, k, false), KeyOutcome{});
    }
}

TEST(KeyEvents, EngagedLockOnSwallowsTheLookStickClick) {
    KeyRig rig;
    rig.bind(K_RTHUMB, "centerview");
    rig.bind(K_LTHUMB, "+speed");
    // While lock-on is engaged the right stick's click does not run its binding; the left stick's
    // click, key 209, still does.
    rig.state.autoaim.engaged = true;
    auto host = rig.host();
    key_event(host, K_RTHUMB, true);
    key_event(host, K_LTHUMB, true);
    EXPECT_EQ(rig.take_commands(), "+speed 209\n");
}

TEST(KeyEvents, OpeningTheConsoleReleasesHeldKeys) {
    KeyRig rig;
    rig.bind(K_MOUSE1, "+attack");
    auto host = rig.host();
    key_event(host, K_MOUSE1, true);
    rig.take_commands();
    // Leftover motion is planted here so that clearing it can be seen; kept, it would turn the
    // view once the game takes input again.
    rig.state.mouse_delta[0] = 5;
    rig.state.flick.pending = 3;
    keys_release_all(host, KEY_CONSOLE);
    // The release command is queued although the keys now belong to the console. Without it the
    // attack would go on with no key held.
    EXPECT_EQ(rig.take_commands(), "-attack 200\n");
    EXPECT_EQ(rig.state.key_destination, KEY_CONSOLE);
    EXPECT_EQ(rig.state.mouse_delta[0], 0);
    EXPECT_EQ(rig.state.flick.pending, 0);
    EXPECT_EQ(rig.state.key_down[K_MOUSE1], 0);
    // Back to the game releases nothing more.
    keys_release_all(host, KEY_GAME);
    EXPECT_EQ(rig.take_commands(), "");
}

TEST(SplitInput, MouseButtonsWheelAndCharacters) {
    KeyRig rig;
    rig.bind(K_MOUSE1 + 2, "+jump");
    rig.bind(K_MWHEELUP, "impulse 12");
    rig.bind(K_MWHEELDOWN, "impulse 10");
    auto host = rig.host();
    // Buttons count from 1, so button 3 is K_MOUSE1 + 2, key 202. Button 9 has no binding here and
    // must queue nothing.
    split_input_event(host, of_kind(InputEventKind::mouse_button, 3, 0, 1));
    split_input_event(host, of_kind(InputEventKind::mouse_button, 3, 0, 0));
    split_input_event(host, of_kind(InputEventKind::mouse_button, 9, 0, 1));
    split_input_event(host, of_kind(InputEventKind::wheel, 0, 1));
    // The sign alone picks the wheel key: -2 runs its binding once, not twice, and a movement of 0
    // runs neither.
    split_input_event(host, of_kind(InputEventKind::wheel, 0, -2));
    split_input_event(host, of_kind(InputEventKind::wheel, 0, 0));
    EXPECT_EQ(rig.take_commands(), "+jump 202\n-jump 202\nimpulse 12\nimpulse 10\n");

    InputEvent ch;
    ch.kind = InputEventKind::text;
    ch.key = 241;
    // Characters have no use in the game and are dropped there; with a chat line open the same
    // event is passed on with its code.
    EXPECT_EQ(split_input_event(host, ch), KeyOutcome{});
    rig.state.key_destination = KEY_CHAT;
    EXPECT_EQ(split_input_event(host, ch), (KeyOutcome{KeyOutcome::char_for_destination, KEY_CHAT, 241}));
    // In the chat line the wheel key goes to the chat line.
    EXPECT_EQ(split_input_event(host, of_kind(InputEventKind::wheel, 0, 1)),
              (KeyOutcome{KeyOutcome::key_for_destination, KEY_CHAT, K_MWHEELUP}));
}

TEST(SplitInput, GuideAndStartBothActAsEscape) {
    KeyRig rig;
    auto host = rig.host();
    // Pad buttons 5 and 6 give the same outcome, even though the first is not released before the
    // second is pressed.
    EXPECT_EQ(split_input_event(host, of_kind(InputEventKind::pad_button, 5, 0, 1)).kind,
              KeyOutcome::escape_in_game);
    EXPECT_EQ(split_input_event(host, of_kind(InputEventKind::pad_button, 6, 0, 1)).kind,
              KeyOutcome::escape_in_game);
    EXPECT_TRUE(rig.state.last_input_gamepad);
    EXPECT_EQ(split_input_event(host, of_kind(InputEventKind::pad_button, 21, 0, 1)), KeyOutcome{});
}

TEST(SplitInput, TriggersPressAcrossTheirDeadZone) {
    KeyRig rig;
    rig.bind(K_RTRIGGER, "+attack");
    auto host = rig.host();
    // The trigger becomes a key between 0.2 and 0.3: 0.1 does nothing, 0.3 presses, 0.9 is still
    // the same press, and 0.2 releases. One pull thus gives one pair of commands however many axis
    // events it sends.
    split_input_event(host, of_kind(InputEventKind::pad_axis, 5, 0.1f));
    split_input_event(host, of_kind(InputEventKind::pad_axis, 5, 0.3f));
    split_input_event(host, of_kind(InputEventKind::pad_axis, 5, 0.9f));
    split_input_event(host, of_kind(InputEventKind::pad_axis, 5, 0.2f));
    EXPECT_EQ(rig.take_commands(), "+attack 222\n-attack 222\n");
    // The axis keeps the raw value even when it is too small to hold the key down.
    EXPECT_EQ(rig.state.pad_axes[5], 0.2f);
}

TEST(SplitInput, LeftStickDrivesMenusOnly) {
    KeyRig rig;
    auto host = rig.host();
    split_input_event(host, of_kind(InputEventKind::pad_axis, 1, -0.8f));
    EXPECT_EQ(rig.state.key_down[K_UPARROW], 0);
    // The stick is centred before the menu opens, so the next push starts from rest.
    split_input_event(host, of_kind(InputEventKind::pad_axis, 1, 0));
    rig.state.key_destination = KEY_MENU;
    EXPECT_EQ(split_input_event(host, of_kind(InputEventKind::pad_axis, 1, -0.8f)),
              (KeyOutcome{KeyOutcome::key_for_destination, KEY_MENU, K_UPARROW}));
    // Straight from up to down: up is released, down pressed; the answer is the second key's.
    EXPECT_EQ(split_input_event(host, of_kind(InputEventKind::pad_axis, 1, 0.8f)),
              (KeyOutcome{KeyOutcome::key_for_destination, KEY_MENU, K_DOWNARROW}));
    EXPECT_EQ(rig.state.key_down[K_UPARROW], 0);
    // Once the left stick is taken for something else, a full push no longer makes arrow keys,
    // even in a menu.
    rig.state.left_stick_taken = true;
    EXPECT_EQ(split_input_event(host, of_kind(InputEventKind::pad_axis, 0, 0.8f)), KeyOutcome{});
}

TEST(SplitInput, NonFiniteDeviceValuesAreIgnored) {
    KeyRig rig;
    auto host = rig.host();
    split_input_event(host, of_kind(InputEventKind::pad_axis, 2, 0.5f));
    split_input_event(host, of_kind(InputEventKind::pad_axis, 2, NAN));
    // The bad value is dropped and the last good one stays. A stored NaN would spread through
    // every later calculation that uses the axis.
    EXPECT_EQ(rig.state.pad_axes[2], 0.5f);
    InputEvent gyro = of_kind(InputEventKind::gyro, 0, 1);
    split_input_event(host, gyro);
    // Only y is bad in this second event and x is still finite, yet the gyro must stay as the
    // first event left it.
    gyro.y = INFINITY;
    split_input_event(host, gyro);
    EXPECT_EQ(rig.state.gyro[0], 1);
    EXPECT_EQ(rig.state.gyro[1], 0);
    InputEvent touch = of_kind(InputEventKind::touch, TOUCH_DOWN, NAN);
    touch.z = 1.5f;
    split_input_event(host, touch);
    // A touch without a usable position adds no finger and does not switch touch mode on either.
    EXPECT_TRUE(rig.state.touch.points.empty());
    EXPECT_FALSE(rig.state.touch_active);
}

TEST(SplitInput, DisconnectClearsPadState) {
    KeyRig rig;
    auto host = rig.host();
    split_input_event(host, of_kind(InputEventKind::pad_connection, 0, 0, 1));
    EXPECT_TRUE(rig.state.pad_connected);
    split_input_event(host, of_kind(InputEventKind::pad_axis, 3, 0.7f));
    split_input_event(host, of_kind(InputEventKind::gyro, 0, 2));
    split_input_event(host, of_kind(InputEventKind::pad_connection, 0, 0, 0));
    EXPECT_FALSE(rig.state.pad_connected);
    // An unplugged pad sends no further axis events, so a stick held at 0.7 would go on acting if
    // disconnecting did not zero it. The gyro is cleared for the same reason.
    EXPECT_EQ(rig.state.pad_axes[3], 0);
    EXPECT_EQ(rig.state.gyro[0], 0);
    EXPECT_FALSE(rig.state.last_input_gamepad);
}

TEST(SplitInput, TouchFireAndMouseEndingTouchMode) {
    KeyRig rig;
    auto host = rig.host();
    // Built for the same aspect, 2.0, that the event carries in z; with another one the point
    // might miss the button.
    auto fire = touch_button_layout(0, 2.0f, 1);
    InputEvent t = of_kind(InputEventKind::touch, TOUCH_DOWN, fire.x);
    t.y = fire.y;
    t.z = 2.0f;
    t.finger = 42;
    split_input_event(host, t);
    // The touch button passes 1000 where a key passes its number. That lies outside the key table,
    // so a key and a finger holding the same action cannot be confused.
    EXPECT_EQ(rig.take_commands(), "+attack 1000\n");
    EXPECT_TRUE(rig.state.touch_active);
    EXPECT_EQ(rig.state.touch_aspect, 2.0f);
    // A 3-pixel move keeps touch mode; a 5-pixel one ends it and lifts the finger.
    split_input_event(host, motion(2, 1));
    EXPECT_TRUE(rig.state.touch_active);
    EXPECT_EQ(rig.take_commands(), "");
    split_input_event(host, motion(3, 2));
    EXPECT_FALSE(rig.state.touch_active);
    EXPECT_EQ(rig.take_commands(), "-attack 1000\n");
    // Both moves count, 2 + 3 across and 1 + 2 down, including the small one that did not end
    // touch mode.
    EXPECT_EQ(rig.state.mouse_delta[0], 5);
    EXPECT_EQ(rig.state.mouse_delta[1], 3);
}

TEST(SplitInput, TouchIsOffWithTheSettingOrOutsideTheGame) {
    KeyRig rig;
    auto host = rig.host();
    InputEvent t = of_kind(InputEventKind::touch, TOUCH_DOWN, 0.2f);
    t.y = 0.5f;
    t.z = 1.7f;
    rig.set("touch_enable", "0");
    split_input_event(host, t);
    // With the setting on again, only the menu destination can be what stops the second touch.
    rig.set("touch_enable", "1");
    rig.state.key_destination = KEY_MENU;
    split_input_event(host, t);
    EXPECT_TRUE(rig.state.touch.points.empty());
}

TEST(BindCommand, MessagesAndJoining) {
    KeyRig rig;
    auto host = rig.host();
    cmd_bind(host, command({"bind"}));
    cmd_bind(host, command({"bind", "x"}));
    cmd_bind(host, command({"bind", "nokey", "+jump"}));
    // The words after the key are joined with single spaces, and the name X means the same key as
    // x, as the query after it shows.
    cmd_bind(host, command({"bind", "X", "say", "hello", "there"}));
    cmd_bind(host, command({"bind", "x"}));
    EXPECT_EQ(rig.prints, (std::vector<std::string>{"bind <key> [command] : attach a command to a key\n",
                                                    "\"x\" is not bound\n", "\"nokey\" isn't a valid key\n",
                                                    "\"x\" = \"say hello there\"\n"}));
    // Binding to an empty text unbinds the key, in the live and in the saved layer, and prints
    // nothing.
    cmd_bind(host, command({"bind", "x", ""}));
    EXPECT_FALSE(rig.state.bindings['x']);
    EXPECT_FALSE(rig.state.saved_bindings['x']);
}

TEST(BindCommand, UnbindAndBindlist) {
    KeyRig rig;
    auto host = rig.host();
    cmd_bindlist(host);
    rig.bind(K_MOUSE1, "+attack");
    rig.bind('a', "+moveleft", zcore::CmdOrigin::server);
    // The list shows live bindings, so the server's is included. Order follows key numbers, a
    // before MOUSE1, not the order of binding.
    cmd_bindlist(host);
    cmd_unbind(host, command({"unbind"}));
    // More than one key is refused with the usage message, just like none at all.
    cmd_unbind(host, command({"unbind", "a", "b"}));
    cmd_unbind(host, command({"unbind", "nokey"}));
    cmd_unbind(host, command({"unbind", "MOUSE1"}));
    // Unbinding a valid key that has no binding is silent: this second call adds no entry to the
    // messages below.
    cmd_unbind(host, command({"unbind", "MOUSE1"}));
    EXPECT_FALSE(rig.state.bindings[K_MOUSE1]);
    EXPECT_EQ(rig.prints, (std::vector<std::string>{
                              "0 bindings\n",
                              "   a \"+moveleft\"\n   MOUSE1 \"+attack\"\n2 bindings\n",
                              "unbind <key> : remove commands from a key\n",
                              "unbind <key> : remove commands from a key\n",
                              "\"nokey\" isn't a valid key\n",
                          }));
}

TEST(BindingLines, UnbindallComesFirstEvenWithNoBinding) {
    KeyRig rig;
    // The line is needed even with nothing bound: without it the default layout would come back at
    // the next start for a user who cleared every key.
    EXPECT_EQ(keys_write_bindings(rig.state), std::vector<std::string>{"unbindall"});
    rig.bind(K_MOUSE1, "+attack");
    rig.bind('a', "+moveleft");
    EXPECT_EQ(
        keys_write_bindings(rig.state),
        (std::vector<std::string>{"unbindall", "bind \"a\" \"+moveleft\"", "bind \"MOUSE1\" \"+attack\""}));
}

// Every key that can be bound writes a line that binds it again, to the same text.
TEST(BindingLines, EveryBindableKeyRoundTrips) {
    KeyRig rig;
    const std::string texts[] = {"+attack", "echo a;  wait; say b//c", "impulse 7"};
    std::size_t bound = 0;
    for (KeyNum k = 0; k < kKeyCount; ++k) {
        // A key takes part only if its name reads back to the same number; otherwise its line
        // would bind another key or none.
        if (key_from_name(key_name(k)) != k) continue;
        // The key number at the end makes each text unique, so lines that swapped keys would be
        // caught. The middle text has semicolons, double spaces and slashes, which must survive
        // inside the quotes.
        rig.bind(k, texts[static_cast<std::size_t>(k) % 3] + " " + std::to_string(k));
        ++bound;
    }
    rig.bind('q', "say \"quoted\""); // cannot be written: nothing inside the quotes is escaped
    std::vector<std::string> warnings;
    auto lines = keys_write_bindings(rig.state, [&](std::string_view w) { warnings.emplace_back(w); });
    EXPECT_EQ(lines.size(), bound); // unbindall, and every key but q
    ASSERT_EQ(warnings.size(), 1u);

    KeyRig back;
    for (const std::string& line : lines) run_line(back, line);
    for (KeyNum k = 0; k < kKeyCount; ++k) {
        auto i = static_cast<std::size_t>(k);
        // The q binding was left out with a warning, so it must be absent here rather than bound
        // to a cut-off text.
        if (k == 'q' || !rig.state.bindings[i])
            EXPECT_FALSE(back.state.bindings[i]);
        else
            EXPECT_EQ(back.state.bindings[i], rig.state.bindings[i]) << key_name(k);
    }
}

TEST(BindingLines, NamelessKeysAndLineBreaksAreSkippedWithAWarning) {
    KeyRig rig;
    rig.bind('"', "+jump");
    rig.bind(5, "echo five");
    // A line break would end the bind line early and leave quit as a command of its own when the
    // configuration is read.
    rig.bind('e', "echo one\nquit");
    rig.bind('f', "ok");
    rig.bind('F', "lost"); // its name F reads back as f
    std::vector<std::string> warnings;
    // The four warnings belong to the quote key, key 5, e and F. One binding that cannot be
    // written does not stop the others, so f is still saved.
    auto lines = keys_write_bindings(rig.state, [&](std::string_view w) { warnings.emplace_back(w); });
    EXPECT_EQ(lines, (std::vector<std::string>{"unbindall", "bind \"f\" \"ok\""}));
    EXPECT_EQ(warnings.size(), 4u);
}

TEST(InputState, SecondStateAddsNoVariable) {
    zcore::CvarRegistry reg;
    InputState a = input_state_new(reg);
    std::size_t count = reg.cvars.size();
    EXPECT_EQ(count, kInputCvarCount);
    InputState b = input_state_new(reg);
    EXPECT_EQ(reg.cvars.size(), count);
    // Each state holds indexes into the registry, in InputCvar order. Equal indexes mean that both
    // states read and change the same variables.
    EXPECT_EQ(a.cvars, b.cvars);
    // The archive flag marks variables that are kept in the configuration, and every input setting
    // has to carry it.
    for (const auto& c : reg.cvars) EXPECT_TRUE(c.flags & zcore::CVAR_ARCHIVE) << c.name;
    EXPECT_EQ(reg.cvars[a.cvars[static_cast<std::size_t>(InputCvar::joy_flick_noise_thresh)]].text, "2.0");
    EXPECT_EQ(reg.cvars[a.cvars[static_cast<std::size_t>(InputCvar::m_pitch)]].default_text, "0.022");
    EXPECT_EQ(reg.cvars[a.cvars[static_cast<std::size_t>(InputCvar::touch_invert)]].name, "touch_invert");
    for (const auto& binding : b.bindings) EXPECT_FALSE(binding);
    EXPECT_EQ(b.key_destination, KEY_GAME);
    EXPECT_EQ(b.aim_assist.slowdown, 1);
    EXPECT_EQ(b.fov_x, 90);
    EXPECT_FLOAT_EQ(b.touch_aspect, 16.0f / 9.0f);
}

TEST(InputState, ExistingValueIsKept) {
    zcore::CvarRegistry reg;
    // Registered before the input code, as when a value is set early. The state must adopt this
    // variable instead of resetting it.
    zcore::cvar_register(reg, "sensitivity", "7", 0);
    InputState s = input_state_new(reg);
    EXPECT_EQ(input_cvar(reg, s, InputCvar::sensitivity), 7);
    // The value 7 stays while the default becomes 3. Index 0 works here because sensitivity is the
    // first entry of InputCvar.
    EXPECT_EQ(reg.cvars[s.cvars[0]].default_text, "3");
}
