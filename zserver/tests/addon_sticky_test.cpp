// The sticky launcher: charging and firing, sticking and riding, the 64-bomb limit and the blasts.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"
#include "zserver/local_game.h"

#include "tests/support/map_builder.h"
#include "tests/support/zserver/addon_rig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zserver;
using zcore::Vec3;
using zsupport::AddonRig;

namespace {

// A server of one slot whose player holds 100 rockets and stands ready to fire. The step in the
// constructor syncs the client with the empty bomb list and its lines are thrown away, so later
// lines are changes and not the opening clear.
struct Launcher {
    explicit Launcher(std::optional<zsupport::MapBuilder> map = std::nullopt)
        : r(zsupport::rig_options(1, map)) {
        r.cvar("addon_sticky", "1");
        r.cvar("sv_gravity", "800");
        p = r.player(0, {0, 0, 24});
        r.f.set(p, "ammo_rockets", 100);
        r.f.set(p, "weapon", 32);
        r.step();
        r.lines(0);
    }
    StickyState& state() { return r.sv().loaded_map->addons.sticky; }
    // One call is one frame with the launcher in hand. Passing 0 lets go of the buttons but not of
    // the launcher, and that is what fires a charge.
    void press(uint16_t buttons, double dt = 0.1) {
        r.hold(0, kHeldSticky, buttons);
        r.step(dt);
    }
    AddonRig r;
    uint32_t p = 0;
};

// A bomb that causes no traffic by itself: it is already announced and was last sent where it is.
// The offset equals the position because on the world it is counted from the origin.
StickyRecord bomb(uint64_t owner, Vec3 position, uint32_t serial) {
    StickyRecord s;
    s.owner = owner;
    s.position = position;
    s.serial = serial;
    s.announced = 1;
    s.attached = 1; // on the world, so it stays put
    s.attach_offset = position;
    s.last_sent = position;
    return s;
}

TEST(Sticky, ATapFiresAtAbout600AndAFullChargeAt1400ByItself) {
    Launcher l;
    l.press(kButtonAttack);
    l.press(0); // released in the next frame
    ASSERT_EQ(l.state().stickies.size(), 1u);
    // One frame of charge: 600 + 800 x 0.05, plus 200 up; gravity has had one frame.
    Vec3 v = l.state().stickies[0].velocity;
    EXPECT_NEAR(v.x, 640, 0.01);
    EXPECT_NEAR(v.z, 200 - 80, 0.01);
    EXPECT_EQ(l.r.f.get(l.p, "ammo_rockets"), 99.0f);
    // The count of the current weapon is brought in line with the rockets at once, so the number
    // shown to the player does not lag behind the shot.
    EXPECT_EQ(l.r.f.get(l.p, "currentammo"), 99.0f);

    Launcher full;
    full.press(kButtonAttack);
    int frames = 0;
    // The charge began with the press before the loop, so 20 more frames of 0.1 seconds make the
    // full 2 seconds. The full charge gives 600 + 800 = 1400. The limit of 40 ends the loop if the
    // bomb never fires.
    while (full.state().stickies.empty() && frames < 40) {
        full.press(kButtonAttack);
        ++frames;
    }
    ASSERT_EQ(full.state().stickies.size(), 1u);
    EXPECT_EQ(frames, 20); // at the 2-second mark, attack still held
    EXPECT_NEAR(full.state().stickies[0].velocity.x, 1400, 0.01);
}

// The frame's arc asks when the local player's charge began: while held only, and for that slot only.
TEST(Sticky, TheChargeStartIsToldWhileCharging) {
    Launcher l;
    EXPECT_FALSE(sv_sticky_charge_start(l.r.sv(), 0));
    l.press(kButtonAttack);
    const auto start = sv_sticky_charge_start(l.r.sv(), 0);
    ASSERT_TRUE(start);
    EXPECT_LE(*start, sv_time(l.r.sv()));
    // Slot 1 is past the end of this server's single slot and must give nothing.
    EXPECT_FALSE(sv_sticky_charge_start(l.r.sv(), 1));
    l.press(0); // fired
    EXPECT_FALSE(sv_sticky_charge_start(l.r.sv(), 0));
}

TEST(Sticky, WithoutRocketsTheChargeIsDropped) {
    Launcher l;
    l.r.f.set(l.p, "ammo_rockets", 0);
    l.press(kButtonAttack);
    l.press(0);
    EXPECT_TRUE(l.state().stickies.empty());
}

// Room is made from the firing player's own bombs, even when others are older. The three bombs of
// owner 5 stay, and the one with serial 4 goes off. The order of the rest is kept, so serial 5
// moves to index 3.
TEST(Sticky, The65thBombExplodesTheOwnersOldestFirst) {
    Launcher l;
    for (uint32_t i = 0; i < 64; ++i)
        l.state().stickies.push_back(bomb(i < 3 ? 5 : 0, {float(i), 0, 100}, i + 1));
    // Without this the new bomb could get a serial that one of the placed bombs already has.
    l.state().last_serial = 64;
    l.press(kButtonAttack);
    l.press(0);
    EXPECT_EQ(l.r.radius_calls(), 1.0f);
    EXPECT_EQ(l.r.radius_origin(), (Vec3{3, 0, 100})); // the fourth bomb is the player's first
    ASSERT_EQ(l.state().stickies.size(), 64u);
    EXPECT_EQ(l.state().stickies[3].serial, 5u);
    std::vector<std::string> lines = l.r.lines(0, "//vem_sticky ");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "//vem_sticky 4\n");
}

