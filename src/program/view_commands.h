// The commands that change what the player sees and drive the extra split-screen players from the
// console: view size, zoom, chat prompt, centre view, free camera, goggles, and splitcmd/splittoy/splitbtn.
//
//   view_size_step(value, step)     the new `viewsize` of sizeup (+10) or sizedown (-10)
//   goggles_mode_parse(word)        0 night vision, 1 thermal, or no mode
//   split_player_arg(text)          an unsigned decimal with an optional '+'; anything else is no value
//   view_command_bindings()         the handlers
#pragma once

#include "zui/commands.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorva::program {

int32_t view_size_step(float value, float step);
std::optional<uint8_t> goggles_mode_parse(std::string_view word);
std::optional<uint32_t> split_player_arg(std::string_view text);

std::span<const zui::CommandBinding> view_command_bindings();

} // namespace zorva::program
