/*
 * Checks the client's work for one frame, partly through its helpers and partly through
 * client_step on a host made from a game folder. The rumble helper compares a record of the last
 * frame with the current frame, leaves a request when something happened, and updates the record
 * for the next call. The helpers for hit feedback, lights and the leaf walk run on small records
 * built by hand. The host tests write the client's state directly, run a step of a given length,
 * and read back the time, the rumble request, the event queue or the console. The scoreboard test
 * reads pings from the slots of a local server, so it needs a host that is playing.
 */
#include "src/program/client_step.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

// The product is taken in double and the cast cuts off the fraction, so motor(0.5f, 0.35f) is
// 11468.6 cut to 11468. The tests compare for equality, so a step that rounded instead would be
// off by one here.
uint16_t motor(float amount, float strength) {
    return static_cast<uint16_t>(static_cast<double>(amount) * strength * 65535.0);
}

TEST(ClientStepRumble, AShotAsksTheWeaponsStrengthsScaledByTheSetting) {
    struct Case {
        int32_t weapon;
        float low, high;
        uint32_t ms;
    };
    const Case cases[] = {{1, 0.35f, 0.2f, 90},  {2, 0.7f, 0.4f, 140}, {32, 0.8f, 0.35f, 160},
                          {64, 0.15f, 0.4f, 60}, {3, 0.2f, 0.15f, 60}, {4096, 0.2f, 0.15f, 60}};
    for (const auto& c : cases) {
        // The weapon is the same in the memory and the frame while the ammo falls from 10 to 9,
        // and that is what counts as a shot. Each row gets a fresh request, because requests merge
        // and a stronger row would hide the next one.
        RumbleMemory memory{c.weapon, 10, 0, {}};
        RumbleRequest request;
        rumble_step(memory, request, RumbleFrame{c.weapon, 9, 0, {}}, 0.5f);
        ASSERT_TRUE(request.pending) << c.weapon;
        EXPECT_EQ(request.low, motor(0.5f, c.low)) << c.weapon;
        EXPECT_EQ(request.high, motor(0.5f, c.high)) << c.weapon;
        EXPECT_EQ(request.duration_ms, c.ms) << c.weapon;
    }
}

TEST(ClientStepRumble, TheMeleeWeaponRumblesOnItsFirstFrameAndASwitchDoesNot) {
    RumbleMemory memory{kMeleeWeapon, 0, 0, {}};
    RumbleRequest request;
    // The ammo stays at 0, so a falling count can't reveal this attack. The weapon frame going
    // from 0 to 1 does.
    rumble_step(memory, request, RumbleFrame{kMeleeWeapon, 0, 1, {}}, 1);
    EXPECT_TRUE(request.pending);
    // A weapon switch lowers the shown ammo without a shot.
    RumbleRequest none;
    RumbleMemory switched{1, 20, 0, {}};
    rumble_step(switched, none, RumbleFrame{2, 5, 0, {}}, 1);
    EXPECT_FALSE(none.pending);
    // The new weapon must be remembered even though nothing was asked. Otherwise the next frame
    // would still be compared with weapon 1, and a real shot would look like another switch.
    EXPECT_EQ(switched.weapon, 2);
}

TEST(ClientStepRumble, AShotAndAPunchInOneFrameMergeToTheLargerOfEach) {
    RumbleMemory memory{4, 10, 0, {}};
    RumbleRequest request;
    rumble_step(memory, request, RumbleFrame{4, 9, 0, {-12, 0, 0}}, 1);
    ASSERT_TRUE(request.pending);
    EXPECT_EQ(request.low, motor(1, 0.6f)); // the punch's full strength beats the shot's 0.12
    EXPECT_EQ(request.high, motor(1, 0.3f));
    EXPECT_EQ(request.duration_ms, 100u);
    // The same punch again is no new punch.
    RumbleRequest again;
    rumble_step(memory, again, RumbleFrame{4, 9, 0, {-12, 0, 0}}, 1);
    EXPECT_FALSE(again.pending);
}

TEST(ClientStepHitFeedback, AKillCoversHitsForAWhileAndHitsAreSpaced) {
    HitFeedbackState s;
    s.pending = 1;
    EXPECT_EQ(hit_feedback_take(s, 10.0), std::optional<uint8_t>(1));
    s.pending = 0;
    // The kill at 10.0 swallows a hit 0.1 s later but lets one through after 0.4 s.
    EXPECT_EQ(hit_feedback_take(s, 10.1), std::nullopt);
    s.pending = 0;
    EXPECT_EQ(hit_feedback_take(s, 10.4), std::optional<uint8_t>(0));
    s.pending = 0;
    EXPECT_EQ(hit_feedback_take(s, 10.43), std::nullopt); // 0.03 s after the last one
    // A hit that comes too soon is dropped, not kept for later: the call clears the pending value
    // even when it returns nothing.
    EXPECT_EQ(s.pending, kHitFeedbackNone);
    EXPECT_EQ(hit_feedback_take(s, 11.0), std::nullopt); // nothing pending
}

TEST(ClientStepSplit, ADecayingLightIsGoneOnceItsRadiusRunsOut) {
    zclient::ClientState cl = zclient::client_state_new();
    cl.signon = 4;
    zclient::Dlight l;
    l.radius = 100;
    l.decay = 300;
    // The end time lies far beyond the frames run here, so the decay alone can remove the light.
    l.die = 100;
    cl.dlights.push_back(l);
    // The relink keeps the time within the newest two messages; a message every frame keeps it going.
    auto frame = [&] {
        cl.mtime = {cl.time + 0.01, cl.time};
        split_client_advance(cl, 0.01, 1.0);
    };
    for (int i = 0; i < 30; ++i) frame();
    ASSERT_EQ(cl.dlights.size(), 1u);
    // Each frame takes 300 * 0.01 = 3 off the radius, so 30 frames leave 100 - 90 = 10. The next
    // four give 7, 4, 1 and then less than nothing, which removes the light.
    EXPECT_NEAR(cl.dlights[0].radius, 10, 0.01);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_TRUE(cl.dlights.empty());
    // A paused player's time stands still.
    cl.paused = true;
    const double t = cl.time;
    split_client_advance(cl, 0.5, 1.0);
    EXPECT_EQ(cl.time, t);
}

