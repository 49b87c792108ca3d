// The option pages' text rows, edited in their cvar in place (the menu keeps only the caret and the
// selection anchor), and the on-screen keyboard that gamepad players type with.
//
//   text_field_char_filter(text, setting, room)   the accepted code points, at most `room`
//   text_field_insert(state, text, reg)           typed or pasted text at the caret, over the selection
//   text_field_delete(state, forward, reg)        Backspace or Delete
//   text_field_cursor_key(state, key, reg)        caret keys; true when the key was one
//   text_field_select_all / text_field_selected_text   Ctrl+A and the text Ctrl+C and Ctrl+X take
//   text_field_paste(state, clipboard, reg)       Ctrl+V: the clipboard's text on one line into the field,
//                                                 the HUD editor's number or preset name included
//   text_field_click / text_field_drag(state, row, x, reg)   the pointer in a field
//   current_text_field(state)                     the field under the cursor, if it is one
//   osk_open / osk_key / osk_type_char / osk_backspace / osk_draw   the on-screen keyboard
#pragma once

#include "src/menu/menu_items.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::menu {

std::vector<char32_t> text_field_char_filter(std::string_view text, std::string_view setting,
                                             std::size_t room);
std::optional<MenuItem> current_text_field(const MenuState& state);
void text_field_insert(MenuState& state, std::string_view text, zcore::CvarRegistry& reg);
void text_field_delete(MenuState& state, bool forward, zcore::CvarRegistry& reg);
bool text_field_cursor_key(MenuState& state, int32_t key, const zcore::CvarRegistry& reg);
void text_field_select_all(MenuState& state, const zcore::CvarRegistry& reg);
std::string text_field_selected_text(const MenuState& state, const zcore::CvarRegistry& reg);
void text_field_paste(MenuState& state, std::string_view clipboard, zcore::CvarRegistry& reg);
void text_field_click(MenuState& state, uint32_t row, float x, const zcore::CvarRegistry& reg);
void text_field_drag(MenuState& state, uint32_t row, float x, const zcore::CvarRegistry& reg);

inline bool osk_is_open(const MenuState& s) {
    return s.osk_tag != 2;
}
void osk_open(MenuState& state);
void osk_key(MenuState& state, int32_t key, zcore::CvarRegistry& reg, MenuActions& out);
void osk_type_char(MenuState& state, char32_t c, zcore::CvarRegistry& reg);
void osk_backspace(MenuState& state, zcore::CvarRegistry& reg);
void osk_draw(const MenuState& state, zui::DrawContext& ctx);

} // namespace zorva::menu
