// The editor's panel, help box and popup, drawn from the editor state alone (nothing is kept between
// frames, so a change made by input shows in the next frame).
#include "src/hud/editor.h"

#include "src/hud/editor_keys.h"

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zorva::hud {

namespace {

using zui::Rgba;
// kHover is translucent (alpha 0.45). In list rows it is laid over the background already drawn,
// so it must be filled before the row's text. On buttons it replaces kButton, and the panel shows
// through.
constexpr Rgba kPanel{0.055f, 0.055f, 0.062f, 0.95f}, kTitle{0.22f, 0.15f, 0.07f, 0.95f},
    kHover{0.6f, 0.38f, 0.12f, 0.45f}, kAccent{0.95f, 0.7f, 0.34f, 1}, kText{0.88f, 0.86f, 0.82f, 1},
    kDim{0.62f, 0.59f, 0.54f, 1}, kBorder{0.55f, 0.42f, 0.25f, 1}, kFocus{1, 0.8f, 0.3f, 1},
    kWell{0.024f, 0.032f, 0.048f, 0.96f}, kButton{0.12f, 0.09f, 0.05f, 0.92f},
    kOptions{0.145f, 0.115f, 0.085f, 0.97f}, kHeader{0.22f, 0.165f, 0.105f, 0.98f}, kTrack{1, 1, 1, 0.1f},
    kCell{0.32f, 0.25f, 0.15f, 0.95f}, kDangerFill{0.35f, 0.08f, 0.08f, 0.95f}, kDanger{1, 0.35f, 0.3f, 1},
    kOffsetMarker{0.85f, 0.65f, 0.3f, 0.75f};

// Indexed by anchor number, left to right and then down: n % 3 is the column and n / 3 the row, so
// 5 is row 1, column 2, "middle right". anchor_grid and the small grid in the position row place
// their cells by the same arithmetic, so a new order here would give cells the wrong names.
constexpr std::array<std::string_view, 9> kAnchorNames{"top left",    "top center",    "top right",
                                                       "middle left", "center",        "middle right",
                                                       "bottom left", "bottom center", "bottom right"};

// The shortest decimal text that reads back as the same value; whole numbers without a fraction.
std::string number(float v) {
    // This test has to come first, because converting NaN or infinity to an integer below would be
    // undefined.
    if (!std::isfinite(v)) return "0";
    // The 1e9 limit keeps the cast well inside int64_t; larger whole numbers go through to_chars.
    // 12.0 prints as "12", and negative zero prints as "0" because the integer has no sign.
    if (v == std::trunc(v) && std::fabs(v) < 1e9f) return fmt::format("{}", static_cast<int64_t>(v));
    char buf[32];
    // to_chars writes no terminator, so the string is cut at r.ptr. The shortest form of a float
    // fits easily in 32 bytes.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Rounds to hundredths with halves going away from zero: 0.126 becomes 12.6, then 13, then 0.13.
// It keeps float noise out of the displayed values.
float two_decimals(float v) {
    return std::round(v * 100) / 100;
}

// The left and top edges count as inside and the right and bottom edges do not, so two stacked
// rows that share an edge cannot both be hit. Without a valid pointer nothing is hit.
bool hit(const HudEditor& ed, float x0, float y0, float x1, float y1) {
    return ed.pointer_valid && ed.pointer[0] >= x0 && ed.pointer[0] < x1 && ed.pointer[1] >= y0 &&
           ed.pointer[1] < y1;
}

void fill(zui::DrawContext& ctx, float x, float y, float w, float h, const Rgba& c) {
    zui::draw_fill(ctx, x, y, w, h, c);
}

// The default size matches that of text(). Text drawn at another size must be measured at that
// size too, or right-aligned and centred text lands in the wrong place.
float text_width(zui::DrawContext& ctx, std::string_view text, float size = 8) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, size);
}

void text(zui::DrawContext& ctx, float x, float y, std::string_view t, const Rgba& c, float size = 8) {
    zui::draw_text(ctx, x, y, t, size, c);
}

void text_right(zui::DrawContext& ctx, float right, float y, std::string_view t, const Rgba& c) {
    text(ctx, right - text_width(ctx, t), y, t, c);
}

void text_centered(zui::DrawContext& ctx, float cx, float y, std::string_view t, const Rgba& c) {
    // The left edge is rounded down to a whole unit: centre 100 and width 25 give 87.5, drawn at
    // 87.
    text(ctx, std::floor(cx - text_width(ctx, t) / 2), y, t, c);
}

// Hover changes both the fill and the outline, active only the outline. There is no disabled flag:
// callers pass a dim caption colour and false for hovered instead.
void small_button(zui::DrawContext& ctx, const HudRect& r, std::string_view caption, const Rgba& colour,
                  bool hovered, bool active) {
    fill(ctx, r.x, r.y, r.w, r.h, hovered ? kHover : kButton);
    zui::draw_rect_outline(ctx, r.x, r.y, r.w, r.h, hovered || active ? kFocus : kBorder);
    // Centres a caption 8 units high: a 14-unit button puts it 3 down, an 11-unit one 1 down, as
    // 1.5 is rounded down.
    text_centered(ctx, r.x + r.w / 2, r.y + std::floor((r.h - 8) / 2), caption, colour);
}

// Draws the 3 by 3 anchor picker used by two popups. The marked cell keeps its own fill even under
// the pointer, while the outline shows the pointer and the cursor, so all three can be told apart
// when they meet on one cell.
void anchor_grid(zui::DrawContext& ctx, const HudRect& r, std::optional<std::string_view> title,
                 uint32_t marked, uint32_t cursor, std::optional<uint32_t> pointer_cell) {
    fill(ctx, r.x, r.y, r.w, r.h, kPanel);
    zui::draw_rect_outline(ctx, r.x, r.y, r.w, r.h, kBorder);
    if (title) text_centered(ctx, r.x + r.w / 2, r.y + 3, *title, kAccent);
    // 54 is three cells of 18. A title moves the grid down by 11. The pointer cell is worked out
    // by hud_editor_popup_hit, so a change to these offsets must be matched there.
    const float gx = std::floor(r.x + (r.w - 54) / 2), gy = r.y + 4 + (title ? 11.0f : 0.0f);
    for (uint32_t n = 0; n < 9; ++n) {
        const float cx = gx + 18 * static_cast<float>(n % 3), cy = gy + 13 * static_cast<float>(n / 3);
        // The fill is one unit smaller than the 18 by 13 cell on each side, which leaves a gap
        // between cells and room for the outline.
        fill(ctx, cx + 1, cy + 1, 16, 11, n == marked ? kFocus : pointer_cell == n ? kHover : kCell);
        if (pointer_cell == n || n == cursor) zui::draw_rect_outline(ctx, cx, cy, 18, 13, kText);
    }
    // The caption names the cell under the pointer, or else the cursor's cell. The clamp below
    // keeps the table index in range for a cursor above 8.
    const uint32_t named = pointer_cell.value_or(cursor);
    text_centered(ctx, r.x + r.w / 2, gy + 42, zcore::tr(kAnchorNames[std::min<uint32_t>(named, 8)]), kText);
}

bool has_offset(const HudElement& e) {
    // For a status bar anchored at the bottom, y = 8 counts as the resting place: 8 gives 0, no
    // offset, while a stored 0 gives -8 and counts as moved.
    const float y = e.kind == HUD_STATUSBAR && hud_anchor_bottom(e.anchor) ? e.y - 8 : e.y;
    return std::fabs(e.x) >= 0.5f || std::fabs(y) >= 0.5f;
}

std::string choice_label(std::span<const HudOptionChoice> choices, float v) {
    // An empty list has to leave here, since the last line indexes into choices. The copied values
    // keep the order of the choices, so the index found in one fits the other.
    if (choices.empty()) return {};
    std::vector<float> values;
    for (const HudOptionChoice& c : choices) values.push_back(c.value);
    return zcore::tr(choices[hud_editor_nearest_index(values, v)].label);
}

} // namespace

