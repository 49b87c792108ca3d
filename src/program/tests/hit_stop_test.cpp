// Hit-stop in the program: which games may be held still.
#include "src/program/hit_stop.h"
#include "src/program/local_server.h"
#include "src/program/tests/split_rig.h"

#include "tests/support/zclient/recording_host.h"
#include "tests/support/zserver/server_probe.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <functional>

namespace zorva::program {
namespace {

// A single-player custom game with hit-stop on: held still unless the player records a demo, which would
// show the frozen frames as play. The automatic demo that records every level in the background does not
// count: with it (on by default) hit-stop would never freeze anything.
TEST(HitStop, OnlyARecordingThePlayerAskedForKeepsItOff) {
    struct Case {
        const char* recording;
        std::function<void(Host&)> start;
        bool allowed;
    };
    const Case cases[] = {
        {"record",
         [](Host& h) {
             zui::console_execute_line(h, "record held", zcore::CmdOrigin::console);
             EXPECT_TRUE(h.demo_rec.manual);
         },
         false},
        {"ZorvaWorld demo", [](Host& h) { h.zw_demo.emplace(); }, false},
        {"automatic demo",
         [](Host& h) {
             h.client.receive.autodemo.emplace();
             h.client.receive.autodemo->writer = std::make_unique<zsupport::RecordingDemo>();
         },
         true},
    };
    for (const Case& c : cases) {
        testing::PlayHost p(1);
        zsupport::probe_set_custom_game(*p.host->server, true);
        p.set("deathmatch", "0");
        p.set("addon_hitstop", "1");
        ASSERT_TRUE(hitstop_allowed(*p.host));
        c.start(*p.host);
        EXPECT_EQ(hitstop_allowed(*p.host), c.allowed) << c.recording;
    }
}

// With the default settings (the automatic demo recording the level) a qualifying hit holds the local
// game still for its freeze, and lets it go after.
TEST(HitStop, AHitHoldsTheLevelWhileTheAutomaticDemoRecords) {
    testing::PlayHost p(1);
    Host& h = *p.host;
    zsupport::probe_set_custom_game(*h.server, true);
    p.set("deathmatch", "0");
    p.set("addon_hitstop", "1");
    h.client.receive.autodemo.emplace();
    h.client.receive.autodemo->writer = std::make_unique<zsupport::RecordingDemo>();
    h.client.state.stats[0] = 100;
    EXPECT_FALSE(local_server_hold(h)); // takes the level's name
    zclient::ev::HitStop hit;
    hit.damage = 20;
    hit.health = 150;
    hit.category = 0;
    hit.killed = false;
    hitstop_on_event(h, hit);
    EXPECT_NEAR(h.hit_stop_hold.end - h.realtime, 0.066, 1e-9);
    EXPECT_TRUE(local_server_hold(h));
    h.realtime += 0.07;
    EXPECT_FALSE(local_server_hold(h));
}

} // namespace
} // namespace zorva::program
