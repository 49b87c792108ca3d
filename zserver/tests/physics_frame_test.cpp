// The physics frame: settings, the think rule and program calls, pushers and lifts, the think interval
// sent to clients, the monster landing, frozen frames, program errors and the modifiers.
#include "tests/support/physics_maps.h"
#include "tests/support/server_msg_decoder.h"
#include "zserver/move.h"
#include "zserver/tests/physics_fixture.h"

#include <gtest/gtest.h>

namespace {

using zcore::Vec3;
using zserver::kEdictFlagOnGround;
using zsupport::PhysicsFixture;

// The feet are 24 units below the origin, so a player with its origin at z 24 stands on a floor at
// 0.
constexpr Vec3 kPlayerMins{-16, -16, -24}, kPlayerMaxs{16, 16, 32};

// The settings are a copy taken at the call, so cvars have to be set before it. The time comes
// from the clock of the loaded map's program, which the fixture starts at 1.0.
TEST(PhysicsFrame, SettingsSnapshotReadsTheCvarsAndTheServerTime) {
    PhysicsFixture f;
    zcore::cvar_set(f.sv.cvars, "sv_gameplayfix_elevators", "1");
    zcore::cvar_set(f.sv.cvars, "sv_nostep", "1");
    zserver::PhysicsSettings s = f.settings(0.05);
    EXPECT_EQ(s.time, 1.0);
    EXPECT_EQ(s.frame_time, 0.05);
    EXPECT_EQ(s.gravity, 800.0f);
    EXPECT_EQ(s.max_velocity, 2000.0f);
    EXPECT_EQ(s.elevator_fix, 1.0f);
    EXPECT_TRUE(s.no_step);
    EXPECT_TRUE(s.alt_noclip);
    EXPECT_EQ(s.client_count, 1u);

    // Without a map there is no program clock and the time reads 0. From here on f.vm() must not
    // be used, as it reaches into the map just dropped.
    f.sv.loaded_map.reset();
    EXPECT_EQ(zserver::sv_physics_settings(f.sv, 0.1).time, 0.0);
    zserver::Server bare = zserver::sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 1);
    bare.cvars = zcore::CvarRegistry{};
    EXPECT_EQ(zserver::sv_physics_settings(bare, 0.1).gravity, 0.0f); // not registered reads 0
}

// The frame covers 1.0 to 1.1. A think time of 0.95 is raised to 1.0, 1.05 is used as it is, and
// 1.2 lies beyond the end and stays for a later frame.
TEST(PhysicsFrame, ThinkRuleByNextthink) {
    struct Case {
        float nextthink;
        bool thinks;
        float seen_time;
    } cases[] = {
        {0.95f, true, 1.0f},  // in the past: the current time
        {1.05f, true, 1.05f}, // inside the frame: its own time
        {1.2f, false, 0},     // after the frame: waits
        {0.0f, false, 0},     // never
        {-1.0f, false, 0},    // never
    };
    for (const Case& c : cases) {
        PhysicsFixture f;
        uint32_t e = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeNone);
        // Function numbers are stored as raw integer bits, so they go through set_word; set would
        // store the bits of a float.
        f.set_word(e, "think", f.fn("think_count"));
        f.set(e, "nextthink", c.nextthink);
        zserver::sv_think_if_due(*f.ph, e, f.settings(0.1));
        EXPECT_EQ(f.global("counter"), c.thinks ? 1.0f : 0.0f) << c.nextthink;
        if (c.thinks) {
            EXPECT_EQ(f.global("seen_time"), c.seen_time);
            EXPECT_EQ(f.global_word("seen_self"), e);
            // think_count never writes nextthink, so the zero comes from the think rule itself.
            // Without it the entity would be due again in the next frame.
            EXPECT_EQ(f.get(e, "nextthink"), 0.0f);
            // The recorded time is the start from which sv_update_send_interval measures the
            // distance to the next think.
            EXPECT_EQ(f.sv.level.edict_leafs[e].think_time, c.seen_time);
        }
    }
}

