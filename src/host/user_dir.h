// The user-data directory: the one folder below which everything the program writes for its user lives.
//
//   kProgramFolder, ends_in_program_folder(p)     the folder name every user-data directory ends in
//   EnvLookup, process_env()                      how the environment is read (tests pass their own)
//   platform_data_dir(env)                        XDG_DATA_HOME, HOME/.local/share, APPDATA, or "."
//   user_dir_default(env) / user_dir_normalise(p)
//   UserDirOverrides, user_dir_overrides()        the command-line and file roots (process-wide)
//   user_dir(ov, env) / user_data_root(ov, env)   the directory in use, and the root the browser shows
//   user_file_path(dir, name)                     a lower-cased name joined onto the directory
//   kDownloadsFolder, download_folder_path(dir, g) where a server's game folder of downloads lies
//   read_user_data_path(file), user_dir_startup   start-up: -userdir, then userdata.path
//   copy_dir_recursive, format_path_error          the tree copy of a directory move
//   paths_nested(a, b)                             one folder lies inside the other (links resolved)
//   UserDirRequest, apply_user_data_dir            moving the directory at run time
//   remove_userdir_option(args)                   the kept command line without -userdir
#pragma once

#include "zcore/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::host {

inline constexpr std::string_view kProgramFolder = "zorva-source-port";
inline constexpr std::string_view kUserDataPathFile = "userdata.path";

// Whether the last component (trailing separators aside) is the program folder, ASCII case ignored.
bool ends_in_program_folder(const std::filesystem::path& path);

// Reads one environment variable; absent when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_env();

std::filesystem::path platform_data_dir(const EnvLookup& env);
std::filesystem::path user_dir_default(const EnvLookup& env);
std::filesystem::path user_dir_normalise(const std::filesystem::path& path);

// The two roots that move the directory. Each sits behind its own lock so any thread may resolve the
// directory while the main thread moves it; the command-line root always wins.
class UserDirOverrides {
public:
    std::optional<std::filesystem::path> command_line_root() const;
    std::optional<std::filesystem::path> file_root() const;
    void set_command_line_root(std::optional<std::filesystem::path> root);
    void set_file_root(std::optional<std::filesystem::path> root);

private:
    mutable std::shared_mutex command_line_lock_;
    std::optional<std::filesystem::path> command_line_root_;
    mutable std::shared_mutex file_lock_;
    std::optional<std::filesystem::path> file_root_;
};

// The program's one set of overrides.
UserDirOverrides& user_dir_overrides();

std::filesystem::path user_dir(const UserDirOverrides& overrides, const EnvLookup& env);
std::filesystem::path user_data_root(const UserDirOverrides& overrides, const EnvLookup& env);

// `name` lower-cased and joined onto `dir`; refused when it would leave the directory.
zcore::Result<std::filesystem::path> user_file_path(const std::filesystem::path& dir, std::string_view name);

// The folder of the directory that every server's downloads go below. It is neither a game folder (where
// the user's configuration, saves and scripts lie, read with the user's trust) nor the "mods" root in
// which game directories are looked for.
inline constexpr std::string_view kDownloadsFolder = "downloads";

// The folder of a server's game directory `server_game_dir` (one plain folder name, lower-cased here)
// below kDownloadsFolder: never the directory's own game folder of that name. Refused when the name is
// not one plain folder name.
zcore::Result<std::filesystem::path> download_folder_path(const std::filesystem::path& dir,
                                                          std::string_view server_game_dir);

// The root named by a userdata.path file (first non-blank line, trimmed, normalised); absent for a
// missing, unreadable or blank file.
std::optional<std::filesystem::path> read_user_data_path(const std::filesystem::path& file);

// Start-up: the -userdir value (when given and non-empty) becomes the command-line root, and the
// userdata.path of the default directory sets the file root.
void user_dir_startup(UserDirOverrides& overrides, std::optional<std::string_view> userdir_option,
                      const EnvLookup& env);

std::string format_path_error(const std::filesystem::path& source, const std::filesystem::path& dest,
                              std::string_view error);

// Copies the tree below `source` into `dest`, keeping every file already there. Links are never followed
// or copied; an entry whose
// canonical path is `skip` is passed over; with `top_level`, userdata.path is passed over too.
zcore::Result<void> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& dest,
                                       const std::filesystem::path& skip, bool top_level);

// Whether one of the two folders lies strictly inside the other, after resolving links and "..": a copy
// from one into the other would copy a tree into itself.
bool paths_nested(const std::filesystem::path& a, const std::filesystem::path& b);

struct UserDirRequest {
    std::filesystem::path folder;
    bool copy_existing = false;
};

// The directory steps of `_apply_user_data_dir`: copy when asked, create the new directory, set the
// roots, and write or delete userdata.path unless headless. Returns the new directory; on error the
// caller prints "User data directory error: {}\n" with the text.
zcore::Result<std::filesystem::path> apply_user_data_dir(UserDirOverrides& overrides, const EnvLookup& env,
                                                         const UserDirRequest& request, bool headless);

// Removes each -userdir (ASCII case ignored) and the value after it from a kept command line.
void remove_userdir_option(std::vector<std::string>& args);

} // namespace zorva::host
