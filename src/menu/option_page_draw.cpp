// The option page around its rows: header, row window, text fields with their hit map, scroll bar, the
// page extras, the open drop-down, and the help box under the list with its wrapping.
#include "src/menu/menu_crosshair_preview.h"
#include "src/menu/menu_custom_game.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_rules.h"
#include "src/menu/menu_search.h"
#include "src/menu/option_draw.h"
#include "src/menu/option_rows.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "zcore/linebreak.h"
#include "zcore/mathlib.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

namespace {

constexpr float kTextSize = 9;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

float width_of(const zui::DrawContext& ctx, std::string_view text) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, kTextSize);
}

// The range is half-open and counted in code points, not bytes, so callers can pass caret
// positions straight in. The run is encoded and measured as one string rather than summed
// character by character.
float chars_width(const zui::DrawContext& ctx, const std::vector<char32_t>& cps, std::size_t from,
                  std::size_t to) {
    return width_of(ctx, utf8_from_codepoints(cps, from, to));
}

// The label is right-aligned to end at x 304 and the box starts at 317. Besides drawing, the row
// scrolls its text so that the caret stays in view and records where each visible character
// begins. The argument selected already includes the blink phase, so it may decide only whether
// the caret bar shows.
void text_field_row(MenuState& s, zui::DrawContext& ctx, const zcore::CvarRegistry& reg, const MenuItem& item,
                    uint32_t k, float y, bool selected) {
    const std::string label = zcore::tr(item.label);
    zui::draw_text(ctx, 304 - width_of(ctx, label), y, label, kTextSize, MENU_TEXT);
    const auto cps = codepoints_from_utf8(cvar_text(reg, item.setting));
    const std::size_t n = cps.size();
    // Up to 20, item.number gives 7 units each plus 14, so 16 makes a box of 126. From 21 to 40
    // the width stays at 154, and above 40 it is 180.
    const float box =
        item.number > 40 ? 180.0f : static_cast<float>(std::min<uint64_t>(item.number, 20)) * 7 + 14;
    zui::draw_fill(ctx, 317, y - 1, box, 10, MENU_SHADE);
    std::string suffix;
    float reserved = 0;
    // The extension is only drawn after the name and never enters the field's text. Its width plus
    // a gap of 3 comes off the room, so a name that fills the field still leaves the extension
    // inside the box.
    if (item.setting == "_export_name") {
        const float codec = cvar_num(reg, "capture_codec");
        suffix = std::isfinite(codec) && std::round(codec) == 3 ? ".webm" : ".mp4";
        reserved = width_of(ctx, suffix) + 3;
    }
    const float room = box - 6 - reserved;
    const float e = width_of(ctx, kEllipsis);
    const bool focused = k == s.option_cursor && !s.dropdown.open;
    // Without a stored selection for this very page and row, the caret sits at the end and nothing
    // is selected. Stored positions are limited to n because the text may have become shorter
    // since they were saved.
    std::size_t caret = n, anchor = n;
    if (focused && s.text_selection.page == s.page && s.text_selection.row == k) {
        caret = std::min<std::size_t>(s.text_selection.caret, n);
        anchor = std::min<std::size_t>(s.text_selection.anchor, n);
    }
    // u is the first character shown. The text scrolls only if the part before the caret does not
    // fit, and then u is the smallest start that leaves room for the ellipsis too. With 7-unit
    // characters, a 7-unit ellipsis, a room of 100 and the caret at 20, u becomes 7, since 13 * 7
    // + 7 = 98. If no start fits, u stays at the caret.
    std::size_t u = 0;
    if (caret > 0 && chars_width(ctx, cps, 0, caret) > room) {
        u = caret;
        for (std::size_t i = 1; i < caret; ++i)
            if (chars_width(ctx, cps, i, caret) + e <= room) {
                u = i;
                break;
            }
    }
    const float x0 = u > 0 ? 320 + e : 320;
    // stops[i] is the x of the gap before character u + i. The first entry is there from the
    // start, so even an empty text has one caret position, and v, the end of the visible range, is
    // never below u.
    std::vector<float> stops{x0};
    for (std::size_t j = u + 1; j <= n; ++j) {
        const float x = x0 + chars_width(ctx, cps, u, j);
        if (x > 320 + room) break;
        stops.push_back(x);
    }
    const std::size_t v = u + stops.size() - 1;
    // An end of the selection that is scrolled out of view is pulled to the nearest visible edge,
    // which also keeps the index inside stops.
    auto stop_of = [&](std::size_t i) { return stops[std::clamp(i, u, v) - u]; };
    if (focused && caret != anchor) {
        const float a = stop_of(std::min(caret, anchor)), b = stop_of(std::max(caret, anchor));
        zui::draw_fill(ctx, a, y - 1, b - a, 10, zui::Rgba{0.85f, 0.6f, 0.25f, 0.45f});
    }
    if (u > 0) zui::draw_text(ctx, 320, y, kEllipsis, kTextSize, MENU_DIM);
    zui::draw_text(ctx, x0, y, utf8_from_codepoints(cps, u, v), kTextSize, MENU_TEXT);
    // The range test must come before stops[caret - u], as that index is valid only for a caret
    // between u and v.
    if (selected && focused && u <= caret && caret <= v)
        zui::draw_fill(ctx, stops[caret - u], y, 1, 8, MENU_TEXT);
    if (!suffix.empty()) zui::draw_text(ctx, stops[v - u] + 3, y, suffix, kTextSize, MENU_DIM);
    // The stops are moved out here, so this has to remain the last use of them. Storing u with
    // them lets a stop's position be turned back into a character index.
    s.text_field_hits.push_back(TextFieldHit{std::move(stops), k, static_cast<uint32_t>(u)});
}

} // namespace

