// The inventory elements of the HUD: the ammunition list, the weapon grid and the item rows.
//
//   hud_draw_ammolist(ctx, pics, e, w, in)      `ammolist`: four labelled counts, the current one lit
//   hud_draw_weapons(ctx, pics, e, w, in)       `weapons`: the owned weapons by slot, the one in hand lit
//   hud_draw_item_row(ctx, pics, e, w, in)      `items`, `keys`, `powerups`, `sigils`
#pragma once

#include "src/hud/draw.h"

namespace zorva::hud {

void hud_draw_ammolist(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w,
                       const HudDrawInputs& in);
void hud_draw_weapons(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w,
                      const HudDrawInputs& in);
void hud_draw_item_row(zui::DrawContext& ctx, HudPicCache& pics, const HudElement& e, float w,
                       const HudDrawInputs& in);

} // namespace zorva::hud