// Gives the text for the value column of an option row. Kinds with a case read the element
// directly; the rest are looked up by element kind and row.param, and a row with no descriptor
// yields empty text.
std::string hud_editor_value_text(const HudElement& e, HudEditorRow row, const zcore::CvarRegistry& cvars) {
    switch (row.kind) {
    case ROW_FONT:
        // Any font number other than 0 and 1 reads as "modern".
        return zcore::tr(e.font == 0 ? "big numbers" : e.font == 1 ? "Zorva" : "modern");
    case ROW_SIZE:
        return zcore::cvar_format_value(two_decimals(e.text_size));
    case ROW_SCALE:
        return fmt::format("{}x", zcore::cvar_format_value(two_decimals(e.scale)));
    case ROW_OPACITY:
        // Rounded to a whole percentage first, so number() prints no fraction: 0.854 shows as 85%.
        return fmt::format("{}%", number(std::round(e.opacity * 100)));
    case ROW_VISIBILITY:
        // Hidden wins over appear-on-change. The comparison relies on the order of the kind
        // values: a kind after HUD_SIGILS reads "always" even when on_change is set.
        return zcore::tr(e.hidden                              ? "hidden"
                         : e.on_change && e.kind <= HUD_SIGILS ? "appear on change"
                                                               : "always");
    case ROW_BACKGROUND:
        return zcore::tr(e.background ? "on" : "off");
    case ROW_TEXT_COLOR:
        return choice_label(kHudEditorColours, e.text_color);
    case ROW_LABEL_COLOR:
        return choice_label(kHudEditorColours, e.label_color);
    case ROW_POSITION:
        // An element at its anchor shows the anchor's name, a moved one its stored coordinates.
        // The 8-unit allowance affects only this choice: a bottom status bar at (0, 8) shows the
        // name, at (0, 20) it shows "(0, 20)".
        if (has_offset(e))
            return fmt::format("({}, {})", zcore::cvar_format_value(two_decimals(e.x)),
                               zcore::cvar_format_value(two_decimals(e.y)));
        return zcore::tr(kAnchorNames[std::min<uint8_t>(e.anchor, 8)]);
    case ROW_X:
        return zcore::cvar_format_value(two_decimals(e.x));
    case ROW_Y:
        return zcore::cvar_format_value(two_decimals(e.y));
    default: {
        const HudOptionDesc* d = hud_editor_option_desc(e.kind, row.param);
        if (!d) return {};
        const float v = hud_editor_option_value(*d, e, cvars);
        // An option without choices is a plain number; with choices, the label of the matched
        // choice is shown instead of the value.
        if (d->choices.empty()) return zcore::cvar_format_value(two_decimals(v));
        return choice_label(d->choices, v);
    }
    }
}

