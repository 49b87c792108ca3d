// Page 69, the HUD editor: its keys handed to the editor, and its overlay over the HUD (snap guides, the
// outline of every placed element, the selected element), then the editor's panel and the gamepad hints.
//
//   menu_hud_editor_open(state, reg)            enter the page and prepare the editor for a new visit
//   menu_hud_editor_key(state, key, reg, out)   one key on the page
//   menu_hud_editor_hints(state, elements)      the gamepad hint list of this frame
//   menu_hud_editor_draw(state, ctx, reg)       the overlay, in the HUD's own units, then the panel
#pragma once

#include "src/menu/menu_state.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <vector>

namespace zorva::menu {

void menu_hud_editor_open(MenuState& state, zcore::CvarRegistry& reg);
void menu_hud_editor_key(MenuState& state, int32_t key, zcore::CvarRegistry& reg, MenuActions& out);
std::vector<zui::ButtonHint> menu_hud_editor_hints(const MenuState& state, const hud::HudLayout& elements);
void menu_hud_editor_draw(MenuState& state, zui::DrawContext& ctx, const zcore::CvarRegistry& reg);

} // namespace zorva::menu