// A failed call does not throw: it leaves its message in pending_error for the caller to find. The
// think time is cleared even so, and the class name in the message tells which entity was at
// fault.
TEST(PhysicsFrame, NullThinkBecomesTheHostErrorNamingTheClass) {
    PhysicsFixture f;
    uint32_t e = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeNone);
    f.set_string(e, "classname", "monster_dog");
    f.set(e, "nextthink", 1.0f);
    zserver::sv_think_if_due(*f.ph, e, f.settings());
    ASSERT_TRUE(f.sv.level.pending_error);
    EXPECT_EQ(f.sv.level.pending_error->message, "PR_ExecuteProgram: NULL function (think of monster_dog)");
    EXPECT_EQ(f.get(e, "nextthink"), 0.0f);
}

// After the blocked call, self and other still hold the pusher and the entity in its way; they are
// not put back to their earlier values.
TEST(PhysicsFrame, BlockedKeepsSelfAndOtherAndNoCallAfterAnError) {
    PhysicsFixture f;
    uint32_t p = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypePush);
    uint32_t c = f.make({0, 0, 50}, {}, {}, 0, zserver::kMoveTypeNone);
    f.set_word(p, "blocked", f.fn("blocked_record"));
    zserver::sv_run_blocked(*f.ph, p, c);
    EXPECT_EQ(f.global("blocks"), 1.0f);
    EXPECT_EQ(f.global_word("self"), p);
    EXPECT_EQ(f.global_word("other"), c);

    // The failing touch function sets pending_error, and while that is set a further program call
    // is skipped, so the count of blocks stays at 1.
    f.set_word(c, "touch", f.fn("fail"));
    zserver::sv_run_touch(*f.ph, c, p);
    ASSERT_TRUE(f.sv.level.pending_error);
    zserver::sv_run_blocked(*f.ph, p, c);
    EXPECT_EQ(f.global("blocks"), 1.0f);
}

// The lift of the map with a rider whose feet sit 0.01 units inside its top, as rounding leaves them.
struct Lift {
    // The fixture is declared before the lift's number because the constructor needs its map and
    // program to make the pusher.
    PhysicsFixture f{zsupport::lift_shaft_map()};
    uint32_t lift = 0;
    Lift() {
        lift = f.make_pusher(1, {64, 64, 0}, {128, 128, 32});
        f.set_vec(lift, "velocity", {0, 0, 100});
        // A pusher moves no further than its nextthink, measured on its own ltime clock, which
        // starts at 0. The far value 100 leaves it the whole frame: 100 units a second for 0.1 s
        // is 10 units.
        f.set(lift, "nextthink", 100);
        f.set_word(lift, "blocked", f.fn("blocked_record"));
    }
    // The feet are at 55.99 - 24 = 31.99, just under the lift's top at 32, so the rider starts out
    // stuck in the lift. The player uses the edict of its client slot, while a monster needs a new
    // one.
    uint32_t rider(bool player) {
        uint32_t e = player ? PhysicsFixture::player_edict() : f.make({}, {}, {}, 0, 0);
        f.setup(e, {96, 96, 55.99f}, kPlayerMins, {16, 16, 8}, player ? 3 : 2,
                player ? zserver::kMoveTypeWalk : zserver::kMoveTypeStep);
        f.set(e, "flags", kEdictFlagOnGround | (player ? 0 : 32));
        // The on-ground flag together with this reference is what makes the entity a rider of the
        // lift, to be carried along with it.
        f.set_word(e, "groundentity", lift);
        return e;
    }
    // The cvar must be set before f.settings takes its copy. Only the pusher's own step runs, so
    // the server time stays at 1.0.
    void run(const char* fix) {
        zcore::cvar_set(f.sv.cvars, "sv_gameplayfix_elevators", fix);
        zserver::sv_physics_pusher(*f.ph, lift, f.settings(0.1));
    }
};

