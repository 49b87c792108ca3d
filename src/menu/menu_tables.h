// The two halves of the option tables (menu_tables_settings.cpp: pages 0..27; menu_tables_game.cpp:
// pages 28..52); menu_page_items picks between them.
#pragma once

#include "src/menu/menu_items.h"

namespace zorva::menu {

std::span<const MenuItem> settings_page_items(MenuPage page, bool addon_bindings);
std::span<const MenuItem> game_page_items(MenuPage page);
std::span<const MenuChoice> toggle_choices();

} // namespace zorva::menu
