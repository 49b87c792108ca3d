/*
 * Moves the menus from page to page by editing the caller's MenuState, and tells which cursor or
 * save belongs to the current page. menu_set_page also clears drags, captures and the popup, while
 * entering a submenu, going back and closing write the page byte directly and leave those alone.
 * menu_enter_submenu leaves a single return record that menu_option_back uses up; without a
 * matching one, Back goes by the fixed parent table, then to the options root.
 */
#include "src/menu/menu_state.h"

#include "src/menu/menu_cvars.h"
#include "src/menu/menu_mods.h"

#include "zcore/ascii.h"

#include <fmt/format.h>

#include <algorithm>

namespace zorva::menu {

// Indexed by the page byte, so the order is fixed by the page numbers used elsewhere, such as
// those in kParents.
const std::array<std::string_view, 53> kOptionPageTitles = {
    "Gameplay",
    "Controls",
    "Input",
    "Graphics",
    "Enhancements",
    "Audio",
    "Volume Mix",
    "Hit Sound",
    "Kill Sound",
    "Accessibility",
    "HUD",
    "Crosshair",
    "Mouse & Keyboard",
    "Controller",
    "Gyro & Flick Stick",
    "Touchscreen",
    "Autosave",
    "Weapon Priority",
    "Automap Settings",
    "Auto-aim Settings",
    "Grenade Arc Settings",
    "Water Settings",
    "Bloom Settings",
    "Real-time Light Settings",
    "Debris Settings",
    "Blood Splatter Settings",
    "FX Settings",
    "Screen Shader",
    "Customize This Game",
    "New Game: Customize",
    "Gameplay Modifiers",
    "Add-ons",
    "New Game: Add-ons",
    "Portal Gun",
    "Boomerang",
    "Railgun",
    "Gel Sprayer",
    "Powerwasher",
    "Hookshot",
    "Male-to-Male Cable",
    "Stickybomb Launcher",
    "Goggles",
    "Projectile Shotguns",
    "Bullet Time",
    "Hitstop",
    "Hitstop Advanced",
    "Demos",
    "Video Recording",
    "Export Video",
    "Rename Demo",
    "Join Game",
    "Host Game",
    "Player Setup",
};

void menu_set_page(MenuState& s, MenuPage page) {
    s.previous_page = s.page;
    s.page = page;
    const bool customize = page == 29 || page == 32;
    s.customize_flag = customize;
    // A waiting game start survives only a move to page 29 or 32, where the new game is
    // customised; a switch to another page drops it.
    if (!customize) s.pending_start.reset();
    s.slider_drag.active = false;
    s.dropdown.open = false; // its row and choice keep their values
    s.text_drag.active = false;
    s.scrollbar_drag = {};
    s.bind_capture.armed = false;
    s.addon_capture.reset();
    s.conflict = {};
    s.quit_choice = 0;
    s.death_choice = 0;
    s.text_selection = {};
    s.osk_tag = 2;
    s.popup = std::monostate{};
    if (page == kPageLoad || page == kPageSave) {
        s.save_cursor = 0;
        s.save_scroll = 0;
    } else if (page == 17) {
        s.weapon_priority = {};
    } else if (page == kPageOptionsRoot) {
        s.search_query.clear();
        s.search_results.clear();
        s.search_cursor = 0;
        s.search_scroll = 0;
    }
}

void menu_toggle(MenuState& s) {
    if (s.page == kPageClosed)
        menu_set_page(s, kPageMain);
    else
        s.page = kPageClosed; // directly: no reset, no previous page
}

uint32_t* menu_cursor_for_page(MenuState& s) {
    // The kind is the page minus 53 above the option pages, so load (56) and save (57) give 3 and
    // 4 and share a cursor. Pages without a case return null, which callers must check.
    switch (menu_page_kind(s.page)) {
    case 1:
        return &s.main_cursor;
    case 2:
        return &s.single_player_cursor;
    case 3:
    case 4:
        return &s.save_cursor;
    case 5: {
        return blank(s.search_query) ? &s.options_root_cursor : &s.search_cursor;
    }
    case kKindOption:
        return &s.option_cursor;
    case 7:
        return &s.quit_choice;
    case 8:
        return &s.death_choice;
    case 12:
        return &s.multiplayer_cursor;
    case 9:
    case 10:
    case 11:
        // The mods, levels and archive cursors live in the mods page's own state.
        return mods_page_cursor(s);
    default:
        return nullptr;
    }
}

const MenuSaveEntry* save_row_entry(const MenuState& s, std::size_t row) {
    auto at = [&](std::size_t i) -> const MenuSaveEntry* {
        return i < s.saves.size() ? &s.saves[i] : nullptr;
    };
    if (s.page == kPageSave) return row == 0 ? nullptr : at(row - 1);
    if (s.page != kPageLoad) return nullptr;
    if (s.autosaves_only) return at(row);
    if (row == 0) return s.newest_autosave ? &*s.newest_autosave : nullptr;
    if (row == 1) return nullptr; // the autosaves card
    // Rows 0 and 1 are dealt with above, so the unsigned subtraction cannot wrap: row 2 is
    // saves[0]. The pointer is good only until the lists change.
    return at(row - 2);
}

std::string next_free_save_name(const std::vector<MenuSaveEntry>& saves) {
    // There are at most as many taken names as saves, so one of the first saves + 1 names is free.
    for (std::size_t n = 0;; ++n) {
        const std::string name = fmt::format("s{}", n);
        const bool taken = std::any_of(saves.begin(), saves.end(), [&](const MenuSaveEntry& e) {
            return zcore::ascii_iequals(e.file_name, name);
        });
        if (!taken) return name;
    }
}

void menu_enter_submenu(MenuState& s, MenuPage target) {
    // The cursor must be recorded before it is zeroed. A deeper submenu overwrites the record:
    // after 2, 13, 14, Back from 14 uses it, and Back from 13 uses the parent table.
    s.return_page = s.page;
    s.return_child = target;
    s.return_cursor = s.option_cursor;
    s.option_cursor = 0;
    if (target == 17) s.weapon_priority = {};
    s.page = target;
}

std::optional<ParentRow> option_page_parent(MenuPage page) {
    // Each entry is a page, its parent and the parent's row that opens it; 14 goes back to row 6
    // of 13. Reordering a parent's rows means updating these numbers.
    static constexpr std::array<std::pair<MenuPage, ParentRow>, 32> kParents = {{
        {6, {5, 2}},    {7, {5, 14}},  {8, {5, 15}},  {11, {10, 2}},  {12, {2, 0}},   {13, {2, 1}},
        {14, {13, 6}},  {15, {2, 2}},  {16, {0, 15}}, {17, {0, 10}},  {18, {0, 12}},  {19, {9, 8}},
        {20, {11, 13}}, {21, {4, 13}}, {22, {4, 6}},  {23, {4, 8}},   {24, {4, 17}},  {25, {26, 9}},
        {26, {4, 11}},  {27, {4, 9}},  {30, {28, 0}}, {31, {28, 1}},  {32, {29, 1}},  {33, {31, 1}},
        {34, {31, 3}},  {35, {31, 8}}, {38, {31, 6}}, {41, {31, 10}}, {42, {31, 15}}, {43, {31, 13}},
        {44, {31, 17}}, {47, {46, 6}},
    }};
    for (const auto& [p, row] : kParents)
        if (p == page) return row;
    return std::nullopt;
}

void menu_option_back(MenuState& s) {
    // The child check keeps a record left by another page from being followed.
    if (s.return_page != kNoReturn && s.return_child == s.page) {
        s.page = s.return_page;
        s.option_cursor = s.return_cursor;
        s.return_page = kNoReturn;
        return;
    }
    if (auto parent = option_page_parent(s.page)) {
        s.page = parent->parent;
        s.option_cursor = parent->row;
        return;
    }
    s.page = kPageOptionsRoot;
}

} // namespace zorva::menu
