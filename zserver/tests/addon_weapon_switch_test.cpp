// A pickup's weapon switch judged by the player's settings.
#include "zserver/addons.h"

#include "tests/support/zserver/server_fixture.h"

#include <gtest/gtest.h>

using namespace zserver;
using zsupport::ServerFixture;

namespace {

// The rockets (12) and shells (30) differ, so a restore that reads the wrong ammo field shows up
// in currentammo.
struct Pickup {
    Pickup() {
        f.connect(0, 0, true);
        f.set(p, "health", 100);
        f.set(p, "weapon", 32); // the rocket launcher
        f.set(p, "items", 32 | 0x400);
        f.set(p, "ammo_rockets", 12);
        f.set(p, "ammo_shells", 30);
        f.set(p, "currentammo", 12);
        // Not 0, because pick_up writes 0 here and only a restored frame can then read 3.
        f.set(p, "weaponframe", 3);
    }
    // The program switches to the new weapon, as its pickup code does.
    void pick_up(int32_t bit, int32_t ammo_bit, float ammo) {
        // This has to come before the writes below, which overwrite the old weapon, ammo bit and
        // frame.
        snap = weapon_switch_snapshot(f.vm(), f.sv.level.fields, p);
        f.set(p, "weapon", static_cast<float>(bit));
        // The mask clears the four ammo bits 0x100 to 0x800 before the new one goes in: 32 | 0x400
        // with gun 2 and ammo 0x100 becomes 32 | 2 | 0x100.
        f.set(p, "items", static_cast<float>((int32_t(f.get(p, "items")) & ~0xF00) | bit | ammo_bit));
        f.set(p, "currentammo", ammo);
        f.set(p, "weaponframe", 0);
        weapon_switch_on_pickup(snap, f.vm(), f.sv.level.fields, f.sv.cvars, p);
    }
    ServerFixture f;
    uint32_t p = ServerFixture::player(0);
    WeaponSwitchSnapshot snap;
};

TEST(WeaponSwitch, TheLightningGunStandsAndTheSuperShotgunIsUndone) {
    Pickup a;
    a.pick_up(64, 0x800, 50);
    EXPECT_EQ(a.f.get(a.p, "weapon"), 64.0f);

    Pickup b;
    b.pick_up(2, 0x100, 30);
    EXPECT_EQ(b.f.get(b.p, "weapon"), 32.0f);
    EXPECT_EQ(int32_t(b.f.get(b.p, "items")), 32 | 2 | 0x400); // the old ammo bit back, the gun kept
    EXPECT_EQ(b.f.get(b.p, "currentammo"), 12.0f);             // from ammo_rockets
    EXPECT_EQ(b.f.get(b.p, "weaponframe"), 3.0f);
}

TEST(WeaponSwitch, AutoswitchRoundsAndADyingPlayerIsLeftAlone) {
    struct Case {
        const char* autoswitch;
        float weapon;
    } cases[] = {{"0", 32}, {"0.4", 32}, {"0.6", 64}, {"nan", 32}};
    // The setting acts as rounded to a whole number: 0.4 counts as 0 and undoes the switch, 0.6
    // counts as 1 and lets it stand. A nan counts as off.
    for (const Case& c : cases) {
        Pickup k;
        zcore::cvar_set(k.f.sv.cvars, "cl_autoswitch", c.autoswitch);
        k.pick_up(64, 0x800, 50);
        EXPECT_EQ(k.f.get(k.p, "weapon"), c.weapon) << c.autoswitch;
    }
    // The steps of pick_up are done by hand, since health must fall to 0 between the snapshot and
    // the check. For a living player the same setting would bring back 32.
    Pickup dying;
    zcore::cvar_set(dying.f.sv.cvars, "cl_autoswitch", "0");
    dying.snap = weapon_switch_snapshot(dying.f.vm(), dying.f.sv.level.fields, dying.p);
    dying.f.set(dying.p, "weapon", 64);
    dying.f.set(dying.p, "health", 0);
    weapon_switch_on_pickup(dying.snap, dying.f.vm(), dying.f.sv.level.fields, dying.f.sv.cvars, dying.p);
    EXPECT_EQ(dying.f.get(dying.p, "weapon"), 64.0f);
}

} // namespace
