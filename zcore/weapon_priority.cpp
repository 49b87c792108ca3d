/*
 * Turns loose text into a full order of the weapon numbers 1 to 8 and uses such an order to decide
 * on weapon switches. Parsing fills eight slots from the text first and from the default order
 * after, so its result holds each number once and survives formatting and parsing again. The
 * switch decision maps item bits to numbers and compares their positions.
 */
#include "zcore/weapon_priority.h"

#include <algorithm>

namespace zcore {

namespace {

// Must hold each number 1 to 8 once, or parsing could leave slots at 0, and must match
// kWeaponPriorityDefault, or an unset cvar and an empty one would give different orders.
constexpr WeaponPriority kDefaultOrder = {8, 7, 5, 6, 3, 4, 2, 1};

} // namespace

WeaponPriority weapon_priority_parse(std::string_view text) {
    WeaponPriority out{};
    size_t taken = 0;
    std::array<bool, 9> have{};
    size_t i = 0;
    while (i < text.size() && taken < 8) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        // A piece above 255 is ignored however long it runs; the value stops growing once past it.
        uint32_t v = 0;
        // The value can reach 2559 (255, then a 9) but not overflow; digits past that are still
        // consumed, so they do not start a new number.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            if (v <= 255) v = v * 10 + static_cast<uint32_t>(text[i] - '0');
        if (v >= 1 && v <= 8 && !have[v]) {
            have[v] = true;
            out[taken++] = static_cast<uint8_t>(v);
        }
    }
    for (uint8_t n : kDefaultOrder)
        if (taken < 8 && !have[n]) {
            have[n] = true;
            out[taken++] = n;
        }
    return out;
}

std::string weapon_priority_format(const WeaponPriority& priority) {
    std::string out;
    for (uint8_t n : priority) {
        if (!out.empty()) out += ' ';
        out += std::to_string(n);
    }
    return out;
}

WeaponPriority weapon_priority_from_cvar(const CvarRegistry& cvars) {
    if (auto index = cvar_find(cvars, "cl_weaponpriority"))
        return weapon_priority_parse(cvars.cvars[*index].text);
    return weapon_priority_parse(kWeaponPriorityDefault);
}

std::optional<uint8_t> weapon_number_of_bit(uint32_t bit) {
    switch (bit) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 4:
        return 4;
    case 8:
        return 5;
    case 16:
        return 6;
    case 32:
        return 7;
    case 64:
        return 8;
    case 4096:
        return 1;
    default:
        return std::nullopt;
    }
}

bool weapon_switch_preferred(bool enabled, const WeaponPriority& priority, uint32_t old_weapon,
                             uint32_t new_weapon, bool unmapped_answer, bool new_is_mod, bool old_is_mod) {
    if (!enabled) return false;
    // 0: no weapon number.
    uint8_t old_number = old_is_mod ? 0 : weapon_number_of_bit(old_weapon).value_or(0);
    uint8_t new_number = new_is_mod ? 0 : weapon_number_of_bit(new_weapon).value_or(0);
    if (new_number == 0) return unmapped_answer;
    if (old_number == 0) return false;
    auto old_at = std::find(priority.begin(), priority.end(), old_number);
    auto new_at = std::find(priority.begin(), priority.end(), new_number);
    if (new_at == priority.end()) return old_at != priority.end();
    // An earlier position wins. By default 8 is at 0 and 7 at 1, so going from bit 32 to bit 64 is
    // accepted; a switch to the same weapon is not.
    return old_at != priority.end() && new_at < old_at;
}

} // namespace zcore
