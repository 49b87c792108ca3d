// The gameplay modifiers end to end: pickups the program's own item touch gives, infinite ammo,
// regeneration, air jumps, factors that are no number, and the modifier lines of a saved game.
#include "tests/support/zserver/addon_rig.h"
#include "zserver/addons.h"
#include "zserver/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using zcore::Vec3;
using zsupport::AddonRig;

std::string text_of(const zcore::CvarRegistry& cvars, std::string_view name) {
    const zcore::Cvar* c = zcore::cvar_get(cvars, name);
    return c ? c->text : std::string("<missing>");
}

struct ModifierRig {
    ModifierRig() {
        player = r.player(0, {0, 0, 24});
        r.physics(0.02); // the first frame only learns the player's values
    }
    // One frame in which the player walks into a pickup.
    void pick_up(float health, float shells = 0, float nails = 0) {
        r.item({0, 0, 0}, health, shells, nails);
        r.physics(0.02);
    }
    AddonRig r;
    uint32_t player = 0;
};

TEST(Modifiers, PickupsOfTheProgramsItemsAreScaled) {
    struct Case {
        const char* what;
        const char* cvar;
        const char* value;
        float health, shells, nails; // before
        float give_health, give_shells, give_nails;
        float health_after, shells_after, nails_after;
    } cases[] = {
        {"health x2 from 50 stops at 100", "modifier_health", "2", 50, 0, 0, 25, 0, 0, 100, 0, 0},
        {"health x2 from 90 keeps what the item gave", "modifier_health", "2", 90, 0, 0, 100, 0, 0, 190, 0,
         0},
        {"health x0.5", "modifier_health", "0.5", 50, 0, 0, 25, 0, 0, 63, 0, 0},
        {"health factor not a number acts as 0.5", "modifier_health", "nan", 50, 0, 0, 25, 0, 0, 63, 0, 0},
        {"ammo x4 up to the cap", "modifier_ammo", "4", 100, 20, 150, 0, 20, 40, 100, 100, 200},
        {"ammo factor not a number acts as 0.5", "modifier_ammo", "nan", 100, 20, 0, 0, 20, 0, 100, 30, 0},
        {"neutral", "modifier_ammo", "1", 100, 20, 0, 25, 20, 0, 125, 40, 0},
    };
    for (const Case& c : cases) {
        ModifierRig m;
        m.r.f.set(m.player, "health", c.health);
        m.r.f.set(m.player, "ammo_shells", c.shells);
        m.r.f.set(m.player, "ammo_nails", c.nails);
        m.r.physics(0.02); // learnt before the modifier is set
        m.r.cvar(c.cvar, c.value);
        m.pick_up(c.give_health, c.give_shells, c.give_nails);
        EXPECT_EQ(m.r.f.get(m.player, "health"), c.health_after) << c.what;
        EXPECT_EQ(m.r.f.get(m.player, "ammo_shells"), c.shells_after) << c.what;
        EXPECT_EQ(m.r.f.get(m.player, "currentammo"), c.shells_after) << c.what; // follows its ammo
        EXPECT_EQ(m.r.f.get(m.player, "ammo_nails"), c.nails_after) << c.what;
    }
}

TEST(Modifiers, NothingChangesOutsideACustomGameOrInDeathmatch) {
    for (int variant = 0; variant < 2; ++variant) {
        ModifierRig m;
        m.r.cvar("modifier_health", "2");
        if (variant == 0)
            m.r.sv().custom_game = false;
        else
            m.r.f.set_global("deathmatch", 1); // the program's own global decides
        m.r.f.set(m.player, "health", 50);
        m.r.physics(0.02);
        m.pick_up(25);
        EXPECT_EQ(m.r.f.get(m.player, "health"), 75.0f) << variant;
    }
}

TEST(Modifiers, InfiniteAmmoKeepsTheCountWhenFiring) {
    ModifierRig m;
    m.r.cvar("modifier_infiniteammo", "1");
    m.r.f.set(m.player, "ammo_shells", 30);
    m.r.f.set(m.player, "currentammo", 30);
    m.r.physics(0.02);
    m.r.f.set(m.player, "ammo_shells", 29); // a shot
    m.r.f.set(m.player, "currentammo", 29);
    m.r.physics(0.02);
    EXPECT_EQ(m.r.f.get(m.player, "ammo_shells"), 30.0f);
    EXPECT_EQ(m.r.f.get(m.player, "currentammo"), 30.0f);
}

