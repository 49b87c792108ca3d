/*
 * Draws the rows of the option pages and the open drop-down from the menu state and the settings,
 * which it reads but doesn't write. menu_draw_option_row settles disabled rows first, then frames
 * rows that have a list of choices, and last switches on the item's kind to draw label and value.
 * Labels end at x 304 and most values start at x 320, so the small helpers at the top keep the two
 * columns aligned. menu_draw_dropdown builds its list with the same choice functions as the row,
 * and the display rows show pending picks from the state.
 */
#include "src/menu/option_draw.h"

#include "src/hud/sbar.h"

#include "src/menu/menu_bindings.h"
#include "src/menu/menu_buttons.h"
#include "src/menu/menu_cvars.h"
#include "src/menu/menu_draw.h"
#include "src/menu/menu_input.h"
#include "src/menu/menu_rules.h"
#include "src/menu/option_rows.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::menu {

// The HUD's player colours, one table for the game.
const std::array<Rgb8, 14> kPlayerSwatches = [] {
    std::array<Rgb8, 14> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto& c = hud::kPlayerColours[i];
        out[i] = Rgb8{c[0], c[1], c[2]};
    }
    return out;
}();

namespace {

constexpr float kTextSize = 9;
constexpr zui::ShapeKind kArrowDown{zui::Shape::arrow_down, 0, 0};
constexpr zui::ShapeKind kArrowUp{zui::Shape::arrow_up, 0, 0};
constexpr zui::ShapeKind kArrowRight{zui::Shape::arrow_right, 0, 0};

float width_of(const zui::DrawContext& ctx, std::string_view text) {
    return zui::draw_text_width(ctx.font.get(), ctx.scale, text, kTextSize);
}

// Aligns the right edge to x 304, 16 units short of the value column: a label 60 wide starts at
// 244. The text must already be translated, since its width is measured as given.
void label_right(zui::DrawContext& ctx, float y, std::string_view text, const zui::Rgba& c) {
    zui::draw_text(ctx, 304 - width_of(ctx, text), y, text, kTextSize, c);
}

void menu_draw_label(zui::DrawContext& ctx, float y, std::string_view english) {
    label_right(ctx, y, zcore::tr(english), MENU_TEXT);
}

void value_text(zui::DrawContext& ctx, float x, float y, std::string_view text, const zui::Rgba& c) {
    zui::draw_text(ctx, x, y, text, kTextSize, c);
}

// Counts code points, not bytes, so a multi-byte character is never split: "héllo" cut to 2 gives
// "hé", which is three bytes. Shorter text comes back whole.
std::string cut_chars(std::string_view text, std::size_t n) {
    std::size_t pos = 0, count = 0;
    while (pos < text.size() && count < n) {
        zcore::utf8_next(text, pos);
        ++count;
    }
    return std::string(text.substr(0, pos));
}

// `t` is the position from 0 to 1 and `v` the number printed beside it. The track is 92 wide and
// the knob 8, so the knob travels 84: at t 0.5 it starts at 320 + 42 = 362, with 46 units filled.
// The fill is at least 3 wide, so it stays visible at 0.
void slider_look(zui::DrawContext& ctx, float y, float t, float v) {
    zui::draw_panel(ctx, 320, y + 3, 92, 3, 1.5f, zui::Rgba{0.25f, 0.22f, 0.19f, 1}, std::nullopt);
    zui::draw_panel(ctx, 320, y + 3, std::max(92 * t, 3.0f), 3, 1.5f, zui::Rgba{0.8f, 0.55f, 0.22f, 1},
                    std::nullopt);
    zui::draw_panel(ctx, 320 + 84 * t, y + 0.5f, 8, 8, 4, zui::Rgba{0.95f, 0.8f, 0.55f, 1},
                    zui::Rgba{0.2f, 0.12f, 0.05f, 0.8f});
    value_text(ctx, 420, y, zcore::tr(menu_value_text(v)), MENU_TEXT);
}

float unit_t(float v, float lo, float hi) {
    // Written as !(lo < hi) so that equal, reversed or NaN bounds all give 0 before the division.
    // Normally 5 in a range of 0 to 20 gives 0.25, and values outside the range clamp to an end.
    if (!(lo < hi) || !std::isfinite(v)) return 0;
    return std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
}

// "(off)" or the kind's own value at x 320, for the special rows.
void choice_value(zui::DrawContext& ctx, float y, const MenuItem& item,
                  const std::vector<std::string>& choices, uint32_t index, std::size_t cut) {
    // An index past the list means no current choice, and the value stays blank.
    if (index >= choices.size()) return;
    const std::string shown = cut_chars(choices[index], cut);
    value_text(ctx, 320, y, option_choice_translated(item, index, choices.size()) ? zcore::tr(shown) : shown,
               MENU_TEXT);
}

// `item.number` holds the page the row opens. When that page's switch is off, the row is dimmed
// and the arrow moves from 320 to 350 to make room for "(off)".
void submenu_row(zui::DrawContext& ctx, const zcore::CvarRegistry& reg, const MenuItem& item, float y) {
    const bool off = option_page_switch_off(static_cast<MenuPage>(item.number), reg);
    zui::draw_fill(ctx, 140, y - 2, 354, 12, zui::Rgba{0.85f, 0.6f, 0.25f, off ? 0.04f : 0.1f});
    const zui::Rgba c = off ? MENU_DIM : MENU_ACCENT;
    label_right(ctx, y, zcore::tr(item.label), c);
    float arrow_x = 320;
    if (off) {
        value_text(ctx, 320, y, zcore::tr("(off)"), MENU_DIM);
        arrow_x = 350;
    }
    zui::draw_shape(ctx, arrow_x, y + 1, 7, 7, kArrowRight, c);
}

} // namespace