TEST(ClientStepLeafWalk, ALoopingTreeEndsWithoutALeaf) {
    zformats::BspFile map;
    map.planes.push_back({{1, 0, 0}, 0, 0});
    map.nodes.push_back({0, {0, 0}, {}, {}, 0, 0}); // both children are the node itself
    map.leafs.resize(2);
    EXPECT_EQ(bsp_leaf_at(map, {5, 0, 0}), std::nullopt);
    // A negative child c names leaf -1 - c, so -2 is leaf 1 and -1 is leaf 0. The plane is x = 0:
    // a point at x = 5 takes the first child, and one at x = -5 the second. Leaf 0 is a real
    // answer here, distinct from the empty result of a walk that finds no leaf.
    map.nodes[0].children = {-2, -1};
    EXPECT_EQ(bsp_leaf_at(map, {5, 0, 0}), std::optional<std::size_t>(1));
    EXPECT_EQ(bsp_leaf_at(map, {-5, 0, 0}), std::optional<std::size_t>(0));
}

TEST(ClientStep, TheHostsRumbleRequestFollowsAShotWithAGamepadInUse) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    zcore::cvar_set(host->cvars, "joy_rumble", "0.5");
    host->input.pad_connected = true;
    host->input.last_input_gamepad = true;
    auto& cs = host->client.state;
    cs.signon = 4;
    cs.stats[10] = 32;
    cs.stats[3] = 10;
    // The first step makes weapon 32 and its 10 rounds known without asking for anything. The shot
    // is the drop to 9 in the step after it.
    client_step(*host, 0.01);
    EXPECT_FALSE(host->rumble.pending);
    cs.stats[3] = 9;
    client_step(*host, 0.01);
    ASSERT_TRUE(host->rumble.pending);
    EXPECT_EQ(host->rumble.low, motor(0.5f, 0.8f));
    EXPECT_EQ(host->rumble.high, motor(0.5f, 0.35f));
    EXPECT_EQ(host->rumble.duration_ms, 160u);
    // Without a gamepad in use nothing is asked.
    host->rumble = {};
    host->input.last_input_gamepad = false;
    // The ammo falls again just as it did for the shot above, so the gamepad flag is what makes
    // the difference.
    cs.stats[3] = 8;
    client_step(*host, 0.01);
    EXPECT_FALSE(host->rumble.pending);
}

TEST(ClientStep, TheClientsTimeFollowsTheGameSpeed) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    auto& cs = host->client.state;
    cs.signon = 1;
    cs.mtime = {1.0, 0.9};
    cs.time = 0.9;
    host->game_speed = 0.5;
    // The step adds 0.1 * 0.5 = 0.05 to 0.9. The result lies between the two message times, 0.9
    // and 1.0, so keeping the time within them does not alter it.
    client_step(*host, 0.1);
    EXPECT_NEAR(cs.time, 0.95, 1e-9);
    cs.signon = 0; // before any connection the time stands
    client_step(*host, 0.1);
    EXPECT_NEAR(cs.time, 0.95, 1e-9);
}

} // namespace
} // namespace zorva::program

#include "src/program/demo_step.h"
#include "src/program/tests/split_rig.h"
#include "tests/support/zserver/server_probe.h"

namespace zorva::program {
namespace {

TEST(ClientStep, EventsLeftAfterTheReceivePathAreAppliedOnce) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    host->client.state.events.push_back(zclient::ev::Print{"left for the step\n"});
    client_step(*host, 0.01);
    EXPECT_TRUE(host->client.state.events.empty());
    std::string text;
    for (const auto& l : host->console.classic_lines) text += l + "\n";
    EXPECT_NE(text.find("left for the step"), std::string::npos);
}

TEST(ScoreboardPings, TheLocalServersSlotsFillTheScoreboardWhileItIsShown) {
    testing::PlayHost p(2);
    auto& cs = p.host->client.state;
    cs.max_clients = 2;
    // Three rows for two slots: the last row has no slot behind it and must be left alone.
    cs.scoreboard.resize(3);
    auto& slot = zsupport::probe_slot(*p.host->server, 0);
    slot.ping_times[0] = 0.05f;
    slot.ping_times[1] = 0.07f;
    slot.ping_count = 2;
    scoreboard_pings_step(*p.host);
    EXPECT_EQ(cs.scoreboard[0].ping, 0); // not shown
    p.host->show_scores = true;
    scoreboard_pings_step(*p.host);
    // The two samples average to (0.05 + 0.07) / 2 = 0.06 s, shown as 60 milliseconds.
    EXPECT_EQ(cs.scoreboard[0].ping, 60);
    EXPECT_EQ(cs.scoreboard[1].ping, 0);
    EXPECT_EQ(cs.scoreboard[2].ping, 0); // no such slot
    // One slot is a single-player game: no pings at all.
    cs.max_clients = 1;
    // With this sample the average would be 285, so a ping still at 60 shows that the step wrote
    // nothing.
    slot.ping_times[0] = 0.5f;
    scoreboard_pings_step(*p.host);
    EXPECT_EQ(cs.scoreboard[0].ping, 60);
}

} // namespace
} // namespace zorva::program
