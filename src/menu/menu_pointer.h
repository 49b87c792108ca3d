// The pointer on the menus (hover, clicks, slider, text and scroll-bar drags) and typed text.
//
//   RowHit, menu_row_at(state, x, y)       the row of the current page under a point
//   menu_mouse(state, x, y, reg)           pointer motion; a sound to play when a hover moved a cursor
//   menu_pointer_press(state, reg, out)    MOUSE1; true when it hit a row to be accepted
//   menu_pointer_release(state)            the button let go: every drag ends
//   menu_pointer_release(state, reg)       the same, and the HUD editor's panel or element drag
//   menu_option_wheel(state, up)           the wheel on an option page
//   menu_cursor_on_text_field(state)       a text field (an option row's, the HUD editor's) takes typed text
//   menu_typed_filter_open(state)          a list filter or search (pages 58, 62-64, 66, 68) takes it
//   menu_takes_typed_text(state)           either: typed text belongs to the menu
//   option_slider_from_x(state, item, x, reg)
#pragma once

#include "src/menu/menu_items.h"

#include "zcore/cvar.h"

#include <optional>
#include <string_view>

namespace zorva::menu {

struct RowHit {
    enum class Kind : uint8_t { none, row, button };
    Kind kind = Kind::none;
    uint32_t row = 0;
    bool operator==(const RowHit&) const = default;
};

RowHit menu_row_at(MenuState& state, float x, float y);
std::optional<std::string_view> menu_mouse(MenuState& state, float x, float y, zcore::CvarRegistry& reg);
bool menu_pointer_press(MenuState& state, zcore::CvarRegistry& reg, MenuActions& out);
void menu_pointer_release(MenuState& state);
void menu_pointer_release(MenuState& state, zcore::CvarRegistry& reg); // the HUD editor's drags too
void menu_option_wheel(MenuState& state, bool up);
bool menu_cursor_on_text_field(const MenuState& state);
bool menu_typed_filter_open(const MenuState& state);
bool menu_takes_typed_text(const MenuState& state);
void option_slider_from_x(MenuState& state, const MenuItem& item, float x, zcore::CvarRegistry& reg);

} // namespace zorva::menu
