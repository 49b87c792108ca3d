// The mods pages as the host drives them: the installed list with its statistics times, one mod's maps,
// the commands the pages and the console send (the pages' keys are the menus', src/menu/menu_mods.h).
//
//   mods_stats_refresh(host)         the installed mods again, with their statistics files' times, the
//                                    current game's row selected
//   modmenu_open_mod(host, dir)      that mod's maps and statistics in the maps list
//   mods_page_frame(host)            a fetched archive list into the rows; a finished install refreshes
//   game_restart_args(old, mod_args, map, level)   the command line `game` starts the program with: the
//                                    old one without its game options and start-up commands, then the
//                                    mod's own (mod_required_packs), the level's settings and "+map MAP"
//   game_level_settings(cvars)       what a level started in another mod carries across the restart: the
//                                    skill and the customized-game choice the player made, as "+name value"
//   mods_command_bindings()          _mods, _modmaps, menu_mods, menu_levels, menu_vaultrix, game
#pragma once

#include "zcore/cvar.h"
#include "zui/commands.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

struct Host;

void mods_stats_refresh(Host& host);
void modmenu_open_mod(Host& host, std::string_view dir);
void mods_page_frame(Host& host);
std::vector<std::string> game_restart_args(std::span<const std::string> old_args,
                                           std::span<const std::string> mod_args,
                                           std::optional<std::string_view> map,
                                           std::span<const std::string> level_settings = {});
std::vector<std::string> game_level_settings(const zcore::CvarRegistry& cvars);
std::span<const zui::CommandBinding> mods_command_bindings();

} // namespace zorva::program
