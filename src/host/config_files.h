// Configuration files written at exit and read at start-up: global.cfg in the user-data directory,
// config.cfg in the game's folder, console_history.txt in the base game's folder.
//
//   current_game_folder(game_dirs)         the last game directory, or kx1
//   config_register_cvars(cvars)           bugreport_dir: empty, no flags (global.cfg is its one store)
//   global_cfg_text / config_cfg_text / console_history_text    the exact file contents
//   ConfigSaveInput, config_save           writes the three files; returns what goes to standard error
//   global_cfg_bugreport_dir(text)         the bug-report folder a global.cfg sets, if any
//   console_history_parse(text)            the input history a history file gives
//   config_cfg_find(user_dir, game_dirs)   the configuration a game inherits from the one it builds on
//   config_read_startup(user_dir, game_dirs)   what host initialisation takes from these files
//
// Every file is replaced whole through a temporary file beside it, so a failed write keeps the old one.
#pragma once

#include "zcore/cvar.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::host {

inline constexpr std::size_t kHistoryFileEntries = 1000;

std::string current_game_folder(const std::vector<std::string>& game_dirs);
void config_register_cvars(zcore::CvarRegistry& cvars);

std::string global_cfg_text(std::string_view bugreport_dir);
std::string config_cfg_text(const std::vector<std::string>& binding_lines,
                            const std::vector<std::string>& archived_cvar_lines);
// The newest kHistoryFileEntries entries, oldest first, one per line.
std::string console_history_text(const std::vector<std::string>& history);

struct ConfigSaveInput {
    std::filesystem::path user_dir;
    std::vector<std::string> game_dirs;
    bool headless = false;
    const zcore::CvarRegistry* cvars = nullptr;        // bugreport_dir and the archived cvars
    std::vector<std::string> binding_lines;            // the first player's bindings, "unbindall" first
    const std::vector<std::string>* history = nullptr; // the console's input history, oldest first
};

// Writes global.cfg, config.cfg and console_history.txt in that order; nothing while headless. Returns
// the lines the caller prints to standard error (the console may already be gone at shutdown).
std::vector<std::string> config_save(const ConfigSaveInput& input);

std::optional<std::string> global_cfg_bugreport_dir(std::string_view text);
std::vector<std::string> console_history_parse(std::string_view text);

struct InheritedConfig {
    std::string game_dir; // as the game-directory list holds it
    std::string text;
};

// Nothing when the current game has its own config.cfg (a regular file); otherwise the first readable
// config.cfg of the games before it, nearest first.
std::optional<InheritedConfig> config_cfg_find(const std::filesystem::path& user_dir,
                                               const std::vector<std::string>& game_dirs);

// Whether the current game's own config.cfg in the user-data directory is a regular file.
bool config_cfg_present(const std::filesystem::path& user_dir, const std::vector<std::string>& game_dirs);

// What host initialisation reads back: the bug-report folder of global.cfg (absent when the file or the
// line is missing), the console history of kx1/console_history.txt, and whether the running game has no
// configuration at all yet (neither its own config.cfg nor one to inherit).
struct ConfigStartup {
    std::optional<std::string> bugreport_dir;
    std::vector<std::string> history;
    bool no_config_yet = false;
};
ConfigStartup config_read_startup(const std::filesystem::path& user_dir,
                                  const std::vector<std::string>& game_dirs);

} // namespace zorva::host
