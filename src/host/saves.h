// Save files and autosaves in the current game's folder of the user-data directory.
//
//   save_name_valid(name)                      a stem that can never leave the save folder
//   save_name_from_text(text)                  any outside text (a map name) made into a valid stem
//   SaveKind, save_extension(kind)             "zsa" for a customized or split-screen game, else "sav"
//   save_folder(user_dir, game_dirs)           the folder every save of the running game lives in
//   save_file_path(folder, name, ext)          folder/name.ext, a typed ".sav"/".zsa" dropped first
//   save_files_remove(folder, name, keep)      both kinds of one name, except the kept one
//   save_delete(folder, name)                  both kinds and the thumbnail (the `_deletesave` work)
//   level_damage_marker / level_damage_read    the last line that carries the level's no-hit state
//   save_text_build(game_text, damage, tracking)
//   autosave_comment(trigger)                  the comment line of an autosave ("AUTOSAVE_Level_entry")
//   autosave_write(folder, keep, text, ext)    writes autosave0 and rotates up to ten of them
//   autosave_register_cvars / autosave_keep    the sv_autosave settings, and how many autosaves to keep
//   save_game_file_write(folder, name, ext, text)   a manual save, replaced whole
//   save_file_loadable(path, game), save_load_prepare(...)   what is checked before a game is torn down
#pragma once

#include "zcore/cvar.h"
#include "zcore/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::host {

bool save_name_valid(std::string_view name);
std::string save_name_from_text(std::string_view text);

struct SaveKind {
    bool custom_game = false;           // the server's custom-game flag
    std::size_t local_player_slots = 1; // split screen when two or more
};
std::string_view save_extension(const SaveKind& kind);

zcore::Result<std::filesystem::path> save_folder(const std::filesystem::path& user_dir,
                                                 const std::vector<std::string>& game_dirs);
zcore::Result<std::filesystem::path> save_file_path(const std::filesystem::path& folder,
                                                    std::string_view name, std::string_view extension);

// Deletes name.sav and name.zsa except the one whose extension is `keep`; a missing file is no error.
zcore::Result<void> save_files_remove(const std::filesystem::path& folder, std::string_view name,
                                      std::optional<std::string_view> keep);

// Refuses an invalid name; otherwise removes both kinds and, ignoring errors, the thumbnail.
zcore::Result<void> save_delete(const std::filesystem::path& folder, std::string_view name);

enum class LevelDamage : uint8_t { unhurt = 0, hurt = 1 };

std::string level_damage_marker(bool damage_taken, bool no_hit_tracking);
// The marker of a save text's last line, absent when the text carries none.
std::optional<LevelDamage> level_damage_read(std::string_view text);

std::string save_text_build(std::string_view save_game_text, bool damage_taken, bool no_hit_tracking);
std::string autosave_comment(std::string_view trigger);

inline constexpr int kMaxAutosaves = 10;

// `keep` is 1..10; the text is UTF-8 and is written as game text.
zcore::Result<void> autosave_write(const std::filesystem::path& folder, int keep, std::string_view text,
                                   std::string_view extension);

// Registers sv_autosave, sv_autosave_keep and the trigger switches (all archived) with their defaults.
void autosave_register_cvars(zcore::CvarRegistry& cvars);
// 0 when sv_autosave is 0, else sv_autosave_keep clamped to 0..10 and truncated; 0 means no autosaves.
int autosave_keep(const zcore::CvarRegistry& cvars);

// Writes a manual save as game text (folder made first), then removes the name's file of the other kind.
// Refuses a name that fails save_name_valid. Returns the written path.
zcore::Result<std::filesystem::path> save_game_file_write(const std::filesystem::path& folder,
                                                          std::string_view name, std::string_view extension,
                                                          std::string_view text);

// Whether the loader takes a save's front for `current_game`: its add-on block, then version 5, or version 6
// whose game line names the current game. `game_text` is the file's bytes (Latin-1).
bool save_text_loadable(std::string_view game_text, std::string_view current_game);
bool save_file_loadable(const std::filesystem::path& path, std::string_view current_game);

struct SaveLoadPlan {
    std::filesystem::path path;
    std::string text; // UTF-8
    std::optional<LevelDamage> damage;
};

// Everything `load` checks before it hands the text to the server: the file reads, its front is one the
// loader takes, and the current game's folder exists below one of `game_roots` (the base directory and the
// mod roots). The error text says which check failed, the loader's own reason included.
zcore::Result<SaveLoadPlan> save_load_prepare(const std::filesystem::path& path,
                                              std::string_view current_game,
                                              const std::vector<std::filesystem::path>& game_roots);

} // namespace zorva::host
