// The add-on block in front of a saved game's classic text: enabled add-ons, their state lines, the
// custom-game settings, the modifiers and the slot and game-mode values of a multi-player local game.
//
//   kAddonNames, addon_index_by_name(name)   the short names of the add-on weapons, indices 0..7
//   kAddonToggleCvars                        the cvar that enables each add-on, by index
//   kAddonSettings                           the eight custom-game settings a save restores, with defaults
//   PlayersInfo                              the values of a "players" line
//   AddonBlockData, AddonBlockRead           a parsed block and the classic text behind it
//   addon_block_write(toys, portal, other, classic)   the block, then the classic text
//   addon_block_read(text)                   no block, a parsed block, or the header's error
//   addon_settings_restore(cvars, other)     the settings back to defaults, then the "setting" lines
//   save_text_lines(text)                    the lines of a text: split at line feeds, one CR dropped
//   save_split_words(text)                   the words of a text between Unicode white space
//   save_parse_f32(word) / save_parse_f64    a whole word as a number (an optional '+', inf and nan too)
#pragma once

#include "zcore/cvar.h"
#include "zcore/result.h"
#include "zserver/addons.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {

inline constexpr std::string_view kAddonBlockMagic = "VEMADDONS";
inline constexpr uint32_t kAddonBlockVersion = 1;

inline constexpr std::array<std::string_view, 8> kAddonNames = {
    "portalgun", "boomerang", "sticky", "hookshot", "railgun", "gel", "washer", "cable",
};

inline constexpr std::array<std::string_view, 8> kAddonToggleCvars = {
    "addon_portalgun", "addon_boomerang", "addon_sticky", "addon_hookshot",
    "addon_railgun",   "addon_gel",       "addon_washer", "addon_cable",
};

struct AddonSetting {
    std::string_view name;
    std::string_view default_text;
};

inline constexpr std::array<AddonSetting, 8> kAddonSettings = {{
    {"addon_dodge", "0"},
    {"addon_projectile_shotguns", "0"},
    {"addon_shotgun_speed", "10000"},
    {"addon_bullet_time", "0"},
    {"addon_bullet_time_toggle", "0"},
    {"addon_bullet_time_meter", "1"},
    {"addon_bullet_time_duration", "5"},
    {"addon_bullet_time_regen", "1"},
}};

using PlayersInfo = PlayersLine;

struct AddonBlockData {
    std::optional<PlayersInfo> players; // the last "players" line; a malformed one clears it
    std::vector<uint8_t> toys;          // add-on indices in line order, repeats kept
    std::string portal_text;            // each line after "portal ", with a line feed
    std::string other_text;             // every other line holding a space, whole, with a line feed
    bool vanilla = false;
};

struct AddonBlockRead {
    std::optional<AddonBlockData> block; // none: the text has no block
    std::string_view classic;            // a view into the text given to addon_block_read
};

std::optional<uint8_t> addon_index_by_name(std::string_view name);

std::string addon_block_write(std::span<const uint8_t> toys, std::optional<std::string_view> portal_text,
                              std::string_view other_text, std::string_view classic);
zcore::Result<AddonBlockRead> addon_block_read(std::string_view text);
void addon_settings_restore(zcore::CvarRegistry& cvars, std::string_view other_text);

std::vector<std::string_view> save_text_lines(std::string_view text);
std::vector<std::string_view> save_split_words(std::string_view text);
std::optional<float> save_parse_f32(std::string_view word);
std::optional<double> save_parse_f64(std::string_view word);

} // namespace zserver
