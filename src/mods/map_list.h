// The playable maps of one game directory, with their titles, for the menus' map lists.
//
//   MapListEntry                           one map: its name (lower case) and its title (may be empty)
//   map_title_read(sp, game_path)          one "maps/NAME.bsp" file as an entry, or nothing when it is
//                                          not a playable map (a sub-folder, a "b_" model, no player start)
//   map_list_build(roots, game_dir)        every playable map of that game directory, "start" first
#pragma once

#include "zcore/fs.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::mods {

struct MapListEntry {
    std::string name;
    std::string title;
    bool operator==(const MapListEntry&) const = default;
};

std::optional<MapListEntry> map_title_read(const zcore::SearchPath& sp, std::string_view game_path);
std::vector<MapListEntry> map_list_build(std::span<const std::filesystem::path> roots,
                                         std::string_view game_dir);

} // namespace zorva::mods
