// The configuration and information commands: the cvar, command, path and map listings, the map name,
// the version, the bonus flash, the HUD style shortcut and the graphics presets.
//
//   maps_listing(search, filter, has_filter)   the text `maps` prints
//   GraphicsPreset, graphics_preset_apply      the 42 settings of a preset; missing cvars skipped
//   info_command_bindings()                    the handlers of these commands
#pragma once

#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zui/commands.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zorva::program {

std::string maps_listing(const zcore::SearchPath& search, std::string_view filter, bool has_filter);

enum class GraphicsPreset { classic, enhanced, lowend };
// The number of cvars set (the rows whose cvar is registered).
std::size_t graphics_preset_apply(zcore::CvarRegistry& cvars, GraphicsPreset preset);

std::span<const zui::CommandBinding> info_command_bindings();

} // namespace zorva::program
