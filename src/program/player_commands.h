// The network and player commands that are the host's own: pause, port, name and color.
//
//   port_arg(text)               a port typed by the user: 1..65534, an optional '+', digits only
//   player_name_clean(text)      a typed name without double quotes and control characters
//   color_arg(text)              one colour argument: the float cut to an integer, its low four bits, at most
//   13 player_command_bindings()    the handlers
#pragma once

#include "zui/commands.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zorva::program {

std::optional<uint16_t> port_arg(std::string_view text);
std::string player_name_clean(std::string_view text);
int32_t color_arg(std::string_view text);

std::span<const zui::CommandBinding> player_command_bindings();

} // namespace zorva::program
