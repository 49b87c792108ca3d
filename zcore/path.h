// Game paths and user-file paths: the checks that keep a name from leaving the folder it is meant for.
//
//   game_path_check(path)          the game path with '\' as '/', or absent when it could leave its entry
//   game_path_ok(path)             the same test without the copy, for lookups
//   game_path_scan(path)           the same, and whether every part is a plain name
//   game_dir_name_ok(name)         whether a name can be a game directory (one plain folder name)
//   user_path_join(base, name)     base/name for files the program writes, refused unless it stays under base
//   path_text(path)                a disk path as UTF-8 text, for messages, names and files
//   path_from_text(text)           a disk path from UTF-8 text
//   (ascii_lower and ascii_iequals come with zcore/ascii.h)
//   (is_valid_utf8 and utf8_lossy, which every caller of these needs, come with zcore/game_text.h)
#pragma once

#include "zcore/ascii.h"
#include "zcore/game_text.h"
#include "zcore/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zcore {

// Refuses "..", a leading '/' (which also catches backslash prefixes such as \\server\share), a ':'
// anywhere (drive prefixes, alternate data streams), control characters, and the names Windows does not
// take as plain files: device names (con, nul, aux, prn, com1..com9, lpt1..lpt9, with any extension, in
// any case) and components ending in a dot or a blank. Every caller that turns a game name into a disk
// path uses it.
std::optional<std::string> game_path_check(std::string_view path);
bool game_path_ok(std::string_view path);

// game_path_ok, and whether every part of the path is a name (no empty part from "a//b" or a trailing
// '/', no "." part): lookups that key by the folded path can then use it as it stands.
struct GamePathScan {
    bool ok = false;
    bool plain_parts = false;
};
GamePathScan game_path_scan(std::string_view path);

// A game directory name is one folder below the base or a mod root: no separator, no "..", no ':', not
// absolute, not empty or ".", no control characters, no device name, no trailing dot or blank.
bool game_dir_name_ok(std::string_view name);

// `name` may hold subfolders ('/' or '\'); it is refused when absolute, when any part is "..", when a
// part is one game_path_check refuses on Windows' account (':', device names, a trailing dot or blank),
// or when the joined path would not lie under `base`.
Result<std::filesystem::path> user_path_join(const std::filesystem::path& base, std::string_view name);

// The narrow string() of a path and a path made from a narrow string go through the ANSI code page on
// Windows, which loses characters or throws; these two keep paths UTF-8 on every platform. On systems
// whose paths are bytes, the bytes pass as they are.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(std::string_view text);

} // namespace zcore