namespace {

std::string_view row_label(const HudElement& e, HudEditorRow row) {
    // Indexed by row.kind, so the order must follow the row kinds numbered 0 to 10. Kinds from 11
    // up take their label from the option descriptor.
    static constexpr std::array<std::string_view, 11> kLabels{
        "Font",       "Size",        "Scale",    "Opacity", "Visibility", "Background",
        "Text Color", "Label Color", "Position", "X",       "Y"};
    if (row.kind < kLabels.size()) return kLabels[row.kind];
    const HudOptionDesc* d = hud_editor_option_desc(e.kind, row.param);
    return d ? d->label : std::string_view();
}

// Matches the untranslated label exactly. If a descriptor's label is changed without changing this
// table, help_box falls back to the element's description.
std::optional<std::string_view> option_help(std::string_view label) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kHelp{{
        {"Show As", "Shown as a count or as a percentage of the level's total"},
        {"Show Face", "Shows the player face next to the health number"},
        {"Show Label", "Shows the SPD label before the speed number"},
        {"Personal Best Type",
         "any%: any finish; 100%: every kill and secret. Save cards show this one first"},
        {"Personal Best Color", "Color of the personal best on the HUD and save cards"},
        {"Center Message Time", "Seconds a center-screen message stays up"},
    }};
    for (const auto& [l, t] : kHelp)
        if (l == label) return t;
    return std::nullopt;
}

// What the drawing steps share during one hud_editor_draw call. It holds references to the
// caller's objects and a pointer into the layout, so it must not outlive that call.
struct Frame {
    const HudEditor& ed;
    zui::DrawContext& ctx;
    const zcore::CvarRegistry& cvars;
    const HudLayout& elements;
    std::optional<HudEditorRow> cursor;
    const HudEditorDrawArgs& args;
    HudPanelGeometry g;
    // Null when nothing is selected or the selected index is past the end of the layout;
    // selected_section reads it unchecked and is called only when it is set.
    const HudElement* sel = nullptr;
};