// Fix 2 frees players and monsters alike, fix 1 players only, and fix 0 nobody. An unfreed rider
// still overlaps the lift after being moved with it, and so blocks it.
TEST(PhysicsFrame, LiftCarriesOrBlocksRidersByTheElevatorFix) {
    struct Case {
        const char* fix;
        bool player;
        bool carried;
    } cases[] = {
        {"2", true, true},   {"2", false, true}, {"1", true, true},
        {"1", false, false}, {"0", true, false}, {"0", false, false},
    };
    for (const Case& c : cases) {
        Lift l;
        uint32_t r = l.rider(c.player);
        l.run(c.fix);
        SCOPED_TRACE(testing::Message() << "fix " << c.fix << " player " << c.player);
        if (c.carried) {
            EXPECT_FLOAT_EQ(l.f.get_vec(l.lift, "origin").z, 10.0f);
            // The fix raises the rider by a further 1/32 unit: its feet end at 42.02, just clear
            // of the lift's top at 42.
            EXPECT_NEAR(l.f.get_vec(r, "origin").z, 55.99f + 10.0f + 0.03125f, 0.001f);
            EXPECT_EQ(l.f.global("blocks"), 0.0f);
        } else {
            EXPECT_EQ(l.f.get_vec(l.lift, "origin").z, 0.0f);
            // A blocked lift gives back its own time as well as its position; otherwise its clock
            // would run ahead of the distance it has covered.
            EXPECT_EQ(l.f.get(l.lift, "ltime"), 0.0f);
            // The comparison is exact because the saved origin is put back, not worked out by
            // subtracting the move.
            EXPECT_EQ(l.f.get_vec(r, "origin").z, 55.99f);
            EXPECT_EQ(l.f.global("blocks"), 1.0f);
            EXPECT_EQ(l.f.global_word("other"), r);
        }
    }
}

TEST(PhysicsFrame, LiftCrushingARiderAgainstTheCeilingIsBlockedAndRollsBack) {
    // At 800 units a second the lift would rise 80, bringing its top to 112. The short rider would
    // then reach 113 and fit, but the tall one would reach 152.
    Lift l;
    // A small rider (moved first) that fits under the ceiling at z 120, and a tall one that does not.
    uint32_t short_rider = l.f.make({}, {}, {}, 0, 0);
    l.f.setup(short_rider, {80, 80, 33}, {-1, -1, -1}, {1, 1, 0}, 2, zserver::kMoveTypeStep);
    l.f.set(short_rider, "flags", kEdictFlagOnGround);
    l.f.set_word(short_rider, "groundentity", l.lift);
    uint32_t tall = l.f.make({}, {}, {}, 0, 0);
    l.f.setup(tall, {112, 112, 32}, {-8, -8, 0}, {8, 8, 40}, 2, zserver::kMoveTypeStep);
    l.f.set(tall, "flags", kEdictFlagOnGround);
    l.f.set_word(tall, "groundentity", l.lift);
    l.f.set_vec(l.lift, "velocity", {0, 0, 800});
    l.run("2");
    EXPECT_EQ(l.f.get_vec(l.lift, "origin").z, 0.0f);
    // The short rider had already been moved when the tall one blocked the lift, so the rollback
    // has to cover riders that were carried without trouble.
    EXPECT_EQ(l.f.get_vec(short_rider, "origin").z, 33.0f);
    EXPECT_EQ(l.f.get_vec(tall, "origin").z, 32.0f);
    EXPECT_EQ(l.f.global("blocks"), 1.0f);
    EXPECT_EQ(l.f.global_word("other"), tall);
}