TEST(Sticky, BombsRideADoorAndDropFromADeadMonster) {
    zsupport::MapBuilder map = zsupport::box_room_map();
    int door =
        map.add_submodel({zsupport::map_box({100, -64, 0}, {116, 64, 128})}, {{"classname", "func_door"}});
    Launcher l(map);
    uint32_t d = l.r.brush_entity(static_cast<uint64_t>(door));
    uint32_t m = l.r.monster({0, 100, 24});
    l.press(kButtonAttack);
    l.press(0);
    for (int i = 0; i < 5; ++i) l.press(0);
    ASSERT_EQ(l.state().stickies.size(), 1u);
    StickyRecord& s = l.state().stickies[0];
    ASSERT_TRUE(s.attached);
    EXPECT_EQ(s.attached_entity, d);
    // The position is copied before the next frame moves the bomb. A riding bomb is set from its
    // entity's origin plus its offset, so the door's 40 units show up in full in the same frame.
    Vec3 before = s.position;
    l.r.f.set_vec(d, "origin", {0, 0, 40}); // the door moves up
    l.press(0);
    EXPECT_EQ(l.state().stickies[0].position, (Vec3{before.x, before.y, before.z + 40}));

    StickyRecord on_monster = bomb(0, {0, 100, 60}, 9);
    // The offset fits the position given: the monster's origin (0, 100, 24) plus (0, 0, 36) is (0,
    // 100, 60).
    on_monster.attached_entity = m;
    on_monster.attach_offset = {0, 0, 36};
    l.state().stickies = {on_monster};
    l.press(0);
    EXPECT_TRUE(l.state().stickies[0].attached);
    // A monster without health no longer carries the bomb. It comes loose and falls within the
    // same frame, hence the downward speed.
    l.r.f.set(m, "health", 0);
    l.press(0);
    EXPECT_FALSE(l.state().stickies[0].attached);
    EXPECT_LT(l.state().stickies[0].velocity.z, 0);
}

// The setting is held between 25 and 300, and one that is not a number counts as the lower bound.
// The blast names the owner's entity as attacker, so the damage is credited to the player.
TEST(Sticky, BlastDamageIsClamped) {
    struct Case {
        const char* setting;
        float damage;
    } cases[] = {{"10", 25}, {"1000", 300}, {"nan", 25}, {"120", 120}};
    for (const Case& c : cases) {
        Launcher l;
        l.r.cvar("addon_sticky_damage", c.setting);
        l.state().stickies.push_back(bomb(0, {0, 50, 50}, 1));
        l.press(kButtonAltAttack);
        EXPECT_EQ(l.r.radius_calls(), 1.0f) << c.setting;
        EXPECT_EQ(l.r.radius_damage(), c.damage) << c.setting;
        EXPECT_EQ(l.r.radius_attacker(), l.p);
        l.press(kButtonAltAttack); // held: once only
        EXPECT_EQ(l.r.radius_calls(), 1.0f);
    }
}

TEST(Sticky, ALeavingPlayersBombsGoOffAndAnOwnerWithoutAPlayerBlastsForTheWorld) {
    AddonRig r(zsupport::rig_options(2));
    r.cvar("addon_sticky", "1");
    r.player(0, {0, 0, 24});
    uint32_t m = r.monster({0, 100, 24});
    ASSERT_EQ(m, 3u); // the entity a bomb of slot 2 would name on a server of three slots
    StickyState& st = r.sv().loaded_map->addons.sticky;
    // Slot 1 would be entity 2, as entity 0 is the world and players follow from 1. The blast
    // still names that entity although the client is gone.
    st.stickies = {bomb(1, {0, 0, 100}, 1), bomb(0, {0, 10, 100}, 2)};
    r.step(); // slot 1 holds no client: its bomb goes off
    EXPECT_EQ(r.radius_calls(), 1.0f);
    EXPECT_EQ(r.radius_attacker(), 2u);
    ASSERT_EQ(st.stickies.size(), 1u);
    EXPECT_EQ(st.stickies[0].serial, 2u);

    // A bomb from a save of more slots: its owner has no player here, so the blast is the world's.
    AddonContext cx(r.sv());
    // Owner 2 plus 1 would give entity 3, which is the monster here. An owner past the slots must
    // fall back to the world, entity 0, or the monster would be blamed for the blast.
    sticky_explode(cx, bomb(2, {0, 0, 100}, 3));
    EXPECT_EQ(r.radius_calls(), 2.0f);
    EXPECT_EQ(r.radius_attacker(), 0u);
}

TEST(Sticky, SwitchingOffRemovesTheBombsWithTheirLinesAndNoBlast) {
    Launcher l;
    l.state().stickies = {bomb(0, {0, 0, 100}, 1), bomb(0, {0, 10, 100}, 2)};
    // One step with the add-on still on comes first, so the lines read later belong to the
    // switching off.
    l.r.step();
    l.r.lines(0);
    l.r.cvar("addon_sticky", "0");
    l.r.step();
    EXPECT_TRUE(l.state().stickies.empty());
    EXPECT_EQ(l.r.radius_calls(), 0.0f);
    EXPECT_EQ(l.r.lines(0, "//vem_sticky"),
              (std::vector<std::string>{"//vem_sticky 1\n", "//vem_sticky 2\n"}));
}

TEST(Sticky, BombsOutOfTheWorldOrInSolidAreLostQuietly) {
    Launcher l;
    StickyRecord far = bomb(0, {0, 0, 20000}, 2);
    // Both bombs have to be loose. One attached to the world would stay where it is and never be
    // tested against the edge of the world or the floor.
    far.attached = 0;
    StickyRecord inside = bomb(0, {0, 0, -100}, 3); // in the floor
    inside.attached = 0;
    l.state().stickies = {far, inside};
    for (int i = 0; i < 3; ++i) l.press(0);
    EXPECT_TRUE(l.state().stickies.empty());
    EXPECT_EQ(l.r.radius_calls(), 0.0f);
}

} // namespace
