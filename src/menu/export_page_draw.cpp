/*
 * Measures at most two prepared lines, draws one panel wide enough for the longer, then centres
 * each line over it; the panel must come first or it would cover the text.
 */
#include "src/menu/export_page_draw.h"

#include "src/menu/menu_draw.h"

#include <algorithm>
#include <cmath>

namespace zorva::menu {

void export_page_lines_draw(const MenuState& state, zui::DrawContext& ctx) {
    // The lines arrive translated. Two fit between the title (down to 40) and the first row (72).
    const std::size_t n = std::min<std::size_t>(state.export_lines.size(), 2);
    // Anchored to the first row: one line starts at y = 60, two at 50, leaving 2 units free above
    // 72.
    float y = 72 - 2 - 10 * static_cast<float>(n);
    float widest = 0;
    for (std::size_t i = 0; i < n; ++i)
        widest = std::max(widest, zui::draw_text_width(ctx.font.get(), ctx.scale, state.export_lines[i], 9));
    if (n > 0)
        zui::draw_panel(ctx, 320 - widest / 2 - 8, y - 2, widest + 16, 10 * static_cast<float>(n) + 2, 3,
                        MENU_PANEL, MENU_FRAME);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& line = state.export_lines[i];
        const float w = zui::draw_text_width(ctx.font.get(), ctx.scale, line, 9);
        zui::draw_text(ctx, std::floor(320 - w / 2), y, line, 9, MENU_DIM);
        y += 10;
    }
}

} // namespace zorva::menu
