/*
 * Turns one player's input events into queued command text, or into a KeyOutcome that the caller
 * routes to the console, menu or chat. split_input_event stores mouse, stick, gyro and touch state
 * and passes whatever acts like a button on to key_event, which looks up the binding when the key
 * destination is the game. Two binding tables run side by side: the live one that key presses use,
 * and the saved one that keys_write_bindings turns into configuration lines. key_bind keeps both
 * in step according to the origin of the text.
 */
#include "zinput/bindings.h"

#include <fmt/format.h>

#include <cmath>

namespace zinput {
namespace {

// Touch buttons are the engine's own layout under the player's fingers: their text is the user's.
constexpr zcore::CmdOrigin kTouchOrigin = zcore::CmdOrigin::user_config;

void append(KeyHost& host, std::string_view text, zcore::CmdOrigin origin = kTouchOrigin) {
    zcore::cbuf_add_text(host.commands, text, origin);
}

// A pressed key runs its binding with the binding's origin; one that game content made (the game's own
// key layout) runs as such a key, which may also save the game: the quicksave key is the user's act.
zcore::CmdOrigin pressed_origin(zcore::CmdOrigin bound) {
    const bool content = bound == zcore::CmdOrigin::content || bound == zcore::CmdOrigin::game_defaults;
    return content ? zcore::CmdOrigin::key_content : bound;
}

// The bindings the configuration keeps: the user's own and the base game's default layout.
bool origin_saved(zcore::CmdOrigin origin) {
    return zcore::cmd_origin_is_user(origin) || origin == zcore::CmdOrigin::game_defaults;
}

void print(KeyHost& host, std::string_view text) {
    if (host.print) host.print(text);
}

float cvar(const KeyHost& host, InputCvar c) {
    return input_cvar(host.cvars, host.state, c);
}

// Notes which kind of device was used last. Input from a mouse, keyboard or pad also ends touch
// play: the touches still held are released as commands, so a touch button does not stay pressed.
void activity(KeyHost& host, bool gamepad) {
    host.state.last_input_gamepad = gamepad;
    if (host.state.touch_active) {
        host.state.touch_active = false;
        touch_release_to_commands(host);
    }
}

bool finite(float v) {
    return std::isfinite(v);
}

} // namespace

// A key bound to "+attack" with number 32 queues "+attack 32" when pressed and "-attack 32" when
// released; a binding without the plus runs once, on the press. Numbers outside the key range are
// dropped before they can index the tables.
KeyOutcome key_event(KeyHost& host, KeyNum k, bool down) {
    InputState& st = host.state;
    if (k < 0 || k >= kKeyCount) return {};
    auto i = static_cast<std::size_t>(k);
    if (!down) {
        st.key_down[i] = 0;
        // Set only by a press that ran its binding, so releasing a key that was pressed in a menu
        // queues no stray "-" command.
        if (st.binding_active[i]) {
            st.binding_active[i] = 0;
            const auto& b = st.bindings[i];
            if (b && b->text.starts_with('+'))
                append(host, fmt::format("-{} {}\n", b->text.substr(1), k), pressed_origin(b->origin));
        }
        return {};
    }
    bool was_down = st.key_down[i] != 0;
    // Marked before the destination is looked at, so a key pressed in a menu and still held on
    // return to the game counts as a repeat there and stays silent until it is pressed anew.
    st.key_down[i] = 1;
    if (k == K_ESCAPE) {
        if (st.key_destination == KEY_GAME) return {KeyOutcome::escape_in_game, KEY_GAME, 0};
        return {KeyOutcome::key_for_destination, st.key_destination, static_cast<uint32_t>(k)};
    }
    if (st.key_destination != KEY_GAME)
        return {KeyOutcome::key_for_destination, st.key_destination, static_cast<uint32_t>(k)};
    // Repeats are dropped only for the game; the checks above have already passed them on to other
    // destinations, where a held key may act again and again.
    if (was_down) return {};
    // While the lock-on is engaged, the click of the look stick does not run its binding. The look
    // stick is the right one unless joy_swapmovelook is nonzero.
    KeyNum click = cvar(host, InputCvar::joy_swapmovelook) != 0 ? K_LTHUMB : K_RTHUMB;
    if (st.autoaim.engaged && k == click) return {};
    const auto& b = st.bindings[i];
    if (!b) return {};
    st.binding_active[i] = 1;
    if (b->text.starts_with('+'))
        append(host, fmt::format("{} {}\n", b->text, k), pressed_origin(b->origin));
    else
        append(host, fmt::format("{}\n", b->text), pressed_origin(b->origin));
    return {};
}

// Runs one event and returns what the caller must still route. Readings that are not finite are
// dropped before they reach the stored state, where a single NaN would spoil later sums.
KeyOutcome split_input_event(KeyHost& host, const InputEvent& e) {
    InputState& st = host.state;
    switch (e.kind) {
    case InputEventKind::key:
        if (e.down) activity(host, false);
        return key_event(host, e.key, e.down != 0);
    case InputEventKind::text:
        if (st.key_destination != KEY_GAME)
            return {KeyOutcome::char_for_destination, st.key_destination, static_cast<uint32_t>(e.key)};
        return {};
    case InputEventKind::mouse_motion:
        if (!finite(e.x) || !finite(e.y)) return {};
        // Small motion does not count as a change of device: a move of 3 and 1 sums to 4 and
        // leaves the flag alone, yet it is still added to the delta below.
        if (std::fabs(e.x) + std::fabs(e.y) > 4) activity(host, false);
        if (st.key_destination == KEY_GAME) {
            st.mouse_delta[0] += e.x;
            st.mouse_delta[1] += e.y;
        }
        st.aim_by_stick = false;
        return {};
    case InputEventKind::wheel: {
        activity(host, false);
        // Written as two negated comparisons so that NaN is turned away along with zero.
        if (!(e.x > 0) && !(e.x < 0)) return {};
        KeyNum k = e.x > 0 ? K_MWHEELUP : K_MWHEELDOWN;
        // A wheel step has no release of its own, so press and release follow each other at once.
        // The outcome of the press is the one to return, since a release yields nothing.
        KeyOutcome out = key_event(host, k, true);
        key_event(host, k, false);
        return out;
    }
    case InputEventKind::mouse_button:
        if (e.down) activity(host, false);
        if (e.code < 1 || e.code > 5) return {};
        // Button codes 1 to 5 map to five consecutive key numbers starting at K_MOUSE1.
        return key_event(host, K_MOUSE1 + e.code - 1, e.down != 0);
    case InputEventKind::pad_button:
        if (e.down) activity(host, true);
        if (e.code >= kPadButtonKeys.size()) return {};
        return key_event(host, kPadButtonKeys[e.code], e.down != 0);
    case InputEventKind::pad_axis: {
        // A value that is not a number is a device fault; the stick keeps its last position.
        if (e.code > 5 || !finite(e.x)) return {};
        float value = e.x;
        if (std::fabs(value) > 0.5f) activity(host, true);
        float old = st.pad_axes[e.code];
        st.pad_axes[e.code] = value;
        if (e.code == 4 || e.code == 5) {
            float t = cvar(host, InputCvar::joy_deadzone_trigger);
            // A trigger acts as a key only when it crosses the threshold. With a threshold of
            // 0.25, going from 0.1 to 0.3 presses, 0.3 to 0.6 does nothing, and 0.6 to 0.25
            // releases.
            if ((value > t) != (old > t))
                return key_event(host, e.code == 4 ? K_LTRIGGER : K_RTRIGGER, value > t);
            return {};
        }
        if (e.code == 2 || e.code == 3) return {};
        // Outside the game the left stick doubles as the arrow keys, unless something else has
        // claimed it.
        if (st.key_destination == KEY_GAME || st.left_stick_taken) return {};
        KeyOutcome first, second;
        if ((value < -0.5f) != (old < -0.5f))
            first = key_event(host, e.code == 0 ? K_LEFTARROW : K_UPARROW, value < -0.5f);
        if ((value > 0.5f) != (old > 0.5f))
            second = key_event(host, e.code == 0 ? K_RIGHTARROW : K_DOWNARROW, value > 0.5f);
        // One event can release one arrow and press the opposite one. Going from 0.8 to -0.8
        // presses left and releases right, and only the press has an outcome, so none is lost
        // here.
        return second.kind != KeyOutcome::nothing ? second : first;
    }
    case InputEventKind::gyro:
        if (!finite(e.x) || !finite(e.y) || !finite(e.z)) return {};
        st.gyro[0] = e.x;
        st.gyro[1] = e.y;
        st.gyro[2] = e.z;
        return {};
    case InputEventKind::pad_connection:
        st.pad_connected = e.down != 0;
        if (!st.pad_connected) {
            // Without this the last tilt and turn rate would stay in the state after the pad is
            // gone.
            for (float& a : st.pad_axes) a = 0;
            for (float& g : st.gyro) g = 0;
            st.last_input_gamepad = false;
        }
        return {};
    case InputEventKind::touch: {
        if (cvar(host, InputCvar::touch_enable) == 0 || st.key_destination != KEY_GAME) return {};
        if (!finite(e.x) || !finite(e.y) || !finite(e.z)) return {};
        st.touch_active = true;
        // For touch events z carries the aspect ratio; the lower bound keeps it from being zero or
        // negative.
        st.touch_aspect = std::max(e.z, 0.1f);
        for (const std::string& command : touch_event(st.touch, e.finger, e.code, e.x, e.y, st.touch_aspect,
                                                      cvar(host, InputCvar::touch_size)))
            append(host, command);
        return {};
    }
    }
    return {};
}

void touch_release_to_commands(KeyHost& host) {
    for (const std::string& command : touch_release_all(host.state.touch)) append(host, command);
}

// Entering the game only switches the destination. Any other change first releases held keys
// through key_event, which queues the "-" commands of active bindings, then clears pending motion,
// wheel, lock-on and flick state so that none of it acts on return.
void keys_release_all(KeyHost& host, uint8_t destination) {
    InputState& st = host.state;
    if (destination == st.key_destination) return;
    if (destination != KEY_GAME) {
        for (KeyNum k = 0; k < kKeyCount; ++k)
            if (st.key_down[static_cast<std::size_t>(k)]) key_event(host, k, false);
        touch_release_to_commands(host);
        st.mouse_delta[0] = st.mouse_delta[1] = 0;
        st.wheel_dir[0] = st.wheel_dir[1] = 0;
        st.wheel_pointer[0] = st.wheel_pointer[1] = 0;
        st.autoaim = AutoAimState{};
        st.accel_timer = 0;
        st.flick = FlickState{};
    }
    st.key_destination = destination;
}

void key_bind(InputState& state, KeyNum key, std::optional<std::string> text, zcore::CmdOrigin origin) {
    if (key < 0 || key >= kKeyCount) return;
    auto i = static_cast<std::size_t>(key);
    if (origin_saved(origin)) {
        // Copied, not moved, because the live table below still needs the text.
        state.saved_bindings[i] = text;
        // Remembers an unbind only where a session binding has held the key. If a mod bound F and
        // the user unbinds it, an unbind line is saved; a later bind by the user clears the mark.
        state.saved_unbinds[i] = !text && state.unsaved_bound[i];
    } else if (text) {
        // Text of any other origin leaves the saved binding untouched, so the user's own binding
        // still reaches the configuration file.
        state.unsaved_bound[i] = 1;
    }
    if (text)
        state.bindings[i] = KeyBinding{std::move(*text), origin};
    else
        state.bindings[i].reset();
}

void cmd_bind(KeyHost& host, const zcore::CmdArgs& args) {
    const auto& argv = args.argv;
    std::size_t n = argv.size();
    if (n < 2) {
        print(host, "bind <key> [command] : attach a command to a key\n");
        return;
    }
    KeyNum k = key_from_name(argv[1]);
    if (k < 0 || k >= kKeyCount) {
        print(host, fmt::format("\"{}\" isn't a valid key\n", argv[1]));
        return;
    }
    if (n == 2) {
        const auto& slot = host.state.bindings[static_cast<std::size_t>(k)];
        if (slot)
            print(host, fmt::format("\"{}\" = \"{}\"\n", argv[1], slot->text));
        else
            print(host, fmt::format("\"{}\" is not bound\n", argv[1]));
        return;
    }
    std::string joined;
    for (std::size_t i = 2; i < n; ++i) {
        if (i > 2) joined += ' ';
        joined += argv[i];
    }
    // The words after the key are joined with single spaces, and an empty result, as from bind x
    // "", unbinds the key.
    key_bind(host.state, k, joined.empty() ? std::nullopt : std::optional<std::string>(std::move(joined)),
             args.origin);
}

void cmd_unbind(KeyHost& host, const zcore::CmdArgs& args) {
    if (args.argv.size() != 2) {
        print(host, "unbind <key> : remove commands from a key\n");
        return;
    }
    KeyNum k = key_from_name(args.argv[1]);
    if (k < 0 || k >= kKeyCount) {
        print(host, fmt::format("\"{}\" isn't a valid key\n", args.argv[1]));
        return;
    }
    key_bind(host.state, k, std::nullopt, args.origin);
}

void cmd_unbindall(KeyHost& host, const zcore::CmdArgs& args) {
    // The configuration file opens with unbindall and runs after the game's default layout: it clears
    // every key it speaks for (it holds a line for each of them, the defaults too) and binds them again.
    // A key a mod bound is never saved, so the configuration cannot bind it again: it keeps the mod's
    // binding. Anything else (a command typed by the user, a server's text) clears every key.
    // The keys the user freed of a mod's binding follow as unbind lines of the same file.
    const bool keep_unsaved = args.origin == zcore::CmdOrigin::user_config;
    // Cleared first because the unbind lines later in the configuration set these marks again
    // through key_bind.
    if (keep_unsaved) host.state.saved_unbinds.fill(0);
    for (KeyNum k = 0; k < kKeyCount; ++k) {
        const auto& current = host.state.bindings[static_cast<std::size_t>(k)];
        if (keep_unsaved && current && !origin_saved(current->origin)) {
            // Only the saved copy goes, since key_bind would also remove the live binding; a bind
            // line further down the configuration sets both.
            host.state.saved_bindings[static_cast<std::size_t>(k)].reset();
            continue;
        }
        key_bind(host.state, k, std::nullopt, args.origin);
    }
}

void cmd_bindlist(KeyHost& host) {
    std::string text;
    std::size_t count = 0;
    for (KeyNum k = 0; k < kKeyCount; ++k) {
        // Lists the live table, so bindings that last only for the session show up too.
        const auto& b = host.state.bindings[static_cast<std::size_t>(k)];
        if (!b) continue;
        text += fmt::format("   {} \"{}\"\n", key_name(k), b->text);
        ++count;
    }
    text += fmt::format("{} bindings\n", count);
    print(host, text);
}

std::vector<std::string> keys_write_bindings(const InputState& state,
                                             const std::function<void(std::string_view)>& warn) {
    std::vector<std::string> lines;
    lines.emplace_back("unbindall");
    for (KeyNum k = 0; k < kKeyCount; ++k) {
        const auto& b = state.saved_bindings[static_cast<std::size_t>(k)];
        const bool unbind = !b && state.saved_unbinds[static_cast<std::size_t>(k)];
        if (!b && !unbind) continue;
        std::string name = key_name(k);
        if (unbind) {
            // The name must read back as the same key, or the line would unbind a different one.
            if (key_from_name(name) == k) lines.push_back(fmt::format("unbind \"{}\"", name));
            continue;
        }
        // Upper-case letters have names that read back as the lower-case key, which would take over
        // that key's binding; they count as nameless here.
        bool nameless = key_from_name(name) != k;
        // Nothing inside the quotes is escaped, so a quote or a line break would end the line early.
        bool unquotable = b->find_first_of("\"\r\n") != std::string::npos;
        if (nameless || unquotable) {
            if (warn)
                warn(nameless
                         ? fmt::format("Key {} has no name; its binding is not saved\n", k)
                         : fmt::format("The binding of {} holds a quote or a line break and is not saved\n",
                                       name));
            continue;
        }
        lines.push_back(fmt::format("bind \"{}\" \"{}\"", name, *b));
    }
    return lines;
}

} // namespace zinput
