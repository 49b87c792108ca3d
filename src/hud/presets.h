// HUD presets: the two built-in layouts and the user's named layouts in the `hud_presets` folder of the
// user-data directory, one "<name>.hud" file each holding the layout line.
//
//   HudPreset, kHudPresetFolder, kHudPresetMaxBytes
//   hud_preset_name_clean(text) / hud_preset_is_builtin(text)
//   hud_preset_list_load(folder) / hud_preset_list_load_user(user_dir)
//   hud_preset_list_upsert(list, name, layout)      index of the added or replaced preset, or nothing
//   hud_preset_write(folder, preset) / hud_preset_save_file(user_dir, preset)
//   hud_preset_remove(folder, name) / hud_preset_delete_file(user_dir, name)
//   hud_layout_store(cvars, elements)               the layout in force as an unnamed user layout
//   HudPresetMemory, hud_preset_rules_apply(memory, cvars, list)   a changed `hud_preset` or name puts
//                                                   that preset's layout into `hud_layout`
#pragma once

#include "src/hud/layout.h"

#include "zcore/cvar.h"
#include "zcore/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::hud {

struct HudPreset {
    std::string name;
    std::string layout;
    bool operator==(const HudPreset&) const = default;
};

inline constexpr std::string_view kHudPresetFolder = "hud_presets";
// A preset is one short line; a bigger file is not one of ours and is skipped unread.
inline constexpr uint64_t kHudPresetMaxBytes = 64 * 1024;

std::string hud_preset_name_clean(std::string_view text);
bool hud_preset_is_builtin(std::string_view text);

std::vector<HudPreset> hud_preset_list_load(const std::filesystem::path& folder);
std::vector<HudPreset> hud_preset_list_load_user(const std::filesystem::path& user_dir);
std::optional<std::size_t> hud_preset_list_upsert(std::vector<HudPreset>& list, std::string_view name,
                                                  std::string_view layout);

zcore::Result<void> hud_preset_write(const std::filesystem::path& folder, const HudPreset& preset);
zcore::Result<void> hud_preset_save_file(const std::filesystem::path& user_dir, const HudPreset& preset);
zcore::Result<void> hud_preset_remove(const std::filesystem::path& folder, std::string_view name);
zcore::Result<void> hud_preset_delete_file(const std::filesystem::path& user_dir, std::string_view name);

void hud_layout_store(zcore::CvarRegistry& cvars, const std::vector<HudElement>& elements);

// What the rules saw of `hud_preset` and `hud_preset_name` last frame.
struct HudPresetMemory {
    bool seen = false;
    float value = 0;
    std::optional<std::string> name;
};
void hud_preset_rules_apply(HudPresetMemory& memory, zcore::CvarRegistry& cvars,
                            const std::vector<HudPreset>& list);

} // namespace zorva::hud
