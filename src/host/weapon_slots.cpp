/*
 * Builds the weapon list by appending the base weapons, then the present add-ons with slots read
 * from console variables, and sorting the result by slot.
 */
#include "src/host/weapon_slots.h"

#include <algorithm>
#include <cmath>

namespace zorva::host {

std::vector<WeaponSlotEntry> weapon_slot_order_build(const zcore::CvarRegistry& cvars,
                                                     std::span<const uint8_t> present) {
    std::vector<WeaponSlotEntry> out;
    out.reserve(8 + present.size());
    for (uint16_t n = 1; n <= 8; ++n)
        out.push_back({static_cast<uint16_t>(n * 256), static_cast<uint8_t>(n)});
    for (uint8_t c : present) {
        // An add-on number past the table reads as 0 and so ends in slot 1.
        const float value = c < kAddonSlotVariables.size()
                                ? zcore::cvar_value(cvars, kAddonSlotVariables[c]).value_or(0.0f)
                                : 0.0f;
        // NaN reads as the lowest slot, like any value below 1.
        const float clamped = std::isnan(value) ? 1.0f : std::clamp(value, 1.0f, 10.0f);
        out.push_back({static_cast<uint16_t>(c * 256 + 1), static_cast<uint8_t>(std::trunc(clamped))});
    }
    // Stability keeps a base weapon ahead of the add-ons in its slot, and those in the order of
    // `present`.
    std::stable_sort(out.begin(), out.end(),
                     [](const WeaponSlotEntry& a, const WeaponSlotEntry& b) { return a.slot < b.slot; });
    return out;
}

} // namespace zorva::host
