// The export page's own lines under its rows: what `menu_export` prepared about the demo and its
// highlighted clip.
//
//   export_page_lines_draw(state, ctx)   each line centred on the 640-unit page, 10 units apart, in the gap
//                                        between the title and the rows (the help box sits under them)
#pragma once

#include "src/menu/menu_state.h"

#include "zui/draw2d.h"

namespace zorva::menu {

void export_page_lines_draw(const MenuState& state, zui::DrawContext& ctx);

} // namespace zorva::menu
