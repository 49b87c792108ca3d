// The mods, level-select and map-archive pages (62, 63, 64) as the menu machine drives them: their keys go
// to the lists of src/mods/vaultrix/mod_menu.h through here, and so do the pointer's rows, the sort header,
// the wheel and the scroll bar.
//
//   mods_page_list(page)                 the list a page shows, none off these pages
//   menu_archive(state)                  the map archive the archive list reads (an empty one when the
//                                        host has given none)
//   mods_page_key(state, key, out)       one key: Y opens the on-screen keyboard, Back from a level list
//                                        opened by Single Player returns there, every other key goes to the
//                                        list; a game line it hands back starts a level through the
//                                        new-game popups, or asks before it ends a running game
//   find_game_line(actions)              the first command line that starts "game ", or none
//   mods_page_row_at(state, x, y)        the list row under a point (the scroll added), or none
//   mods_page_cursor(state)              the cursor of the page's list
//   mods_page_wheel(state, up)           the wheel: the list scrolls, the row under the pointer is taken
//   mods_page_press(state, x, y, out)    a press on the sort header or the scroll bar (true when it was one)
//   mods_page_drag(state, y)             the scroll bar follows the pointer while it is held
#pragma once

#include "src/menu/menu_state.h"

#include <optional>
#include <string>

namespace zorva::menu {

std::optional<vaultrix::ModMenuList> mods_page_list(MenuPage page);
const vaultrix::ArchiveClient& menu_archive(const MenuState& state);
void mods_page_key(MenuState& state, int32_t key, MenuActions& out);
std::optional<std::string> find_game_line(const MenuActions& actions);
std::optional<uint32_t> mods_page_row_at(const MenuState& state, float x, float y);
uint32_t* mods_page_cursor(MenuState& state);
void mods_page_wheel(MenuState& state, bool up);
bool mods_page_press(MenuState& state, float x, float y, MenuActions& out);
void mods_page_drag(MenuState& state, float y);

} // namespace zorva::menu
