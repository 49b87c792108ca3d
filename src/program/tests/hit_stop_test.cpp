// Hit-stop in the program: which games may be held still.
#include "src/program/hit_stop.h"
#include "src/program/tests/split_rig.h"

#include "tests/support/zclient/recording_host.h"
#include "tests/support/zserver/server_probe.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <functional>

namespace zorva::program {
namespace {

// A single-player custom game with hit-stop on: held still unless a demo of any kind is being recorded,
// which would show the frozen frames as play.
TEST(HitStop, NoRecordingIsHeldStill) {
    struct Case {
        const char* recording;
        std::function<void(Host&)> start;
    };
    const Case cases[] = {
        {"record",
         [](Host& h) {
             zui::console_execute_line(h, "record held", zcore::CmdOrigin::console);
             EXPECT_TRUE(h.demo_rec.manual);
         }},
        {"automatic demo",
         [](Host& h) {
             h.client.receive.autodemo.emplace();
             h.client.receive.autodemo->writer = std::make_unique<zsupport::RecordingDemo>();
         }},
        {"ZorvaWorld demo", [](Host& h) { h.zw_demo.emplace(); }},
    };
    for (const Case& c : cases) {
        testing::PlayHost p(1);
        zsupport::probe_set_custom_game(*p.host->server, true);
        p.set("deathmatch", "0");
        p.set("addon_hitstop", "1");
        ASSERT_TRUE(hitstop_allowed(*p.host));
        c.start(*p.host);
        EXPECT_FALSE(hitstop_allowed(*p.host)) << c.recording;
    }
}

} // namespace
} // namespace zorva::program
