// The weapon slot order over the add-on slot variables.
#include "src/host/weapon_slots.h"

#include <gtest/gtest.h>

namespace zorva::host {
namespace {

// The number sits in the high byte and kind 0 in the low one, so base(3) is 768.
constexpr uint16_t base(uint16_t n) {
    return static_cast<uint16_t>(n * 256);
}
// Kind 1 goes in the low byte, so addon(0) is 1 and addon(6) is 1537.
constexpr uint16_t addon(uint16_t c) {
    return static_cast<uint16_t>(c * 256 + 1);
}

zcore::CvarRegistry slot_defaults() {
    zcore::CvarRegistry cvars;
    // The string at index i is the slot of add-on i, in the order of kAddonSlotVariables.
    const char* defaults[] = {"9", "1", "6", "1", "8", "9", "5", "8"};
    for (size_t i = 0; i < kAddonSlotVariables.size(); ++i)
        zcore::cvar_register(cvars, kAddonSlotVariables[i], defaults[i], zcore::CVAR_ARCHIVE);
    return cvars;
}

std::vector<uint16_t> weapons(const std::vector<WeaponSlotEntry>& order) {
    std::vector<uint16_t> out;
    for (const auto& e : order) out.push_back(e.weapon);
    return out;
}

TEST(WeaponSlotOrder, BaseWeaponsAloneAndEveryAddonWithTheDefaults) {
    auto cvars = slot_defaults();
    auto none = weapon_slot_order_build(cvars, {});
    ASSERT_EQ(none.size(), 8u);
    for (uint16_t n = 1; n <= 8; ++n)
        EXPECT_EQ(none[n - 1], (WeaponSlotEntry{base(n), static_cast<uint8_t>(n)}));

    const std::vector<uint8_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
    // Slot 1 holds base weapon 1, then add-ons 1 and 3; slot 9 has no base weapon and ends the
    // list with add-ons 0 and 5. Within a slot the base weapon leads and the add-ons follow in the
    // order of `all`.
    const std::vector<uint16_t> expected = {base(1),  addon(1), addon(3), base(2),  base(3), base(4),
                                            base(5),  addon(6), base(6),  addon(2), base(7), base(8),
                                            addon(4), addon(7), addon(0), addon(5)};
    EXPECT_EQ(weapons(weapon_slot_order_build(cvars, all)), expected);
}

TEST(WeaponSlotOrder, SlotValuesAreClampedAndTruncated) {
    struct Case {
        const char* value;
        uint8_t slot;
        size_t position; // of the washer among base weapons 1..8
    };
    // Slot 10 lands behind the eight base weapons, at index 8. The value 2.7 gives slot 2, so the
    // washer follows base weapons 1 and 2.
    for (const Case& c : {Case{"10", 10, 8}, Case{"12", 10, 8}, Case{"0", 1, 1}, Case{"-3", 1, 1},
                          Case{"2.7", 2, 2}, Case{"nan", 1, 1}}) {
        SCOPED_TRACE(c.value);
        auto cvars = slot_defaults();
        zcore::cvar_set(cvars, "addon_washer_slot", c.value);
        const uint8_t washer[] = {6};
        auto order = weapon_slot_order_build(cvars, washer);
        ASSERT_EQ(order.size(), 9u);
        EXPECT_EQ(order[c.position], (WeaponSlotEntry{addon(6), c.slot}));
    }
}

TEST(WeaponSlotOrder, AnUnregisteredVariableReadsZeroAndRepeatsGiveTwoEntries) {
    // Nothing is registered, so the lookup falls back to 0, which is clamped up to slot 1.
    zcore::CvarRegistry empty;
    const uint8_t twice[] = {4, 4};
    auto order = weapon_slot_order_build(empty, twice);
    ASSERT_EQ(order.size(), 10u);
    EXPECT_EQ(order[1], (WeaponSlotEntry{addon(4), 1}));
    EXPECT_EQ(order[2], (WeaponSlotEntry{addon(4), 1}));
}

} // namespace
} // namespace zorva::host