// Drawing also updates the menu state: the first visible row is clamped and the text field hit map
// is rebuilt. Later parts cover earlier ones, so the order of the calls is the stacking order.
void option_page_draw(MenuState& s, zui::DrawContext& ctx, const draw::PicSource& pics,
                      const zcore::CvarRegistry& reg, double time) {
    zui::draw_pic(ctx, 96, 16, pics.get("gfx/qplaque.lmp"));
    menu_draw_title_pic(ctx, pics, s.page >= 50 && s.page <= 52 ? "gfx/p_multi.lmp" : "gfx/p_option.lmp");
    option_page_location_draw(s, ctx, s.page);
    const uint32_t rows = option_page_rows(s, s.page);
    const uint32_t visible = std::min<uint32_t>(rows, 20);
    const uint32_t first = option_first_row_clamp(s);
    option_list_frame(ctx, 72, visible);
    // The clamp above keeps the cursor at or after first, so the unsigned subtraction cannot wrap
    // while the cursor is on a row. With first 5 and cursor 8 the bar lies at 72 + 36 = 108. An
    // Action row whose number is 1 gets no bar.
    if (s.option_cursor < rows) {
        const auto item = menu_row_item(s, s.page, s.option_cursor);
        const bool browser_button = item && item->kind == MenuItemKind::Action && item->number == 1;
        if (!browser_button) option_row_highlight(ctx, 72 + 12 * static_cast<float>(s.option_cursor - first));
    }
    // Emptied on each draw, so the map describes just the fields of the rows now in the window and
    // not those scrolled away.
    s.text_field_hits.clear();
    // The phase changes every quarter second: a time of 0.30 gives floor(1.2) = 1, which is odd
    // and therefore off. A time that is not finite leaves it off. The highlight bar above does not
    // blink.
    const bool blink =
        std::isfinite(time) && zcore::float_to_int(static_cast<float>(std::floor(time * 4))) % 2 == 0;
    for (uint32_t k = first; k < first + visible; ++k) {
        const bool selected = k == s.option_cursor && blink;
        const float y = 72 + 12 * static_cast<float>(k - first) + 2;
        const auto item = menu_row_item(s, s.page, k);
        if (!item) continue;
        if (item->kind == MenuItemKind::TextField)
            text_field_row(s, ctx, reg, *item, k, y, selected);
        else
            menu_draw_option_row(s, ctx, reg, *item, y, selected);
    }
    if (const auto thumb = option_scroll_thumb(s)) {
        zui::draw_fill(ctx, 499, 72, 3, thumb->track, zui::Rgba{1, 1, 1, 0.12f});
        zui::draw_fill(ctx, 499, thumb->top, 3, thumb->length,
                       zui::Rgba{0.85f, 0.65f, 0.3f, s.scrollbar_drag.active ? 1.0f : 0.9f});
    }
    // Both pictures hang below the last visible row, so they move with the length of the list. The
    // colour number packs two four-bit parts: 77 asks for the picture ending in "#4,13".
    if (s.page == 52) {
        const float base = static_cast<float>(visible) * 12;
        if (auto box = pics.get("gfx/bigbox.lmp"))
            zui::draw_pic(ctx, std::floor((640 - static_cast<float>(box->width)) / 2), base + 84, box);
        const int32_t c = cvar_int(reg, "_cl_color");
        if (auto plyr = pics.get(fmt::format("gfx/menuplyr.lmp#{},{}", (c >> 4) & 15, c & 15)))
            zui::draw_pic(ctx, std::floor((640 - static_cast<float>(plyr->width)) / 2), base + 92, plyr);
    }
    if (s.page == 11) crosshair_preview_draw(ctx, reg);
    custom_game_notes_draw(s, ctx, reg, s.page, visible);
    if (s.page == 1) {
        zui::draw_text(ctx, 320, 56, zcore::tr("Keyboard"), kTextSize, MENU_DIM);
        zui::draw_text(ctx, 424, 56, zcore::tr("Controller"), kTextSize, MENU_DIM);
    }
    // Drawn last so that the open list lies over the rows and extras beneath it.
    if (s.dropdown.open) {
        if (const auto item = menu_row_item(s, s.page, s.dropdown.row))
            menu_draw_dropdown(s, ctx, reg, *item);
    }
}

