// The HUD's `automap` element: the automap library's view of the map in the element's own frame.
//
//   hud_draw_automap(ctx, e, w, h, in)   the live map, the editor's preview, or nothing without data
#pragma once

#include "src/hud/draw.h"

namespace zorva::hud {

void hud_draw_automap(zui::DrawContext& ctx, const HudElement& e, float w, float h, const HudDrawInputs& in);

} // namespace zorva::hud
