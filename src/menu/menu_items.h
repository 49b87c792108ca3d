// The option pages as data: one static table of rows per page, their titles and the submenu tree.
//
//   MenuItemKind, MenuChoice, MenuItem    one row of an option page and its 20 kinds
//   menu_page_items(page, addon_bindings) the table of an option page (0..52); page 1 has two
//   menu_page_title(page)                 the page's English title
//   menu_item_label(item)                 what the label column shows (none for a shader parameter)
//   menu_item_label_is / menu_item_links_to_page   the settings search's two tests
//   menu_row_item(state, page, row)       a row index of a page as a row: the lock-on row of the Controls
//                                         page with auto-aim on, the shader parameters after page 27's table
//   option_page_rows(state, page)         how many rows a page shows
//   OptionTreeEntry, option_tree_collect  the walk over a page tree that the settings search uses
#pragma once

#include "src/menu/menu_state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::menu {

enum class MenuItemKind : uint8_t {
    Slider,
    Toggle,
    Choice,
    DisplayMode,
    Resolution,
    ApplyDisplay,
    TextField,
    PlayerColor,
    MapChoice,
    Action,
    KeyBinding,
    ResetBindings,
    ShaderPreset,
    ShaderParam,
    ResetShader,
    Submenu,
    Language,
    UserDataDir,
    Soundtrack,
    HudPreset,
};

struct MenuChoice {
    std::string_view label;
    float value = 0;
};

// A tagged record: each kind reads the fields it names and leaves the others at their zero values.
struct MenuItem {
    MenuItemKind kind = MenuItemKind::Toggle;
    std::string_view label;   // empty for the kinds whose label is fixed
    std::string_view setting; // the cvar; empty for kinds that work on fixed settings or menu state
    bool flag = false;        // Slider: inverted; PlayerColor: the top (shirt) half
    float minimum = 0, maximum = 0, step = 0;
    std::span<const MenuChoice> choices;
    uint64_t number = 0;      // TextField: maximum characters; Action: action; Submenu: target; ShaderParam
    std::string_view command; // KeyBinding
};

std::span<const MenuItem> menu_page_items(MenuPage page, bool addon_bindings);
std::string_view menu_page_title(MenuPage page);
std::optional<std::string_view> menu_item_label(const MenuItem& item);
bool menu_item_label_is(const MenuItem& item, std::string_view text);
bool menu_item_links_to_page(const MenuItem& item, MenuPage page);

std::optional<MenuItem> menu_row_item(const MenuState& state, MenuPage page, uint32_t row);
uint32_t option_page_rows(const MenuState& state, MenuPage page);

struct OptionTreeEntry {
    static constexpr uint8_t kPageEntry = 255;
    uint8_t kind = kPageEntry; // the row's kind, or kPageEntry
    MenuItem item;
    std::string_view label;
    std::array<uint8_t, 4> path{255, 255, 255, 255};
};
void option_tree_collect(const std::vector<MenuPage>& path, std::vector<MenuPage>& visited,
                         std::vector<OptionTreeEntry>& out, bool addon_bindings = false);

} // namespace zorva::menu