std::vector<char32_t> codepoints_from_utf8(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < text.size();) out.push_back(zcore::utf8_next(text, pos));
    return out;
}

// Takes the half-open range from `from` to `to`. The end is clamped to the size, and a start at or
// past the end gives an empty string.
std::string utf8_from_codepoints(const std::vector<char32_t>& cps, std::size_t from, std::size_t to) {
    std::string out;
    to = std::min(to, cps.size());
    for (std::size_t i = from; i < to; ++i) zcore::utf8_append(out, cps[i]);
    return out;
}

// Rows are 12 high, with a margin of 4 above and below: three rows starting at y give a frame from
// y - 4 that is 44 high.
void option_list_frame(zui::DrawContext& ctx, float y, uint32_t rows) {
    const float h = static_cast<float>(rows) * 12 + 8;
    zui::draw_fill(ctx, 136, y - 4, 368, h, zui::Rgba{0, 0, 0, 0.55f});
    zui::draw_rect_outline(ctx, 136, y - 4, 368, h, zui::Rgba{0.35f, 0.27f, 0.16f, 0.9f});
}

void option_row_highlight(zui::DrawContext& ctx, float y) {
    zui::draw_fill(ctx, 138, y, 364, 12, MENU_SELECT);
}

// `y` is the top of the row's text, and boxes and frames are placed around it. The kind decides
// which fields of the item are used, so a new kind needs its own case in the switch.
void menu_draw_option_row(MenuState& s, zui::DrawContext& ctx, const zcore::CvarRegistry& reg,
                          const MenuItem& item, float y, bool selected) {
    const bool disabled = option_row_disabled(s, item, reg);
    const bool fixed = option_row_fixed_for_game(s, item, reg);
    // Only sliders and choices swap their value for a note and stop here. A toggle fixed for the
    // game goes on, as its case still shows the box, dimmed, with the note beside it.
    if (disabled && (item.kind == MenuItemKind::Slider || item.kind == MenuItemKind::Choice)) {
        label_right(ctx, y, zcore::tr(item.label), MENU_DIM);
        value_text(ctx, 320, y, zcore::tr(fixed ? "(fixed for this game)" : "(disabled)"), MENU_DIM);
        return;
    }
    const auto choices = option_row_choices(s, item);
    // Rows with three or more choices get a framed box with a down arrow; with two, the value
    // stands alone. The box is drawn before the switch so that the value lands on top of it.
    if (choices.size() >= 3) {
        zui::draw_fill(ctx, 317, y - 1, 120, 10, MENU_SHADE);
        zui::draw_rect_outline(ctx, 317, y - 1, 120, 10, MENU_FRAME);
        zui::draw_shape(ctx, 427, y + 1, 7, 7, kArrowDown, MENU_ACCENT);
    }
    switch (item.kind) {
    case MenuItemKind::Slider: {
        menu_draw_label(ctx, y, item.label);
        const float v = slider_value(item, reg);
        float t = unit_t(v, item.minimum, item.maximum);
        // The flag reverses only the bar: a position of 0.25 is drawn at 0.75, while the printed
        // number stays the real value.
        if (item.flag) t = 1 - t;
        slider_look(ctx, y, t, v);
        break;
    }
    case MenuItemKind::Toggle: {
        label_right(ctx, y, zcore::tr(item.label), fixed ? MENU_DIM : MENU_TEXT);
        zui::draw_panel(ctx, 320, y - 0.5f, 9, 9, 1.5f, MENU_SHADE, MENU_FRAME);
        if (cvar_on(reg, item.setting))
            zui::draw_panel(ctx, 322, y + 1.5f, 5, 5, 1, fixed ? MENU_DIM : MENU_ACCENT, std::nullopt);
        if (fixed) value_text(ctx, 334, y, zcore::tr("(fixed for this game)"), MENU_DIM);
        break;
    }
    case MenuItemKind::Choice: {
        menu_draw_label(ctx, y, item.label);
        const float v = cvar_num(reg, item.setting);
        // The value 3 has its own label here and skips the index lookup. Rounding means 2.6 counts
        // as 3 too, and the finite check keeps NaN and infinity out of the comparison.
        if (item.setting == "cl_autodemo_pb" && std::isfinite(v) && std::round(v) == 3) {
            value_text(ctx, 320, y, zcore::tr("any% and 100%"), MENU_TEXT);
            break;
        }
        const uint32_t i = option_row_choice_index(s, item, reg);
        if (i < item.choices.size()) value_text(ctx, 320, y, zcore::tr(item.choices[i].label), MENU_TEXT);
        break;
    }
    case MenuItemKind::DisplayMode:
        menu_draw_label(ctx, y, "Display Mode");
        // Shows the mode picked on this page, which may differ from the one in use until the
        // changes are applied.
        value_text(ctx, 320, y,
                   zcore::tr(s.pending_display_mode == 0   ? "windowed"
                             : s.pending_display_mode == 1 ? "fullscreen"
                                                           : "borderless"),
                   MENU_TEXT);
        break;
    case MenuItemKind::Resolution:
        menu_draw_label(ctx, y, "Resolution");
        value_text(ctx, 320, y,
                   s.pending_display_mode == 2
                       ? zcore::tr("desktop")
                       : fmt::format("{}x{}", s.pending_resolution.width, s.pending_resolution.height),
                   MENU_TEXT);
        break;
    case MenuItemKind::ApplyDisplay: {
        const std::string t = zcore::tr("Apply Display Changes");
        // Lit only while there are changes to apply.
        value_text(ctx, 320 - width_of(ctx, t) / 2, y, t,
                   display_changes_pending(s, reg) ? MENU_ACCENT : MENU_DIM);
        break;
    }
    case MenuItemKind::PlayerColor: {
        menu_draw_label(ctx, y, item.label);
        // One setting packs two colours, c / 16 and c % 16, and the flag picks the first: 77 holds
        // 4 and 13. Negative settings count as 0. The table has 14 swatches, so 14 and 15 both
        // show, and are numbered, as 13.
        const int32_t c = std::max(cvar_int(reg, "_cl_color"), 0);
        const int32_t p = item.flag ? std::max(c / 16, 0) : c % 16;
        const auto sw = static_cast<std::size_t>(std::min(p, 13));
        const Rgb8 rgb = kPlayerSwatches[sw];
        zui::draw_fill(ctx, 320, y - 1, 40, 9, zui::Rgba{rgb.r / 255.0f, rgb.g / 255.0f, rgb.b / 255.0f, 1});
        zui::draw_rect_outline(ctx, 320, y - 1, 40, 9, MENU_FRAME);
        value_text(ctx, 368, y, zcore::tr(fmt::format("{}", sw)), MENU_TEXT);
        break;
    }
    case MenuItemKind::MapChoice: {
        menu_draw_label(ctx, y, "Map");
        const auto map = host_map_choice(s, reg);
        std::string text = zcore::tr("(none)");
        if (map) {
            std::string title;
            // The titles are looked up by the map's index and the title list may be shorter than
            // the map list, so the index is checked first. Without a title the map name stands
            // alone.
            if (auto i = map_list_find(s.host_maps, *map); i && *i < s.host_map_titles.size())
                title = s.host_map_titles[*i];
            text = cut_chars(fmt::format("{} {}", *map, title), 13);
        }
        value_text(ctx, 320, y, text, MENU_TEXT);
        break;
    }
    case MenuItemKind::Action: {
        // Number 1 is drawn as a button, and its state comes from option_cursor being 2 instead of
        // `selected`, so it depends on the row's place in the list.
        if (item.number == 1) {
            menu_button_draw(s, ctx, zui::Rect{250, y - 2, 140, 12}, item.label, s.option_cursor == 2,
                             keys::ABUTTON, s.option_cursor == 2, true);
            break;
        }
        const std::string t = zcore::tr(item.label);
        value_text(ctx, 320 - width_of(ctx, t) / 2, y, t, disabled ? MENU_DIM : MENU_ACCENT);
        break;
    }
    case MenuItemKind::KeyBinding: {
        menu_draw_label(ctx, y, item.label);
        // Capture shows only on the row being bound, so other bindings keep their normal look
        // while a key is awaited.
        const bool capture = s.bind_capture.armed && controls_row_binds(s, item.command, s.bind_capture.row);
        binding_cells_draw(s, ctx, item.command, y - 1, {320, 420, 424, 502}, capture, selected);
        break;
    }
    case MenuItemKind::ResetBindings: {
        const std::string t = zcore::tr("Reset to Defaults");
        value_text(ctx, 320 - width_of(ctx, t) / 2, y, t, MENU_ACCENT);
        break;
    }
    case MenuItemKind::ShaderPreset:
        menu_draw_label(ctx, y, "Preset");
        choice_value(ctx, y, item, choices, option_row_choice_index(s, item, reg), 13);
        break;
    case MenuItemKind::ShaderParam: {
        const auto pv = menu_shader_param_value(s, item.number, reg);
        // With no value for this parameter the row stays empty.
        if (!pv) break;
        const auto& [p, value] = *pv;
        const std::string_view desc = trim_blanks(p.description);
        // A parameter with a blank description goes by its name. The cut text is a temporary seen
        // through a string_view and lives only until the end of this statement, so don't keep the
        // view in a variable.
        label_right(ctx, y, zcore::tr(desc.empty() ? std::string_view(p.name) : cut_chars(desc, 30)),
                    MENU_TEXT);
        slider_look(ctx, y, unit_t(value, p.minimum, p.maximum), value);
        break;
    }
    case MenuItemKind::ResetShader: {
        const std::string t = zcore::tr("Reset Shader Settings");
        value_text(ctx, 320 - width_of(ctx, t) / 2, y, t,
                   blank(cvar_text(reg, "r_shader_params")) ? MENU_DIM : MENU_ACCENT);
        break;
    }
    case MenuItemKind::Submenu:
        submenu_row(ctx, reg, item, y);
        break;
    case MenuItemKind::Language:
        menu_draw_label(ctx, y, "Language");
        choice_value(ctx, y, item, choices, option_row_choice_index(s, item, reg), 64);
        break;
    case MenuItemKind::UserDataDir: {
        menu_draw_label(ctx, y, "User Data Directory");
        zui::draw_fill(ctx, 317, y - 1, 173, 10, MENU_SHADE);
        zui::draw_rect_outline(ctx, 317, y - 1, 173, 10, MENU_FRAME);
        // The start gives way to "..." when the whole path does not fit.
        const auto cps = codepoints_from_utf8(zcore::utf8_lossy(s.user_data_root));
        std::string shown = utf8_from_codepoints(cps, 0, cps.size());
        // Drops one more code point from the start on each pass until the text fits 165 units,
        // inside the box of 173: "abcdef" becomes "...bcdef", then "...cdef". If nothing fits, the
        // loop ends with "..." alone.
        for (std::size_t from = 0; from < cps.size() && width_of(ctx, shown) > 165; ++from)
            shown = "..." + utf8_from_codepoints(cps, from + 1, cps.size());
        value_text(ctx, 320, y, shown, MENU_ACCENT);
        break;
    }
    case MenuItemKind::Soundtrack:
        menu_draw_label(ctx, y, "Soundtrack");
        choice_value(ctx, y, item, choices, soundtrack_current_index(s, reg), 18);
        break;
    case MenuItemKind::HudPreset:
        menu_draw_label(ctx, y, "HUD Preset");
        choice_value(ctx, y, item, choices, hud_preset_current_index(s, reg), 18);
        break;
    case MenuItemKind::TextField:
        break; // the page draws text fields, with their hit map
    }
}

