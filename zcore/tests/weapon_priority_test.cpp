/*
 * Pins down how a priority list is read from loose text, written back, taken from a cvar, and used
 * to accept or refuse a weapon switch. Lists are mostly compared in their formatted form, so a
 * failure message shows the order that came out.
 */
#include "zcore/weapon_priority.h"

#include <gtest/gtest.h>

using zcore::WeaponPriority;

namespace {

// In the first case the second 7 is a repeat and 9 and 0 are out of range, so 7 and 3 lead; the
// default order then adds 8 5 6 4 2 1.
TEST(WeaponPriority, ParseTakesTheTextsNumbersThenTheDefaultOrder) {
    struct Case {
        const char* text;
        const char* list;
    } cases[] = {{"7 7 9 0 3", "7 3 8 5 6 4 2 1"},
                 {"", "8 7 5 6 3 4 2 1"},
                 {"abc", "8 7 5 6 3 4 2 1"},
                 {"1,2;3", "1 2 3 8 7 5 6 4"},
                 {"300 2", "2 8 7 5 6 3 4 1"},
                 {"07 006", "7 6 8 5 3 4 2 1"},
                 {"1 2 3 4 5 6 7 8 8", "1 2 3 4 5 6 7 8"},
                 {"99999999999999999999999999999999999999 4", "4 8 7 5 6 3 2 1"}};
    for (const Case& c : cases)
        EXPECT_EQ(zcore::weapon_priority_format(zcore::weapon_priority_parse(c.text)), c.list) << c.text;
    WeaponPriority p = zcore::weapon_priority_parse("3 1 2");
    EXPECT_EQ(zcore::weapon_priority_parse(zcore::weapon_priority_format(p)), p);
}

TEST(WeaponPriority, FromTheCvarOrTheDefault) {
    zcore::CvarRegistry cvars;
    EXPECT_EQ(zcore::weapon_priority_format(zcore::weapon_priority_from_cvar(cvars)), "8 7 5 6 3 4 2 1");
    zcore::cvar_set_or_create(cvars, "cl_weaponpriority", "2 1", 0);
    EXPECT_EQ(zcore::weapon_priority_format(zcore::weapon_priority_from_cvar(cvars)), "2 1 8 7 5 6 3 4");
}

// The weapons are item bits: 32 is number 7 and 64 is number 8. The last three arguments are the
// answer for an unmapped new weapon, then whether the new and the old one are mod items.
TEST(WeaponPriority, SwitchPreferred) {
    WeaponPriority d = zcore::weapon_priority_parse("");
    EXPECT_TRUE(zcore::weapon_switch_preferred(true, d, 32, 64, false, false, false)); // rockets to lightning
    EXPECT_FALSE(zcore::weapon_switch_preferred(true, d, 32, 2, false, false, false)); // to the super shotgun
    EXPECT_FALSE(zcore::weapon_switch_preferred(false, d, 32, 64, false, false, false)); // switching off
    EXPECT_TRUE(zcore::weapon_switch_preferred(true, d, 32, 3, true, false, false));     // not one bit
    EXPECT_FALSE(zcore::weapon_switch_preferred(true, d, 32, 3, false, false, false));
    EXPECT_TRUE(zcore::weapon_switch_preferred(true, d, 32, 64, true, true, false));  // a mod item
    EXPECT_FALSE(zcore::weapon_switch_preferred(true, d, 32, 64, true, false, true)); // old one a mod item
    EXPECT_FALSE(zcore::weapon_switch_preferred(true, d, 3, 64, true, false, false)); // old not mapped
}

} // namespace
