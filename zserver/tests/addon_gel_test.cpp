// The gel sprayer: bounces off blue gel, step lines, firing, blob flight and where blobs splat, the
// switch-off, and the dodge's view motion.
#include "tests/support/map_builder.h"
#include "tests/support/zserver/addon_rig.h"
#include "zserver/addons.h"
#include "zserver/physics.h"
#include "zserver/server.h"
#include "zworld/vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using zcore::Vec3;
using zserver::GelBlob;
using zserver::GelState;
using zsupport::AddonRig;
using zsupport::rig_options;

// The code of the held item under which the attack buttons spray gel.
constexpr uint32_t kGel = 6;

// A server with one client and the sprayer switched on. Tests put splats, blobs and a snapshot of
// the last move into the state by hand, then run a step and read the velocities and lines it
// leaves.
struct GelRig {
    explicit GelRig(std::optional<zsupport::MapBuilder> map = std::nullopt)
        : r(rig_options(1, std::move(map))) {
        r.cvar("addon_gel", "1");
        player = r.player(0, {0, 0, 24});
        // Makes room for the client's entry, so it has to come before synced[0] is written.
        zserver::gel_ensure_clients(gel(), 1);
        gel().synced[0] = 1; // the client already holds the splats: it is sent the frame's lines
    }
    GelState& gel() { return r.sv().loaded_map->addons.gel; }
    // Kind 0 is blue and 1 is orange. Adding a splat queues a line for the clients, and dropping
    // the queue here keeps it out of the lines a test reads later.
    void splat(Vec3 at, Vec3 normal, uint8_t kind = 0, float radius = 40) {
        zserver::gel_add_splat(gel(), kind, at, normal, radius);
        gel().pending_lines.clear();
    }
    // The move snapshot the physics step would have taken before the frame.
    void snapshot(uint32_t e, Vec3 velocity, bool on_ground, std::optional<Vec3> origin = std::nullopt) {
        // Holds the entity's state from before its move: place, velocity and whether it stood on
        // the ground. The bounce is judged by comparing this with what the entity's fields say
        // now. Without a given origin the entity counts as not having moved.
        r.sv().gel_bounce_candidates.push_back({e, origin.value_or(r.f.get_vec(e, "origin")), velocity,
                                                static_cast<uint8_t>(on_ground ? 1 : 0)});
    }
    void on_ground(uint32_t e, bool on) {
        // 512 is the on-ground bit of the flags. The other bits are kept, because the field holds
        // more than this one state.
        auto flags = static_cast<int32_t>(r.f.get(e, "flags"));
        r.f.set(e, "flags", static_cast<float>(on ? flags | 512 : flags & ~512));
    }
    AddonRig r;
    uint32_t player = 0;
};

TEST(GelBounce, LandingsOnBlueFloorThrowBackBetween450And1500) {
    struct Case {
        // A throw is as fast as the fall but held between 450 and 1500, so 400 becomes 450 and
        // 2000 becomes 1500. A fall of 150 is too slow and leaves the monster standing.
        float fall, thrown; // 0: not thrown
    } cases[] = {{400, 450}, {600, 600}, {2000, 1500}, {150, 0}};
    for (const Case& c : cases) {
        GelRig g;
        g.splat({100, 0, 0}, {0, 0, 1});
        uint32_t m = g.r.monster({100, 0, 24});
        g.on_ground(m, true); // landed this frame
        g.r.f.set_vec(m, "velocity", {10, 0, 0});
        // Together with the two lines above this makes a landing: falling and in the air before
        // the move, on the ground with no vertical speed after it.
        g.snapshot(m, {10, 0, -c.fall}, false);
        g.r.step();
        std::vector<std::string> j = g.r.lines(0, "//vem_gel j");
        if (c.thrown > 0) {
            EXPECT_EQ(g.r.f.get_vec(m, "velocity"), (Vec3{10, 0, c.thrown})) << c.fall;
            // The on-ground bit has to go with the throw, as the monster is leaving the floor. Its
            // sideways speed of 10 is kept.
            EXPECT_FALSE(static_cast<int32_t>(g.r.f.get(m, "flags")) & 512);
            ASSERT_EQ(j.size(), 1u);
            // The place is one unit below the feet: 24 for the origin, less 24 for the box, less
            // 1. The last number is the speed of the throw.
            EXPECT_EQ(j[0], fmt::format("//vem_gel j 0 100.0 0.0 -1.0 {}\n", c.thrown));
        } else {
            EXPECT_EQ(g.r.f.get_vec(m, "velocity"), (Vec3{10, 0, 0})) << c.fall;
            EXPECT_TRUE(j.empty());
        }
        EXPECT_TRUE(g.r.sv().gel_bounce_candidates.empty()); // taken by the step
    }
}

