// The save, load and autosave pages (cards in a scrolled list) and the death menu.
//
//   save_row_count(state)                    the rows of the current save page
//   save_list_top(state), save_scroll_height(state)   where the scrolled list starts, how far it scrolls
//   save_cards_key(state, key, out)          a key on page 56 or 57 (Back is the page machine's)
//   save_scroll_to_cursor / save_scroll_by / save_scroll_from_thumb   the list's scroll
//   SaveThumb, save_scrollbar_thumb(state)   the scroll bar, none when the list does not scroll
//   save_card_at(state, x, y)                the row of the card under a point
//   save_list_entry_of(state, row)           the listed save of a row (title, time, thumbnail)
//   save_name_commandable(name)              a listed name the menu may put into a command
//   death_page_key(state, key, out)          a key on the death menu (no Back)
//   save_menu_draw(state, ctx, pics)         the current save page
//   save_delete_button_rect(state), save_menu_hit(state, x, y)   the selected card's Delete button
//   save_delete_prompt(state, entry)         the confirmation before a save is deleted
//   save_card_label(entry)                   "Quicksave", "Autosave: {}", "From tessavel", ...
//   save_relative_time(state, entry)         how long ago the save was made
//   SaveIcon, save_icon_records(lists, sum)  the keys and weapons of a card, in the order they show
//   save_icons_draw(ctx, pics, icons, y, selected)   the icon rows of a card at y
#pragma once

#include "src/draw/pic_cache.h"
#include "src/host/save_list.h"
#include "src/menu/menu_state.h"

#include "zui/draw2d.h"
#include "zui/widgets.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::menu {

uint32_t save_row_count(const MenuState& state);
float save_list_top(const MenuState& state);
float save_scroll_height(const MenuState& state);
void save_cards_key(MenuState& state, int32_t key, MenuActions& out);
void save_scroll_to_cursor(MenuState& state);
void save_scroll_by(MenuState& state, float delta);
void save_scroll_from_thumb(MenuState& state, float y, float grab);

struct SaveThumb {
    float x = 568, track_top = 0, track_height = 0, thumb_top = 0, thumb_length = 0;
};
std::optional<SaveThumb> save_scrollbar_thumb(const MenuState& state);
std::optional<uint32_t> save_card_at(const MenuState& state, float x, float y);
const host::SaveListEntry* save_list_entry_of(const MenuState& state, std::size_t row);
bool save_name_commandable(std::string_view name);

void death_page_key(MenuState& state, int32_t key, MenuActions& out);

void save_menu_draw(MenuState& state, zui::DrawContext& ctx, const draw::PicSource& pics);
std::optional<zui::Rect> save_delete_button_rect(const MenuState& state);
bool save_menu_hit(const MenuState& state, float x, float y);
void save_delete_prompt(MenuState& state, const host::SaveListEntry& entry);
std::string save_card_label(const host::SaveListEntry& entry);
std::string save_relative_time(const MenuState& state, const host::SaveListEntry& entry);

struct SaveIcon {
    std::string picture, label;
    bool strip = false; // the picture is 16 frames side by side
    uint32_t strip_frame = 0;
    bool operator==(const SaveIcon&) const = default;
};
std::vector<SaveIcon> save_icon_records(const host::SaveListState& lists, const host::SaveSummary& summary);
void save_icons_draw(zui::DrawContext& ctx, const draw::PicSource& pics, const std::vector<SaveIcon>& icons,
                     float y, bool selected);

} // namespace zorva::menu
