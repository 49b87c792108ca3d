// The export and rename pages show their notice lines under their rows, and only there.
#include "src/menu/menu_draw.h"

#include "tests/support/zui/font_fakes.h"

#include <gtest/gtest.h>

namespace zorva::menu {
namespace {

// The dim glyphs drawn between two heights of the 640 x 360 screen.
std::size_t dim_glyphs(const zui::DrawContext& ctx, float top, float bottom) {
    std::size_t n = 0;
    for (const auto& c : ctx.commands)
        if (const auto* p = std::get_if<zframe::DrawPicture>(&c);
            p && p->colour == MENU_DIM && p->y >= top && p->y < bottom)
            ++n;
    return n;
}

zui::DrawContext drawn(MenuState& s, const zcore::CvarRegistry& reg) {
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 360;
    ctx.font = zsupport::atlas_with_fakes();
    menu_draw(s, ctx, {}, reg, 0);
    return ctx;
}

TEST(ExportPage, NoticeLinesShowUnderTheRows) {
    zcore::CvarRegistry reg;
    for (const char* name : {"_export_dest", "_export_name", "_export_hasclip", "_demo_rename"})
        zcore::cvar_register(reg, name, "", 0);
    struct Case {
        MenuPage page;
        float first; // 102 + 12 x the page's rows
    };
    for (const Case c : {Case{48, 102 + 12 * 8}, Case{49, 102 + 12 * 2}}) {
        SCOPED_TRACE(static_cast<int>(c.page));
        MenuState plain, noted;
        plain.page = noted.page = c.page;
        noted.notice_lines = {"Demo: d1", "Highlighted clip: 0:10 to 0:40 (0:30)"};
        const zui::DrawContext without = drawn(plain, reg), with = drawn(noted, reg);
        // Both lines, 11 units apart, centred under the rows; nothing of them over the title's lines.
        EXPECT_GT(dim_glyphs(with, c.first - 4, c.first + 6),
                  dim_glyphs(without, c.first - 4, c.first + 6) + 4);
        EXPECT_GT(dim_glyphs(with, c.first + 7, c.first + 17),
                  dim_glyphs(without, c.first + 7, c.first + 17) + 20);
        EXPECT_EQ(dim_glyphs(with, 0, 72), dim_glyphs(without, 0, 72));
    }
}

} // namespace
} // namespace zorva::menu
