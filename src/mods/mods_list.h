// The game directories installed on the player's machine, each with its title, a few lines of
// description and the base game it needs, read from the disk on every call.
//
//   ModEntry, ModBase
//   is_game_dir(folder)            a maps folder, a .pak or .pk3, or a progs.dat / csprogs.dat in it
//   mods_list_build(roots)         every game directory below the roots (the base directory, then the
//                                  user's mods folder), one entry per name, kx1 first, then by title
//   mod_required_packs(entry)      the command-line arguments that start the engine on it
//   mod_folder_name_usable(name)   a folder name that may stand in command text
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::mods {

// None, one of the three mission packs, or another installed game directory.
struct ModBase {
    enum class Kind : uint8_t { none, pack, dir } kind = Kind::none;
    std::string name; // the pack folder ("vorpalix", "vesko", "talvik") or the directory's name
    bool operator==(const ModBase&) const = default;
};

struct ModEntry {
    std::string name; // the folder name as found on disk
    std::string title;
    std::vector<std::string> description;
    ModBase base;
    std::vector<std::filesystem::path> locations; // every root's folder of that name, in root order
};

inline constexpr std::string_view kMissionPacks[] = {"vorpalix", "vesko", "talvik"};

bool is_game_dir(const std::filesystem::path& folder);
std::vector<ModEntry> mods_list_build(std::span<const std::filesystem::path> roots);
std::vector<std::string> mod_required_packs(const ModEntry& entry);

// Folder names reach command text ("game \"dir\"", "menu_mods \"folder\""): one holding '"', ';' or a
// control character, or starting with '-' or '+', is never listed.
bool mod_folder_name_usable(std::string_view name);

} // namespace zorva::mods
