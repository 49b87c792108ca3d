// The menus' key input, popups and game start. Every handler returns the actions it produced, in order;
// the host queues the commands and plays the sounds (src/program/menu_commands.cpp).
//
//   menu_key_dispatch(state, key, reg, in_game)   one key press on the current page
//   menu_list_step(up, down, cursor, count, out)  a list cursor step with its sound
//   wrap_index(a, b)                              a mod b taken into 0 .. |b| - 1
//   menu_char_input(state, cp, reg)               one typed character: a text field's, a list filter's or a
//                                                 search's; the sounds it made
//   menu_request_start(state, command, skill, title)   a game start waiting for the new-game popup
//   menu_start_pending_game(state, reg, out)      the start itself (skill, confirmation, or at once)
//   menu_resume_new_game(state)                   Back from the new-game customize page
//   menu_popup_key(state, key, reg, out)          a key while a popup is shown
//   menu_popup_hover(state, x, y, reg)            the popup's row or button under the pointer taken
//   menu_open_preset_chooser(state)               the graphics-preset popup
//   menu_page_action(state, n, reg, out)          the numbered actions of option-page action rows
//   player_setup_command(reg)                     the name and colour commands of the player setup
//   host_map_choice(state, reg)                   the map the Host Game action starts
//   command_text_clean(text)                      outside text made safe inside a quoted argument
//   kPlainStart                                   the plain single-player start
#pragma once

#include "src/menu/menu_state.h"

#include "zcore/cvar.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorva::menu {

inline constexpr std::string_view kPlainStart = "maxplayers 1\ndeathmatch 0\ncoop 0\nmap start\n";

MenuActions menu_key_dispatch(MenuState& state, int32_t key, zcore::CvarRegistry& reg, bool in_game);
void menu_list_step(bool up, bool down, uint32_t& cursor, uint32_t count, MenuActions& out);
int32_t wrap_index(int32_t a, int32_t b);
MenuActions menu_char_input(MenuState& state, char32_t cp, zcore::CvarRegistry& reg);

void menu_request_start(MenuState& state, std::string command, bool needs_skill,
                        std::optional<std::string> title);
// The notice that a game without manual saves only autosaves, over the page now shown.
void menu_no_saves_notice(MenuState& state);
void menu_start_pending_game(MenuState& state, zcore::CvarRegistry& reg, MenuActions& out);
void menu_resume_new_game(MenuState& state);
void menu_popup_key(MenuState& state, int32_t key, zcore::CvarRegistry& reg, MenuActions& out);
std::optional<std::string_view> menu_popup_hover(MenuState& state, float x, float y,
                                                 const zcore::CvarRegistry& reg);
void menu_open_preset_chooser(MenuState& state);
void menu_page_action(MenuState& state, uint32_t action, zcore::CvarRegistry& reg, MenuActions& out);
std::string player_setup_command(const zcore::CvarRegistry& reg);
std::optional<std::string> host_map_choice(const MenuState& state, const zcore::CvarRegistry& reg);
std::string command_text_clean(std::string_view text);

} // namespace zorva::menu
