// Key bindings and key events: one player-level input event turned into bound command text, keys and
// characters for the console, menu or chat line, and the player's mouse, stick, gyro and touch state.
//
//   KeyHost                          what these steps need of the host: the current player's input state,
//                                    the settings, where its command text goes and the console print
//   KeyOutcome                       what the caller still has to route
//   key_event(host, key, down)       one key press or release
//   split_input_event(host, event)   one InputEvent of the current player
//   keys_release_all(host, dest)     switch the key destination, releasing held keys when leaving the game
//   touch_release_to_commands(host)  end every touch and queue the release commands
//   key_bind(state, key, text, o)    sets or clears one key's binding as text of origin `o` made it
//   cmd_bind(host, args)             the `bind` console command
//   cmd_unbind / cmd_unbindall / cmd_bindlist   the other binding commands
//   keys_write_bindings(state, warn) the binding lines of the configuration file: every key bound for
//                                    good (by the user or the base game's default layout)
//   kPadButtonKeys                   SDL gamepad button number to key number
#pragma once

#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zinput/input_state.h"
#include "zinput/keys.h"
#include "zinput/records.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zinput {

struct KeyHost {
    InputState& state;
    const zcore::CvarRegistry& cvars;
    zcore::CommandBuffer& commands; // the current player's pending command text
    std::function<void(std::string_view)> print;
};

struct KeyOutcome {
    enum Kind : uint8_t { nothing, key_for_destination, char_for_destination, escape_in_game };
    Kind kind = nothing;
    uint8_t destination = KEY_GAME;
    uint32_t value = 0; // the key number or the Unicode scalar value
    friend bool operator==(const KeyOutcome&, const KeyOutcome&) = default;
};

inline constexpr std::array<KeyNum, 21> kPadButtonKeys = {
    217, 218, 219, 220, 208, 27, 27, 209, 210, 211, 212, 213, 214, 215, 216, 223, 224, 225, 226, 227, 228};

KeyOutcome key_event(KeyHost& host, KeyNum key, bool down);
KeyOutcome split_input_event(KeyHost& host, const InputEvent& event);
void keys_release_all(KeyHost& host, uint8_t destination);
void touch_release_to_commands(KeyHost& host);
// A key outside 0..255 is ignored. Text from the user (console, command line, the user's config) and the
// base game's default layout also becomes the binding that the configuration file keeps; any other
// origin binds for the session only.
void key_bind(InputState& state, KeyNum key, std::optional<std::string> text, zcore::CmdOrigin origin);

// The commands take the origin of their line from the arguments; the binding keeps it.
void cmd_bind(KeyHost& host, const zcore::CmdArgs& args);
void cmd_unbind(KeyHost& host, const zcore::CmdArgs& args);
void cmd_unbindall(KeyHost& host, const zcore::CmdArgs& args);
void cmd_bindlist(KeyHost& host);

// "unbindall", then a line for every key bound for good: by the user's own text or the base game's
// default layout. A binding made by a server, a demo, the game program or a mod is not written, and the
// binding it covers is written in its place; a key the user unbound while such a binding held it gets an
// unbind line, so a mod's default layout does not bind it again at the next start. A binding that holds a
// double quote, or one on a key without a name, cannot be written as a line that reads back as itself; it is
// left out and `warn` is told why.
std::vector<std::string> keys_write_bindings(const InputState& state,
                                             const std::function<void(std::string_view)>& warn = {});

} // namespace zinput
