// The Weapon Priority page (option page 17): the eight weapons in the order automatic switching prefers
// them, reordered by dragging or by picking one up with the keys, and written to `cl_weaponpriority` at
// every change.
//
//   weapon_priority_key(state, key, reg, out)              the page's keys and clicks
//   weapon_priority_pointer_motion(state, x, y, reg)       a drag or a hover; the sound to play
//   weapon_priority_page_draw(state, ctx, pics, reg)
//   weapon_priority_row_draw(ctx, pics, row, weapon, y, selected, moving, floating)
#pragma once

#include "src/draw/pic_cache.h"
#include "src/menu/menu_state.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <optional>
#include <string_view>

namespace zorva::menu {

void weapon_priority_key(MenuState& state, int32_t key, zcore::CvarRegistry& reg, MenuActions& out);
std::optional<std::string_view> weapon_priority_pointer_motion(MenuState& state, float x, float y,
                                                               zcore::CvarRegistry& reg);
void weapon_priority_page_draw(const MenuState& state, zui::DrawContext& ctx, const draw::PicSource& pics,
                               const zcore::CvarRegistry& reg);
void weapon_priority_row_draw(zui::DrawContext& ctx, const draw::PicSource& pics, uint32_t row,
                              uint8_t weapon, float y, bool selected, bool moving, bool floating);

} // namespace zorva::menu