// The corpse is not solid and spans z 26 to 58, in the path of the rising top. Its box shrinks to
// a point at its feet and the lift goes on. The neighbour's box begins at x 129, one unit clear of
// the lift's side at 128.
TEST(PhysicsFrame, LiftFlattensACorpseAndLeavesAFreeNeighbourAlone) {
    Lift l;
    uint32_t corpse = l.f.make({}, {}, {}, 0, 0);
    l.f.setup(corpse, {96, 96, 50}, {-16, -16, -24}, {16, 16, 8}, 0, zserver::kMoveTypeToss);
    uint32_t beside = l.f.make({}, {}, {}, 0, 0);
    l.f.setup(beside, {145, 96, 40}, {-16, -16, -24}, {16, 16, 32}, 2, zserver::kMoveTypeStep);
    l.run("2");
    EXPECT_FLOAT_EQ(l.f.get_vec(l.lift, "origin").z, 10.0f);
    EXPECT_EQ(l.f.get_vec(corpse, "mins"), (Vec3{0, 0, -24}));
    EXPECT_EQ(l.f.get_vec(corpse, "maxs"), (Vec3{0, 0, -24}));
    EXPECT_EQ(l.f.get_vec(beside, "origin"), (Vec3{145, 96, 40}));
    EXPECT_EQ(l.f.global("blocks"), 0.0f);
}

// The think is due at 0.05 on the lift's clock, so the move is cut to 100 * 0.05 = 5 units. The
// think function nevertheless sees the server time of 1.0, not the lift's ltime.
TEST(PhysicsFrame, PusherMovesUpToItsThinkThenThinksWithTheFrameTime) {
    Lift l;
    l.f.set(l.lift, "nextthink", 0.05f);
    l.f.set_word(l.lift, "think", l.f.fn("think_count"));
    l.run("2");
    EXPECT_NEAR(l.f.get_vec(l.lift, "origin").z, 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(l.f.get(l.lift, "ltime"), 0.05f);
    EXPECT_EQ(l.f.global("counter"), 1.0f);
    EXPECT_EQ(l.f.global("seen_time"), 1.0f);
    EXPECT_EQ(l.f.get(l.lift, "nextthink"), 0.0f);

    // A lift without velocity must still advance its clock by the full frame, or a think used as a
    // waiting time would never come due.
    Lift still;
    still.f.set_vec(still.lift, "velocity", {});
    still.run("2");
    EXPECT_FLOAT_EQ(still.f.get(still.lift, "ltime"), 0.1f);
    EXPECT_EQ(still.f.get_vec(still.lift, "origin"), (Vec3{}));
}

// The interval is counted in steps of 1/255 second and has to fit a byte. The huge value must be
// ruled out while still a float, since converting it to an integer is undefined in C++.
TEST(PhysicsFrame, SendIntervalByThinkInterval) {
    struct Case {
        float interval;
        float movetype;
        bool sent;
    } cases[] = {
        {0.1f, zserver::kMoveTypeStep, false},  // 25.5 steps round to 26
        {0.2f, zserver::kMoveTypeStep, true},   // 51
        {1.01f, zserver::kMoveTypeStep, false}, // 256 or more
        {1e30f, zserver::kMoveTypeStep, false}, // far past any integer
        {0.0f, zserver::kMoveTypeStep, false},  // not later than the server time
        {0.2f, zserver::kMoveTypeToss, false},  // not walking or stepping and the frame did not change
    };
    for (const Case& c : cases) {
        PhysicsFixture f;
        uint32_t e = f.make({0, 0, 100}, {}, {}, 0, c.movetype);
        // The fixture made entries for the edicts present when it was built, so the table has to
        // reach the new edict before it is indexed.
        f.sv.level.edict_leafs.resize(e + 1);
        f.sv.level.edict_leafs[e].think_time = 1.0f;
        f.set(e, "nextthink", 1.0f + c.interval);
        zserver::sv_update_send_interval(*f.ph, e);
        EXPECT_EQ(f.sv.level.edict_leafs[e].send_interval, c.sent) << c.interval << " " << c.movetype;
    }
}

// The feet start one unit above the floor, so both monsters land within the step. The limit is a
// tenth of gravity, 80 units a second, tested before this frame's gravity is added: -50 would
// otherwise become -130 and make a sound too.
TEST(PhysicsFrame, MonsterLandingSoundOnlyAfterAFastFall) {
    for (float vz : {-100.0f, -50.0f}) {
        PhysicsFixture f;
        // The sound can be sent only if its name is in the precache list, where it is looked up
        // for its number.
        f.sv.level.sound_precache_names.emplace_back("demon/dland2.wav");
        uint32_t m = f.make({0, 0, 25}, {-16, -16, -24}, {16, 16, 40}, 2, zserver::kMoveTypeStep);
        f.set_vec(m, "velocity", {0, 0, vz});
        zserver::sv_physics_step(*f.ph, m, f.settings(0.1));
        EXPECT_TRUE(f.flags(m) & kEdictFlagOnGround);
        EXPECT_EQ(f.sv.level.datagram.data.empty(), vz > -80.0f) << vz;
    }
}

// The queued command must survive a frame without a map, so that it is still there once one is
// loaded.
TEST(PhysicsFrame, FrameWithoutAMapOnlyRefreshesTheSettings) {
    PhysicsFixture f;
    f.sv.queued_client_commands.push_back({0, "kill\n"});
    f.sv.loaded_map.reset();
    zserver::sv_physics(f.sv, f.host, 0.05);
    EXPECT_EQ(f.sv.level.physics.frame_time, 0.05);
    EXPECT_EQ(f.sv.queued_client_commands.size(), 1u);
}

TEST(PhysicsFrame, FrameMovesEntitiesAdvancesTimeAndCountsDownRetouch) {
    PhysicsFixture f;
    uint32_t e = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeFly);
    f.set_vec(e, "velocity", {100, 0, 0});
    zvm::vm_set_gfloat(f.vm(), static_cast<uint32_t>(f.sv.level.globals.force_retouch), 2);
    zserver::sv_physics(f.sv, f.host, 0.1);
    EXPECT_EQ(f.get_vec(e, "origin"), (Vec3{10, 0, 100}));
    EXPECT_DOUBLE_EQ(f.vm().vm_time, 1.1);
    EXPECT_EQ(f.global("force_retouch"), 1.0f);
    // The table has one state for each client slot, even though the game is not a custom one and
    // the slot is not active.
    EXPECT_EQ(f.sv.modifier_states.size(), 1u);
}