void element_list(Frame& f) {
    const HudEditor& ed = f.ed;
    const float px = f.g.px, py = f.g.py, L = f.g.L;
    fill(f.ctx, px + 1, py + 14, 238, 92, kWell);
    fill(f.ctx, px + 1, py + 106, 238, 1, kBorder);
    const std::size_t count = f.elements.size();
    // Shows at most eight rows of 11 units, 88 in all, starting at the scroll position. Both
    // limits are tested, so a short list or a scroll position past the end draws fewer rows or
    // none.
    for (std::size_t j = 0; j < 8 && ed.list_scroll + j < count; ++j) {
        const std::size_t e = ed.list_scroll + j;
        const HudElement& el = f.elements[e];
        const float y = L + 11 * static_cast<float>(j);
        if (ed.selected == e) {
            fill(f.ctx, px + 2, y, 236, 11, kHover);
            if (f.cursor && f.cursor->kind == ROW_ELEMENT && f.cursor->param == e)
                zui::draw_rect_outline(f.ctx, px + 2, y, 236, 11, kBorder);
        }
        // Message areas are dim even when shown, and the text below leaves out their scale.
        const bool dim = hud_kind_message_area(el.kind) || el.hidden;
        text(f.ctx, px + 6, y + 1.5f, zcore::tr(hud_kind_display_name(el.kind)), dim ? kDim : kText);
        const std::string prefix = hud_kind_message_area(el.kind)
                                       ? std::string()
                                       : fmt::format("{}x  ", zcore::cvar_format_value(el.scale));
        text_right(f.ctx, px + 230, y + 1.5f, fmt::format("{}{}, {}", prefix, number(el.x), number(el.y)),
                   kDim);
    }
    if (count > 8) {
        fill(f.ctx, px + 235, L, 2, 88, kTrack);
        // The thumb takes the visible share of the track, 88 * 8 / count, but at least 6 so that
        // it stays visible: 16 elements give 44.
        const float t = std::max(704.0f / static_cast<float>(count), 6.0f);
        // The thumb travels 88 - t over count - 8 scroll steps. With 16 elements and scroll 8 it
        // starts at 44 and ends exactly at the track's end. The check for more than 8 elements
        // also keeps the divisor above zero.
        fill(f.ctx, px + 235,
             L + (88 - t) * static_cast<float>(ed.list_scroll) / static_cast<float>(count - 8), 2, t,
             kBorder);
    }
}

void action_buttons(Frame& f) {
    static constexpr std::array<std::string_view, 7> kLabels{
        "Add", "Delete", "Presets", "Save", "Save As", "Reset to Defaults", "Done"};
    // Runs parallel to kLabels; 0 means the button has no gamepad badge.
    static constexpr std::array<int32_t, 7> kBadges{key::YBUTTON, key::LSHOULDER, 0, 0, 0,
                                                    key::BACK,    key::START};
    const HudEditor& ed = f.ed;
    const bool modified = hud_editor_preset_modified(ed, f.cvars);
    for (uint32_t b = 0; b < 7; ++b) {
        // Lays the seven buttons out in rows of 2, 3 and 2. Button 4, "Save As", gets row 1,
        // column 2. These row and column numbers are also what the cursor's param and
        // button_column are compared with.
        const uint32_t r = b < 2 ? 0 : b < 5 ? 1 : 2;
        const uint32_t c = b < 2 ? b : b < 5 ? b - 2 : b - 5;
        const float n = r == 1 ? 3 : 2;
        // Shares 232 units after taking out the 4-unit gaps: 114 for each of two buttons, about
        // 74.7 for each of three.
        const float w = (232 - 4 * (n - 1)) / n;
        const HudRect rect{f.g.px + 4 + (w + 4) * static_cast<float>(c), f.g.M + 17 * static_cast<float>(r),
                           w, 14};
        // Delete needs a selected element that is not a message area; Save needs changes to the
        // preset.
        const bool disabled =
            (b == 1 && (!f.sel || hud_kind_message_area(f.sel->kind))) || (b == 3 && !modified);
        const bool hovered = !disabled && hit(ed, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h);
        // The cursor lights a disabled button as well, unlike the pointer, so keyboard and gamepad
        // users can still see where they are.
        const bool lit = hovered || (f.cursor && f.cursor->kind == ROW_ACTION && f.cursor->param == r &&
                                     ed.button_column == c);
        fill(f.ctx, rect.x, rect.y, rect.w, rect.h, lit ? kHover : kButton);
        zui::draw_rect_outline(f.ctx, rect.x, rect.y, rect.w, rect.h,
                               lit || (b == 3 && modified) ? kFocus : kBorder);
        // Once reset is armed, its button asks for confirmation in place of its usual caption.
        const std::string caption = zcore::tr(b == 5 && ed.reset_armed ? "Confirm" : kLabels[b]);
        const Rgba& colour = disabled ? kDim : b == 3 && modified ? kAccent : kText;
        const bool badge = f.args.gamepad && kBadges[b] != 0;
        zui::draw_button(f.args.glyphs, f.ctx, zui::Rect{rect.x, rect.y, rect.w, rect.h}, badge, kBadges[b],
                         caption, 8, colour);
    }
}

