// The server browser page: two lists of servers (LAN, Internet), their filters and order, and joining.
//
//   server_browser_key(state, key, reg, out)     one key or button press on the page
//   server_browser_pointer_move(state, x, y)     hover and scroll-bar drags; a sound to play
//   server_browser_type_char / _backspace        the filter text
//   server_browser_refilter(state, saved)        favourite and recent marks renewed, both lists rebuilt
//   server_browser_take_results(state, tab, found, search, saved)   a search's results replace a tab's
//                                                entries (the host frame, while discovery runs)
//   browser_find_server(state, address)          the first entry with that address, LAN list first
//   server_address_text(entry)                   the address shown and used in commands
//   server_browser_selected_address(state)       the selected row's address, when a command line may hold it
//   server_filter_options(row, list)             a filter row's current choice and its labels
//   server_filter_hit_test(x, y)                 the filter panel's row and direction under a point
//   server_list_scrollbar_drag(list, y, grab)    the scroll from a pointer height
//   server_list_window(list)                     the selection kept inside the 12 rows shown
//   server_list_rebuild(list)                    the visible rows rebuilt, the selection on the same server
//   server_browser_draw(state, ctx)              the page
//   server_entry_game(entry)                     the game directory, its default when empty
#pragma once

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

inline constexpr std::size_t kBrowserRows = 12, kBrowserTextMax = 48;

void server_browser_key(MenuState& state, int32_t key, zcore::CvarRegistry& reg, MenuActions& out);
std::optional<std::string_view> server_browser_pointer_move(MenuState& state, float x, float y);
void server_browser_type_char(MenuState& state, char32_t c);
void server_browser_backspace(MenuState& state);
void server_browser_refilter(MenuState& state, const zclient::FavouriteServers& saved);
void server_browser_take_results(MenuState& state, uint8_t tab, std::vector<zclient::ServerListEntry> found,
                                 BrowserSearch search, const zclient::FavouriteServers& saved);
std::optional<zclient::ServerListEntry> browser_find_server(const MenuState& state, std::string_view address);
std::string server_address_text(const zclient::ServerListEntry& entry);
std::optional<std::string> server_browser_selected_address(const MenuState& state);

struct FilterOptions {
    std::size_t current = 0;
    std::vector<std::string> labels; // English for the fixed labels, game directories as they are
};
FilterOptions server_filter_options(std::size_t row, const ServerBrowserList& list);
struct FilterHit {
    std::size_t row = 0;
    int direction = 1;
    bool operator==(const FilterHit&) const = default;
};
std::optional<FilterHit> server_filter_hit_test(float x, float y);
void server_list_scrollbar_drag(ServerBrowserList& list, float y, float grab);
void server_list_window(ServerBrowserList& list);
void server_list_rebuild(ServerBrowserList& list);
void server_browser_draw(const MenuState& state, zui::DrawContext& ctx);
// What the drawing shows (English before translation): the line over an empty list, and a row's cells
// (name, map, protocol, players, ping).
std::optional<std::string_view> server_browser_empty_line(const ServerBrowserList& list);
std::array<std::string, 5> server_row_cells(const zclient::ServerListEntry& entry);
std::string_view server_entry_game(const zclient::ServerListEntry& entry);

} // namespace zorva::menu
