// The shader presets the options' Preset row offers: the built-in list, then the presets in the game
// directories' shaders folders and in the program's preset folders (the folders a relative
// `r_shader_preset` name is looked for in, in that order).
//
//   shader_preset_choices(presets)   the host's list once the frame has built it, else the same list made
//                                    now from its folders: the built-in names, then each folder's ".slangp"
//                                    files by their path under it, without the extension, with "/"
//                                    separators, once each
#pragma once

#include "src/view/shader_presets.h"

#include <string>
#include <vector>

namespace zorva::program {

std::vector<std::string> shader_preset_choices(const view::ShaderPresetHost& presets);

} // namespace zorva::program