// Draws the name and option rows of the selected element. The background stops one unit above
// f.g.bottom, leaving the last line for the panel border.
void selected_section(Frame& f) {
    const HudEditor& ed = f.ed;
    const float px = f.g.px, M = f.g.M, O = f.g.O;
    const float bottom = f.g.bottom;
    fill(f.ctx, px + 1, M + 52, 238, bottom - (M + 52) - 1, kOptions);
    fill(f.ctx, px + 1, M + 52, 238, 16, kHeader);
    fill(f.ctx, px + 1, M + 52, 238, 1, kBorder);
    fill(f.ctx, px + 1, O - 1, 238, 1, kBorder);
    float nx = px + 6;
    if (f.args.gamepad) {
        // The badge's width depends on the glyph, so the name starts 3 units after whatever width
        // was drawn.
        nx += zui::draw_glyph_badge(f.args.glyphs, f.ctx, px + 6, M + 54.5f, key::XBUTTON, 9) + 3;
    }
    text(f.ctx, nx, M + 55, zcore::tr(hud_kind_display_name(f.sel->kind)), kAccent);
    const auto rows = hud_editor_option_rows(f.sel->kind);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const HudEditorRow row = rows[k];
        const float y = O + 11 * static_cast<float>(k);
        const bool on = f.cursor && *f.cursor == row;
        if (on) fill(f.ctx, px + 2, y, 236, 11, kHover);
        text(f.ctx, px + 8, y + 1.5f, zcore::tr(row_label(*f.sel, row)), kText);
        // While a value is being typed, its row shows the raw text with an underscore as the
        // caret, not the stored value.
        std::string value = ed.entry && ed.entry->row == row.kind
                                ? fmt::format("{}_", ed.entry->text)
                                : hud_editor_value_text(*f.sel, row, f.cvars);
        // Other rows show the value between two arrows, centred on 190, midway between 148 and
        // 232. The position row gets a button with a small anchor grid instead.
        if (row.kind != ROW_POSITION) {
            text(f.ctx, px + 148, y + 1.5f, "<", kDim);
            text_right(f.ctx, px + 232, y + 1.5f, ">", kDim);
            text(f.ctx, std::floor(px + 190 - text_width(f.ctx, value) / 2), y + 1.5f, value, kText);
            continue;
        }
        // The hit area is the same rectangle as the button drawn below. The half-unit inset keeps
        // it clear of the neighbouring rows.
        const bool lit = on || hit(ed, px + 146, y + 0.5f, px + 234, y + 10.5f);
        fill(f.ctx, px + 146, y + 0.5f, 88, 10, lit ? kHover : kButton);
        zui::draw_rect_outline(f.ctx, px + 146, y + 0.5f, 88, 10, lit ? kFocus : kBorder);
        for (uint32_t n = 0; n < 9; ++n) {
            // Only the element's anchor cell is coloured: bright when the element sits at the
            // anchor, duller when it has been moved away from it.
            const Rgba& c = n != f.sel->anchor ? kDim : has_offset(*f.sel) ? kOffsetMarker : kFocus;
            fill(f.ctx, px + 149.5f + 3.5f * static_cast<float>(n % 3),
                 y + 2 + 2.5f * static_cast<float>(n / 3), 2.5f, 1.5f, c);
        }
        text_right(f.ctx, px + 231, y + 1.5f, value, kText);
    }
}

