// The order of the weapons by slot: the eight base weapons in their slots 1..8 and each present add-on
// weapon in the slot its console variable gives it, several to a slot in a stable order.
//
//   WeaponSlotEntry           weapon (number x 256 + kind: 0 base, 1 add-on) and slot 1..10
//   kAddonSlotVariables       the slot variable of every add-on number 0..7
//   weapon_slot_order_build(cvars, present)   every weapon in slot order, recomputed at each call
#pragma once

#include "zcore/cvar.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::host {

struct WeaponSlotEntry {
    uint16_t weapon = 0;
    uint8_t slot = 0;
    friend bool operator==(const WeaponSlotEntry&, const WeaponSlotEntry&) = default;
};

inline constexpr std::array<std::string_view, 8> kAddonSlotVariables = {
    "addon_portalgun_slot", "addon_boomerang_slot", "addon_sticky_slot", "addon_hookshot_slot",
    "addon_railgun_slot",   "addon_gel_slot",       "addon_washer_slot", "addon_cable_slot"};

// present: the add-on numbers whose weapons are enabled, as the host's add-on switches list them.
std::vector<WeaponSlotEntry> weapon_slot_order_build(const zcore::CvarRegistry& cvars,
                                                     std::span<const uint8_t> present);

} // namespace zorva::host
