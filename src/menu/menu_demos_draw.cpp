// The demos page drawn: tabs, the filter-and-sort header, the list with its scroll bar, the details of
// the selected demo, its five buttons and the playback hint; and the Export Video and Rename Demo notices.
#include "src/menu/menu_buttons.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_demos.h"
#include "src/menu/menu_draw.h"

#include "zcore/display_name.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/linebreak.h"

#include <fmt/format.h>

#include <algorithm>

namespace zorva::menu {

namespace {

constexpr zui::Rgba kHover{0.40f, 0.28f, 0.14f, 0.35f}, kBox{0.0f, 0.0f, 0.0f, 0.6f};

float width(zui::DrawContext& ctx, std::string_view text, float size) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
}

// The rectangle is half-open, so a pointer on the edge between two rows lights only the lower one.
// Nothing is hovered before the pointer's position is known.
bool pointer_in(const MenuState& s, float x, float y, float w, float h) {
    return s.pointer_known && s.pointer_x >= x && s.pointer_x < x + w && s.pointer_y >= y &&
           s.pointer_y < y + h;
}

// Control characters removed, then at most n characters, a longer text keeping n - 1 and a "~".
std::string cut(std::string_view text, std::size_t n) {
    // The text is decoded to code points before it is counted, so the cut falls between characters
    // and cannot split a UTF-8 sequence.
    std::u32string chars;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = zcore::utf8_next(text, pos);
        // Drops the codes below 32 and those from 127 to 159.
        if (c >= 32 && (c < 127 || c > 159)) chars.push_back(c);
    }
    std::string out;
    const bool longer = chars.size() > n;
    // With n = 45, a text of 46 characters keeps 44 and gains the "~", while one of 45 stays
    // whole. Zero is handled apart because n - 1 would wrap around.
    const std::size_t keep = longer ? (n == 0 ? 0 : n - 1) : chars.size();
    for (std::size_t i = 0; i < keep; ++i) zcore::utf8_append(out, chars[i]);
    if (longer) out += '~';
    return out;
}

