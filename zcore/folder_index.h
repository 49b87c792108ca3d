// FolderIndex: the case-folded names of every file below one game folder, so that a lookup in a folder
// of the search path is one hash probe instead of a listing and a metadata call per folder entry.
//
//   FolderIndex, FolderIndexItem       folded relative path -> the path as spelled on disk
//   folder_index_build(folder)         walks the folder once (links followed; cycles and fan-out bounded)
//   folder_index_key(game_path, buf)   the lookup key of a checked game path (no allocation when short)
//   folder_index_add(index, relative)  records one file written below the folder
//
// Matching is ASCII-case-blind like every game name. Two files whose names differ only in case, and a
// walk that hit its bounds, leave the answer to the slow lookup (dir_find_file), which follows the rules
// for those cases exactly.
#pragma once

#include "zcore/pack.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zcore {

struct FolderIndexItem {
    std::string spelled;    // relative path as on disk, '/' separated
    bool ambiguous = false; // another file folds to the same name
};

struct FolderIndex {
    std::unordered_map<std::string, FolderIndexItem, PackKeyHash, PackKeyEqual> files;
    bool complete = true; // false: the walk stopped at a bound, so a miss proves nothing
};

FolderIndex folder_index_build(const std::filesystem::path& folder);

// Folds a game path that passed game_path_ok: ASCII lower case, '\' as '/', empty and "." parts left
// out. Uses `buf` when the key fits, `spill` otherwise; the view points into one of them.
std::string_view folder_index_key(std::string_view game_path, std::array<char, 256>& buf, std::string& spill);

void folder_index_add(FolderIndex& index, std::string_view relative);

} // namespace zcore