TEST(GelBounce, AJumpFromBlueGelBoostsAndALedgeWalkDoesNot) {
    struct Case {
        const char* what;
        bool was_on_ground;
        Vec3 before, after;
        // The jump leaves the ground at 270 and comes out at 680. The ledge walk lands too slowly
        // at 100, and the standing player neither lands nor jumps.
        float vz; // 0: not thrown
    } cases[] = {
        {"jump", true, {50, 0, 0}, {50, 0, 270}, 680},
        {"ledge walk at 100", false, {0, 0, -100}, {0, 0, 0}, 0},
        {"standing", true, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        GelRig g;
        g.splat({0, 0, 0}, {0, 0, 1});
        g.r.f.set_vec(g.player, "velocity", c.after);
        // A vertical speed of 0 stands for being on the ground after the move, which holds in the
        // three rows.
        g.on_ground(g.player, c.after.z == 0);
        g.snapshot(g.player, c.before, c.was_on_ground);
        g.r.step();
        Vec3 v = g.r.f.get_vec(g.player, "velocity");
        EXPECT_EQ(v.z, c.vz > 0 ? c.vz : c.after.z) << c.what;
        EXPECT_EQ(v.x, c.after.x) << c.what;
        EXPECT_EQ(g.r.lines(0, "//vem_gel j").size(), c.vz > 0 ? 1u : 0u) << c.what;
    }
    // The boost is judged where the jump began: a player who jumped off plain floor beside the gel is not
    // boosted though it now flies over it.
    GelRig g;
    g.splat({0, 0, 0}, {0, 0, 1});
    g.r.f.set_vec(g.player, "velocity", {0, 0, 270});
    g.on_ground(g.player, false);
    // The jump began at x 200, far outside the splat's radius of 40, although the player is now
    // right above it.
    g.snapshot(g.player, {0, 0, 0}, true, Vec3{200, 0, 24});
    g.r.step();
    EXPECT_EQ(g.r.f.get_vec(g.player, "velocity").z, 270.0f);
}

TEST(GelBounce, BlueWallsSendBack95PercentAndLiftMonstersBy60AndPlayersBy160) {
    for (bool is_player : {false, true}) {
        GelRig g;
        // The splat covers the wall at x 256. With a half width of 16, an entity at x 240 touches
        // it.
        g.splat({256, 0, 50}, {-1, 0, 0});
        uint32_t e = is_player ? g.player : g.r.monster({240, 0, 50});
        if (is_player) g.r.f.place(e, {240, 0, 50}, {-16, -16, -24}, {16, 16, 32});
        g.on_ground(e, false);
        g.r.f.set_vec(e, "velocity", {0, 0, 0}); // stopped by the wall
        // It went into the wall at 300 and has been stopped. 95 percent of that comes back as
        // -285, and the lift depends on whether a player or a monster is thrown.
        g.snapshot(e, {300, 0, 0}, false);
        g.r.step();
        Vec3 v = g.r.f.get_vec(e, "velocity");
        EXPECT_NEAR(v.x, -285, 1e-3) << is_player;
        EXPECT_EQ(v.y, 0) << is_player;
        EXPECT_EQ(v.z, is_player ? 160 : 60) << is_player;
        EXPECT_EQ(g.r.lines(0, "//vem_gel j").size(), 1u);
    }
    // Less than 180 into the wall, or still pushing into it with more than half, changes nothing.
    struct Still {
        // In the first row 100 is below the 180 needed. In the second, 250 of 300 is left, more
        // than half, so the wall has not really stopped the monster.
        Vec3 before, now;
    } still[] = {{{100, 0, 0}, {0, 0, 0}}, {{300, 0, 0}, {250, 0, 0}}};
    for (const Still& c : still) {
        GelRig g;
        g.splat({256, 0, 50}, {-1, 0, 0});
        uint32_t m = g.r.monster({240, 0, 50});
        g.r.f.set_vec(m, "velocity", c.now);
        g.snapshot(m, c.before, false);
        g.r.step();
        EXPECT_EQ(g.r.f.get_vec(m, "velocity"), c.now);
    }
}

TEST(GelSteps, WalkingOnGelTellsTheClientsAtAPaceOfTheSpeed) {
    GelRig g;
    g.splat({0, 0, 0}, {0, 0, 1}, 1);
    g.on_ground(g.player, true);
    g.r.f.set_vec(g.player, "velocity", {320, 0, 0});
    g.r.step(0.1);
    // The line gives the gel's kind, the point under the feet and the speed. The point stays at 0
    // although the speed is 320: step() does not move the player, which keeps the player on the
    // splat throughout.
    EXPECT_EQ(g.r.lines(0, "//vem_gel s"), std::vector<std::string>{"//vem_gel s 1 0.0 0.0 -1.0 320\n"});
    g.r.step(0.1); // 0.3 s apart at this speed
    g.r.step(0.1);
    EXPECT_TRUE(g.r.lines(0, "//vem_gel s").empty());
    // 0.1 + 0.1 + 0.15 makes 0.35 s since the last line, past the 0.3 s between steps.
    g.r.step(0.15);
    EXPECT_EQ(g.r.lines(0, "//vem_gel s").size(), 1u);
    // Blue beside orange counts as blue; too slow, no step.
    g.splat({0, 20, 0}, {0, 0, 1}, 0, 20);
    // The orange splat is still there and the new blue one reaches the player's feet as well. A
    // full second passes, so the pace cannot be what holds a line back, here or in the slow case
    // after it.
    g.r.step(1);
    EXPECT_EQ(g.r.lines(0, "//vem_gel s"), std::vector<std::string>{"//vem_gel s 0 0.0 0.0 -1.0 320\n"});
    g.r.f.set_vec(g.player, "velocity", {50, 0, 0});
    g.r.step(1);
    EXPECT_TRUE(g.r.lines(0, "//vem_gel s").empty());
}

TEST(GelSprayer, OneBlobEvery45MillisecondsAndThe257thDropsTheOldest) {
    GelRig g;
    g.r.hold(0, kGel, 4);
    std::vector<double> fired;
    // 250 frames of 2 ms make half a second. The 45 ms are checked once a frame, so a blob leaves
    // every 46 ms, which gives ten or more and explains the upper bound of 47 ms.
    for (int frame = 0; frame < 250; ++frame) {
        g.r.step(0.002);
        for (const std::string& line : g.r.lines(0, "//vem_gel b")) {
            EXPECT_EQ(line.rfind("//vem_gel b 0 0 ", 0), 0u) << line;
            fired.push_back(g.r.f.vm().vm_time);
        }
    }
    ASSERT_GE(fired.size(), 10u);
    for (size_t i = 1; i < fired.size(); ++i) {
        // The tiny allowance covers rounding in the added-up frame times.
        EXPECT_GE(fired[i] - fired[i - 1], 0.045 - 1e-9);
        EXPECT_LT(fired[i] - fired[i - 1], 0.047);
    }
    g.r.hold(0, kGel, 8);
    // 0.05 s is longer than the pause between blobs, so the orange one is due in this very step.
    g.r.step(0.05);
    EXPECT_EQ(g.r.lines(0, "//vem_gel b").at(0).rfind("//vem_gel b 0 1 ", 0), 0u); // orange

    // The list is filled by hand with 256 blobs of another owner, numbered by their x. After one
    // shot the blob with x 0 must be gone from the front and the player's own stand at the back.
    GelRig full;
    full.gel().blobs.clear();
    for (int i = 0; i < 256; ++i)
        full.gel().blobs.push_back(GelBlob{9, {static_cast<float>(i), 0, 100}, {}, 0, false});
    full.r.hold(0, kGel, 4);
    full.r.step(0.01);
    ASSERT_EQ(full.gel().blobs.size(), 256u);
    EXPECT_EQ(full.gel().blobs.front().position.x, 1.0f);
    EXPECT_EQ(full.gel().blobs.back().owner, 0u);
}

// A room with a deep pit under the middle: from z 0 it is 1024 down to the pit's floor.
zsupport::MapBuilder pit_map() {
    zsupport::MapBuilder b;
    b.add_room({-256, -256, -1024}, {256, 256, 256});
    return b;
}

// A solid plate at x 200 with sky behind it.
zsupport::MapBuilder sky_plate_map(bool sky) {
    zsupport::MapBuilder b = zsupport::box_room_map();
    b.add_box({200, -256, 0}, {201, 256, 256});
    // The sky lies behind the plate, so a blob still strikes a solid face. What differs between
    // the two maps is just what is found beyond the hit.
    if (sky) b.add_box({201, -256, 0}, {240, 256, 256}, zsupport::kMapSky);
    return b;
}

// A splat needs a surface that can carry it. A wall backed by sky gives none, and a blob that hits
// a monster leaves its gel on the floor below, unless that floor is too far down.
TEST(GelBlobs, WhereABlobSplats) {
    struct Case {
        const char* what;
        std::optional<zsupport::MapBuilder> map;
        std::optional<Vec3> monster;
        Vec3 from;
        size_t splats;
        float splat_z;
    } cases[] = {
        {"a wall", sky_plate_map(false), std::nullopt, {0, 0, 100}, 1, 100},
        {"a wall with sky behind", sky_plate_map(true), std::nullopt, {0, 0, 100}, 0, 0},
        {"a monster over the floor", std::nullopt, Vec3{150, 0, 100}, {0, 0, 100}, 1, 0},
        {"a monster over a pit", pit_map(), Vec3{150, 0, 100}, {0, 0, 100}, 0, 0},
    };
    // The cases are not const because each map is moved into its rig and used once.
    for (Case& c : cases) {
        GelRig g(std::move(c.map));
        g.r.cvar("sv_gravity", "0"); // straight at the target
        if (c.monster) {
            uint32_t m = g.r.monster(*c.monster);
            g.r.f.set(m, "movetype", 5); // hangs where it is
        }
        // At 2000 units a second each step covers 100 units, so four steps are more than enough
        // for the wall at 200 or the monster at 150.
        g.gel().blobs.push_back(GelBlob{0, c.from, {2000, 0, 0}, 1, true});
        for (int i = 0; i < 4; ++i) g.r.step(0.05);
        EXPECT_TRUE(g.gel().blobs.empty()) << c.what;
        ASSERT_EQ(g.gel().splats.size(), c.splats) << c.what;
        if (c.splats == 0) continue;
        const zserver::GelSplat& s = g.gel().splats[0];
        EXPECT_EQ(s.kind, 1) << c.what;
        // On the wall the splat sits at the height of flight, 100. Under the monster it sits on
        // the floor at 0.
        EXPECT_NEAR(s.surface.centre.z, c.splat_z, 0.05) << c.what;
        // The radius is not one fixed number, so the test checks the range it must fall in.
        EXPECT_GE(s.surface.radius, 26.0f);
        EXPECT_LT(s.surface.radius, 40.0f);
        EXPECT_EQ(g.r.lines(0, "//vem_gel a").size(), 1u) << c.what;
    }
}

TEST(GelBlobs, BlobsFallThroughPortalsAndLeaveTheWorld) {
    GelRig g;
    g.r.cvar("sv_gravity", "800");
    zserver::PortalEnd a, b;
    a.placed = b.placed = 1;
    a.origin = {100, 0, 100};
    // The ends face each other across the room: the blob flies along +x into the end at 100 and
    // must come out of the one at -100, again along +x.
    a.n = {-1, 0, 0};
    b.origin = {-100, 0, 100};
    b.n = {1, 0, 0};
    a.u = b.u = {0, 0, 1};
    // The third axis follows from the other two, so u and n must be set before it is worked out.
    a.v = zworld::vcross(a.u, a.n);
    b.v = zworld::vcross(b.u, b.n);
    zserver::PortalState& ps = g.r.sv().loaded_map->addons.portals;
    zserver::portal_place(ps, 0, 0, a);
    zserver::portal_place(ps, 0, 1, b);
    zserver::portal_collect_active(ps, g.r.sv());
    // 400 units a second for 0.1 s is a path of 40. The blob starts 20 in front of the portal, so
    // half of the path is left on the other side.
    g.gel().blobs.push_back(GelBlob{0, {80, 0, 100}, {400, 0, 0}, 0, true});
    g.r.step(0.1);
    ASSERT_EQ(g.gel().blobs.size(), 1u);
    const GelBlob& blob = g.gel().blobs[0];
    // A fresh blob passes its owner by. Going through a portal ends that.
    EXPECT_FALSE(blob.skip_owner);
    // In at the half of the frame's path, out half a unit in front of the other end with the rest of it,
    // leaving along the exit's normal.
    EXPECT_EQ(blob.velocity.x, 400.0f);
    EXPECT_NEAR(blob.position.x, -100 + 0.5f + 20, 0.01);
    std::vector<std::string> t = g.r.lines(0, "//vem_gel t");
    ASSERT_EQ(t.size(), 1u);
    // -100 + 0.5 + 20 = -79.5: the client is given the place at the end of the frame, not the one
    // where the blob came out.
    EXPECT_EQ(t[0].rfind("//vem_gel t 0 -79.5 0.0 ", 0), 0u) << t[0];
    // A blob that falls out of the world is dropped without a line.
    g.gel().blobs.push_back(GelBlob{0, {0, 0, 16380}, {0, 0, 400}, 0, true});
    g.r.step(0.1);
    // The one left is the blob that went through the portal.
    EXPECT_EQ(g.gel().blobs.size(), 1u);
}

TEST(GelSprayer, AViewThatIsNoNumberFiresNothing) {
    // No client could be told of such a blob, and its splat could be neither sent nor saved.
    GelRig g;
    g.r.hold(0, kGel, 4);
    // The pitch alone is no number here, which is enough to spoil the direction worked out from
    // the view. The fire button is down, so nothing else holds the shot back.
    g.r.f.set_vec(g.player, "v_angle", {std::nanf(""), 0, 0});
    g.r.step(0.1);
    EXPECT_TRUE(g.gel().blobs.empty());
    EXPECT_TRUE(g.gel().splats.empty());
    // The bare prefix without a letter matches gel lines of whatever sort.
    EXPECT_TRUE(g.r.lines(0, "//vem_gel").empty());
}

TEST(GelSwitch, SwitchingTheSprayerOffClearsEverySplat) {
    GelRig g;
    g.splat({0, 0, 0}, {0, 0, 1});
    // A blob in flight is added too, since it would otherwise land and make a splat after the
    // switch-off.
    g.gel().blobs.push_back(GelBlob{0, {0, 0, 100}, {}, 0, true});
    g.r.cvar("addon_gel", "0");
    g.r.step();
    EXPECT_TRUE(g.gel().splats.empty());
    EXPECT_TRUE(g.gel().blobs.empty());
    // One line clears the client's whole picture, so the splats are not taken back singly. The
    // next step sends nothing, as the switch-off is told once.
    EXPECT_EQ(g.r.lines(0, "//vem_gel"), std::vector<std::string>{"//vem_gel c\n"});
    g.r.step();
    EXPECT_TRUE(g.r.lines(0).empty());
}

TEST(ViewKick, TheDodgeRisesAndFallsOver650Milliseconds) {
    // A dodge under way since time 10, with 0.6 of its direction forward and 0.8 to the side.
    zserver::DodgeRecord d{1, 10.0, 0.6f, 0.8f};
    struct Case {
        double at;
        // The part of the full swing reached at that time. It peaks halfway through, at 0.325 s,
        // with forward -39, side 24 and roll -6, and is 0 before the start and from 0.65 s on.
        float share;
    } cases[] = {{9.9, 0}, {10.0, 0}, {10.325, 1}, {10.65, 0}, {11, 0}};
    for (const Case& c : cases) {
        zserver::ViewKick k = zserver::addon_view_kick(&d, c.at);
        EXPECT_NEAR(k.forward, -65 * 0.6f * c.share, 1e-4) << c.at;
        EXPECT_NEAR(k.side, 30 * 0.8f * c.share, 1e-4) << c.at;
        EXPECT_NEAR(k.roll, -6 * c.share, 1e-4) << c.at;
    }
    // With the state at 0 the old start time no longer counts, even at what was the peak. A null
    // record is allowed as well and also gives no motion.
    d.state = 0;
    EXPECT_EQ(zserver::addon_view_kick(&d, 10.325).roll, 0.0f);
    EXPECT_EQ(zserver::addon_view_kick(nullptr, 10.325).roll, 0.0f);
}

} // namespace
