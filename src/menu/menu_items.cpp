/*
 * Answers what an option page shows: its table, title, row labels and row count, and the walk over
 * its submenus. Some rows are in no table: the lock-on row on page 1 and the shader parameters
 * after page 27's table are made on demand from MenuState. menu_row_item and option_page_rows must
 * therefore treat those rows alike, or the cursor and the rows drift apart.
 */
#include "src/menu/menu_items.h"

#include "src/menu/menu_tables.h"

#include <algorithm>

namespace zorva::menu {

// Pages below 28 come from the settings tables and the rest from the game tables, where
// `addon_bindings` plays no part.
std::span<const MenuItem> menu_page_items(MenuPage page, bool addon_bindings) {
    return page < 28 ? settings_page_items(page, addon_bindings) : game_page_items(page);
}

// A page past the title list gets an empty title.
std::string_view menu_page_title(MenuPage page) {
    return page < kOptionPageTitles.size() ? kOptionPageTitles[page] : std::string_view{};
}

std::optional<std::string_view> menu_item_label(const MenuItem& item) {
    switch (item.kind) {
    case MenuItemKind::DisplayMode:
        return "Display Mode";
    case MenuItemKind::Resolution:
        return "Resolution";
    case MenuItemKind::ApplyDisplay:
        return "Apply Display Changes";
    case MenuItemKind::MapChoice:
        return "Map";
    case MenuItemKind::ResetBindings:
        return "Reset to Defaults";
    case MenuItemKind::ShaderPreset:
        return "Preset";
    case MenuItemKind::ShaderParam:
        // With no label, a parameter row is skipped by option_tree_collect and matches no text in
        // menu_item_label_is.
        return std::nullopt;
    case MenuItemKind::ResetShader:
        return "Reset Shader Settings";
    case MenuItemKind::Language:
        return "Language";
    case MenuItemKind::UserDataDir:
        return "User Data Directory";
    case MenuItemKind::Soundtrack:
        return "Soundtrack";
    case MenuItemKind::HudPreset:
        return "HUD Preset";
    default:
        return item.label;
    }
}

bool menu_item_label_is(const MenuItem& item, std::string_view text) {
    const auto label = menu_item_label(item);
    return label && *label == text;
}

bool menu_item_links_to_page(const MenuItem& item, MenuPage page) {
    return item.kind == MenuItemKind::Submenu && item.number == page;
}

std::optional<MenuItem> menu_row_item(const MenuState& s, MenuPage page, uint32_t row) {
    if (!menu_is_option_page(page)) return std::nullopt;
    const auto table = menu_page_items(page, s.addon_binding_table);
    uint64_t index = row;
    // With auto-aim on, a row is inserted at index 1 and the later ones move down: row 0 is
    // table[0], row 1 is the lock-on binding and row 2 is table[1].
    if (page == 1 && s.autoaim_row_mode != 0 && row >= 1) {
        if (row == 1) {
            MenuItem lockon;
            lockon.kind = MenuItemKind::KeyBinding;
            lockon.label = s.autoaim_row_mode == 2 ? "Auto-aim Toggle" : "Lock-on";
            lockon.command = "+lockon";
            return lockon;
        }
        index = row - 1;
    }
    // A row past the table becomes a shader parameter on whichever option page it is asked for:
    // with 12 table rows, row 14 is parameter 2. The number is not checked against
    // `shader_params`, so callers keep the row below option_page_rows.
    if (index < table.size()) return table[index];
    MenuItem param;
    param.kind = MenuItemKind::ShaderParam;
    param.number = index - table.size();
    return param;
}

uint32_t option_page_rows(const MenuState& s, MenuPage page) {
    if (!menu_is_option_page(page)) return 0;
    auto n = static_cast<uint32_t>(menu_page_items(page, s.addon_binding_table).size());
    // Counts the row that menu_row_item inserts, under the same condition.
    if (page == 1 && s.autoaim_row_mode != 0) ++n;
    // Parameters beyond the first 4096 get no row.
    if (page == 27) n += static_cast<uint32_t>(std::min<std::size_t>(s.shader_params.size(), 4096));
    return n;
}

void option_tree_collect(const std::vector<MenuPage>& path, std::vector<MenuPage>& visited,
                         std::vector<OptionTreeEntry>& out, bool addon_bindings) {
    // Four is the size of the entry's `path` array, so a longer path could not be copied below.
    if (path.empty() || path.size() > 4) return;
    const MenuPage p = path.back();
    // `visited` is shared by the whole walk: a page reached by two ways is listed once, under the
    // first, and submenus that link in a circle come to an end.
    if (!menu_is_option_page(p) || std::find(visited.begin(), visited.end(), p) != visited.end()) return;
    visited.push_back(p);
    OptionTreeEntry base;
    std::copy(path.begin(), path.end(), base.path.begin());
    // Only a page the walk starts from gets an entry of its own; a deeper page is already present
    // as the Submenu row that leads to it.
    if (path.size() == 1) {
        OptionTreeEntry page = base;
        page.label = menu_page_title(p);
        out.push_back(page);
    }
    const auto table = menu_page_items(p, addon_bindings);
    for (const MenuItem& item : table) {
        const auto label = menu_item_label(item);
        if (!label) continue;
        OptionTreeEntry e = base;
        e.kind = static_cast<uint8_t>(item.kind);
        e.item = item;
        e.label = *label;
        out.push_back(e);
    }
    // A second pass, so that all rows of a page stand before the rows of its submenus.
    for (const MenuItem& item : table) {
        if (item.kind != MenuItemKind::Submenu) continue;
        std::vector<MenuPage> longer = path;
        longer.push_back(static_cast<MenuPage>(item.number));
        option_tree_collect(longer, visited, out, addon_bindings);
    }
}

} // namespace zorva::menu