// The clock stands still as well, so thinks do not come due during the freeze, yet force_retouch
// still counts down from 2 to 1.
TEST(PhysicsFrame, FrozenFrameMovesOnlyTheWorldAndPlayers) {
    PhysicsFixture f;
    zcore::cvar_set(f.sv.cvars, "sv_freezenonclients", "1");
    uint32_t e = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeFly);
    f.set_vec(e, "velocity", {100, 0, 0});
    zvm::vm_set_gfloat(f.vm(), static_cast<uint32_t>(f.sv.level.globals.force_retouch), 2);
    zserver::sv_physics(f.sv, f.host, 0.1);
    EXPECT_EQ(f.get_vec(e, "origin"), (Vec3{0, 0, 100}));
    EXPECT_DOUBLE_EQ(f.vm().vm_time, 1.0);
    EXPECT_EQ(f.global("force_retouch"), 1.0f);
}

// The error is raised before the first entity is handled, so the flier stays where it is. Unlike
// in a frozen frame, the clock still moves on to 1.1.
TEST(PhysicsFrame, StartFrameErrorStopsTheLoopButTimeAdvances) {
    PhysicsFixture f;
    f.set_global_word("StartFrame", f.fn("fail"));
    uint32_t e = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeFly);
    f.set_vec(e, "velocity", {100, 0, 0});
    zserver::sv_physics(f.sv, f.host, 0.1);
    ASSERT_TRUE(f.sv.level.pending_error);
    EXPECT_EQ(f.get_vec(e, "origin"), (Vec3{0, 0, 100}));
    EXPECT_DOUBLE_EQ(f.vm().vm_time, 1.1);
}

