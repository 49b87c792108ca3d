// The boomerang: marking, throwing, flying, stunning and coming back.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include "tests/support/zserver/addon_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace zserver;
using zcore::Vec3;
using zsupport::AddonRig;

namespace {

// A rig with the boomerang enabled and one player in slot 0 at x = -200, facing the test targets.
// slot() looks the state up through the loaded map on each call, and at() throws if the slot does
// not exist.
struct Boom {
    Boom() {
        r.cvar("addon_boomerang", "1");
        p = r.player(0, {-200, 0, 24});
    }
    BoomerangSlot& slot() { return r.sv().loaded_map->addons.boomerang.slots.at(0); }
    AddonRig r;
    uint32_t p = 0;
};

float angle_between(Vec3 a, Vec3 b) {
    // Rounding can push the ratio slightly past 1, where acos gives NaN, so it is clamped. Neither
    // vector may have zero length.
    return std::acos(std::clamp(zworld::vdot(a, b) / (zworld::vlength(a) * zworld::vlength(b)), -1.0f, 1.0f));
}

TEST(Boomerang, HoldingAttackMarksOnePerFrameNearestTheCrosshairLine) {
    Boom b;
    // Ten monsters on an arc 300 ahead; the view sweeps across them, one a frame, and each frame two
    // stand near the line: the nearer one relative to its allowed distance is marked.
    std::vector<uint32_t> near, beside;
    for (int k = 0; k < 10; ++k) {
        // Steps of 8 degrees from -40 to 32, the same angles the view takes below, so frame k
        // looks at pair k.
        double yaw = (k - 5) * 8.0 * 3.14159265358979 / 180.0;
        Vec3 at{-200 + 300 * float(std::cos(yaw)), 300 * float(std::sin(yaw)), 46};
        // One monster stands 3 units off the arc point and its partner 9 units off on the other
        // side. The height 46 is the eye's: the player's 24 plus 22.
        near.push_back(b.r.monster({at.x, at.y + 3, at.z}, 32, {-8, -8, -8}, {8, 8, 8}));
        beside.push_back(b.r.monster({at.x, at.y - 9, at.z}, 32, {-8, -8, -8}, {8, 8, 8}));
    }
    b.r.hold(0, kHeldBoomerang, kButtonAttack);
    std::vector<std::string> mark_lines;
    for (int k = 0; k < 10; ++k) {
        b.r.aim(0, 0, (k - 5) * 8.0f);
        b.r.step();
        // Reading lines takes them off the queue, so exactly one per frame adds up to the ten
        // expected below.
        for (std::string& l : b.r.lines(0, "//vem_boom m ")) mark_lines.push_back(std::move(l));
    }
    EXPECT_EQ(b.slot().marked, near);
    ASSERT_EQ(mark_lines.size(), 10u);
    // A mark line repeats the full list after the slot number: the second frame names both
    // monsters, not just the new one.
    EXPECT_EQ(mark_lines[1], fmt::format("//vem_boom m 0 {} 8 {} 8\n", near[0], near[1]));
    b.r.aim(0, 0, -40); // back on the first: it is marked already, so nothing changes
    b.r.step();
    EXPECT_EQ(b.slot().marked.size(), 10u);
    EXPECT_TRUE(b.r.lines(0, "//vem_boom m ").empty());
}

TEST(Boomerang, AFreeThrowFliesToShortOfTheWallAndComesBack) {
    Boom b;
    b.r.hold(0, kHeldBoomerang, kButtonAttack);
    b.r.step();
    // Discards what the holding frame sent, so that got starts with the throw.
    b.r.lines(0);
    b.r.hold(0, kHeldBoomerang, 0);
    b.r.step(0.02);
    std::vector<std::string> got = b.r.lines(0, "//vem_boom ");
    ASSERT_GE(got.size(), 2u);
    EXPECT_TRUE(got[0].starts_with("//vem_boom t 0 -184 -8 40")) << got[0]; // eye + 16 f + 8 r - 6 u
    // The throw is followed by a mark line with no entities, which empties the client's list.
    EXPECT_EQ(got[1], "//vem_boom m 0\n");
    ASSERT_TRUE(b.slot().flight);
    EXPECT_TRUE(b.slot().flight->free_throw);
    EXPECT_NEAR(b.slot().flight->aim_point.x, 256 - 16, 0.1);
    bool returned = false, caught = false;
    // 400 frames of 0.02 give the flight at most 8 seconds. The returning state is latched because
    // the flight record is gone once the boomerang is caught.
    for (int frame = 0; frame < 400 && !caught; ++frame) {
        b.r.step(0.02);
        returned = returned || (b.slot().flight && b.slot().flight->returning);
        caught = !b.slot().flight;
    }
    EXPECT_TRUE(returned);
    EXPECT_TRUE(caught);
    EXPECT_EQ(b.r.lines(0, "//vem_boom c ").size(), 1u);
}

TEST(Boomerang, TurningGrowsWithTheFlightTime) {
    // (6 t + 4) dt radians in a frame: at t = 0.5 and dt = 0.05, 0.35 radians.
    Vec3 c{1, 0, 0}, d{0, 1, 0};
    float m = (6.0f * 0.5f + 4.0f) * 0.05f;
    EXPECT_NEAR(angle_between(turn_toward(c, d, m), c), 0.35f, 1e-5);
    // A quarter turn is about 1.57 radians, less than the 2 allowed, so the result must equal d
    // exactly and not overshoot.
    EXPECT_EQ(turn_toward(c, d, 2.0f), d);        // the whole turn fits
    Vec3 back = turn_toward(c, {-1, 0, 0}, 0.5f); // straight back: turns about the vertical
    EXPECT_NEAR(angle_between(back, c), 0.5f, 1e-5);
    // Opposite directions define no single plane to turn in; z staying 0 shows that the turn is
    // horizontal.
    EXPECT_NEAR(back.z, 0, 1e-6);
}

TEST(Boomerang, StunTimesAreClampedAndFlyersHang) {
    struct Case {
        const char* setting;
        // The stun time in seconds expected from the setting: 100 is cut to 30, 0.1 is raised to
        // 0.5, and 4 passes unchanged.
        float stun;
    } cases[] = {{"100", 30}, {"0.1", 0.5f}, {"4", 4}};
    for (const Case& c : cases) {
        Boom b;
        b.r.cvar("addon_boomerang_stun", c.setting);
        uint32_t flyer = b.r.monster({200, 0, 40}, 32 | 1, {-8, -8, -8}, {8, 8, 8});
        // The fall speed matters here: a walker would keep its -200, while a flyer must stop
        // completely.
        b.r.f.set_vec(flyer, "velocity", {50, 50, -200});
        b.r.f.set(flyer, "nextthink", 1.5f);
        b.r.hold(0, kHeldBoomerang, kButtonAttack);
        b.r.step(0.02);
        b.r.hold(0, kHeldBoomerang, 0);
        // Stops at the first stun, at most 100 frames on, so the time read below is that of the
        // hit and the whole stun still remains.
        for (int i = 0; i < 100 && b.r.sv().loaded_map->addons.boomerang.stuns.empty(); ++i) b.r.step(0.02);
        const auto& stuns = b.r.sv().loaded_map->addons.boomerang.stuns;
        ASSERT_EQ(stuns.size(), 1u) << c.setting;
        double now = b.r.f.vm().vm_time;
        EXPECT_NEAR(stuns[0].until - now, c.stun, 1e-6) << c.setting;
        EXPECT_EQ(b.r.f.get_vec(flyer, "velocity"), (Vec3{0, 0, 0}));
        // The monster's next think is moved to the end of the stun, replacing the 1.5 set above.
        EXPECT_NEAR(b.r.f.get(flyer, "nextthink"), now + c.stun, 1e-3);
        std::vector<std::string> s = b.r.lines(0, "//vem_boom s ");
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0], fmt::format("//vem_boom s {} {} 8\n", flyer, addon_float_text(c.stun)));
    }
}

