// FolderIndex: the case-folded names of every file below one game folder, so that a lookup in a folder
// of the search path is one hash probe instead of a listing and a metadata call per folder entry.
//
//   FolderIndex, FolderIndexItem       folded relative path -> the path as spelled on disk
//   folder_index_build(folder)         walks the folder once (links followed; cycles and fan-out bounded)
//   folder_index_key(game_path, buf)   the lookup key of a checked game path (no allocation when short)
//   folder_index_add(index, relative)  records one file written below the folder
//   folder_index_current(index)        whether no folder the walk listed has changed on the disk since
//
// Matching is ASCII-case-blind like every game name. Two files whose names differ only in case, and a
// walk that hit its bounds, leave the answer to the slow lookup (dir_find_file), which follows the rules
// for those cases exactly.
//
// Files come and go while the program runs (a map copied into the game folder, a new script): a folder
// that gains or loses a name gets a new modification time, so the walk keeps each listed folder's time,
// and an index whose folders' times moved is out of date. A time too close to the walk to tell a later
// change apart (file systems keep them in coarse steps) counts as moved.
#pragma once

#include "zcore/pack.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zcore {

struct FolderIndexItem {
    std::string spelled;    // relative path as on disk, '/' separated
    bool ambiguous = false; // another file folds to the same name
};

struct FolderIndexFolder {
    std::filesystem::path path;
    std::filesystem::file_time_type modified;
    bool recent = false; // modified too shortly before the walk: a later change could keep the time
};

struct FolderIndex {
    std::unordered_map<std::string, FolderIndexItem, PackKeyHash, PackKeyEqual> files;
    bool complete = true;                   // false: the walk stopped at a bound, so a miss proves nothing
    std::vector<FolderIndexFolder> folders; // every folder the walk listed, with its time then
    // When the folders' times were last found unchanged (or the walk was made): the search path looks
    // at the disk again only when a miss comes a while after it.
    std::chrono::steady_clock::time_point checked;
};

FolderIndex folder_index_build(const std::filesystem::path& folder);
bool folder_index_current(const FolderIndex& index);

// Folds a game path that passed game_path_ok: ASCII lower case, '\' as '/', empty and "." parts left
// out. Uses `buf` when the key fits, `spill` otherwise; the view points into one of them.
std::string_view folder_index_key(std::string_view game_path, std::array<char, 256>& buf, std::string& spill);

void folder_index_add(FolderIndex& index, std::string_view relative);

} // namespace zcore
