// Short constructors of table rows, so that each table reads as its page does.
#pragma once

#include "src/menu/menu_items.h"

namespace zorva::menu::rows {

using K = MenuItemKind;

// `inverted` is stored in `flag`, the field that a PlayerColor row uses for its half, so `flag`
// has a meaning only together with the kind.
constexpr MenuItem slider(std::string_view label, std::string_view setting, float lo, float hi, float step,
                          bool inverted = false) {
    MenuItem m;
    m.kind = K::Slider;
    m.label = label;
    m.setting = setting;
    m.flag = inverted;
    m.minimum = lo;
    m.maximum = hi;
    m.step = step;
    return m;
}
// Sets no kind and relies on MenuItem's default being Toggle; another default would change these
// rows.
constexpr MenuItem toggle(std::string_view label, std::string_view setting) {
    MenuItem m;
    m.label = label;
    m.setting = setting;
    return m;
}
// The row keeps a span, not a copy, so the choice array must outlive it.
constexpr MenuItem choice(std::string_view label, std::string_view setting, std::span<const MenuChoice> c) {
    MenuItem m;
    m.kind = K::Choice;
    m.label = label;
    m.setting = setting;
    m.choices = c;
    return m;
}
// For kinds whose label menu_item_label supplies; the row's own label stays empty.
constexpr MenuItem special(MenuItemKind kind, std::string_view setting = {}) {
    MenuItem m;
    m.kind = kind;
    m.setting = setting;
    return m;
}
constexpr MenuItem text_field(std::string_view label, std::string_view setting, uint64_t max_chars) {
    MenuItem m;
    m.kind = K::TextField;
    m.label = label;
    m.setting = setting;
    m.number = max_chars;
    return m;
}
// Both halves share one cvar, and `top` tells them apart.
constexpr MenuItem colour(std::string_view label, bool top) {
    MenuItem m;
    m.kind = K::PlayerColor;
    m.label = label;
    m.setting = "_cl_color";
    m.flag = top;
    return m;
}
// `number` is what menu_page_action receives when the row is accepted.
constexpr MenuItem action(std::string_view label, uint64_t number) {
    MenuItem m;
    m.kind = K::Action;
    m.label = label;
    m.number = number;
    return m;
}
constexpr MenuItem binding(std::string_view label, std::string_view command) {
    MenuItem m;
    m.kind = K::KeyBinding;
    m.label = label;
    m.command = command;
    return m;
}
// `target` is cast to MenuPage when the row is followed, so it must fit that type.
constexpr MenuItem submenu(std::string_view label, uint64_t target) {
    MenuItem m;
    m.kind = K::Submenu;
    m.label = label;
    m.number = target;
    return m;
}

} // namespace zorva::menu::rows