// The think time of 1.0 is due in this frame, so a count of 0 can come only from the move type.
// The edict lies beyond the single client slot and is not treated as a player.
TEST(PhysicsFrame, NonPlayerWalkersNeverThink) {
    for (float type : {1.0f, 2.0f, 3.0f}) {
        PhysicsFixture f;
        uint32_t e = f.make({0, 0, 100}, {}, {}, 0, type);
        f.set_word(e, "think", f.fn("think_count"));
        f.set(e, "nextthink", 1.0f);
        zserver::sv_physics(f.sv, f.host, 0.1);
        EXPECT_EQ(f.global("counter"), 0.0f) << type;
    }
}

// The speed limit of 2000 is waived by class name, and the nail shows that it still holds for
// others of the same move type. The short frame keeps the pellet's path to 20 units, away from the
// walls.
TEST(PhysicsFrame, ShotgunPelletsKeepTheirSpeed) {
    PhysicsFixture f;
    uint32_t pellet = f.make({0, 0, 100}, {}, {}, 0, zserver::kMoveTypeFlyMissile);
    uint32_t nail = f.make({0, 0, 50}, {}, {}, 0, zserver::kMoveTypeFlyMissile);
    f.set_string(pellet, "classname", "vem_shotgun_pellet");
    f.set_vec(pellet, "velocity", {20000, 0, 0});
    f.set_vec(nail, "velocity", {20000, 0, 0});
    zserver::sv_physics(f.sv, f.host, 0.001);
    EXPECT_EQ(f.get_vec(pellet, "velocity").x, 20000.0f);
    EXPECT_EQ(f.get_vec(nail, "velocity").x, 2000.0f);
}

// The same counting function serves as both hooks, so 2 means that each ran once. The final x of
// 10 also shows that the first frame, with the slot inactive, did not move the player.
TEST(PhysicsFrame, PlayerHooksRunAroundThePlayerMove) {
    PhysicsFixture f;
    f.set_global_word("PlayerPreThink", f.fn("think_count"));
    f.set_global_word("PlayerPostThink", f.fn("think_count"));
    uint32_t p = PhysicsFixture::player_edict();
    f.setup(p, {0, 0, 100}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeNoclip);
    f.set_vec(p, "velocity", {100, 0, 0});
    zserver::sv_physics(f.sv, f.host, 0.1);
    EXPECT_EQ(f.global("counter"), 0.0f); // the slot is not active
    f.sv.clients[0].active = true;
    zserver::sv_physics(f.sv, f.host, 0.1);
    EXPECT_EQ(f.global("counter"), 2.0f);
    EXPECT_EQ(f.get_vec(p, "origin"), (Vec3{10, 0, 100}));
}

// The first frame learns the health of 50. The next sees a gain of 25 and adds as much again,
// giving 100; without the first frame there would be no value to compare with.
TEST(PhysicsFrame, HealthModifierScalesPickups) {
    PhysicsFixture f;
    f.sv.custom_game = true;
    zcore::cvar_set_or_create(f.sv.cvars, "modifier_health", "2", 0);
    f.sv.clients[0].active = f.sv.clients[0].spawned = true;
    uint32_t p = PhysicsFixture::player_edict();
    f.setup(p, {0, 0, 100}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeNone);
    f.set(p, "health", 50);
    zserver::sv_physics(f.sv, f.host, 0.1);
    f.set(p, "health", 75); // a pickup of 25
    zserver::sv_physics(f.sv, f.host, 0.1);
    EXPECT_EQ(f.get(p, "health"), 100.0f);
}

} // namespace

