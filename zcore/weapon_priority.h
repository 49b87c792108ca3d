// The weapon priority list and the decision whether a weapon switch on pickup stands; shared by the
// server's physics frame, the host frame and the weapon priority menu page.
//
//   WeaponPriority                       the weapon numbers 1..8, highest priority first, each once
//   weapon_priority_parse(text)          any text: its numbers 1..8 in order, then the rest by default
//   weapon_priority_format(p)            "8 7 5 6 3 4 2 1" style
//   weapon_priority_from_cvar(cvars)     the parsed cl_weaponpriority, or the default
//   weapon_number_of_bit(bit)            the weapon number of one weapon item bit (none for any other value)
//   weapon_switch_preferred(...)         whether a switch to the new weapon stands
#pragma once

#include "zcore/cvar.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zcore {

using WeaponPriority = std::array<uint8_t, 8>;

inline constexpr std::string_view kWeaponPriorityDefault = "8 7 5 6 3 4 2 1";

WeaponPriority weapon_priority_parse(std::string_view text);
std::string weapon_priority_format(const WeaponPriority& priority);
WeaponPriority weapon_priority_from_cvar(const CvarRegistry& cvars);
std::optional<uint8_t> weapon_number_of_bit(uint32_t bit);
bool weapon_switch_preferred(bool enabled, const WeaponPriority& priority, uint32_t old_weapon,
                             uint32_t new_weapon, bool unmapped_answer, bool new_is_mod, bool old_is_mod);

} // namespace zcore
