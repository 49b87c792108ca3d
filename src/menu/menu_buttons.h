// Small pieces of the list pages: their buttons, the filter-and-sort header and each page's Back button.
//
//   BackButtonRect, menu_back_button_rect(state)   where the page's Back button sits, or none
//   options_root_row_count(state)                  the rows of the options root
//   menu_button_draw(state, ctx, rect, label, show_glyph, key, active, enabled)
//   ListHeaderGlyphs, list_header_draw(ctx, x, y, w, sort_w, filter, sort_label, glyphs)
//   kButtonFill
#pragma once

#include "src/menu/menu_state.h"

#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <optional>
#include <string_view>

namespace zorva::menu {

inline constexpr zui::Rgba kButtonFill{0.04f, 0.03f, 0.02f, 0.9f};

struct BackButtonRect {
    float x = 0, y = 0, w = 60, h = 16;
    bool operator==(const BackButtonRect&) const = default;
};

std::optional<BackButtonRect> menu_back_button_rect(const MenuState& state);
uint32_t options_root_row_count(const MenuState& state);
// The rows of the current option page as the page shows them.
uint32_t option_page_row_count(const MenuState& state);

void menu_button_draw(const MenuState& state, zui::DrawContext& ctx, const zui::Rect& rect,
                      std::string_view label, bool show_glyph, int32_t key, bool active, bool enabled);

struct ListHeaderGlyphs {
    uint8_t style = 0;
    std::optional<int32_t> filter_key, sort_key;
};
void list_header_draw(zui::DrawContext& ctx, float x, float y, float w, float sort_w, std::string_view filter,
                      std::string_view sort_label, const std::optional<ListHeaderGlyphs>& glyphs);

} // namespace zorva::menu