// Picks one text for the cursor's row. Visibility has a fixed one, an option uses its own help or
// else the element's description, and other rows use the description. Action rows, or no cursor at
// all, show no box.
void help_box(Frame& f) {
    // Plain values with flags (GCC 12 at -O2 misreads copied optionals as uninitialised).
    std::string help;
    bool has_help = false;
    std::string_view description;
    bool has_description = false;
    if (f.sel)
        if (const auto d = hud_element_description(f.sel->kind)) {
            description = *d;
            has_description = true;
        }
    if (f.cursor && f.cursor->kind == ROW_VISIBILITY) {
        help = "Appear on change: shown briefly only when its value changes; hidden: hides without removing";
        has_help = true;
    } else if (f.cursor && f.cursor->kind == ROW_OPTION) {
        const HudOptionDesc* d = f.sel ? hud_editor_option_desc(f.sel->kind, f.cursor->param) : nullptr;
        if (auto t = d ? option_help(d->label) : std::nullopt) {
            help = std::string(*t);
            has_help = true;
        } else if (has_description) {
            help = std::string(description);
            has_help = true;
        }
    } else if (f.cursor && f.cursor->kind != ROW_ACTION && has_description) {
        help = std::string(description);
        has_help = true;
    }
    if (!has_help) return;
    // Translated before wrapping, because the line breaks depend on the width of the text actually
    // shown.
    const std::vector<std::string> lines = hud_editor_help_lines(f.ctx, zcore::tr(help));
    const float top = f.g.bottom + 2;
    // Nine units a line plus a margin of 3 above and below, so two lines make a box 24 high.
    const float h = 9 * static_cast<float>(lines.size()) + 6;
    fill(f.ctx, f.g.px, top, 240, h, kPanel);
    zui::draw_rect_outline(f.ctx, f.g.px, top, 240, h, kBorder);
    for (std::size_t i = 0; i < lines.size(); ++i)
        text(f.ctx, f.g.px + 6, top + 3 + 9 * static_cast<float>(i), lines[i], kDim, 7);
}

