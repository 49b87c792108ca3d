// The export page shows the lines `menu_export` prepared under its rows.
#include "src/menu/export_page_draw.h"
#include "src/menu/menu_draw.h"
#include "src/menu/option_draw.h"

#include "tests/support/zui/font_fakes.h"

#include <gtest/gtest.h>

namespace zorva::menu {
namespace {

std::size_t glyphs(const zui::DrawContext& ctx) {
    std::size_t n = 0;
    for (const auto& c : ctx.commands)
        if (const auto* p = std::get_if<zframe::DrawPicture>(&c); p && p->colour == MENU_DIM) ++n;
    return n;
}

TEST(ExportPage, TheFormsLinesShowUnderTheRows) {
    zcore::CvarRegistry reg;
    for (const char* name : {"_export_dest", "_export_name", "_export_hasclip"})
        zcore::cvar_register(reg, name, "", 0);
    std::size_t counts[2]{};
    for (int with = 0; with < 2; ++with) {
        MenuState s;
        s.page = 48;
        if (with) s.export_lines = {"Demo: d1", "Highlighted clip: 0:10 to 0:40 (0:30)"};
        zui::DrawContext ctx;
        ctx.width = 640;
        ctx.height = 360;
        ctx.font = zsupport::atlas_with_fakes();
        option_page_draw(s, ctx, {}, reg, 0);
        counts[with] = glyphs(ctx);
    }
    EXPECT_GT(counts[1], counts[0] + 20);
}

} // namespace
} // namespace zorva::menu
