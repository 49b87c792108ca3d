// The picture pages (main, single player, multiplayer) in the classic frame, the options root, and the
// stand-in panel of a page byte that has no page of its own.
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_search.h"
#include "src/menu/option_draw.h"

#include "zcore/lang.h"
#include "zui/ztext.h"

#include <fmt/format.h>

namespace zorva::menu {

namespace {

constexpr zui::Rgba kRowBox{0, 0, 0, 0.55f};
// The order is that of `options_root_cursor`. The count of nine is repeated in `options_root_draw`
// and in the hit test of `menu_row_at`, so a new row has to be added in all of them. The names
// stay English here and are translated when drawn.
constexpr std::string_view kRootRows[9] = {"Gameplay",     "HUD",   "Controls",      "Input", "Graphics",
                                           "Enhancements", "Audio", "Accessibility", "Demos"};

// The translated text is what gets measured, since its width differs by language. A text 40 wide
// starts at 72 + (112 - 40) / 2 = 108.
void boxed_row(zui::DrawContext& ctx, float y, std::string_view english) {
    zui::draw_fill(ctx, 72, y, 112, 16, kRowBox);
    zui::draw_rect_outline(ctx, 72, y, 112, 16, MENU_FRAME);
    const std::string shown = zcore::tr(english);
    const float w = zui::ztext_width(ctx, shown);
    zui::ztext_draw_colored(ctx, 72 + (112 - w) / 2, y + 4, shown);
}

void pic_at(zui::DrawContext& ctx, const draw::PicSource& pics, float x, float y, std::string_view name) {
    zui::draw_pic(ctx, x, y, pics.get(name));
}

std::string stand_in_name(MenuPage page) {
    // The page value is used directly as an index, so the titles must stay in the order of the
    // option pages, up to `kPageOptionLast`.
    if (page <= kPageOptionLast) return zcore::tr(kOptionPageTitles[page]);
    switch (page) {
    case kPageMods:
        return zcore::tr("Mods");
    case kPageLevels:
        return zcore::tr("Level Select");
    case kPageArchive:
        return zcore::tr("Map Packs");
    case kPageServerBrowser:
        return zcore::tr("Server Browser");
    case kPageHelp:
        return zcore::tr("Help");
    case kPageHudEditor:
        return zcore::tr("HUD Editor");
    default:
        return zcore::tr("Folder Browser");
    }
}

} // namespace

void main_page_draw(MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics, double time) {
    pic_at(ctx, pics, 16, 4, "gfx/qplaque.lmp");
    menu_draw_classic_title(ctx, pics, "gfx/ttl_main.lmp");
    pic_at(ctx, pics, 72, 32, "gfx/mainmenu.lmp");
    // Rows are 20 apart from y 32, and this is row 5. The extra 2 sets the 16 high box in the
    // middle of its row: 134 to 150 within 132 to 152.
    boxed_row(ctx, 32 + 20 * 5 + 2, "Map Packs");
    boxed_row(ctx, 32 + 20 * 6 + 2, "Demos");
    // `menu_row_at` counts eight rows instead of seven under the same flag. The two tests must
    // agree, or the pointer could select a row that is not drawn.
    if (s.custom_game_running) boxed_row(ctx, 32 + 20 * 7 + 2, "Customize");
    zui::draw_pic(ctx, 54, 32 + 20 * static_cast<float>(s.main_cursor), menu_cursor_pic(time, pics));
}

void single_player_page_draw(MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics, double time) {
    pic_at(ctx, pics, 16, 4, "gfx/qplaque.lmp");
    menu_draw_classic_title(ctx, pics, "gfx/ttl_sgl.lmp");
    pic_at(ctx, pics, 72, 32, "gfx/sp_menu.lmp");
    zui::draw_pic(ctx, 54, 32 + 20 * static_cast<float>(s.single_player_cursor), menu_cursor_pic(time, pics));
    // This is row 3 in the spacing of the cursor above: 32 + 20 * 3 + 2 = 94. `menu_row_at` counts
    // it as the fourth row of the page.
    zui::draw_fill(ctx, 72, 94, 112, 16, kRowBox);
    zui::draw_rect_outline(ctx, 72, 94, 112, 16, MENU_FRAME);
    zui::ztext_draw_colored(ctx, 72 + (112 - zui::level_select_title_width(ctx)) / 2, 98, "Level Select");
}

void multiplayer_page_draw(MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics, double time) {
    pic_at(ctx, pics, 16, 4, "gfx/qplaque.lmp");
    menu_draw_classic_title(ctx, pics, "gfx/p_multi.lmp");
    pic_at(ctx, pics, 72, 32, "gfx/mp_menu.lmp");
    zui::draw_pic(ctx, 54, 32 + 20 * static_cast<float>(s.multiplayer_cursor), menu_cursor_pic(time, pics));
}

void options_root_draw(MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics,
                       const zcore::CvarRegistry& reg, double time) {
    pic_at(ctx, pics, 96, 16, "gfx/qplaque.lmp");
    menu_draw_title_pic(ctx, pics, "gfx/p_option.lmp");
    search_field_draw(s, ctx, time);
    // Search results replace the list as soon as the query is not blank. `menu_row_at` makes the
    // same test, so drawing and hits switch together.
    if (!blank(s.search_query)) return search_results_draw(s, ctx, reg);
    // The option list's frame and highlight, as the option pages draw theirs.
    option_list_frame(ctx, 64, 9);
    // Drawn before the names so that the highlight lies beneath them.
    option_row_highlight(ctx, 64 + 12 * static_cast<float>(s.options_root_cursor));
    for (uint32_t k = 0; k < 9; ++k) {
        const std::string t = zcore::tr(kRootRows[k]);
        // Each name is centred on x 320, the middle of the 640 wide screen, so its translated
        // width is needed first.
        const float w = zui::draw_text_width(ctx.font.get(), ctx.scale, t, 9);
        zui::draw_text(ctx, 320 - w / 2, 64 + 12 * static_cast<float>(k) + 2, t, 9, MENU_TEXT);
    }
}

void stand_in_page_draw(MenuState& s, zui::DrawContext& ctx) {
    zui::draw_panel(ctx, 170, 150, 300, 40, 5, zui::Rgba{0.06f, 0.05f, 0.04f, 0.98f}, MENU_FRAME);
    // The whole sentence is translated with its placeholder, so a language can put the page name
    // where its grammar wants it.
    const std::string line =
        zcore::lang_format(zcore::tr("{} is not available yet"), {stand_in_name(s.page)});
    const float w = zui::draw_text_width(ctx.font.get(), ctx.scale, line, 9);
    zui::draw_text(ctx, 320 - w / 2, 165, line, 9, MENU_TEXT);
}

} // namespace zorva::menu