// Draws the window of choices starting at `first_visible`. The bar marks the highlighted entry and
// the accent colour the one now set, so the two can differ while the user browses.
void menu_draw_dropdown(MenuState& s, zui::DrawContext& ctx, const zcore::CvarRegistry& reg,
                        const MenuItem& item) {
    const auto choices = option_row_choices(s, item);
    const auto g = dropdown_geometry(s, s.dropdown.row, choices);
    const auto n = static_cast<uint32_t>(choices.size());
    // Each entry is 10 high plus a border of 1 above and below, so 8 visible entries make a box 82
    // high.
    const float h = static_cast<float>(g.visible) * 10 + 2;
    const uint32_t first = s.dropdown.first_visible, hot = s.dropdown.highlighted;
    const uint32_t current = option_row_choice_index(s, item, reg);
    zui::draw_fill(ctx, g.x, g.y, g.width, h, zui::Rgba{0.05f, 0.04f, 0.03f, 0.97f});
    zui::draw_rect_outline(ctx, g.x, g.y, g.width, h, MENU_FRAME);
    for (uint32_t i = first; i < n && i - first < g.visible; ++i) {
        const float yi = g.y + 1 + 10 * static_cast<float>(i - first);
        if (i == hot) zui::draw_fill(ctx, g.x + 1, yi, g.width - 2, 10, MENU_SELECT);
        const std::string text = option_choice_translated(item, i, n) ? zcore::tr(choices[i]) : choices[i];
        value_text(ctx, g.x + 4, yi + 1, text, i == current ? MENU_ACCENT : MENU_TEXT);
    }
    if (first > 0) zui::draw_shape(ctx, g.x + g.width - 10, g.y + 2, 7, 7, kArrowUp, MENU_ACCENT);
    // The arrows show that entries lie beyond the window. The sum is made in 64 bits so that it
    // can't wrap round and show a false arrow.
    if (uint64_t{first} + g.visible < n)
        zui::draw_shape(ctx, g.x + g.width - 10, g.y + h - 9, 7, 7, kArrowDown, MENU_ACCENT);
}

} // namespace zorva::menu
