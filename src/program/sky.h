// The running level's sky, as the console, a server's sky change and a demo seek change it.
//
//   sky_set(host, name)        installs the sky box, keeps its name, reloads the wind when it changed;
//                              true when a sky box was installed
//   sky_wind_load(host, name)  the named sky's wind, or the defaults
//   sky_command_bindings()     `sky`, `skywind_load` and `r_shader_reload`
#pragma once

#include "src/view/frame_settings.h"

#include "zui/commands.h"

#include <span>
#include <string_view>

namespace zorva::program {

struct Host;

bool sky_set(Host& host, std::string_view name);
view::SkyWind sky_wind_load(Host& host, std::string_view name);

std::span<const zui::CommandBinding> sky_command_bindings();

} // namespace zorva::program
