// The HUD preset commands and the menu commands that only pick a page.
//
//   menu_options_page(name)        the option page a name opens; the options root for any other
//   hud_menu_command_bindings()    hud_preset_save, hud_preset_load, hud_preset_delete, hud_preset_list,
//                                  menu_options, menu_multiplayer, menu_singleplayer, menu_quit,
//                                  clear, con_type
#pragma once

#include "zui/exec.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace zorva::program {

inline constexpr uint32_t kMenuOptionsRootPage = 58;

uint32_t menu_options_page(std::string_view name);

std::span<const zui::CommandBinding> hud_menu_command_bindings();

} // namespace zorva::program