TEST(Boomerang, AStunnedWalkerKeepsFalling) {
    AddonRig r;
    AddonContext cx(r.sv());
    uint32_t walker = r.monster({0, 0, 100});
    r.f.set_vec(walker, "velocity", {10, 10, -300});
    // Applied directly, without a throw. Sideways motion is cleared but a downward speed stays, so
    // -300 survives; the second call shows that an upward 300 is cleared.
    monster_stun_apply(cx, walker, 5);
    EXPECT_EQ(r.f.get_vec(walker, "velocity"), (Vec3{0, 0, -300}));
    r.f.set_vec(walker, "velocity", {10, 10, 300});
    monster_stun_apply(cx, walker, 5);
    EXPECT_EQ(r.f.get_vec(walker, "velocity"), (Vec3{0, 0, 0}));
}

TEST(Boomerang, SwitchingAwayClearsTheMarksWithASlotOnlyLine) {
    Boom b;
    b.r.monster({100, 0, 22});
    b.r.hold(0, kHeldBoomerang, kButtonAttack);
    b.r.step();
    ASSERT_EQ(b.slot().marked.size(), 1u);
    b.r.lines(0);
    // Attack stays held while the weapon changes, because letting go with the boomerang in hand
    // would throw it.
    b.r.hold(0, kHeldSticky, kButtonAttack);
    b.r.step();
    EXPECT_TRUE(b.slot().marked.empty());
    std::vector<std::string> got = b.r.lines(0, "//vem_boom m ");
    EXPECT_EQ(got, std::vector<std::string>{"//vem_boom m 0\n"});
}

// The second player is there to receive the message after the first one's slot is freed.
TEST(Boomerang, AFreedSlotDropsItsBoomerangWithACatchLine) {
    AddonRig r(zsupport::rig_options(2));
    r.cvar("addon_boomerang", "1");
    r.player(0, {-200, 0, 24});
    r.player(1, {-200, 100, 24});
    r.hold(0, kHeldBoomerang, kButtonAttack);
    r.step();
    r.hold(0, kHeldBoomerang, 0);
    r.step();
    ASSERT_TRUE(r.sv().loaded_map->addons.boomerang.slots[0].flight);
    r.lines(1);
    // The client flags are cleared by hand in mid-flight, so the next frame itself has to notice
    // the empty slot, drop the flight and tell the others.
    r.sv().clients[0].active = false;
    r.sv().clients[0].spawned = false;
    r.step();
    EXPECT_EQ(r.lines(1, "//vem_boom "), std::vector<std::string>{"//vem_boom c 0\n"});
    EXPECT_FALSE(r.sv().loaded_map->addons.boomerang.slots[0].flight);
}

} // namespace