// Draws whichever popup is open, or nothing if it has no rectangle. The two anchor popups come
// first because anchor_grid paints its own background; the rest share the one filled after them.
void popup_draw(Frame& f) {
    const HudEditor& ed = f.ed;
    const auto rect = hud_editor_popup_rect(ed, f.g);
    if (!rect) return;
    const std::optional<uint32_t> ph = hud_editor_popup_hit(ed, f.g);
    const float x = rect->x, y = rect->y;
    if (const auto* a = std::get_if<popup::NewElementAnchor>(&ed.popup)) {
        anchor_grid(f.ctx, *rect, zcore::tr(hud_kind_display_name(a->kind)), hud_kind_start_anchor(a->kind),
                    a->cursor, ph);
        return;
    }
    if (const auto* p = std::get_if<popup::Position>(&ed.popup)) {
        // With no element selected, the centre cell (4) is marked.
        anchor_grid(f.ctx, *rect, std::nullopt, f.sel ? f.sel->anchor : 4, p->cursor, ph);
        return;
    }
    fill(f.ctx, x, y, rect->w, rect->h, kPanel);
    zui::draw_rect_outline(f.ctx, x, y, rect->w, rect->h, kBorder);
    if (const auto* a = std::get_if<popup::Add>(&ed.popup)) {
        text(f.ctx, x + 6, y + 3, zcore::tr("Add"), kAccent);
        const std::vector<HudPopupRow> rows = hud_editor_add_rows(*a);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const float top = y + 14 + 11 * static_cast<float>(k);
            if (a->cursor == k || ph == k) fill(f.ctx, x + 2, top, 146, 11, kHover);
            // The index means different things by row type: for a group it selects the catalogue
            // entry and its expanded flag, otherwise it is an element kind.
            if (rows[k].group) {
                text(f.ctx, x + 6, top + 1.5f, a->expanded[rows[k].index] ? "-" : "+", kDim);
                text(f.ctx, x + 14, top + 1.5f, zcore::tr(kHudCatalogue[rows[k].index].name), kAccent);
            } else {
                text(f.ctx, x + 20, top + 1.5f, zcore::tr(hud_kind_display_name(rows[k].index)), kText);
            }
        }
        return;
    }
    if (const auto* p = std::get_if<popup::Presets>(&ed.popup)) {
        text(f.ctx, x + 6, y + 3, zcore::tr("Presets"), kAccent);
        if (ed.current_preset) {
            // The asterisk shows that the current settings differ from the named preset.
            const std::string name = hud_editor_preset_modified(ed, f.cvars)
                                         ? fmt::format("{}*", *ed.current_preset)
                                         : *ed.current_preset;
            text_right(f.ctx, x + 190, y + 3, name, kDim);
        }
        const float preset = zcore::cvar_value(f.cvars, "hud_preset").value_or(0);
        // The fraction is dropped, so 1.7 counts as 1, and a value that is not finite counts as 0,
        // the "modern" row.
        const auto preset_int = std::isfinite(preset) ? std::trunc(preset) : 0.0f;
        for (uint32_t r = 0; r < 2; ++r) {
            const float top = y + 14 + 11 * static_cast<float>(r);
            if (p->cursor == r || ph == r) fill(f.ctx, x + 2, top, 192, 11, kHover);
            // A built-in row is highlighted only while no saved preset is current.
            const bool current = !ed.current_preset && preset_int == static_cast<float>(r);
            text(f.ctx, x + 8, top + 1.5f, zcore::tr(r == 0 ? "modern" : "classic"),
                 current ? kAccent : kText);
        }
        if (!ed.presets.empty()) fill(f.ctx, x + 4, y + 37, 188, 1, kBorder);
        const zcore::Cvar* name_var = zcore::cvar_get(f.cvars, "hud_preset_name");
        const std::string_view cvar_name =
            zcore::trim_unicode_white_space(name_var ? std::string_view(name_var->text) : std::string_view());
        for (std::size_t i = 0; i < ed.presets.size(); ++i) {
            // Saved presets start at 39: 14 for the heading, 22 for the two built-in rows and 3
            // for the dividing line. In cursor and hit indices they follow the built-ins, so
            // preset i is i + 2.
            const float top = y + 39 + 11 * static_cast<float>(i);
            const bool on_delete = hit(ed, x + 147, top + 0.5f, x + 193, top + 10.5f);
            // With the pointer on Delete only that button lights up, not the whole row, which
            // shows that a click there will not pick the preset. The cursor lights the row
            // regardless.
            if (p->cursor == i + 2 || (ph == i + 2 && !on_delete)) fill(f.ctx, x + 2, top, 192, 11, kHover);
            const std::string& name = ed.presets[i].name;
            // A saved preset is current if it matches current_preset, or if hud_preset is 2 and
            // hud_preset_name holds its name. Both comparisons ignore ASCII case.
            const bool current = (ed.current_preset && zcore::ascii_iequals(name, *ed.current_preset)) ||
                                 (preset_int == 2 && zcore::ascii_iequals(name, cvar_name));
            text(f.ctx, x + 8, top + 1.5f, name, current ? kAccent : kText);
            // Arming is tied to one index, so only that row asks for confirmation.
            const bool armed = p->delete_armed && p->delete_index == i;
            fill(f.ctx, x + 147, top + 0.5f, 46, 10, armed ? kDangerFill : on_delete ? kHover : kButton);
            zui::draw_rect_outline(f.ctx, x + 147, top + 0.5f, 46, 10,
                                   armed       ? kDanger
                                   : on_delete ? kFocus
                                               : kBorder);
            text_centered(f.ctx, x + 170, top + 1.5f, zcore::tr(armed ? "Confirm" : "Delete"),
                          armed       ? kDanger
                          : on_delete ? kText
                                      : kDim);
        }
        return;
    }
    if (const auto* s = std::get_if<popup::SaveAs>(&ed.popup)) {
        text(f.ctx, x + 6, y + 3, zcore::tr("Save As"), kAccent);
        const std::string clean = hud_preset_name_clean(s->name);
        // The cleaned name is judged, while the box shows the name as typed. An empty or built-in
        // name turns the outline red, dims Save and stops it reacting to the pointer.
        const bool ok = !clean.empty() && !hud_preset_is_builtin(clean);
        fill(f.ctx, x + 6, y + 16, 164, 15, kWell);
        zui::draw_rect_outline(f.ctx, x + 6, y + 16, 164, 15, ok ? kFocus : kDanger);
        text(f.ctx, x + 10, y + 19.5f, fmt::format("{}_", s->name), kText);
        const HudRect save{x + 6, y + 37, 80, 14}, cancel{x + 90, y + 37, 80, 14};
        small_button(f.ctx, save, zcore::tr(s->overwrite_armed ? "Confirm" : "Save"),
                     !ok                  ? kDim
                     : s->overwrite_armed ? kAccent
                                          : kText,
                     ok && hit(ed, save.x, save.y, save.x + save.w, save.y + save.h), s->overwrite_armed);
        small_button(f.ctx, cancel, zcore::tr("Cancel"), kText,
                     hit(ed, cancel.x, cancel.y, cancel.x + cancel.w, cancel.y + 14), false);
    }
}

} // namespace

