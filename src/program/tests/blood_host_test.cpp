// Blood in the program: the frame's effects stage runs the host's blood system on the box room, the
// switch off empties it and keeps the atlas, `blood_test` queues in front of the eye, and a demo seek
// empties blood and debris as a new level does.
#include "src/program/blood_commands.h"
#include "src/program/client_map.h"
#include "src/program/demo_play.h"
#include "src/program/frame.h"
#include "src/program/host.h"

#include "fixtures.h"
#include "tests/support/demo_file_builder.h"
#include "tests/support/format_builders.h"
#include "tests/support/zorva_blood/blood_scene.h"
#include "tests/support/zorva_program/box_room.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zrender/render_support.h"

#include "zcore/cvar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zorva::program {
namespace {

// Counts marks on floors only: a normal with z above 0.99 points almost straight up, so marks on
// walls and wounds on bodies are left out.
std::size_t surface_marks(const blood::BloodSystem& s) {
    return static_cast<std::size_t>(
        std::count_if(s.marks.begin(), s.marks.end(), [](const blood::BloodMark& m) {
            return m.kind == blood::kSurfaceMark && m.normal.z > 0.99f;
        }));
}

TEST(BloodHost, ABloodPointOnACreatureBleedsOntoTheFloorAndTheSwitchEmptiesAllButTheAtlas) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // Declared outside the block so that it outlives the game, and errors raised while the game is
    // torn down are still caught by the check at the end.
    zsupport::ValidationCapture validation;
    {
        const auto body = zsupport::build_mdl(blood::testing::blood_body_spec({"stand1", "death1"}));
        testing::BoxRoomGame g(std::pair<uint32_t, uint32_t>{64, 48}, {{"progs/soldier.mdl", body}});
        ASSERT_TRUE(g.ok) << g.printed;
        Host& host = *g.host;
        auto& cl = host.client.state;
        // The model joins the precache list before the map load, which fills in a result for each
        // row. The flags list runs parallel to it and has to grow by the same amount.
        cl.model_precache.push_back("progs/soldier.mdl");
        const uint64_t row = cl.model_precache.size() - 1;
        cl.model_flags.resize(cl.model_precache.size());
        cl_load_map(host);
        ASSERT_NE(host.map_assets.model_results[row].state, view::kModelFailed);
        host.frame_assembly.render_port = std::make_unique<view::testing::FakeRenderer>();
        zcore::cvar_set(host.cvars, "r_enhancedfx", "1");
        zcore::cvar_set(host.cvars, "r_blood", "1");
        zcore::cvar_set(host.cvars, "r_blood_quality", "2");

        const uint64_t e = cl.entities.size();
        cl.entities.resize(e + 1);
        cl.entities[e].model = row;
        cl.entities[e].origin = {100, 0, 0};
        // Plays the part of a server message for each frame: the clock moves on, the body's
        // message time equals the newest one so that it counts as just updated, and the body is
        // listed as visible again.
        auto frame = [&] {
            cl.time += 0.05;
            cl.mtime = {cl.time, cl.time - 0.05};
            cl.entities[e].msg_time = cl.mtime[0];
            cl.visible_entities = {e};
            ASSERT_TRUE(host.subsystems->render_frame(host, 0.05));
        };
        frame();
        // The server's blood message at the body's side that faces the player.
        cl.blood_points = {{120, 0, 30}};
        frame();
        EXPECT_TRUE(cl.blood_points.empty()); // emptied once every effect read them
        EXPECT_TRUE(std::any_of(host.blood.marks.begin(), host.blood.marks.end(),
                                [](const blood::BloodMark& m) { return m.kind == blood::kWound; }));
        EXPECT_FALSE(host.blood.drops.empty());
        // Drops need time to fall. 40 frames of 0.05 allow up to two seconds of game time, and the
        // loop ends at the first floor mark.
        for (int i = 0; i < 40 && surface_marks(host.blood) == 0; ++i) frame();
        EXPECT_GT(surface_marks(host.blood), 0u);
        ASSERT_TRUE(host.blood.atlas_ready);
        // Kept so that the check below can tell the same atlas from one that was built again.
        const zframe::TextureId atlas = host.blood.atlas;

        // r_blood stays at 1, so the general effects switch alone has to empty the system.
        zcore::cvar_set(host.cvars, "r_enhancedfx", "0");
        frame();
        EXPECT_TRUE(host.blood.marks.empty());
        EXPECT_TRUE(host.blood.drops.empty());
        EXPECT_TRUE(host.blood.atlas_ready);
        EXPECT_EQ(host.blood.atlas, atlas);
        // Released inside the block, so that the capture also covers the renderer's end.
        host.renderer.reset();
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(BloodTestCommand, QueuesInFrontOfTheEye) {
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run(testing::make_host(folder));
    zclient::ClientState& cl = run.host->client.state;
    cl.entities.resize(2);
    cl.view_entity = 1;
    cl.entities[1].origin = {0, 0, 24};
    // The eye is at 24 + 22 = 46, the height of every level shot below.
    cl.view_height = 22;
    // With no number the distance is 64, and numbers are held to 1 to 1024: 5000 becomes 1024, and
    // 0.5 becomes 1, which looking straight up gives 46 + 1 = 47. "12x" is no number and falls
    // back to 64, but the word after it is still read. "Burst" with a capital does not count, and
    // a NaN ends at the lower limit.
    struct Case {
        std::string_view line;
        zcore::Vec3 angles;
        zcore::Vec3 at;
        bool burst;
    } cases[] = {
        {"blood_test", {0, 0, 0}, {64, 0, 46}, false},
        {"blood_test 100 burst", {0, 90, 0}, {0, 100, 46}, true},
        {"blood_test 5000 Burst", {0, 0, 0}, {1024, 0, 46}, false},
        {"blood_test 0.5", {-90, 0, 0}, {0, 0, 47}, false},
        {"blood_test 12x burst", {0, 0, 0}, {64, 0, 46}, true},
        {"blood_test nan", {0, 0, 0}, {1, 0, 46}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        cl.view_angles = c.angles;
        // Emptied for each case, so that entry 0 can only come from the line just run.
        run.host->blood.queued.clear();
        EXPECT_EQ(run.lines(std::string(c.line) + "\n"), "");
        ASSERT_EQ(run.host->blood.queued.size(), 1u);
        const blood::BloodEvent& q = run.host->blood.queued[0];
        // Compared with a tolerance because the direction comes from sines and cosines, and the
        // cosine of 90 degrees is not exactly zero in floating point.
        EXPECT_NEAR(q.position.x, c.at.x, 1e-3);
        EXPECT_NEAR(q.position.y, c.at.y, 1e-3);
        EXPECT_NEAR(q.position.z, c.at.z, 1e-3);
        EXPECT_EQ(q.burst, c.burst);
    }
    // Infinity and huge negative numbers still count as numbers and are held to the limits, while
    // empty text gets the default.
    EXPECT_EQ(blood_test_distance("inf"), 1024);
    EXPECT_EQ(blood_test_distance("-1e99"), 1);
    EXPECT_EQ(blood_test_distance(""), 64);
}

TEST(DemoSeekReset, EmptiesBloodDebrisAndTheAddOnEffectsAndKeepsTheShardModel) {
    testing::GameFolder folder{768, testing::playable_files()};
    std::unique_ptr<Host> host = testing::make_host(folder);
    testing::RecordingSink out;
    host->console.error_sink = &out;
    host->port = 0;
    (void)zcore::cvar_set(host->cvars, "cl_autodemo", "0");
    // Blood runs, so that only the seek can empty it: the seek goes forward, the clock does not run back.
    (void)zcore::cvar_set(host->cvars, "r_enhancedfx", "1");
    (void)zcore::cvar_set(host->cvars, "r_blood", "1");
    zsupport::DemoFileBuilder d;
    zsupport::demo_level(d, {});
    ASSERT_TRUE(testing::demo_start(*host, d.close().bytes())) << out.text_;
    // Playback has to be under way before the entries are put in, because the start of a level
    // would empty them as well.
    for (int i = 0; i < 5; ++i) host_frame(*host, 0.1, {});
    // The entries are made up by hand. The marks, queued events, pieces and gel drops must go,
    // while the atlas flag and the two shard values must survive, since they describe built
    // resources rather than things in the level.
    host->blood.marks.push_back(blood::BloodMark{});
    host->blood.queued.push_back({});
    host->blood.atlas_ready = true;
    host->debris.pieces.push_back(debris::DebrisPiece{});
    host->debris.shard_built = 1;
    host->debris.shard_model = 9;
    host->addon_fx.gel_drops.push_back({});
    demo_seek_absolute(*host, 30);
    // A seek is worked off over several frames, with real time passing between them. The limit of
    // 200 makes a seek that never ends fail at the check below instead of hanging.
    for (int i = 0; i < 200 && host->demo.seek_pending; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        host_frame(*host, 0.1, {});
    }
    ASSERT_FALSE(host->demo.seek_pending);
    ASSERT_TRUE(demo_position(*host));
    // The position need not be exact, because play moves on in steps of 0.1 seconds.
    EXPECT_NEAR(*demo_position(*host), 30, 1.0);
    EXPECT_TRUE(host->blood.marks.empty());
    EXPECT_TRUE(host->blood.queued.empty());
    EXPECT_TRUE(host->blood.atlas_ready);
    EXPECT_TRUE(host->debris.pieces.empty());
    EXPECT_EQ(host->debris.shard_built, 1u);
    EXPECT_EQ(host->debris.shard_model, 9u);
    EXPECT_TRUE(host->addon_fx.gel_drops.empty());
    EXPECT_EQ(out.text_.find("not available yet"), std::string::npos) << out.text_;
    // Locals are destroyed in reverse order, so the recording sink goes before the host. Without
    // this line the console would keep a pointer to a dead object while the host shuts down.
    host->console.error_sink = &zui::stderr_sink();
}

} // namespace
} // namespace zorva::program
