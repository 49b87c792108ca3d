// The fog, sky-wind and shader-parameter commands: they change what the frame assembly copies into each
// frame (the client's fog, the frame's sky wind, `r_shader_params`).
//
//   sky_setting_command_bindings()   fog, skywind, skywind_save, skywind_lookdir, skywind_rotate,
//   r_shader_param,
//                            r_shader_param_reset
//   shortest_float(v)        the shortest text that reads back to the same float ("30", "0.5")
#pragma once

#include "zui/exec.h"

#include <span>
#include <string>

namespace zorva::program {

std::string shortest_float(float v);

std::span<const zui::CommandBinding> sky_setting_command_bindings();

} // namespace zorva::program