namespace {

// The player is thrown up at its falling speed, held between 450 and 1500, while a fall of 150 is
// too slow to count. The speed used is that at the start of the frame: the 40 units of gravity it
// adds do not show in the result.
TEST(PhysicsFrame, GelFloorThrowsAFallingPlayerBackUp) {
    struct Case {
        float fall, thrown;
    } cases[] = {{600, 600}, {200, 450}, {2000, 1500}, {150, 0}};
    for (const Case& c : cases) {
        PhysicsFixture f;
        f.sv.custom_game = true;
        zcore::cvar_set_or_create(f.sv.cvars, "addon_gel", "1", 0); // its step keeps the splats
        zserver::Client& cl = f.sv.clients[0];
        cl.active = cl.spawned = cl.local = true;
        zserver::GelSplat splat;
        splat.surface = {{0, 0, 0}, {0, 0, 1}, 64};
        splat.normal_z = 1;
        zserver::GelState& gel = f.sv.loaded_map->addons.gel;
        gel.splats.push_back(splat);
        // This makes room for the client's entry in synced, which is written on the next line.
        zserver::gel_ensure_clients(gel, 1);
        gel.synced[0] = 1; // the client holds the splats: it gets the frame's gel lines
        uint32_t p = PhysicsFixture::player_edict();
        // The feet start 6 units above the floor, and even the slowest fall covers at least 7.5
        // units in 0.05 s, so each case lands in this frame.
        f.setup(p, {0, 0, 30}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeWalk);
        f.set_vec(p, "velocity", {10, 0, -c.fall});
        zserver::sv_physics(f.sv, f.host, 0.05);
        std::vector<std::string> lines;
        for (const auto& m : zsupport::decode_server_messages(cl.message.data).messages)
            if (m.id == 9) lines.push_back(m.text("text"));
        if (c.thrown > 0) {
            EXPECT_EQ(f.get_vec(p, "velocity"), (Vec3{10, 0, c.thrown})) << c.fall;
            EXPECT_FALSE(f.flags(p) & kEdictFlagOnGround);
            // One bounce sends one line. Its x of 0.5 is the sideways speed of 10 over 0.05 s, a
            // speed the throw leaves unchanged.
            ASSERT_EQ(lines.size(), 1u);
            // At the feet: the bottom of the linked box, a unit below the player's own box.
            EXPECT_EQ(lines[0].rfind("//vem_gel j 0 0.5 0.0 -1.0 ", 0), 0u) << lines[0];
        } else {
            EXPECT_LE(f.get_vec(p, "velocity").z, 0.0f);
            EXPECT_TRUE(lines.empty());
        }
    }
}

// The first frame learns a count of 0, so the 20 shells are a gain of 20, of which half is kept.
// The count of the weapon in hand has to follow, or the two fields would disagree.
TEST(PhysicsFrame, AmmoModifierHalvesPickupsAndInfiniteAmmoKeepsTheCount) {
    PhysicsFixture f;
    f.sv.custom_game = true;
    zcore::cvar_set_or_create(f.sv.cvars, "modifier_ammo", "0.5", 0);
    f.sv.clients[0].active = f.sv.clients[0].spawned = true;
    uint32_t p = PhysicsFixture::player_edict();
    f.setup(p, {0, 0, 100}, kPlayerMins, kPlayerMaxs, 3, zserver::kMoveTypeNone);
    f.set(p, "health", 100);
    zserver::sv_physics(f.sv, f.host, 0.1);
    f.set(p, "ammo_shells", 20);
    f.set(p, "currentammo", 20);
    zserver::sv_physics(f.sv, f.host, 0.1);
    EXPECT_EQ(f.get(p, "ammo_shells"), 10.0f);
    EXPECT_EQ(f.get(p, "currentammo"), 10.0f);

    // Back at the neutral factor, the infinite ammo is tested alone: the drop from 10 to 9 is
    // undone from the count learnt in the frame before.
    zcore::cvar_set(f.sv.cvars, "modifier_ammo", "1");
    zcore::cvar_set_or_create(f.sv.cvars, "modifier_infiniteammo", "1", 0);
    f.set(p, "ammo_shells", 9); // a shot
    zserver::sv_physics(f.sv, f.host, 0.1);
    EXPECT_EQ(f.get(p, "ammo_shells"), 10.0f);
}

} // namespace
