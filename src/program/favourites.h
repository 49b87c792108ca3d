// The favourite and recent servers that servers.txt keeps across runs, as start-up reads them.
//
//   ServerListEntry, FavouriteServers   the records (zclient/server_list.h)
//   favourites_parse(text)     the lists a servers.txt text gives (malformed lines skipped one by one)
//   favourites_load(path)      the same from a file; a missing or unreadable file gives empty lists
//   favourites_text(lists)     the file's text: favourites, then recents, seven tab-separated fields
//   favourites_save(lists, path)   the text written through a temporary file and a rename
//   recent_server_add(lists, known, address, zw)   a connection at the front of the recents (20 kept)
#pragma once

#include "zcore/result.h"

#include "zclient/server_list.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

using zclient::FavouriteServers;
using zclient::ServerListEntry;

FavouriteServers favourites_parse(std::string_view text);
FavouriteServers favourites_load(const std::filesystem::path& path);
std::string favourites_text(const FavouriteServers& lists);
zcore::Result<void> favourites_save(const FavouriteServers& lists, const std::filesystem::path& path);
// `known` are the browser's lists (local network first, then internet) that a found entry is copied from.
void recent_server_add(FavouriteServers& lists, std::span<const std::vector<ServerListEntry>* const> known,
                       std::string_view address, bool zorvaworld);

} // namespace zorva::program
