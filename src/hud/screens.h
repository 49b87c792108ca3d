// The deathmatch ranking: every named player by frags in a centred 320 x 200 area. (The large-digit
// numbers of the intermission screen are `sbar_draw_num`, sbar.h.)
//
//   screens_draw_ranking(ctx, pics, client)   draws the ranking; leaves the context's origin at (0, 0)
#pragma once

#include "src/hud/draw.h"

namespace zorva::hud {

void screens_draw_ranking(zui::DrawContext& ctx, HudPicCache& pics, const zclient::ClientState& c);

} // namespace zorva::hud
