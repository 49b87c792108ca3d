/*
 * Draws the buttons and the filter-and-sort header shared by the list pages, and works out where
 * Back sits on each page. On pages whose length varies, the row counts computed here set the
 * height of Back, so they must agree with the rows the page really shows. The menu state is only
 * read, and drawing goes into the context that is passed in.
 */
#include "src/menu/menu_buttons.h"

#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_items.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zinput/keys.h"

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

// While one of these is up the page has no Back button. For the on-screen keyboard, every tag but
// 2 counts as open.
bool overlay_open(const MenuState& s) {
    return !std::holds_alternative<std::monostate>(s.popup) || s.bind_capture.armed || s.addon_capture ||
           s.conflict.present || s.lockon_dialog_open || s.osk_tag != 2;
}

// Counts characters rather than bytes, so that cut_with_tilde never splits a UTF-8 sequence. The
// loop ends because utf8_next moves pos forward.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0, pos = 0;
    while (pos < text.size()) {
        zcore::utf8_next(text, pos);
        ++n;
    }
    return n;
}

// At most n characters; a longer text keeps its first n - 1 and ends in "~".
std::string cut_with_tilde(std::string_view text, std::size_t n) {
    if (char_count(text) <= n) return std::string(text);
    std::string out;
    std::size_t pos = 0;
    // One place is kept for the tilde: with n = 5, "abcdefg" becomes "abcd~".
    for (std::size_t i = 0; i + 1 < n && pos < text.size(); ++i) {
        const std::size_t start = pos;
        zcore::utf8_next(text, pos);
        out.append(text.substr(start, pos - start));
    }
    return out + "~";
}

} // namespace

uint32_t option_page_row_count(const MenuState& s) {
    return option_page_rows(s, s.page);
}

// The root has 9 rows until a search is typed. Then the results count, held between 1 and 14: no
// results still take one row, and 20 results take 14.
uint32_t options_root_row_count(const MenuState& s) {
    if (s.page != kPageOptionsRoot || blank(s.search_query)) return 9;
    return static_cast<uint32_t>(std::clamp<std::size_t>(s.search_results.size(), 1, 14));
}

std::optional<BackButtonRect> menu_back_button_rect(const MenuState& s) {
    if (overlay_open(s)) return std::nullopt;
    // Back is 16 high, so a top of at most 344 keeps it on the 360-unit screen.
    auto at = [](float x, float y) { return BackButtonRect{x, std::min(y, 344.0f)}; };
    const MenuPage p = s.page;
    // Pages 17, 31 and 32 have fixed places and must be tested before the row formula below. On
    // page 17 the button is gone while a weapon is being moved.
    if (p == 17) {
        if (s.weapon_priority.moving) return std::nullopt;
        return at(152, 260);
    }
    if (p == 31) return at(20, 266);
    if (p == 32) return at(24, 294);
    if (p <= kPageOptionLast || p == 59) {
        // Back follows the last row, with at most 20 rows counted. Pages 28 to 30 get a larger gap
        // for the panel of custom_game_notes_draw: with 10 rows that ends at 245 and Back starts
        // at 250. Page 0 with 20 rows would give 350 and is held at 344.
        const float rows = static_cast<float>(std::min<uint32_t>(option_page_row_count(s), 20));
        float d = 30;
        if (p == 0) d = 38;
        if (p >= 28 && p <= 30) d = 58;
        if (p == 52) d = 84;
        return at(136, 12 * rows + 72 + d);
    }
    switch (p) {
    case kPageSinglePlayer:
        return at(232, 200);
    case kPageLoad:
    case kPageSave:
        return at(80, 342);
    case kPageOptionsRoot:
        return at(136, 12.0f * static_cast<float>(options_root_row_count(s)) + 76);
    case kPageMods:
    case kPageLevels:
    case kPageArchive:
        return at(40, 342);
    case kPageMultiplayer:
        return at(232, 180);
    case kPageServerBrowser:
        // With the filter panel open, Back moves inside it, level with the Reset button.
        return s.server_browser.filters_open ? at(174, 233) : at(48, 318);
    case kPageDemos:
        return at(40, 324);
    default:
        return std::nullopt;
    }
}

