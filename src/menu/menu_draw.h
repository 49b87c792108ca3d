// The menus' drawing: the frame of every page and the pages built here.
//
//   MENU_TEXT ... MENU_PANEL          the menu palette
//   menu_draw(state, ctx, pics, reg, time)   one frame of the open menu into the context's list
//   menu_draw_hint_bar(state, ctx, hints)    the gamepad hint bar
//   menu_hints_for(state)              which hints the bar shows (none: no bar)
//   menu_glyphs(state)                 the glyph family of the menu's button pictures
//   menu_frame_modern / menu_frame_classic   the 640 x 360 frame, and the classic 320 x 200 one in it
//   menu_draw_classic_title / menu_draw_title_pic / menu_cursor_pic   the picture pages' helpers
//   menu_page_drawn(page)              whether the menus draw a page (and so take its keys)
#pragma once

#include "src/draw/pic_cache.h"
#include "src/menu/menu_state.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <optional>
#include <string_view>
#include <vector>

namespace zorva::menu {

inline constexpr zui::Rgba MENU_TEXT{0.88f, 0.86f, 0.82f, 1.0f};
inline constexpr zui::Rgba MENU_DIM{0.62f, 0.59f, 0.54f, 1.0f};
inline constexpr zui::Rgba MENU_ACCENT{0.95f, 0.70f, 0.34f, 1.0f};
inline constexpr zui::Rgba MENU_FRAME{0.55f, 0.42f, 0.25f, 1.0f};
inline constexpr zui::Rgba MENU_SELECT{0.60f, 0.38f, 0.12f, 0.45f};
inline constexpr zui::Rgba MENU_SHADE{0.0f, 0.0f, 0.0f, 0.5f};
inline constexpr zui::Rgba MENU_PANEL{0.0f, 0.0f, 0.0f, 0.7f};

void menu_draw(MenuState& state, zui::DrawContext& ctx, const draw::PicSource& pics,
               const zcore::CvarRegistry& reg, double time);
void menu_draw_hint_bar(const MenuState& state, zui::DrawContext& ctx,
                        const std::vector<zui::ButtonHint>& hints);
std::optional<std::vector<zui::ButtonHint>> menu_hints_for(const MenuState& state);
zui::GlyphFamily menu_glyphs(const MenuState& state);

void menu_frame_modern(zui::DrawContext& ctx);
void menu_frame_classic(zui::DrawContext& ctx);

void menu_draw_classic_title(zui::DrawContext& ctx, const draw::PicSource& pics, std::string_view name);
void menu_draw_title_pic(zui::DrawContext& ctx, const draw::PicSource& pics, std::string_view name);
std::optional<draw::Pic> menu_cursor_pic(double time, const draw::PicSource& pics);
uint32_t menu_cursor_frame(double time);

bool menu_page_drawn(MenuPage page);

// The pages of this library, each in its frame (menu_pages_draw.cpp, menu_prompts_draw.cpp).
void main_page_draw(MenuState& state, zui::DrawContext& ctx, const draw::PicSource& pics, double time);
void single_player_page_draw(MenuState& state, zui::DrawContext& ctx, const draw::PicSource& pics,
                             double time);
void multiplayer_page_draw(MenuState& state, zui::DrawContext& ctx, const draw::PicSource& pics, double time);
void options_root_draw(MenuState& state, zui::DrawContext& ctx, const draw::PicSource& pics,
                       const zcore::CvarRegistry& reg, double time);
void stand_in_page_draw(MenuState& state, zui::DrawContext& ctx);
void quit_page_draw(MenuState& state, zui::DrawContext& ctx);
void death_page_draw(MenuState& state, zui::DrawContext& ctx);
void popup_draw(MenuState& state, zui::DrawContext& ctx, const zcore::CvarRegistry& reg);
void lockon_dialog_draw(MenuState& state, zui::DrawContext& ctx);
void conflict_prompt_draw(MenuState& state, zui::DrawContext& ctx);

} // namespace zorva::menu
