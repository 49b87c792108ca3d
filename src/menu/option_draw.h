// Drawing the option pages: each row by its kind, the choice drop-down, the page with its row window,
// scroll bar and text fields, and the help box with its line wrapping.
//
//   option_page_draw(state, ctx, pics, reg, time)    one option page (not 17, 31, 32)
//   menu_draw_option_row(state, ctx, reg, item, y, selected)
//   menu_draw_dropdown(state, ctx, reg, item)
//   option_list_frame(ctx, y, rows) / option_row_highlight(ctx, y)
//   option_help_box_draw(state, ctx, reg)            the help of the selected row under the list
//   option_help_text(state, reg)                     the text that box shows, if any
//   help_wrap_lines(text, ctx) / text_list_widest(lines, ctx)   wrapping to 588 units at size 9
//   codepoints_from_utf8(text)
//   kPlayerSwatches
#pragma once

#include "src/draw/pic_cache.h"
#include "src/menu/menu_items.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::menu {

inline constexpr float kHelpWrapWidth = 588;

void option_page_draw(MenuState& state, zui::DrawContext& ctx, const draw::PicSource& pics,
                      const zcore::CvarRegistry& reg, double time);
void menu_draw_option_row(MenuState& state, zui::DrawContext& ctx, const zcore::CvarRegistry& reg,
                          const MenuItem& item, float y, bool selected);
void menu_draw_dropdown(MenuState& state, zui::DrawContext& ctx, const zcore::CvarRegistry& reg,
                        const MenuItem& item);
void option_list_frame(zui::DrawContext& ctx, float y, uint32_t rows);
void option_row_highlight(zui::DrawContext& ctx, float y);

std::optional<std::string> option_help_text(MenuState& state, const zcore::CvarRegistry& reg);
void option_help_box_draw(MenuState& state, zui::DrawContext& ctx, const zcore::CvarRegistry& reg);
std::vector<std::string> help_wrap_lines(std::string_view text, const zui::DrawContext& ctx);
float text_list_widest(const std::vector<std::string>& lines, const zui::DrawContext& ctx);

std::vector<char32_t> codepoints_from_utf8(std::string_view text);
std::string utf8_from_codepoints(const std::vector<char32_t>& cps, std::size_t from, std::size_t to);

struct Rgb8 {
    uint8_t r, g, b;
};
extern const std::array<Rgb8, 14> kPlayerSwatches;

} // namespace zorva::menu
