// The mods pages as the menus draw them: the installed mods (page 62), the maps of one mod (63) and the map
// archive (64), over the state their keys keep (src/mods/vaultrix/mod_menu.h).
//
//   mods_page_draw(state, ctx)   the page of `state.page`, on the 640 x 360 virtual screen
#pragma once

#include "src/menu/menu_state.h"

#include "zui/draw2d.h"

namespace zorva::menu {

void mods_page_draw(const MenuState& state, zui::DrawContext& ctx);

} // namespace zorva::menu
