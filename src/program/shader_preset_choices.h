// The shader presets the options' Preset row offers: the built-in list, then the user's own presets in
// the program's preset folders (the folders a relative `r_shader_preset` name is looked for in).
//
//   shader_preset_choices(folders)   the built-in names, then each folder's ".slangp" files by their path
//                                    under it, without the extension, with "/" separators, once each
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace zorva::program {

std::vector<std::string> shader_preset_choices(std::span<const std::filesystem::path> folders);

} // namespace zorva::program
