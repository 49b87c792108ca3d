// The weapon wheel and the slot keys: opening after a 0.2 s hold, pointing, what a release or a tap
// chooses, the slot keys through add-on weapons sharing a slot, cycling, and the drawn wheel's sizes.
#include "src/hud/wheel.h"

#include "tests/support/zorva_hud/pic_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <vector>

namespace zorva::hud {
namespace {

using host::WeaponSlotEntry;

constexpr uint16_t base(uint8_t n) {
    return static_cast<uint16_t>(n << 8);
}
constexpr uint16_t addon(uint8_t n) {
    return static_cast<uint16_t>(n << 8 | 1);
}

// Shotgun, nailgun and rocket launcher owned with ammo; the rocket launcher in hand.
zclient::ClientState armed() {
    zclient::ClientState cl;
    cl.items = 4096 | 1 | 4 | 32;
    cl.stats[6] = 10;
    cl.stats[7] = 20;
    cl.stats[8] = 5;
    cl.stats[9] = 1;
    cl.stats[10] = 32;
    return cl;
}

std::vector<WeaponSlotEntry> base_order() {
    std::vector<WeaponSlotEntry> o;
    for (uint8_t n = 1; n <= 8; ++n) o.push_back({base(n), n});
    return o;
}

struct Wheel {
    InventoryWheelState s;
    zclient::ClientState cl = armed();
    std::vector<WeaponSlotEntry> order = base_order();
    WheelPick frame(bool held, float dx = 0, float dy = 0, float dt = 0.05f) {
        return inventory_wheel_pick(s, dt, held, true, dx, dy, cl, order, kNoAddon);
    }
};

TEST(WeaponWheel, OpensAfterAFifthOfASecondOnTheWeaponInUse) {
    Wheel w;
    w.frame(true, 0, 0, 0.1f);
    EXPECT_FALSE(w.s.shown);
    w.frame(true, 0, 0, 0.1f);
    EXPECT_TRUE(w.s.shown) << "0.2 s opens it";
    ASSERT_TRUE(w.s.selection_valid);
    EXPECT_EQ(w.s.selection, 6u); // the rocket launcher's entry
    // Pointing: up is slot 0; a direction on a sector border takes the later slot clockwise.
    struct Case {
        float dx, dy;
        uint64_t selection;
    } cases[] = {{0, -1, 0}, {1, 0, 2}, {0, 1, 4}, {-1, 0, 6}, {0, 0, 6}, {0.38268343f, -0.92387953f, 1}};
    for (const auto& c : cases) {
        w.frame(true, c.dx, c.dy);
        EXPECT_EQ(w.s.selection, c.selection) << c.dx << "," << c.dy;
    }
}

TEST(WeaponWheel, AReleaseEquipsOnlyAWeaponThatCanBeUsedAndIsNotInHand) {
    struct Case {
        const char* what;
        float dx, dy; // toward slot i of 8: angle i x 45 degrees clockwise from the top
        uint8_t result, number;
    } cases[] = {
        {"the shotgun", 0.70710678f, -0.70710678f, 0, 2},
        {"the nailgun", 0.70710678f, 0.70710678f, 0, 4},
        {"the rocket launcher in hand", -1, 0, 2, 0},
        {"the grenade launcher not owned", -0.70710678f, 0.70710678f, 2, 0},
        {"the axe", 0, -1, 0, 1},
    };
    for (const auto& c : cases) {
        Wheel w;
        w.frame(true, 0, 0, 0.25f);
        w.frame(true, c.dx, c.dy);
        const WheelPick p = w.frame(false);
        EXPECT_EQ(p.result, c.result) << c.what;
        if (c.result != 2) {
            EXPECT_EQ(p.number, c.number) << c.what;
        }
        EXPECT_FALSE(w.s.shown);
    }
    // Out of shells, the shotgun is not equipped; a railgun with one cell neither.
    Wheel w;
    w.cl.stats[6] = 0;
    w.order.push_back({addon(4), 9});
    w.frame(true, 0, 0, 0.25f);
    w.frame(true, 0.70710678f * 0.5f, -0.70710678f); // slot 1 of 9 sits at 40 degrees
    EXPECT_EQ(w.frame(false).result, 2);
    w.frame(true, 0, 0, 0.25f);
    w.frame(true, -0.64278761f, -0.76604444f); // slot 8 of 9 at 320 degrees: the railgun
    EXPECT_EQ(w.s.selection, 8u);
    EXPECT_EQ(w.frame(false).result, 2) << "one cell is not enough";
}

TEST(WeaponWheel, ATapSwitchesBackToTheWeaponUsedBefore) {
    Wheel w;
    w.frame(false);     // the rocket launcher is current
    w.cl.stats[10] = 4; // the player changed to the nailgun
    w.frame(false);
    w.frame(true);
    const WheelPick p = w.frame(false);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.number, 7);
    // Once that weapon has run out, a tap does nothing.
    w.cl.stats[8] = 0;
    w.frame(true);
    EXPECT_EQ(w.frame(false).result, 2);
    // Not allowed (dead, a demo): closed, its copy of the order dropped.
    w.frame(true, 0, 0, 0.3f);
    inventory_wheel_pick(w.s, 0.05f, true, false, 0, 0, w.cl, w.order, kNoAddon);
    EXPECT_FALSE(w.s.shown);
    EXPECT_TRUE(w.s.slots.empty());
}

TEST(WeaponSlots, SlotKeysWalkThroughTheAddOnWeaponsOfTheirSlot) {
    zcore::CvarRegistry cvars;
    zcore::cvar_register(cvars, "addon_sticky_slot", "7", 0);
    zcore::cvar_register(cvars, "addon_railgun_slot", "0", 0); // counts as slot 1
    zcore::cvar_register(cvars, "addon_gel_slot", "11", 0);    // counts as slot 10
    const std::vector<uint8_t> present = {2, 4, 5};
    const zclient::ClientState cl = armed(); // the rocket launcher in hand
    WeaponSlotState s;
    auto press = [&](uint8_t slot_key, uint8_t impulse) {
        inventory_wheel_update(s, cvars, present, slot_key, impulse, cl);
        return impulse;
    };
    // 7 with the rocket launcher in hand takes the stickybomb launcher; 7 again returns.
    EXPECT_EQ(press(7, 0), 0);
    EXPECT_EQ(s.selected_addon, 2);
    EXPECT_EQ(press(7, 0), 7);
    EXPECT_EQ(s.selected_addon, kNoAddon);
    // 10 is the gel sprayer's slot; 9 holds nothing usable and sends nothing.
    EXPECT_EQ(press(10, 0), 0);
    EXPECT_EQ(s.selected_addon, 5);
    s = {};
    EXPECT_EQ(press(9, 0), 0);
    EXPECT_EQ(s.selected_addon, kNoAddon);
    // The railgun in slot 1 with one cell is not usable: key 1 takes the axe.
    EXPECT_EQ(press(1, 0), 1);
    // An impulse outside the slots passes unchanged; 10 without add-ons too.
    EXPECT_EQ(press(0, 11), 11);
    uint8_t next = 10;
    inventory_wheel_update(s, cvars, {}, 0, next, cl);
    EXPECT_EQ(next, 10);
}

TEST(WeaponSlots, NextAndPreviousCycleOverTheUsableWeapons) {
    zcore::CvarRegistry cvars;
    zcore::cvar_register(cvars, "addon_sticky_slot", "6", 0);
    const std::vector<uint8_t> present = {2};
    const zclient::ClientState cl = armed();
    WeaponSlotState s;
    // Usable in slot order: axe, shotgun, nailgun, stickybomb launcher (slot 6), rocket launcher.
    uint8_t impulse = 12;
    inventory_wheel_update(s, cvars, present, 0, impulse, cl);
    EXPECT_EQ(impulse, 0);
    EXPECT_EQ(s.selected_addon, 2) << "previous from the rocket launcher";
    impulse = 10;
    inventory_wheel_update(s, cvars, present, 0, impulse, cl);
    EXPECT_EQ(impulse, 7);
    EXPECT_EQ(s.selected_addon, kNoAddon);
    impulse = 10;
    inventory_wheel_update(s, cvars, present, 0, impulse, cl);
    EXPECT_EQ(impulse, 1) << "wraps to the axe";
}

TEST(WeaponWheel, TheDiscsShrinkWithTheSlotCountAndTheWheelDraws) {
    EXPECT_FLOAT_EQ(inventory_wheel_disc_size(8), 38);
    EXPECT_NEAR(inventory_wheel_disc_size(12), 30.16, 0.01);
    EXPECT_FLOAT_EQ(inventory_wheel_disc_size(16), 24);
    zsupport::LmpPicCache pics = zsupport::LmpPicCache::from_wad(zsupport::LmpPicCache::status_bar_wad());
    const zclient::ClientState cl = armed();
    InventoryWheelState s;
    zui::DrawContext ctx;
    ctx.width = 640;
    ctx.height = 480;
    inventory_wheel_draw(s, ctx, pics, {}, cl, false, 219);
    EXPECT_TRUE(ctx.commands.empty()) << "closed: nothing";
    s.shown = true;
    s.slots = base_order();
    s.selection_valid = true;
    s.selection = 6;
    inventory_wheel_draw(s, ctx, pics, {}, cl, false, 219);
    // The slot numbers 1..8 as glyphs, the selected one highlighted, and the rocket launcher's 5 rockets.
    std::vector<uint8_t> codes;
    for (const auto& c : ctx.commands)
        if (const auto* ch = std::get_if<zframe::DrawCharacter>(&c)) codes.push_back(ch->code);
    for (uint8_t d = 1; d <= 8; ++d)
        EXPECT_NE(std::find(codes.begin(), codes.end(), d == 7 ? '0' + d + 128 : '0' + d), codes.end())
            << int(d);
    EXPECT_NE(std::find(codes.begin(), codes.end(), '5'), codes.end());
}

} // namespace
} // namespace zorva::hud
