// What the custom-game pages (28, 29, 30) say under their rows: a one-line summary of the customization
// and where the settings apply.
//
//   custom_game_summary(reg)                        "Standard rules; no add-ons" and the like, translated
//   custom_game_notes_draw(state, ctx, reg, page, visible_rows)   the note lines; nothing on other pages
//   (customizations_exist is in menu_cvars.h)
#pragma once

#include "src/menu/menu_state.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <string>

namespace zorva::menu {

std::string custom_game_summary(const zcore::CvarRegistry& reg);
void custom_game_notes_draw(const MenuState& state, zui::DrawContext& ctx, const zcore::CvarRegistry& reg,
                            MenuPage page, uint32_t visible_rows);

} // namespace zorva::menu
