// The commands through which key bindings act on a player: the 24 +/- buttons, impulse and weapon slot,
// the score board, and the default bindings the program carries.
//
//   key_button_press / key_button_release   one +/- command on a button (toggle buttons apart)
//   impulse_arg, weapon_slot_arg            the strict 0..255 readers of those commands
//   kBuiltinDefaultCfg, kBuiltinPadBindings the binding texts the program carries (CR LF lines)
//   bind_lines_parse(text)                  the (key, command) pairs of a bindings text's bind lines
//   paddefaults_merge(host)                 the one-time merges of default bindings into player 1's keys
//   resetbinds_text(default_cfg)            "unbindall" and the bind and alias lines of a default.cfg
//   button_from_name(name)                  the button of a +/- command's name (exact, lower case)
//   command_input(host)                     the input state the current command text acts on
//   key_command_bindings()                  the handlers of these commands
#pragma once

#include "zcore/cmd.h"
#include "zinput/input_state.h"
#include "zinput/keys.h"
#include "zui/commands.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::program {

struct Host;

void key_button_press(zinput::KeyButton& b, zinput::KeyNum key, bool toggle);
void key_button_release(zinput::KeyButton& b, zinput::KeyNum key, bool toggle);

// An optional '+', then decimal digits only, at most 255; anything else is no value.
std::optional<uint8_t> strict_u8_arg(std::string_view text);

extern const std::string_view kBuiltinDefaultCfg;
extern const std::string_view kBuiltinPadBindings;

std::vector<std::pair<zinput::KeyNum, std::string>> bind_lines_parse(std::string_view text);
std::string resetbinds_text(std::string_view default_cfg);

void paddefaults_merge(Host& host);

std::optional<zinput::Button> button_from_name(std::string_view name);

zinput::InputState& command_input(Host& host);

std::span<const zui::CommandBinding> key_command_bindings();

} // namespace zorva::program
