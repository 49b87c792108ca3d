// The game file system: the search path over game directories and pack archives, and the small disk
// utilities the rest of the program uses for its own files.
//
//   SearchPath, SearchPathEntry            ordered game directories and packs; later entries override;
//                                          a folder entry marked as a server's downloads
//   fs_set_mod_list(sp, roots)             further roots in which every game directory is also looked for
//   fs_add_game_dir(sp, name)              the folder(s) of a game directory with its pakN.pak and *.pk3;
//                                          its index in game_dirs, or why not (bad name, not found)
//   fs_find / fs_exists                    lookups by game path ('/' or '\', any ASCII case)
//   fs_load_file(sp, path)                 a file's bytes, or why not (missing, unreadable, refused, damaged)
//   fs_write_file(sp, disk_path, bytes)    write_file_mkdirs that keeps the folder indexes up to date
//   fs_rescan(sp)                          rebuild the folder indexes after the disk changed under them
//   fs_find_not_older / fs_load_if_not_older   companion files that count only from the same or a later
//                                          game directory
//   fs_file_game_dir / fs_file_source_index    which game directory provides a file
//   fs_list_files(sp, prefix, suffix)      every game path under a prefix with a suffix, sorted, once each
//   dir_find_file(dir, game_path)          a file below a folder, matched without regard to ASCII case
//   subfolder_exists(parent, name)         a folder spelled exactly so, on a disk that folds case too
//   read_text_file / write_file_mkdirs / append_file_mkdirs / disk_path_exists / list_dir
//
// Lookups print nothing. Game paths that could leave their folder (see game_path_check in zcore/path.h)
// are never found. Every folder entry carries a FolderIndex of its files, built when a game directory is
// added, so a lookup never lists a folder; a lookup that comes kFolderRecheck after the last look at the
// disk first checks the times of the folders the index listed, and walks the folder again when one
// moved. What adding a game directory found wrong (a broken pack, the entries an archive left out) is
// kept in SearchPath::notes, once, for the host to print.
#pragma once

#include "zcore/file_error.h"
#include "zcore/folder_index.h"
#include "zcore/pack.h"
#include "zcore/result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zcore {

struct SearchPathEntry {
    std::variant<std::filesystem::path, PackArchive> source; // a folder on disk, or an archive
    uint64_t game_dir_index = 0;
    // A folder's files by folded name; absent (an entry made by hand) sends lookups to the disk. A cache
    // of the disk: a lookup that misses brings it up to date when the folder changed (see fs_find).
    mutable std::optional<FolderIndex> index;
    // A folder that a server's downloads go to: the files in it are the server's, and a script among
    // them runs with a server's trust whoever asks for it.
    bool downloads = false;

    const PackArchive* pack() const { return std::get_if<PackArchive>(&source); }
    const std::filesystem::path* folder() const { return std::get_if<std::filesystem::path>(&source); }
};

struct SearchPath {
    SearchPath() = default;
    explicit SearchPath(std::filesystem::path base) : base_dir(std::move(base)) {}

    std::filesystem::path base_dir;
    std::vector<std::filesystem::path> mod_roots;
    std::vector<std::string> game_dirs;
    std::vector<SearchPathEntry> entries;
    // Developer messages about what adding game directories found wrong, for the host to print and clear.
    std::vector<std::string> notes;
};

inline constexpr const char* kBaseGameDir = "kx1";

// A miss in a folder's index is checked against the disk again when it comes this long or more after
// the last check: files copied into a game folder while the program runs are found, and a run of misses
// (a level's lookups of optional files) costs a clock read each.
inline constexpr std::chrono::milliseconds kFolderRecheck{500};

struct FileHit {
    const SearchPathEntry* entry = nullptr;         // valid until the search path changes
    std::optional<std::filesystem::path> disk_path; // absent when the file lies in the entry's pack
};

// Where a file lies: on disk, or (no path) inside a pack.
struct FileLocation {
    std::optional<std::filesystem::path> disk_path;
    bool in_pack() const { return !disk_path.has_value(); }
};

struct FileGameDir {
    std::string game_dir;
    std::optional<std::filesystem::path> pack_path;
};

struct DirItem {
    std::filesystem::path path;
    uint64_t size = 0;
    bool is_dir = false;
};

// The game directory's index in game_dirs (also when it was added before); refused_name for a name
// that is not one plain folder, missing when no root holds it. Its numbered packs run from pak0.pak to
// the first number that is missing or does not open (that one and the later ones are left out, with a
// note); a pk3 that does not open is left out alone, with a note.
FileResult<uint64_t> fs_add_game_dir(SearchPath& sp, std::string_view name);
void fs_set_mod_list(SearchPath& sp, const std::vector<std::filesystem::path>& roots);
void fs_rescan(SearchPath& sp);

std::optional<FileHit> fs_find(const std::vector<SearchPathEntry>& entries, std::string_view game_path);
bool fs_exists(const SearchPath& sp, std::string_view game_path);
FileResult<std::vector<uint8_t>> fs_load_file(const SearchPath& sp, std::string_view game_path);
std::optional<FileLocation> fs_find_not_older(const SearchPath& sp, std::string_view game_path,
                                              std::optional<std::string_view> reference);
// Missing also when the companion comes from an earlier game directory than the main file.
FileResult<std::vector<uint8_t>> fs_load_if_not_older(const SearchPath& sp, std::string_view main_path,
                                                      std::string_view companion_path);
std::optional<FileGameDir> fs_file_game_dir(const SearchPath& sp, std::string_view game_path);
std::optional<uint64_t> fs_file_source_index(const SearchPath& sp, std::string_view game_path);
std::vector<std::string> fs_list_files(const SearchPath& sp, std::string_view prefix,
                                       std::string_view suffix);

std::optional<std::filesystem::path> dir_find_file(const std::filesystem::path& dir,
                                                   std::string_view game_path);

// Whether `parent` holds a folder (links followed) whose name is exactly `name`. A disk that folds case
// would take any spelling; another spelling does not count here, as on a disk that keeps case.
bool subfolder_exists(const std::filesystem::path& parent, std::string_view name);

Result<std::string> read_text_file(const std::filesystem::path& path);
Result<void> write_file_mkdirs(const std::filesystem::path& path, std::span<const uint8_t> bytes);
Result<void> fs_write_file(SearchPath& sp, const std::filesystem::path& path, std::span<const uint8_t> bytes);
Result<void> append_file_mkdirs(const std::filesystem::path& path, std::span<const uint8_t> bytes);
bool disk_path_exists(const std::filesystem::path& path);
Result<std::vector<DirItem>> list_dir(const std::filesystem::path& path);

} // namespace zcore