// A translated paragraph, its words broken greedily to the width (a word too wide between characters).
void draw_paragraph(zui::DrawContext& ctx, float x, float y, float w, std::string_view english,
                    const zui::Rgba& colour) {
    const std::string text = zcore::tr(english);
    // Starting with one empty line keeps lines.back() valid throughout, and an empty translation
    // simply draws an empty line.
    std::vector<std::string> lines(1);
    // Widths add up word by word (a blank's width between), so each word is measured once.
    const float blank = width(ctx, " ", 9);
    float line_w = 0;
    for (const auto& unit : zcore::lang_wrap_lines(text)) {
        const std::string piece(unit.text);
        const float piece_w = width(ctx, piece, 9);
        // A blank is added only between two words on the same line, so a word that opens a line is
        // not indented.
        const bool gap = unit.space_before && !lines.back().empty();
        // An empty line takes its word whatever the width; one that is too wide is then split by
        // the loop below.
        if (lines.back().empty() || line_w + (gap ? blank : 0) + piece_w <= w) {
            if (gap) lines.back() += ' ';
            lines.back() += piece;
            line_w += (gap ? blank : 0) + piece_w;
        } else {
            lines.emplace_back(piece);
            line_w = piece_w;
        }
        while (line_w > w) {
            // Breaks a word wider than the line between characters.
            const std::string tail = lines.back();
            std::size_t pos = 0;
            while (pos < tail.size()) {
                std::size_t next = pos;
                zcore::utf8_next(tail, next);
                // The pos > 0 test leaves at least one character on the line. Without it, a column
                // narrower than one character would produce empty lines without end.
                if (pos > 0 && width(ctx, tail.substr(0, next), 9) > w) break;
                pos = next;
            }
            // No split point was found: either the whole text fits when measured in one piece, or
            // it is a single character wider than the column. Going on would change nothing, so
            // the loop ends here.
            if (pos >= tail.size()) break;
            lines.back() = tail.substr(0, pos);
            lines.emplace_back(tail.substr(pos));
            // The remainder is measured again because it may still be too wide, and because the
            // next word is placed behind it.
            line_w = width(ctx, lines.back(), 9);
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        zui::draw_text(ctx, x, y + 10 * static_cast<float>(i), lines[i], 9, colour);
}

// Moves y down by one row for the caller, so a row that is left out leaves no gap.
void demo_row_draw(zui::DrawContext& ctx, float x, float& y, std::string_view text) {
    zui::draw_text(ctx, x + 8, y, cut(text, 45), 9, MENU_TEXT);
    y += 10;
}

void tabs_draw(const MenuState& s, zui::DrawContext& ctx) {
    const DemosPage& p = s.demos;
    static constexpr std::string_view kNames[2] = {"Saved", "Automatic"};
    for (uint8_t tab = 0; tab < 2; ++tab) {
        // The tab rectangles, x 186 and 324, 130 wide and 14 high from y 38, are repeated in
        // demos_menu_hit_test and must stay equal to the ones there.
        const float x = tab == 0 ? 186 : 324;
        const bool current = p.tab == tab;
        zui::draw_fill(ctx, x, 38, 130, 14,
                       current                         ? MENU_SELECT
                       : pointer_in(s, x, 38, 130, 14) ? kHover
                                                       : MENU_PANEL);
        zui::draw_rect_outline(ctx, x, 38, 130, 14, MENU_FRAME);
        const std::string name = zcore::tr(kNames[tab]);
        const std::string total = std::to_string(p.entries[tab].size());
        // With a filter typed, the label shows matches and total, such as "Saved (3/12)"; without
        // one, just the total.
        const std::string label = p.filter.empty()
                                      ? fmt::format("{} ({})", name, total)
                                      : fmt::format("{} ({}/{})", name, p.filtered[tab].size(), total);
        if (s.gamepad_hints) {
            zui::draw_button(menu_glyphs(s), ctx, zui::Rect{x, 38, 130, 14}, true,
                             tab == 0 ? keys::LSHOULDER : keys::RSHOULDER, label, 9,
                             current ? MENU_ACCENT : MENU_TEXT);
            continue;
        }
        zui::draw_text(ctx, x + (130 - width(ctx, label, 9)) / 2, 40.5f, label, 9,
                       current ? MENU_ACCENT : MENU_TEXT);
    }
}

void list_draw(const MenuState& s, zui::DrawContext& ctx) {
    const DemosPage& p = s.demos;
    const uint8_t tab = p.tab & 1;
    zui::draw_fill(ctx, 40, 72, 264, 248, kBox);
    zui::draw_rect_outline(ctx, 40, 72, 264, 248, MENU_FRAME);
    const auto& f = p.filtered[tab];
    // The order of the tests picks the message: if the tab has entries but none are listed, only
    // the filter can have removed them. The other texts are for a tab that is really empty.
    if (f.empty()) {
        std::string_view text;
        if (!p.entries[tab].empty())
            text = "No demos match the filter. Backspace or Esc clears it.";
        else if (tab == 0)
            text = "No saved demos yet. Record one with the console command 'record <name>', or keep an "
                   "automatic "
                   "demo.";
        else if (p.autodemo_on)
            text = "No automatic demos yet. Each level you play is recorded here.";
        else
            text = "Automatic demos are off. Turn on Auto-Record Demos in Options > Demos to record every "
                   "level you "
                   "play.";
        return draw_paragraph(ctx, 48, 77, 248, text, MENU_DIM);
    }
    const auto thumb = demos_scrollbar_thumb(p);
    // The length column ends two units further left when there is a scroll bar, to stay clear of
    // the bar at x 299.
    const float right = thumb ? 294 : 296;
    for (uint32_t j = 0; j < kDemosRows && p.scroll[tab] + j < f.size(); ++j) {
        const uint32_t pos = p.scroll[tab] + j;
        const float y = 76 + 10 * static_cast<float>(j);
        if (pos == p.cursor[tab])
            zui::draw_fill(ctx, 41, y, 262, 10, MENU_SELECT);
        else if (pointer_in(s, 40, y, 264, 10))
            zui::draw_fill(ctx, 41, y, 262, 10, kHover);
        // A row's position goes through the filtered list to an index into entries; the two
        // numbers differ as soon as a filter or a sort is applied.
        const DemoListEntry& e = p.entries[tab][f[pos]];
        // A name no command can carry is listed dimmed, and offers no action.
        const bool usable = demo_name_commandable(demo_entry_play_name(e));
        zui::draw_text(ctx, 46, y + 1, cut(demo_entry_title(e), 34), 9, usable ? MENU_TEXT : MENU_DIM);
        const std::string length = demos_length_text(e.length);
        zui::draw_text(ctx, right - width(ctx, length, 9), y + 1, length, 9, MENU_DIM);
    }
    if (thumb) {
        // The bar is drawn 3 units wide, but demos_page_click accepts a press anywhere from x 295
        // to 306, so it is easier to hit.
        zui::draw_fill(ctx, 299, 76, 3, 240, MENU_PANEL);
        zui::draw_fill(ctx, 299, thumb->top, 3, thumb->height, MENU_FRAME);
    }
}

void details_draw(const MenuState& s, zui::DrawContext& ctx) {
    const DemosPage& p = s.demos;
    zui::draw_fill(ctx, 312, 72, 288, 248, kBox);
    zui::draw_rect_outline(ctx, 312, 72, 288, 248, MENU_FRAME);
    // With nothing selected, the text rows are skipped while the buttons and the hint are still
    // drawn. The buttons then appear dimmed, since demos_action_enabled finds no entry to act on.
    const DemoListEntry* e = demos_selected_entry(p);
    if (e) {
        zui::draw_text(ctx, 320, 77, cut(demo_entry_title(*e), 45), 9, MENU_ACCENT);
        float y = 91;
        // A saved demo has no map until demos_scan_result fills it in, and shows "..." until then.
        demo_row_draw(ctx, 312, y, zcore::lang_format(zcore::tr("Map: {}"), {e->map ? *e->map : "..."}));
        demo_row_draw(ctx, 312, y,
                      zcore::lang_format(zcore::tr("Length: {}"), {demos_length_text(e->length)}));
        demo_row_draw(ctx, 312, y,
                      zcore::lang_format(zcore::tr("Recorded: {}"), {demos_time_text(e->modified)}));
        demo_row_draw(ctx, 312, y, zcore::lang_format(zcore::tr("Size: {} KB"), {demos_size_text(e->size)}));
        if (e->automatic)
            demo_row_draw(ctx, 312, y, zcore::tr("Automatic: replaced when the slots are full"));
    }
    static constexpr std::string_view kLabels[5] = {"Play", "Export Video", "Rename", "Keep", "Delete"};
    // Each badge is the key that key_action ties to the action of the same number: 221 runs action
    // 3 and 208 runs action 4. The labels follow the same numbering as demos_menu_action.
    static constexpr int32_t kBadges[5] = {keys::ABUTTON, keys::XBUTTON, keys::YBUTTON, 221, 208};
    for (uint32_t n = 0; n < 5; ++n) {
        // Two columns, filled row by row: n = 3 gives x 459 and y 175, n = 4 gives x 320 and y
        // 194. demos_menu_hit_test holds the same five places in its own table.
        const float x = n % 2 == 0 ? 320 : 459, y = 156 + 19 * static_cast<float>(n / 2);
        const bool enabled = demos_action_enabled(p, n);
        const bool hover = enabled && pointer_in(s, x, y, 133, 15);
        const float alpha = enabled ? 1.0f : 0.5f;
        zui::Rgba fill = hover ? MENU_SELECT : kButtonFill, text = hover ? MENU_ACCENT : MENU_TEXT;
        // Alpha is multiplied, not set, so a colour that is already translucent keeps its
        // proportion when dimmed.
        fill[3] *= alpha;
        text[3] *= alpha;
        zui::Rgba frame = MENU_FRAME;
        frame[3] *= alpha;
        zui::draw_panel(ctx, x, y, 133, 15, 3, fill, frame);
        // The label is shortened to 127 units, which leaves 3 on either side inside the 133-wide
        // button.
        const std::string label =
            zui::text_ellipsize(ctx.font.get(), ctx.scale, zcore::tr(kLabels[n]), 127, 9);
        zui::draw_button(menu_glyphs(s), ctx, zui::Rect{x, y, 133, 15}, s.gamepad_hints && enabled,
                         kBadges[n], label, 9, text);
    }
    draw_paragraph(ctx, 320, 219, 272,
                   s.gamepad_hints
                       ? "While a demo plays: A pauses, the d-pad scrubs and changes speed, LT and RT "
                         "mark a clip and X exports it."
                       : "While a demo plays: Space pauses, the arrows scrub and change speed, I and O "
                         "mark a clip and E exports it.",
                   MENU_DIM);
}

} // namespace

void demos_menu_draw(MenuState& s, zui::DrawContext& ctx) {
    const std::string title = zcore::tr("Demos");
    zui::draw_text(ctx, 320 - width(ctx, title, 13) / 2, 22, title, 13, MENU_ACCENT);
    tabs_draw(s, ctx);
    std::optional<ListHeaderGlyphs> glyphs;
    // 222 is the key that key_action answers with cycle_sort, so the badge and the key must change
    // together.
    if (s.gamepad_hints) glyphs = ListHeaderGlyphs{s.glyph_style, std::nullopt, 222};
    // The header puts the sort name into its own "Sort: {}".
    list_header_draw(ctx, 40, 56, 264, 96, s.demos.filter, kDemosSortNames[s.demos.sort & 3], glyphs);
    list_draw(s, ctx);
    details_draw(s, ctx);
}

// Lines are centred on x 320 and start below the option rows: with 5 rows, the second line lies at
// 102 + 60 + 11 = 173.
void demos_page_notice_draw(const std::vector<std::string>& lines, zui::DrawContext& ctx, uint32_t rows) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string t = zcore::tr(lines[i]);
        zui::draw_text(ctx, 320 - width(ctx, t, 9) / 2,
                       102 + 12 * static_cast<float>(rows) + 11 * static_cast<float>(i), t, 9, MENU_DIM);
    }
}

} // namespace zorva::menu
