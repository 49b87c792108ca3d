// The save, load and delete-save commands.
//
//   local_game_saveable(sv, intermission)   a running level whose players are all alive
//   local_player_slots(host)                the server slots played on this machine: player 1 and the
//                                           seated split-screen players, never the remote ones
//   save_kind(host)                         what decides a save's extension in the running game
//   other_engine_save_dirs(base, game, env) where `load` also looks for a save of another engine
//   load_candidate(folder, name, ...)       the file `load` takes for a name, or none
//   host_config_save(host)                  config.cfg and its companions into the user-data directory;
//                                           the lines for standard error
//   save_command_bindings()                 the handlers (save, load, _deletesave, _apply_user_data_dir)
#pragma once

#include "src/host/save_list.h"
#include "src/host/saves.h"
#include "src/host/user_dir.h"

#include "zserver/records.h"
#include "zui/commands.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::program {

bool local_game_saveable(const zserver::Server& sv, bool intermission);

// In order: the base directory's game folder, the sister engine's user folder, the re-released edition's
// saved-games folders; each with the origin the save cards name.
std::vector<std::pair<std::filesystem::path, host::SaveOrigin>>
other_engine_save_dirs(const std::filesystem::path& base_dir, std::string_view game,
                       const host::EnvLookup& env);

std::optional<std::filesystem::path> load_candidate(const std::filesystem::path& folder,
                                                    std::string_view name,
                                                    const std::filesystem::path& base_dir,
                                                    std::string_view game, const host::EnvLookup& env);

struct Host;
std::vector<std::string> host_config_save(Host& host);

std::size_t local_player_slots(const Host& host);
host::SaveKind save_kind(const Host& host);

std::span<const zui::CommandBinding> save_command_bindings();

} // namespace zorva::program