// Gives no text while a drop-down, a key capture or a conflict prompt is active, or when the
// cursor is not on an existing row. Otherwise a more specific text wins over the row's ordinary
// help.
std::optional<std::string> option_help_text(MenuState& s, const zcore::CvarRegistry& reg) {
    if (!menu_is_option_page(s.page) || s.page == 17 || s.page == 31 || s.page == 32) return std::nullopt;
    if (s.dropdown.open || s.osk_tag != 2 || s.bind_capture.armed || s.addon_capture || s.conflict.present)
        return std::nullopt;
    if (s.option_cursor >= option_page_rows(s, s.page)) return std::nullopt;
    const auto item = menu_row_item(s, s.page, s.option_cursor);
    if (!item) return std::nullopt;
    // The newline starts a separate paragraph in help_wrap_lines. If the row has no help of its
    // own, the box begins with an empty line above the folder.
    if (item->kind == MenuItemKind::UserDataDir) {
        const auto help = menu_option_help(*item);
        return (help ? zcore::tr(*help) : std::string()) + "\n" +
               zcore::lang_format(zcore::tr("Data folder: {}"), {zcore::utf8_lossy(s.user_dir_text)});
    }
    // The stored value itself is the help and is not translated, so a destination too long for its
    // field can be read in full below the list.
    if (item->kind == MenuItemKind::TextField && item->setting == "_export_dest")
        return cvar_text(reg, "_export_dest");
    // A row fixed by the game is tested first, so that reason wins even if the row is also
    // disabled. A submenu counts as disabled here too when its page is switched off.
    std::optional<std::string_view> text;
    if (option_row_fixed_for_game(s, *item, reg))
        text = kFixedForGameHelp;
    else if (option_row_disabled(s, *item, reg) ||
             (item->kind == MenuItemKind::Submenu &&
              option_page_switch_off(static_cast<MenuPage>(item->number), reg)))
        text = option_row_disabled_reason(*item);
    if (!text) text = menu_option_help(*item);
    if (!text) return std::nullopt;
    return zcore::tr(*text);
}

