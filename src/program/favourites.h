// The favourite and recent servers that servers.txt keeps across runs, as start-up reads them.
//
//   ServerListEntry            one server of the browser's lists
//   FavouriteServers           the favourites in file order and the recent servers
//   favourites_parse(text)     the lists a servers.txt text gives (malformed lines skipped one by one)
//   favourites_load(path)      the same from a file; a missing or unreadable file gives empty lists
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

struct ServerListEntry {
    std::string address;  // without "zw://"
    uint8_t protocol = 0; // 0 standard, 1 ZorvaWorld, 2 PXF
    std::string game;
    uint8_t mode = 0; // 0 deathmatch, 1 cooperative, 2 team
    std::string name;
    std::string map;
    bool is_favourite = false;
    bool is_recent = false;
    bool answered = false;
    bool on_local_network = false;
    uint32_t ping = 0, players = 0, max_players = 0;
};

struct FavouriteServers {
    std::vector<ServerListEntry> favourites;
    std::vector<ServerListEntry> recents;
};

FavouriteServers favourites_parse(std::string_view text);
FavouriteServers favourites_load(const std::filesystem::path& path);

} // namespace zorva::program