// Breaks text at spaces, filling each line as far as it fits. A word wider than the limit is not
// split but gets its own line, and empty text gives one empty line.
std::vector<std::string> hud_editor_help_lines(zui::DrawContext& ctx, std::string_view t) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Equality is allowed so that a trailing space still produces its last, empty word; substr
    // accepts a start equal to the length.
    while (pos <= t.size()) {
        const std::size_t space = t.find(' ', pos);
        const std::string_view word =
            t.substr(pos, space == std::string_view::npos ? t.size() - pos : space - pos);
        if (lines.empty()) {
            lines.emplace_back(word);
        } else {
            const std::string joined = fmt::format("{} {}", lines.back(), word);
            // 228 is the 240-unit box less 6 on each side. Size 7 must stay the size help_box
            // draws with.
            if (text_width(ctx, joined, 7) <= 228)
                lines.back() = joined;
            else
                lines.emplace_back(word);
        }
        if (space == std::string_view::npos) break;
        pos = space + 1;
    }
    return lines;
}

// Draws back to front: panel, title bar, contents, popup, then the border last so that the
// contents cannot cover it.
void hud_editor_draw(const HudEditor& ed, zui::DrawContext& ctx, const zcore::CvarRegistry& cvars,
                     const HudLayout& elements, std::optional<HudEditorRow> cursor_row,
                     const HudEditorDrawArgs& args) {
    // The geometry starts empty because the panel's height depends on how many option rows the
    // selected element has, which is known only after the lookup below.
    Frame f{ed, ctx, cvars, elements, cursor_row, args, {}, nullptr};
    if (ed.selected && *ed.selected < elements.size()) f.sel = &elements[*ed.selected];
    f.g = hud_editor_panel(ed, f.sel ? hud_editor_option_rows(f.sel->kind).size() : 0);
    // A selection this frame's layout no longer has shows no section.
    if (!f.sel && !ed.collapsed) f.g.bottom = f.g.M + 52;
    const float px = f.g.px, py = f.g.py;
    const float H = f.g.bottom - py;
    fill(ctx, px, py, 240, H, kPanel);
    fill(ctx, px, py, 240, 14, kTitle);
    text(ctx, px + 6, py + 3, zcore::tr("HUD Editor"), kAccent);
    const bool toggle_hover = hit(ed, px + 222, py, px + 240, py + 14);
    if (toggle_hover) fill(ctx, px + 223, py + 1, 16, 12, kHover);
    for (const float by : {py + 4, py + 6.5f, py + 9})
        fill(ctx, px + 226, by, 8, 1, toggle_hover || ed.collapsed ? kAccent : kDim);
    // With a gamepad, one shoulder-button badge beside the menu icon replaces the Undo and preview
    // buttons.
    if (!args.gamepad) {
        const HudRect undo{px + 188, py + 1.5f, 32, 11}, preview{px + 146, py + 1.5f, 40, 11};
        const bool can_undo = !ed.undo.empty();
        small_button(ctx, undo, zcore::tr("Undo"), can_undo ? kText : kDim,
                     can_undo && hit(ed, undo.x, undo.y, undo.x + undo.w, undo.y + undo.h), false);
        static constexpr std::array<std::string_view, 3> kPreview{"Sample", "Alert", "Live"};
        const bool sample = ed.preview == PREVIEW_SAMPLE;
        // The clamp keeps the index inside the three captions. Any preview other than the sample
        // gets the accent colour and a lit outline.
        small_button(ctx, preview, zcore::tr(kPreview[std::min<uint8_t>(ed.preview, 2)]),
                     sample ? kText : kAccent,
                     hit(ed, preview.x, preview.y, preview.x + preview.w, preview.y + preview.h), !sample);
    } else {
        const float w = zui::glyph_badge_width(ctx.font.get(), ctx.scale, key::RSHOULDER, args.glyphs, 10);
        zui::draw_glyph_badge(args.glyphs, ctx, std::floor(px + 222 - w - 1), py + 2, key::RSHOULDER, 10);
    }
    if (!ed.collapsed) {
        element_list(f);
        action_buttons(f);
        if (f.sel) selected_section(f);
        // The monostate alternative means that no popup is open; the help box gives way while one
        // is.
        if (std::holds_alternative<std::monostate>(ed.popup)) help_box(f);
        popup_draw(f);
    }
    zui::draw_rect_outline(ctx, px, py, 240, H, kBorder);
}

} // namespace zorva::hud