void option_help_box_draw(MenuState& s, zui::DrawContext& ctx, const zcore::CvarRegistry& reg) {
    const auto text = option_help_text(s, reg);
    if (!text) return;
    const auto lines = help_wrap_lines(*text, ctx);
    const float w = text_list_widest(lines, ctx);
    // Uses the same limit of 20 rows as the page, so the box stays just below the list: 20 rows
    // put its top at 319, and three lines make it 34 high.
    const float v = static_cast<float>(std::min<uint32_t>(option_page_rows(s, s.page), 20));
    const float top = v * 12 + 79;
    zui::draw_panel(ctx, 320 - w / 2 - 8, top, w + 16, static_cast<float>(lines.size()) * 10 + 4, 4,
                    MENU_PANEL, MENU_FRAME);
    for (std::size_t i = 0; i < lines.size(); ++i)
        zui::draw_text(ctx, std::floor(320 - width_of(ctx, lines[i]) / 2),
                       v * 12 + 82 + 10 * static_cast<float>(i), lines[i], kTextSize, MENU_DIM);
}

float text_list_widest(const std::vector<std::string>& lines, const zui::DrawContext& ctx) {
    float w = 0;
    for (const auto& l : lines) w = std::max(w, width_of(ctx, l));
    return w;
}

// Paragraphs are split at newlines. One that fits is kept whole, and any other is filled piece by
// piece as far as the width allows. Empty text gives one empty line, not an empty list.
std::vector<std::string> help_wrap_lines(std::string_view text, const zui::DrawContext& ctx) {
    std::vector<std::string> out;
    auto too_wide = [&](std::string_view t) { return width_of(ctx, t) > kHelpWrapWidth; };
    // Widths of whole lines are only estimated from their pieces (a line's layout is its pieces' plus the
    // blanks between, to within a unit or so of kerning); a line that lands near the limit is measured.
    constexpr float kNear = 4;
    const float blank_w = width_of(ctx, " ");
    while (true) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        if (!too_wide(line)) {
            out.emplace_back(line);
        } else {
            // last_w follows the width of lines.back() and must be updated whenever that line
            // changes, or the estimates below drift.
            std::vector<std::string> lines{std::string()};
            float last_w = 0;
            for (const auto& unit : zcore::lang_wrap_lines(line)) {
                const float unit_w = width_of(ctx, unit.text);
                if (lines.back().empty()) {
                    lines.back() = std::string(unit.text);
                    last_w = unit_w;
                } else {
                    std::string& last = lines.back();
                    // The piece is appended on trial. If the line grows too wide, resizing to kept
                    // removes both the piece and its blank, so the next line does not start with a
                    // space. The reference last must not be used after emplace_back, which may
                    // move the strings.
                    const std::size_t kept = last.size();
                    if (unit.space_before) last += ' ';
                    last.append(unit.text);
                    float w = last_w + (unit.space_before ? blank_w : 0) + unit_w;
                    if (std::fabs(w - kHelpWrapWidth) <= kNear) w = width_of(ctx, last);
                    if (w > kHelpWrapWidth) {
                        last.resize(kept);
                        lines.emplace_back(unit.text);
                        last_w = unit_w;
                    } else {
                        last_w = w;
                    }
                }
                if (last_w + kNear < kHelpWrapWidth) continue;
                // A piece still too wide is cut by characters; the first character always stays.
                while (too_wide(lines.back())) {
                    const std::string& last = lines.back();
                    // The search starts behind the first character, so each cut removes at least
                    // one and the loop moves forward even if a single character is wider than the
                    // limit. cut ends up at the start of the first character that no longer fits.
                    std::size_t pos = 0;
                    zcore::utf8_next(last, pos);
                    std::size_t cut = last.size();
                    while (pos < last.size()) {
                        std::size_t next = pos;
                        zcore::utf8_next(last, next);
                        if (too_wide(std::string_view(last).substr(0, next))) {
                            cut = pos;
                            break;
                        }
                        pos = next;
                    }
                    // Reached when the line is a single character that is too wide by itself;
                    // without this exit the loop would never end.
                    if (cut >= last.size()) break;
                    // The remainder is copied before the line is shortened, because last refers to
                    // that same line.
                    std::string rest = last.substr(cut);
                    lines.back().resize(cut);
                    lines.push_back(std::move(rest));
                }
                last_w = width_of(ctx, lines.back());
            }
            // A wide paragraph that yields no pieces still keeps its one empty line, so the
            // paragraph does not vanish.
            if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
            for (auto& l : lines) out.push_back(std::move(l));
        }
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

} // namespace zorva::menu
