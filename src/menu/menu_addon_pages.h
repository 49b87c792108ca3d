// The add-on pages (31 Add-ons, 32 New Game: Add-ons): the add-on table, the focus places of the pages,
// their keys and pointer, and the drawing.
//
//   AddonSlot, AddonInfo, kAddons          the thirteen add-ons in list order
//   AddonDetailRow, addon_detail_rows(a)   the detail rows of an add-on: slot, bindings, "Configure
//   Parameters >" addon_last_detail_row / addon_last_row the focus of the last detail row, and of the Play
//   button on 32 addon_detail_content_y(a, k)           where detail row k sits before scrolling
//   addon_detail_scroll_max(a)
//   addon_row_command(state)               the command of the focused binding row, if it is one
//   addon_description_lines(state)         the selected add-on's description, wrapped at 78 characters
//   addon_slot_value(reg, name)            a slot setting rounded into 1..10 (1 when missing or not finite)
//   addon_page_hit_test(state, x, y)       (add-on, focus) under a point
//   addon_page_pointer(state, x, y)        pointer motion: the hit becomes selection and focus
//   addon_page_key(state, key, reg, out)   every key and click of the two pages
//   addon_page_draw(state, ctx, pics, reg, time, page)
#pragma once

#include "src/draw/pic_cache.h"
#include "src/menu/menu_state.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::menu {

struct AddonSlot {
    std::string_view label, setting;
};

struct AddonInfo {
    std::string_view display_name, key, enable_cvar;
    std::optional<AddonSlot> slot;
    std::string_view description;
    MenuPage settings_page = 255;
    bool has_alt_fire = false;
};
extern const std::array<AddonInfo, 13> kAddons;

struct AddonDetailRow {
    std::string_view label;
    std::optional<std::string_view> command, slot_setting;
};
std::vector<AddonDetailRow> addon_detail_rows(uint32_t addon);
uint32_t addon_last_detail_row(uint32_t addon);
uint32_t addon_last_row(uint32_t addon, MenuPage page);
float addon_detail_content_y(uint32_t addon, uint32_t k);
float addon_detail_scroll_max(uint32_t addon);
std::optional<std::string_view> addon_row_command(const MenuState& state);
std::vector<std::string> addon_description_lines(const MenuState& state);
int32_t addon_slot_value(const zcore::CvarRegistry& reg, std::string_view setting);

std::optional<std::pair<uint32_t, uint32_t>> addon_page_hit_test(const MenuState& state, float x, float y);
void addon_page_pointer(MenuState& state, float x, float y);
void addon_page_key(MenuState& state, int32_t key, zcore::CvarRegistry& reg, MenuActions& out);
void addon_page_draw(const MenuState& state, zui::DrawContext& ctx, const draw::PicSource& pics,
                     const zcore::CvarRegistry& reg, double time, MenuPage page);

} // namespace zorva::menu
