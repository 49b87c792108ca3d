// Base-directory discovery: where the game data is when the user does not say.
//
//   DiscoveryEnv                      the environment variables and current folder the search reads;
//                                     DiscoveryEnv::from_process() in the program, made up in tests
//   fs_find_base_dir(env)             ZORVA_BASEDIR, the current folder, the store and install folders;
//                                     a clear "not found" (FileFailure::missing) when nothing is found, and
//                                     the caller decides whether to go on with "."
//   base_dir_accept(env, candidate)   the base directory at or up to two levels below a candidate
//   steam_library_dirs(root, out)     two candidates per Steam library listed under a Steam root
//   rerelease_save_dirs(env)          the re-released edition's existing saved-games folders
//
// Only reads the disk; a place that cannot be read is passed over.
#pragma once

#include "zcore/file_error.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zcore {

// Names that belong to outside parties.
inline constexpr std::string_view kSteamFlatpakAppId = "com.valvesoftware.Steam";
inline constexpr std::string_view kSteamGameAppId = "2310";
// The maker folder of the re-released edition's saved games is not known; the saved-games search that
// needs it is skipped while this is empty.
inline constexpr std::string_view kRereleaseMakerFolder = "";

struct DiscoveryEnv {
    std::map<std::string, std::string, std::less<>> vars;
    std::filesystem::path current_dir; // what "." and other relative candidates are resolved against

    static DiscoveryEnv from_process();
    std::optional<std::string> get(std::string_view name) const;
};

FileResult<std::filesystem::path> fs_find_base_dir(const DiscoveryEnv& env = DiscoveryEnv::from_process());
std::optional<std::filesystem::path> base_dir_accept(const DiscoveryEnv& env,
                                                     const std::filesystem::path& candidate);
void steam_library_dirs(const std::filesystem::path& steam_root,
                        std::vector<std::filesystem::path>& candidates);
std::vector<std::filesystem::path>
rerelease_save_dirs(const DiscoveryEnv& env = DiscoveryEnv::from_process());
// The same search with a given maker folder (empty: nothing is searched).
std::vector<std::filesystem::path> rerelease_save_dirs_for_maker(const DiscoveryEnv& env,
                                                                 std::string_view maker_folder);

} // namespace zcore
