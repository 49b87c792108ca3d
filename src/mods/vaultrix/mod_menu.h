// The mods pages' three lists under one state: the installed mods ("Map Packs"), the maps of one mod and
// the map archive. Each has a typed filter ranked by fuzzy_match, sort modes, 27 visible rows and a scroll
// bar; the keys hand back sounds, command texts and install requests for the host to carry out.
//
//   ModMenuList, ModMenuState, MenuEffect
//   modmenu_filter_mods / _maps, archive_filter(state, archive)   rebuild a list (cursor and scroll to 0)
//   modmenu_rebuild(state, archive, list)       the one of the three that rebuilds that list
//   modmenu_rows(state, archive, list)          the row count, the extra row included
//   modmenu_row_mod(state, row)                 the mod of a row of the installed list, none for the
//                                               archive row
//   modmenu_key(state, archive, list, key, effects)   one key or typed character; the list to show next
//   modmenu_header_click / modmenu_scroll / modmenu_scrollbar_drag / modmenu_scrollbar_thumb   the mouse
//   modmenu_select_mod(state, name), mod_dir_order(mod)
//   mods_stats_apply(state, archive, mods, times, game)   a fresh installed list with its statistics
//                                               times, the current game's row selected
//   modmenu_command(name, args)                 command text, each argument quoted
#pragma once

#include "src/host/player_stats.h"
#include "src/mods/map_list.h"
#include "src/mods/mods_list.h"
#include "src/mods/vaultrix/client.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zorva::vaultrix {

enum class ModMenuList : uint8_t { mods = 0, maps = 1, archive = 2 };
inline constexpr uint32_t kModMenuRows = 27;

struct ModMenuListView {
    std::string filter;
    std::vector<std::size_t> filtered; // indices into the list's entries, in display order
    uint8_t sort = 0;
    uint32_t cursor = 0, scroll = 0;
};

struct ModMenuState {
    std::vector<mods::ModEntry> mods;
    std::vector<int64_t> stats_times; // seconds since 1970 of each mod's statistics file, 0 for none
    std::string current_game = "kx1";
    ModMenuListView mods_view;
    std::size_t selected_mod = 0;
    std::vector<mods::MapListEntry> maps;
    host::PlayerStats map_stats;
    ModMenuListView maps_view;
    ModMenuListView archive_view;
    uint64_t archive_generation = 0; // the client's rows this view was built from
};

struct MenuEffect {
    enum class Kind : uint8_t { sound, command, install } kind = Kind::sound;
    std::string text;   // the sound's name or the command text
    ArchiveEntry entry; // the release to install
};
using MenuEffects = std::vector<MenuEffect>;

inline constexpr std::string_view kSoundMove = "misc/menu1.wav", kSoundConfirm = "misc/menu2.wav",
                                  kSoundSort = "misc/menu3.wav";

std::string modmenu_command(std::string_view name, std::initializer_list<std::string_view> args);

void modmenu_filter_mods(ModMenuState& s);
void modmenu_filter_maps(ModMenuState& s);
void archive_filter(ModMenuState& s, const ArchiveClient& archive);
void modmenu_rebuild(ModMenuState& s, const ArchiveClient& archive, ModMenuList list); // the list's own
// Moves a freshly fetched archive list into the rows and rebuilds the archive list: true when one came.
bool modmenu_archive_sync(ModMenuState& s, ArchiveClient& archive);

uint32_t modmenu_rows(const ModMenuState& s, ModMenuList list);
std::optional<std::size_t> modmenu_row_mod(const ModMenuState& s, uint32_t row);
// The map of a maps-list row, none for the launch row.
std::optional<std::size_t> modmenu_row_map(const ModMenuState& s, uint32_t row);
ModMenuListView& modmenu_view(ModMenuState& s, ModMenuList list);
const ModMenuListView& modmenu_view(const ModMenuState& s, ModMenuList list);
std::string_view modmenu_sort_name(ModMenuList list, uint8_t sort);

// None: leave the mods pages.
std::optional<ModMenuList> modmenu_key(ModMenuState& s, const ArchiveClient& archive, ModMenuList list,
                                       int32_t key, MenuEffects& effects);

bool modmenu_header_click(ModMenuState& s, const ArchiveClient& archive, ModMenuList list, float x, float y,
                          MenuEffects& effects);
void modmenu_scroll(ModMenuState& s, ModMenuList list, bool up);
uint32_t modmenu_scrollbar_drag(ModMenuState& s, ModMenuList list, float mouse_y, float grab_offset);
struct ScrollbarThumb {
    bool scrolls = false;
    float x = 0, track_top = 64, track_height = 270, thumb_top = 64, thumb_height = 0;
};
ScrollbarThumb modmenu_scrollbar_thumb(const ModMenuState& s, ModMenuList list);

bool modmenu_select_mod(ModMenuState& s, std::string_view name);

struct ModDirOrder {
    uint8_t klass = 2;
    uint8_t position = 0;
    std::string key;
    auto operator<=>(const ModDirOrder&) const = default;
};
ModDirOrder mod_dir_order(const mods::ModEntry& mod);

void mods_stats_apply(ModMenuState& s, std::vector<mods::ModEntry> mods, std::vector<int64_t> times,
                      std::string_view current_game);

} // namespace zorva::vaultrix
