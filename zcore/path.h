// Game paths and user-file paths: the checks that keep a name from leaving the folder it is meant for.
//
//   game_path_check(path)          the game path with '\' as '/', or absent when it could leave its entry
//   game_path_ok(path)             the same test without the copy, for lookups
//   game_path_scan(path)           the same, and whether every part is a plain name
//   game_dir_name_ok(name)         whether a name can be a game directory (one plain folder name)
//   created_name_chars_ok(name)    whether a name the program creates is free of what no system takes
//   file_name_check(name)          one file name made from outside text (no folders), or why not
//   user_path_join(base, name)     base/name for files the program writes, refused unless it stays under base
//   command_file_path(base, name, users_own)   a written file's name argument: the user's own absolute
//                                  path as given, anything else through user_path_join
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

// Names the program creates hold no control byte and none of < > " | ? *, on every system: a name that
// works on Linux then works on Windows too.
bool created_name_chars_ok(std::string_view name);

// One file name from text the program does not control (a screenshot, save or demo name): not empty,
// not "." or "..", no '/' or '\', the characters above refused, and nothing Windows would open as
// something else: no ':' (a drive prefix such as "C:x", or a stream), no device name (con, nul, aux,
// prn, com1..com9, lpt1..lpt9, with any extension), no trailing dot or blank.
Result<void> file_name_check(std::string_view name);

// `name` may hold subfolders ('/' or '\'); it is refused when absolute, when any part is "..", when a
// part is one file_name_check refuses, or when the joined path would not lie under `base`. An empty base
// leaves the result relative (to the current directory).
Result<std::filesystem::path> user_path_join(const std::filesystem::path& base, std::string_view name);

// The file argument of a command that writes the file it names: with `users_own` (the user's own text)
// an absolute path stays as given, its parts checked only for what created_name_chars_ok refuses;
// every other name goes through user_path_join onto `base`.
Result<std::filesystem::path> command_file_path(const std::filesystem::path& base, std::string_view name,
                                                bool users_own);

// The narrow string() of a path and a path made from a narrow string go through the ANSI code page on
// Windows, which loses characters or throws; these two keep paths UTF-8 on every platform. On systems
// whose paths are bytes, the bytes pass as they are.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(std::string_view text);

} // namespace zcore