void menu_button_draw(const MenuState& s, zui::DrawContext& ctx, const zui::Rect& r, std::string_view label,
                      bool show_glyph, int32_t key, bool active, bool enabled) {
    // The right and bottom edges are left out, so touching buttons never light up together.
    // Gamepad hints or a disabled button rule hovering out.
    const bool hovered = enabled && !s.gamepad_hints && s.pointer_known && r.x <= s.pointer_x &&
                         s.pointer_x < r.x + r.w && r.y <= s.pointer_y && s.pointer_y < r.y + r.h;
    zui::draw_panel(ctx, r.x, r.y, r.w, r.h, 3, active || hovered ? MENU_SELECT : kButtonFill, MENU_FRAME);
    zui::Rgba colour = MENU_TEXT;
    // A disabled button keeps dim text even when active; only its fill still shows the active
    // state.
    if (active)
        colour = enabled ? MENU_ACCENT : MENU_DIM;
    else if (!enabled)
        colour = MENU_DIM;
    else if (hovered)
        colour = MENU_ACCENT;
    zui::draw_button(menu_glyphs(s), ctx, r, show_glyph && s.gamepad_hints, key, zcore::tr(label), 9, colour);
}

void list_header_draw(zui::DrawContext& ctx, float x, float y, float w, float sort_w, std::string_view filter,
                      std::string_view sort_label, const std::optional<ListHeaderGlyphs>& glyphs) {
    const float field_w = w - sort_w - 4;
    zui::draw_fill(ctx, x, y, field_w, 12, zui::Rgba{0, 0, 0, 0.8f});
    zui::draw_rect_outline(ctx, x, y, field_w, 12, MENU_FRAME);
    float text_x = x + 6;
    if (glyphs && glyphs->filter_key) {
        const zui::GlyphFamily family{glyphs->style, &zinput::key_name};
        const float bw = zui::draw_glyph_badge(family, ctx, x + 3, y + 1, *glyphs->filter_key, 10);
        text_x = x + 3 + bw + 3;
    }
    if (filter.empty()) {
        zui::draw_text(ctx, text_x, y + 2, zcore::tr("Type to filter..."), 9, MENU_DIM);
    } else {
        // Allows 6 units a character and never less than one character. For a field of 420 at x 48
        // with text from 54, that is 410 / 6, or 68 characters.
        const auto n = static_cast<std::size_t>(std::floor(std::max(x + field_w - text_x - 4, 6.0f) / 6));
        // The "_" cursor is added before the cut, so it counts towards n and gives way to the
        // tilde in a long text.
        const std::string shown = cut_with_tilde(std::string(filter) + "_", n);
        zui::draw_text(ctx, text_x, y + 2, zcore::tr(shown), 9, MENU_TEXT);
    }
    const float bx = x + w - sort_w;
    zui::draw_fill(ctx, bx, y, sort_w, 12, zui::Rgba{0.08f, 0.08f, 0.08f, 0.9f});
    zui::draw_rect_outline(ctx, bx, y, sort_w, 12, MENU_FRAME);
    const std::string label = zcore::lang_format(zcore::tr("Sort: {}"), {zcore::tr(sort_label)});
    if (glyphs && glyphs->sort_key) {
        zui::draw_button(zui::GlyphFamily{glyphs->style, &zinput::key_name}, ctx,
                         zui::Rect{bx, y, sort_w, 12}, true, *glyphs->sort_key, label, 9, MENU_ACCENT);
    } else {
        const float lw = zui::draw_text_width(ctx.font.get(), ctx.scale, label, 9);
        zui::draw_text(ctx, bx + sort_w / 2 - lw / 2, y + 2, label, 9, MENU_ACCENT);
    }
}

} // namespace zorva::menu
