// Reading and changing the value of one option row: a step left or right, a pick from the drop-down, the
// current entry; the rows whose value is not a plain cvar (display, language, map, shader, soundtrack,
// HUD preset, colours); and the keys and pointer of an open drop-down. Every value lives in its cvar: a
// missing one reads as 0 and is never written.
//
//   option_row_choices(state, item)           the entries a row offers (English or user text)
//   option_choice_translated(item, i, n)      whether entry i of n is the program's text (translated)
//   option_row_choice_index(state, item, reg) the entry that matches the current value
//   option_row_step(state, item, dir, activate, reg, out)   one step; true when something changed
//   option_row_pick(state, item, k, reg)      the row set to entry k
//   display_changes_pending(state, reg)
//   hud_preset_choose / hud_preset_current_index / soundtrack_current_index
//   menu_shader_param_value(state, i, reg)    a shader parameter and its value in `r_shader_params`
//   shader_param_set(state, i, x, reg)
//   map_list_find(maps, name)
//   option_first_row_clamp(state)             the visible window made to show the cursor (written back)
//   DropdownGeometry, dropdown_geometry(state, row, choices)
//   option_popup_key(state, key, item, reg, out)   a key while the drop-down is open
//   option_popup_hit_test(state, x, y, row, first) the entry under the pointer
//   menu_value_text(v)                        a value rounded to 3 decimals in its shortest form
#pragma once

#include "src/menu/menu_items.h"

#include "zcore/cvar.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorva::menu {

std::vector<std::string> option_row_choices(const MenuState& state, const MenuItem& item);
bool option_choice_translated(const MenuItem& item, std::size_t index, std::size_t count);
uint32_t option_row_choice_index(const MenuState& state, const MenuItem& item,
                                 const zcore::CvarRegistry& reg);
bool option_row_step(MenuState& state, const MenuItem& item, int32_t direction, bool activate,
                     zcore::CvarRegistry& reg, MenuActions& out);
void option_row_pick(MenuState& state, const MenuItem& item, uint32_t entry, zcore::CvarRegistry& reg);

bool display_changes_pending(const MenuState& state, const zcore::CvarRegistry& reg);
void hud_preset_choose(const MenuState& state, uint32_t entry, zcore::CvarRegistry& reg);
uint32_t hud_preset_current_index(const MenuState& state, const zcore::CvarRegistry& reg);
uint32_t soundtrack_current_index(const MenuState& state, const zcore::CvarRegistry& reg);

std::optional<std::pair<ShaderParamInfo, float>>
menu_shader_param_value(const MenuState& state, uint64_t index, const zcore::CvarRegistry& reg);
void shader_param_set(const MenuState& state, uint64_t index, float value, zcore::CvarRegistry& reg);
std::optional<std::size_t> map_list_find(const std::vector<std::string>& maps, std::string_view name);

uint32_t option_first_row_clamp(MenuState& state);

struct DropdownGeometry {
    float x = 317, y = 0, width = 120;
    uint32_t visible = 0;
};
DropdownGeometry dropdown_geometry(MenuState& state, uint32_t row, const std::vector<std::string>& choices);
void option_popup_key(MenuState& state, int32_t key, const MenuItem& item, zcore::CvarRegistry& reg,
                      MenuActions& out);
std::optional<uint32_t> option_popup_hit_test(MenuState& state, float x, float y, uint32_t row,
                                              uint32_t first_visible);

// The option page's scroll bar (pages of more than 20 rows): the track from y 72 at x 499.
struct ScrollThumb {
    float track = 0, length = 0, top = 0;
    uint32_t rows = 0, visible = 0;
};
std::optional<ScrollThumb> option_scroll_thumb(MenuState& state);

std::string menu_value_text(float v);
// A slider's value as the row shows and steps it: NaN and infinities read as the minimum.
float slider_value(const MenuItem& item, const zcore::CvarRegistry& reg);
// The entries a `Choice` row counts (fewer for `r_msaa` on a device with a low limit).
std::size_t choice_count(const MenuState& state, const MenuItem& item);

} // namespace zorva::menu
