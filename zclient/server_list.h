// The servers the client knows outside a connection: search results, favourites, recent servers.
//
//   ServerListEntry, FavouriteServers     one server; the saved favourites and recent servers
//   ServerFilter                          the browser's filter and order
//   browser_server_info_from_keys(...)    an answered entry from a server's info string
//   browser_filter_next(filter, list, i)  the next passing position after `i` (none: the end)
//   browser_visible_rows(filter, list)    the passing positions in display order
//   server_row_less(list, a, b, filter)   the display order of two positions under the filter's sort
//   browser_prune_and_mark_lists(saved, list)   saved servers merged into an internet search's result
//   server_list_find(list, address)       whether the list holds that address ("zw://" and case ignored)
//   server_entries_clone(list)            a deep copy, for the discovery thread
//   server_entry_console_line(entry)      the line a finished search prints for the entry
//   server_text_clean(text)               a server's text made safe to show: no control bytes, capped
//   server_text_trim / server_address_without_scheme   blanks off both ends; an address without "zw://"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zclient {

// Names, maps and folders of servers are shown in one console row; anything longer is noise or an attack.
inline constexpr size_t kServerTextMax = 64;
inline constexpr size_t kMaxRecentServers = 20;

struct ServerListEntry {
    std::string address; // without "zw://"
    std::string name;
    std::string map;
    std::string game; // empty: "zw" for protocol 1, else "kx1"
    bool answered = false;
    uint32_t ping = 0;
    bool is_favourite = false;
    bool is_recent = false;
    bool on_local_network = false;
    uint8_t mode = 0;     // 0 deathmatch, 1 cooperative, 2 team play
    uint8_t protocol = 0; // 0 standard, 1 ZorvaWorld, 2 PXF
    uint8_t players = 0;
    uint8_t max_players = 0;
    friend bool operator==(const ServerListEntry&, const ServerListEntry&) = default;
};

struct FavouriteServers {
    std::vector<ServerListEntry> favourites;
    std::vector<ServerListEntry> recents; // most recent first
    friend bool operator==(const FavouriteServers&, const FavouriteServers&) = default;
};

struct ServerFilter {
    std::string game;
    std::string search;
    int32_t ping_rule = 0;
    uint32_t max_ping = 0;
    uint8_t list_rule = 0;
    uint8_t protocol_rule = 0;
    uint8_t mode_rule = 0;
    uint8_t players_rule = 0;
    uint8_t sort = 0;
};

std::string server_text_clean(std::string_view text);

ServerListEntry browser_server_info_from_keys(std::string_view info, bool zorvaworld,
                                              std::optional<uint32_t> player_count, std::string_view from,
                                              uint32_t ping, bool local_network);
// `after` is the position last returned, or none to start at the front.
std::optional<size_t> browser_filter_next(const ServerFilter& filter,
                                          const std::vector<ServerListEntry>& list,
                                          std::optional<size_t> after);
std::vector<size_t> browser_visible_rows(const ServerFilter& filter,
                                         const std::vector<ServerListEntry>& list);
// Sort 0 ping (the unanswered last), 1 players, 2 name, 3 map; meant for a stable sort.
bool server_row_less(const std::vector<ServerListEntry>& list, size_t a, size_t b,
                     const ServerFilter& filter);
void browser_prune_and_mark_lists(const FavouriteServers& saved, std::vector<ServerListEntry>& list);
bool server_list_find(const std::vector<ServerListEntry>& list, std::string_view address);
std::vector<ServerListEntry> server_entries_clone(const std::vector<ServerListEntry>& list);
std::string server_entry_console_line(const ServerListEntry& e);
std::string_view server_protocol_tag(uint8_t protocol);

// Blanks (space, tab, CR, LF, FF, VT) off both ends; an address without its "zw://".
std::string_view server_text_trim(std::string_view s);
std::string_view server_address_without_scheme(std::string_view a);

} // namespace zclient
