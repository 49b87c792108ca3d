// The settings search of the options root, and the location line every option page shows under its title.
//
//   search_normalise(text)                trimmed, lower-cased, "colour" spelt "color"
//   search_keywords(entry)                the built-in keywords of a row or a page (possibly empty)
//   fuzzy_match_score(text, word)         some word of the text begins with the word
//   search_acronym_match(query, text)     a substring, or every character at a word start or right after
//                                         the previous one
//   SearchScore, search_match(entry, q)   whether an entry matches the normalised query, and how well
//   settings_search(query, addon_table)   the matching entries of the option tree, best first
//   search_result_entry(result)           a stored hit as its tree entry again
//   settings_search_add_char(state, c)    one typed character (the keys and the on-screen keyboard)
//   settings_search_backspace(state)
//   settings_search_key(state, key, reg, out)   true when the search took the key (page 58 only)
//   search_field_draw / search_results_draw     the field and the result list
//   option_page_location_draw(state, ctx, page) the chain of pages leading to an option page
//   location_line_draw(ctx, x, y, items, max_width, last)   items joined by small arrows, cut in front
#pragma once

#include "src/menu/menu_items.h"

#include "zcore/cvar.h"
#include "zui/draw2d.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::menu {

inline constexpr std::size_t kSearchQueryMax = 40;
inline constexpr uint32_t kSearchRowsShown = 14;

std::string search_normalise(std::string_view text);
std::string_view search_keywords(const OptionTreeEntry& entry);
bool fuzzy_match_score(std::string_view text, std::string_view word);
bool search_acronym_match(std::string_view query, std::string_view text);

struct SearchScore {
    uint32_t depth = 0;
    int32_t score = 0;
};
std::optional<SearchScore> search_match(const OptionTreeEntry& entry, std::string_view normalised_query);
std::vector<OptionTreeEntry> settings_search(std::string_view query, bool addon_table);
OptionTreeEntry search_result_entry(const SearchResult& result);

void settings_search_add_char(MenuState& state, char c);
void settings_search_backspace(MenuState& state);
bool settings_search_key(MenuState& state, int32_t key, const zcore::CvarRegistry& reg, MenuActions& out);

void search_field_draw(const MenuState& state, zui::DrawContext& ctx, double time);
void search_results_draw(const MenuState& state, zui::DrawContext& ctx, const zcore::CvarRegistry& reg);
void option_page_location_draw(const MenuState& state, zui::DrawContext& ctx, MenuPage page);
void location_line_draw(zui::DrawContext& ctx, float x, float y, const std::vector<std::string>& items,
                        float max_width, const zui::Rgba& last);

} // namespace zorva::menu
