// Split-screen input dispatch: every input record of a frame to its player and consumer.
//
//   AutomapInput                   the automap's view and drag state that its input moves
//   split_input_dispatch(host, r)  one record: window, gamepads, the automap, the console key, gestures,
//                                  the intermission and the player's bindings
//   gamepad_hold_check(host)       the held menu button's quickload, once per frame
//   input_mode_sync(host)          player 1's key target, text input and relative mouse, applied on change
//   console_forced_sync(host)      the full-screen console follows whether a game runs
//   console_toggle(host)           the console key and `toggleconsole` (cmd_toggleconsole)
//   chat_key / chat_char_input     the chat prompt's keys and characters
//   automap_mouse_button / automap_pointer_drag / automap_key   the automap's own input
//   kGestureWindow ...             the timing and the keys of the gestures
#pragma once

#include "zcore/mathlib.h"
#include "zinput/keys.h"
#include "zinput/records.h"
#include "zui/commands.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zorva::program {

struct Host;

inline constexpr double kGestureWindow = 0.35;
inline constexpr double kQuickloadHold = 0.55;
inline constexpr zinput::KeyNum kConsoleKey = 96;
inline constexpr zinput::KeyNum kKeyAlt = 132, kKeyCtrl = 133, kKeyKpEnter = 167, kKeyKpPlus = 160,
                                kKeyKpMinus = 156, kKeyPgUp = 150, kKeyPgDn = 149;
inline constexpr zinput::KeyNum kPadA = 217, kPadB = 218, kPadX = 219, kPadY = 220, kPadLShoulder = 211,
                                kPadDpadUp = 213, kPadDpadDown = 214;
inline constexpr std::string_view kQuicksaveText = "echo Quicksaving...; wait; save quick\n";
inline constexpr std::string_view kQuickloadText = "echo Quickloading...; wait; load quick\n";

struct AutomapInput {
    float yaw = 0, pitch = 38, zoom = 1;
    float x = 0, y = 0, height = 0;
    bool top_down = false, reveal = false;
    bool orbit = false, pan = false; // the drag buttons held
    bool dragging = false;
    std::optional<std::pair<float, float>> last_pointer;
    std::array<bool, 12> held{}; // w s a d q e, the four arrows, the two triggers
};

void split_input_dispatch(Host& host, const zinput::InputRecord& record);
void gamepad_hold_check(Host& host);
void input_mode_sync(Host& host);
void console_forced_sync(Host& host);
void console_toggle(Host& host);
void cmd_toggleconsole(zui::ConsoleHost& h, const zui::CommandArgs& args);
std::optional<std::string> chat_key(Host& host, zinput::KeyNum key);
void chat_char_input(Host& host, char32_t code_point);
void automap_mouse_button(AutomapInput& map, uint8_t button, bool down);
void automap_pointer_drag(AutomapInput& map, float x, float y);
void automap_key(Host& host, zinput::KeyNum key, bool down, zcore::Vec3 origin, float yaw);

} // namespace zorva::program
