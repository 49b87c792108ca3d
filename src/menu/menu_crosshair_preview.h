// The Crosshair page's preview: the HUD's own crosshair and hit marker drawn in each colour state.
//
//   crosshair_preview_colour(reg, state)   the palette entry of state 0 normal, 1 on target, 2 on kill
//   crosshair_preview_draw(ctx, reg)       the panel right of the page's rows
#pragma once

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <cstdint>

namespace zorva::menu {

uint32_t crosshair_preview_colour(const zcore::CvarRegistry& reg, uint32_t state);
void crosshair_preview_draw(zui::DrawContext& ctx, const zcore::CvarRegistry& reg);

} // namespace zorva::menu