TEST(Modifiers, RegeneratedHealthIsNoPickup) {
    ModifierRig m;
    m.r.cvar("modifier_regen", "1");
    m.r.cvar("modifier_health", "2");
    m.r.f.set(m.player, "health", 60);
    for (int i = 0; i < 60; ++i) m.r.physics(0.1);
    // 5 s without a hurt, then 0.5 a frame for the last nine or ten frames; were each regenerated half
    // taken for a doubled pickup, it would be past 70.
    EXPECT_GE(m.r.f.get(m.player, "health"), 64.5f);
    EXPECT_LE(m.r.f.get(m.player, "health"), 65.0f);
}

TEST(Modifiers, RegenerationStartsFiveSecondsAfterTheLastHurtAndStopsAt100) {
    ModifierRig m;
    m.r.cvar("modifier_regen", "1");
    m.r.f.set(m.player, "health", 60); // hurt now
    m.r.physics(0.1);
    for (int i = 0; i < 48; ++i) m.r.physics(0.1);
    EXPECT_EQ(m.r.f.get(m.player, "health"), 60.0f); // 4.9 s
    for (int i = 0; i < 3; ++i) m.r.physics(0.1);
    EXPECT_GT(m.r.f.get(m.player, "health"), 60.0f);
    for (int i = 0; i < 120; ++i) m.r.physics(0.1);
    EXPECT_EQ(m.r.f.get(m.player, "health"), 100.0f);
    m.r.f.set(m.player, "health", 150);
    m.r.physics(0.1);
    m.r.physics(0.1);
    EXPECT_EQ(m.r.f.get(m.player, "health"), 150.0f);
}

TEST(Modifiers, JumpsGivesAirJumpsUntilTheNextLandingOrDeepWater) {
    ModifierRig m;
    m.r.cvar("modifier_jumps", "3");
    m.r.f.set(m.player, "movetype", 0); // held where it is: the test sets its flags and water itself
    m.r.f.set(m.player, "button2", 1);
    auto try_jump = [&] {
        m.r.f.set(m.player, "flags", 8 | 4096); // in the air, jump released
        m.r.f.set_vec(m.player, "velocity", {0, 0, -50});
        m.r.physics(0.01);
        return m.r.f.get_vec(m.player, "velocity").z == 270.0f;
    };
    EXPECT_TRUE(try_jump());
    EXPECT_TRUE(try_jump());
    EXPECT_FALSE(try_jump()); // two more, not three
    m.r.f.set(m.player, "waterlevel", 2);
    m.r.physics(0.01);
    m.r.f.set(m.player, "waterlevel", 0);
    EXPECT_TRUE(try_jump());
    // The neutral value makes no air jump.
    m.r.cvar("modifier_jumps", "nan");
    m.r.f.set(m.player, "flags", 8 | 512);
    m.r.physics(0.01);
    EXPECT_FALSE(try_jump());
}

TEST(ModifierLines, ALoadStartsNeutralAndTakesOnlyGoodLines) {
    struct Case {
        const char* text;
        const char* ammo; // modifier_ammo afterwards
    } cases[] = {
        {"modifier modifier_ammo 2.5 extra\n", "2.5"}, {"modifier MODIFIER_AMMO 3\n", "1"},
        {"modifier modifier_ammo inf\n", "1"},         {"modifier modifier_ammo\n", "1"},
        {"modifier modifier_ammo 2e0\r\n", "2e0"},     {"", "1"},
    };
    for (const Case& c : cases) {
        AddonRig r;
        r.cvar("modifier_ammo", "3");
        r.cvar("modifier_regen", "1");
        zserver::modifiers_load(r.sv().cvars, c.text);
        EXPECT_EQ(text_of(r.sv().cvars, "modifier_ammo"), c.ammo) << c.text;
        EXPECT_EQ(text_of(r.sv().cvars, "modifier_regen"), "0") << c.text;
    }
}

TEST(ModifierLines, DefaultsGiveThirteenLinesInTableOrder) {
    AddonRig r;
    std::string lines = zserver::modifiers_save_lines(r.sv().cvars);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 13);
    EXPECT_EQ(lines.rfind("modifier modifier_damagetaken 1\n", 0), 0u);
    EXPECT_TRUE(lines.ends_with("modifier modifier_nosaves 0\n"));
    // Written then loaded, a changed set comes back.
    r.cvar("modifier_health", "0.5");
    std::string saved = zserver::modifiers_save_lines(r.sv().cvars);
    r.cvar("modifier_health", "2");
    zserver::modifiers_load(r.sv().cvars, saved);
    EXPECT_EQ(zserver::modifiers_save_lines(r.sv().cvars), saved);
}

} // namespace
