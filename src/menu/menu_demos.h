// The demos page (68) as the menus run it: its keys, clicks and typed filter, how an action is carried out,
// its drawing, and the notice lines of the Export Video and Rename Demo pages.
//
//   demos_page_key(state, key, reg, out)       one key or button on the page
//   demos_page_click(state, reg)               MOUSE1 on the page; the actions it produced
//   edit_push_char(page, cp)                   one typed character into the filter
//   demos_page_run_action(state, action, reg, out)   sounds, command text, page switches of an action
//   demos_page_wheel(state, up)                the wheel over the list
//   demos_page_pointer(state, x, y)            pointer motion: a scroll-bar drag
//   demos_menu_draw(state, ctx)                the page
//   demos_page_notice_draw(lines, ctx, rows)   the notice lines under an option page's rows
#pragma once

#include "src/menu/menu_state.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <string>
#include <vector>

namespace zorva::menu {

void demos_page_key(MenuState& state, int32_t key, zcore::CvarRegistry& reg, MenuActions& out);
MenuActions demos_page_click(MenuState& state, zcore::CvarRegistry& reg);
DemosAction edit_push_char(DemosPage& page, char32_t cp);
void demos_page_run_action(MenuState& state, const DemosAction& action, zcore::CvarRegistry& reg,
                           MenuActions& out);
void demos_page_wheel(MenuState& state, bool up);
void demos_page_pointer(MenuState& state, float x, float y);
void demos_menu_draw(MenuState& state, zui::DrawContext& ctx);
void demos_page_notice_draw(const std::vector<std::string>& lines, zui::DrawContext& ctx, uint32_t rows);

} // namespace zorva::menu
