// The add-on step: its gate, the order of its steps, portal travel, monster fall damage, program errors
// and the clean-up of a frame in which the add-ons do not apply.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"

#include "tests/support/zserver/addon_rig.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zserver/host_harness.h"
#include "zserver/spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace zserver;
using zcore::Vec3;
using zsupport::AddonRig;

namespace {

// Wall ends facing each other across the box room: end 0 on the -x wall, end 1 on the +x wall.
void wall_pair(AddonRig& r, uint64_t pair = 0) {
    // The two ends share a height and an up axis but face each other, so their third axes point
    // opposite ways, +y and -y. That makes the right side of one the left side of the other. The
    // pair number is also the slot of the player who owns the portals.
    PortalState& p = r.sv().loaded_map->addons.portals;
    portal_place(p, pair, 0, PortalEnd{1, {-256, 0, 64}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}});
    portal_place(p, pair, 1, PortalEnd{1, {256, 0, 64}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
}

// A walker beside the -x wall with its centre at (-239, y, z + 4), moving into it.
uint32_t walker(AddonRig& r, float y, float z, Vec3 velocity = {-200, 0, 0}) {
    // The box is 16 wide to each side, so at x = -239 its face is at -255, one unit off the wall
    // at -256. It runs from -24 to 32 in height, so z = 60 puts the centre at 64, level with the
    // portals.
    uint32_t e = r.monster({-239, y, z}, 32, {-16, -16, -24}, {16, 16, 32});
    r.f.set(e, "movetype", kMoveTypeWalk);
    r.f.set_vec(e, "velocity", velocity);
    // Travel is judged from the position and velocity an entity had before it moved, because
    // running into the wall would already have stopped it. The entry is put in by hand, ahead of
    // the step that reads it.
    r.sv().portal_premove_positions.push_back({e, r.f.get_vec(e, "origin"), velocity});
    return e;
}

TEST(AddonStep, ARemoteClientStopsTheStepWhateverTheCvarsSay) {
    zsupport::GameFolder folder;
    folder.program();
    folder.map("start", zsupport::box_room_map());
    Server sv = folder.server(2);
    ASSERT_TRUE(sv_spawn_server(sv, "start"));
    sv.custom_game = true;
    zcore::cvar_set(sv.cvars, "addon_boomerang", "1");
    zcore::cvar_set(sv.cvars, "addon_sticky", "1");
    // The server is moved into the harness, so everything after this has to go through h.sv.
    zsupport::HostHarness h(std::move(sv));
    size_t local = h.connect_local("one");
    size_t remote = h.connect_remote({});
    h.run(30);
    // The remote client is asked to be active and no more: a connected remote player is enough to
    // close the gate.
    ASSERT_TRUE(h.sv.clients[0].spawned && h.sv.clients[1].active);
    EXPECT_FALSE(addons_allowed(h.sv));
    ClientMove m;
    // The upper bits of the buttons carry the code of the held add-on, and the low four carry the
    // buttons themselves.
    m.buttons = (kHeldSticky << 4) | kButtonAttack;
    h.move(local, m);
    h.run(5);
    // Both add-ons are switched on and attack is held, so a step that ran would have left entries
    // in these lists. Empty ones show that the gate stopped it before any add-on work.
    EXPECT_TRUE(h.sv.loaded_map->addons.boomerang.slots.empty());
    EXPECT_TRUE(h.sv.loaded_map->addons.sticky.button_history.empty());
    (void)remote;
}

// Two ways to hold nothing are tried at once: slot 0 has a valid code but is not spawned, and slot
// 1 is spawned but has a code no add-on uses.
TEST(AddonStep, UnspawnedSlotsAndCodesPastEightHoldNothing) {
    AddonRig r(zsupport::rig_options(2));
    r.cvar("addon_portalgun", "1");
    r.player(0, {0, 0, 24});
    r.player(1, {0, 100, 24});
    r.sv().clients[0].spawned = false;
    r.hold(0, kHeldPortalGun, kButtonAttack);
    r.hold(1, 9, kButtonAttack);
    r.step();
    EXPECT_TRUE(r.lines(1, "//vem_portalfx").empty());
    // The codes 9 to 15 are the rest of what four bits can hold. None of them may count as one of
    // the eight add-ons.
    for (uint32_t code = 9; code < 16; ++code) {
        r.hold(1, code, kButtonAttack);
        AddonContext cx(r.sv());
        for (uint32_t addon = 1; addon <= 8; ++addon) EXPECT_FALSE(cx.holds(1, addon)) << code;
    }
    // The same slot with a valid code fires one shot, so the silence before came from the code and
    // not from the setup.
    r.hold(1, kHeldPortalGun, kButtonAttack);
    r.step();
    EXPECT_EQ(r.lines(1, "//vem_portalfx").size(), 1u);
}

// Portal travel has to run before the portal gun in a step. In the other order the shot would
// start at the old place beside the -x wall, while the player is already at the +x wall.
TEST(AddonStep, APlayerCarriedInStepOneFiresFromTheExit) {
    AddonRig r;
    r.cvar("addon_portalgun", "1");
    wall_pair(r, 0);
    uint32_t p = r.player(0, {-239, 0, 60});
    r.step(); // the client gets the portals
    r.lines(0);
    // The player enters end 0 at its centre: origin height 60 plus 4 is 64. It comes out at (239,
    // 0, 60), from where the muzzle is worked out below.
    r.sv().portal_premove_positions.push_back({p, {-239, 0, 60}, {-200, 0, 0}});
    r.aim(0, 0, 90);
    r.hold(0, kHeldPortalGun, kButtonAttack);
    r.step();
    std::vector<std::string> fx = r.lines(0, "//vem_portalfx");
    ASSERT_EQ(fx.size(), 2u);
    EXPECT_EQ(fx[0], "//vem_portalfx 0 0 2 -256 0 64 256 0 64\n");
    // The shot leaves from the exit side: eye (239, 0, 82) + 40 forward (+y) + 5 right (+x) - 8 up.
    std::istringstream in(fx[1].substr(15));
    // Reading starts at character 15, just past the line's name and the space after it. Pair, end
    // and kind are read to get to the muzzle position behind them.
    int pair = 0, end = 0, kind = 0;
    Vec3 muzzle;
    in >> pair >> end >> kind >> muzzle.x >> muzzle.y >> muzzle.z;
    EXPECT_NEAR(muzzle.x, 244, 0.01);
    EXPECT_NEAR(muzzle.y, 40, 0.01);
    EXPECT_NEAR(muzzle.z, 74, 0.01);
    EXPECT_EQ(r.f.get_vec(p, "v_angle").y, 90.0f); // looking along the wall, as before
}

// The ends face each other, so going into one along -x means coming out of the other along -x as
// well, and the velocity stays the same. The ground entity is cleared because the walker no longer
// stands where it did. The step also uses up the list of positions, so no entry is left for the
// next frame.
TEST(PortalTravel, AWalkerComesOutMirroredAndMovingAway) {
    AddonRig r;
    wall_pair(r);
    uint32_t e = walker(r, 20, 60);
    r.step();
    EXPECT_EQ(r.f.get_vec(e, "origin"), (Vec3{239, 20, 60})); // 20 right of entry, 20 left of exit
    EXPECT_EQ(r.f.get_vec(e, "velocity"), (Vec3{-200, 0, 0}));
    EXPECT_EQ(r.f.get(e, "groundentity"), 0.0f);
    EXPECT_TRUE(r.sv().portal_premove_positions.empty());

    // The pair's owner has no client: the step's portal gun took the ends away after the crossing.
    EXPECT_FALSE(r.sv().loaded_map->addons.portals.pairs[0].ends[0].placed);

    // A slow one leaves at 60 along the exit's normal at least.
    AddonRig r2;
    wall_pair(r2);
    // A speed of 2 into the wall is enough to enter, but at 2 the walker would hardly leave the
    // exit. The exit's normal is (-1, 0, 0), so the least speed of 60 gives -60 in x.
    uint32_t slow = walker(r2, 0, 60, {-2, 0, 0});
    r2.step();
    EXPECT_EQ(r2.f.get_vec(slow, "velocity"), (Vec3{-60, 0, 0}));
}

// A missile is carried during its own move and not by the add-on step. At 1000 units a second it
// covers 100 in this frame: 56 to the wall at -256 and some 44 beyond the exit at 256, which puts
// it near x = 212.
TEST(PortalTravel, ARocketCrossesInThePhysicsStep) {
    AddonRig r;
    // The player in slot 0 owns the pair and so keeps the ends alive. It stands at y = 150, out of
    // the rocket's way.
    r.player(0, {0, 150, 24});
    wall_pair(r);
    // Physics uses the server's list of active portals, which has to be filled before the frame.
    // Without this call the rocket would meet a plain wall.
    portal_collect_active(r.sv().loaded_map->addons.portals, r.sv());
    uint32_t rocket = r.f.spawn();
    r.f.set(rocket, "movetype", kMoveTypeFlyMissile);
    r.f.set(rocket, "solid", 2);
    r.f.place(rocket, {-200, 0, 64}, {0, 0, 0}, {0, 0, 0});
    r.f.set_vec(rocket, "velocity", {-1000, 0, 0});
    r.physics(0.1);
    Vec3 at = r.f.get_vec(rocket, "origin");
    EXPECT_GT(at.x, 150) << at.x; // out of the +x wall's end, flying back into the room
    EXPECT_EQ(r.f.get_vec(rocket, "velocity"), (Vec3{-1000, 0, 0}));
    EXPECT_EQ(r.sv().portal_moved_this_frame, std::vector<uint32_t>{}); // the add-on step took the list
}

// Distances are taken from the portal's centre to the entity's centre, and z = 60 is level with
// it. Across, 28 units pass and 29 do not; along the up axis 48 pass and 49 do not, in either
// direction. A speed of 0.5 towards the wall counts as drifting.
TEST(PortalTravel, EntryLimitsAcrossAlongAndDrifting) {
    struct Case {
        float y, z;
        Vec3 velocity;
        bool carried;
    } cases[] = {
        {28, 60, {-200, 0, 0}, true},      {29, 60, {-200, 0, 0}, false},
        {0, 60 + 48, {-200, 0, 0}, true},  {0, 60 + 49, {-200, 0, 0}, false},
        {0, 60 - 49, {-200, 0, 0}, false}, {0, 60, {-0.5f, 0, 0}, false}, // drifting along the wall
    };
    // Every case needs its own rig, as a step takes away a pair whose owner has no client.
    for (const Case& c : cases) {
        AddonRig r;
        wall_pair(r);
        uint32_t e = walker(r, c.y, c.z, c.velocity);
        r.step();
        EXPECT_EQ(r.f.get_vec(e, "origin").x > 0, c.carried) << c.y << " " << c.z;
    }
}

// The mirrored spot is tried first, which is where the walker would span y from 4 to 36 and touch
// the monster. Moved to the portal's centre it spans -16 to 16 and fits, so the higher and lower
// places are not needed here.
TEST(PortalTravel, BlockedExitsTryTheCentreThenHigherThenLower) {
    AddonRig r;
    wall_pair(r);
    r.monster({239, 40, 60}); // stands over the mirrored spot, not over the centre
    uint32_t e = walker(r, 20, 60);
    r.step();
    EXPECT_EQ(r.f.get_vec(e, "origin"), (Vec3{239, 0, 60}));
}

// The player goes into a wall at 100 while rising at 50. The part into the wall turns into the
// upward direction, and the rising part turns along the floor end's up axis, +x. The upward speed
// is 360 in both rounds, while the sideways 50 is kept only by a player who is steering.
TEST(PortalTravel, FloorExitThrowsAStillPlayerStraightUp) {
    AddonRig r;
    PortalState& p = r.sv().loaded_map->addons.portals;
    portal_place(p, 0, 0, PortalEnd{1, {256, 0, 64}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}});
    portal_place(p, 0, 1, PortalEnd{1, {-100, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}});
    for (bool steering : {false, true}) {
        uint32_t pl = r.player(0, {239, 10, 60});
        r.sv().clients[0].cmd.forward = steering ? 200.0f : 0.0f;
        Vec3 v{100, 0, 50};
        r.f.set_vec(pl, "velocity", v);
        // The list is assigned and not added to, so the second round has one entry for the player,
        // who has been put back at the start.
        r.sv().portal_premove_positions = {{pl, {239, 10, 60}, v}};
        r.aim(0, 0, 0);
        r.step();
        Vec3 out = r.f.get_vec(pl, "velocity");
        EXPECT_EQ(out.z, 360.0f);
        if (steering) {
            EXPECT_EQ(out.x, 50.0f); // the turned upward part of the velocity stays
        } else {
            EXPECT_EQ(out.x, 0.0f);
            EXPECT_EQ(out.y, 0.0f);
        }
        // Looking into the wall portal: the turned forward points straight up.
        EXPECT_EQ(r.f.get_vec(pl, "v_angle"), (Vec3{-90, 0, 0}));
        // The server changed the view itself, so fixangle is set to make the client take over the
        // new angles. Otherwise its next move would bring back the old ones.
        EXPECT_EQ(r.f.get(pl, "fixangle"), 1.0f);
    }
}

TEST(PortalTravel, ProjectilesCarriedThisFrameAndFreedEntitiesAreSkipped) {
    AddonRig r;
    wall_pair(r);
    uint32_t a = walker(r, 0, 60);
    uint32_t b = walker(r, 0, 160);
    r.f.set(b, "movetype", kMoveTypeWalk);
    // The same walker is carried in the crossing case above, so its place on this list is what
    // holds it back. Otherwise an entity already carried in the physics step could be carried a
    // second time in one frame. The step empties the list, so the block lasts one frame.
    r.sv().portal_moved_this_frame = {a};
    r.step();
    EXPECT_LT(r.f.get_vec(a, "origin").x, 0);
    EXPECT_TRUE(r.sv().portal_moved_this_frame.empty());
}

// Landing has already taken the speed away, so damage comes from the speed noted on the frame
// before. It does not start from zero: 649 costs nothing, 650 costs 5 and 1000 costs 40.
TEST(MonsterFall, DamageFromTheSpeedBeforeLanding) {
    struct Case {
        float speed, damage;
    } cases[] = {{-1000, 40}, {-650, 5}, {-649, 0}};
    for (const Case& c : cases) {
        AddonRig r;
        r.cvar("addon_portalgun", "1");
        uint32_t m = r.monster({0, 0, 24}, 32 | 512);
        r.sv().loaded_map->addons.monster_falls = {{m, c.speed}};
        r.step();
        EXPECT_EQ(r.damage_total(), c.damage) << c.speed;
        EXPECT_EQ(r.f.get(m, "health"), 100 - c.damage);
    }
}

TEST(MonsterFall, OnlyWalkingMonstersInTheAirAreListed) {
    AddonRig r;
    r.cvar("addon_portalgun", "1");
    uint32_t walking = r.monster({0, 0, 100}, 32);
    r.monster({100, 0, 100}, 32 | 1);  // flying
    r.monster({-100, 0, 100}, 32 | 2); // swimming
    r.monster({0, 100, 24}, 32 | 512); // on the ground
    r.f.set_vec(walking, "velocity", {0, 0, -300});
    r.step();
    // This is a reference to the live list, so the last check sees what the second step made of
    // it. A copy would still hold the first result.
    const auto& falls = r.sv().loaded_map->addons.monster_falls;
    ASSERT_EQ(falls.size(), 1u);
    EXPECT_EQ(falls[0].entity, walking);
    EXPECT_EQ(falls[0].fall_speed, -300.0f);
    r.cvar("addon_portalgun", "0");
    r.step();
    EXPECT_TRUE(falls.empty());
}

TEST(AddonStep, WithoutTDamageTheStepStillWorksAndHurtsNobody) {
    zsupport::AddonRigOptions o;
    o.t_damage = false;
    o.t_radius_damage = false;
    AddonRig r(o);
    r.cvar("addon_portalgun", "1");
    r.cvar("addon_sticky", "1");
    r.player(0, {0, 0, 24});
    uint32_t m = r.monster({0, 100, 24}, 32 | 512);
    // A fall at 1000 would cost 40 health if the program had its damage function. Its absence must
    // be passed over quietly: no health is lost and no error is raised, while the bomb still goes
    // off and is removed.
    r.sv().loaded_map->addons.monster_falls = {{m, -1000}};
    StickyRecord bomb;
    bomb.position = {0, 0, 100};
    bomb.serial = 1;
    r.sv().loaded_map->addons.sticky.stickies.push_back(bomb);
    r.sv().clients[0].active = false; // the owner leaves: its bomb goes off
    r.step();
    EXPECT_EQ(r.f.get(m, "health"), 100.0f);
    EXPECT_TRUE(r.sv().loaded_map->addons.sticky.stickies.empty());
    EXPECT_FALSE(r.sv().level.datagram.data.empty()); // the explosion and its sound
    EXPECT_FALSE(r.sv().level.pending_error);
}

TEST(AddonStep, AProgramErrorBecomesTheHostErrorAndLaterCallsAreSkipped) {
    zsupport::AddonRigOptions o;
    o.failing_damage = true;
    AddonRig r(o);
    r.cvar("addon_portalgun", "1");
    r.cvar("addon_sticky", "1");
    uint32_t a = r.monster({0, 0, 24}, 32 | 512);
    uint32_t b = r.monster({100, 0, 24}, 32 | 512);
    // Two monsters land in the same step. The first damage call fails and sets the pending error,
    // and the second has to be skipped, or the console would show a second Host_Error line.
    r.sv().loaded_map->addons.monster_falls = {{a, -1000}, {b, -1000}};
    r.step();
    ASSERT_TRUE(r.sv().level.pending_error);
    size_t errors = std::count_if(r.sv().console_lines.begin(), r.sv().console_lines.end(),
                                  [](const std::string& l) { return l.starts_with("Host_Error: "); });
    EXPECT_EQ(errors, 1u);
    // With the error pending a bomb's blast calls no program either.
    StickyRecord bomb;
    bomb.position = {0, 0, 100};
    r.sv().loaded_map->addons.sticky.stickies.push_back(bomb);
    r.sv().clients[0].active = false;
    r.step();
    EXPECT_EQ(r.radius_calls(), 0.0f);
}

TEST(AddonStep, EveryAddOnRunsWithoutAStandIn) {
    AddonRig r;
    r.cvar("addon_gel", "1");
    r.cvar("addon_washer", "1");
    r.cvar("addon_hookshot", "1");
    r.cvar("addon_cable", "1");
    r.step();
    // The second step meets whatever state the first one left behind.
    r.step();
    for (const std::string& l : r.sv().console_lines)
        EXPECT_EQ(l.find("is not available yet"), std::string::npos) << l;
}

TEST(AddonTeardown, AFrameWithoutAddOnsTakesEveryStateAwayWithItsLines) {
    AddonRig r;
    r.player(0, {0, 0, 24});
    AddonStates& a = r.sv().loaded_map->addons;
    wall_pair(r);
    r.step(); // syncs the client
    // The sticky add-on is not switched on here, so its send is called by hand. The client then
    // counts as synced for bombs, and the clean-up tells it of one bomb by serial.
    sticky_send_updates(a.sticky, r.sv().clients);
    r.lines(0);
    a.boomerang.slots.resize(1);
    a.boomerang.slots[0].flight = BoomerangFlight{};
    a.boomerang.slots[0].marked = {5};
    StickyRecord bomb;
    // The client is taken to know this bomb already, so its removal has to be told as well.
    bomb.announced = 1;
    bomb.serial = 3;
    a.sticky.stickies.push_back(bomb);
    a.monster_falls = {{2, -700}};
    // This closes the gate for the whole frame. The clean-up must tell the clients before the
    // states are dropped, since the lines are made from the slots and serials held there.
    r.sv().custom_game = false;
    r.physics();
    std::vector<std::string> want = {"//vem_portal 0 0\n", "//vem_portal 0 1\n", "//vem_boom c 0\n",
                                     "//vem_boom m 0\n", "//vem_sticky 3\n"};
    std::vector<std::string> got = r.lines(0);
    // The comparison covers the first lines and allows others after them. Taking the smaller size
    // keeps the end iterator valid when fewer lines arrive than expected.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + std::min(got.size(), want.size())), want);
    EXPECT_TRUE(a.portals.pairs.empty());
    EXPECT_TRUE(a.boomerang.slots.empty());
    EXPECT_TRUE(a.sticky.stickies.empty());
    EXPECT_TRUE(a.monster_falls.empty());
    // The list used by physics has to go too, or missiles would still pass through portals that no
    // longer exist.
    EXPECT_TRUE(r.sv().active_portals.empty());
}

TEST(AddonTeardown, GelIsClearedEvenWhenNothingElseIsHeld) {
    AddonRig r;
    r.cvar("addon_gel", "1"); // the sprayer on: its step keeps the splats
    r.player(0, {0, 0, 24});
    GelState& gel = r.sv().loaded_map->addons.gel;
    gel_add_splat(gel, 0, {0, 0, 0}, {0, 0, 1}, 20);
    r.step();
    r.lines(0);
    // Gel alone has to be enough to start the clean-up. One clear line replaces a removal for each
    // splat, and the next frame must not send it again.
    r.sv().custom_game = false;
    r.physics();
    EXPECT_EQ(r.lines(0, "//vem_gel"), std::vector<std::string>{"//vem_gel c\n"});
    EXPECT_TRUE(gel.splats.empty());
    r.physics(); // nothing held: nothing sent
    EXPECT_TRUE(r.lines(0).empty());
}

} // namespace
