// The frame's aids over a running local game on the box room: the grenade-arc preview's local-play
// gate, and the debug overlays with the server's own boxes and the client's hulls.
#include "src/program/client_map.h"
#include "src/program/dispatch.h"
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/view/frame_aids.h"
#include "src/view/frame_lines.h"

#include "fixtures.h"
#include "tests/support/demo_file_builder.h"
#include "tests/support/zorva_program/box_room.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zserver/server_probe.h"

#include "zcore/cmd.h"
#include "zcore/cvar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace zorva::program {
namespace {

struct AidsRig {
    testing::BoxRoomGame game;
    view::testing::FakeRenderer* renderer = nullptr;
    explicit AidsRig(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra = {})
        : game(std::nullopt, extra) {
        if (!game.ok) return;
        Host& host = *game.host;
        auto fake = std::make_unique<view::testing::FakeRenderer>();
        renderer = fake.get();
        host.frame_assembly.render_port = std::move(fake);
        auto& cl = host.client.state;
        cl.stats[0] = 100;
        cl.model_precache.push_back("progs/v_rock.mdl");
        cl.stats[2] = static_cast<int32_t>(cl.model_precache.size() - 1);
        if (cl.entities.size() <= cl.view_entity) cl.entities.resize(cl.view_entity + 1);
        cl.entities[cl.view_entity].origin = {0, 0, 40};
        // The test program's player had no health until now: the death menu it put up would hide the HUD.
        host.menu_page = menu::kPageClosed;
        input_mode_sync(host);
    }
    // One run of a stage as the frame makes it; the ranges it added.
    std::vector<zframe::LineRange> run(view::Stage stage) { return lines(stage).ranges; }
    // The same run's whole line batch.
    zframe::LineBatch lines(view::Stage stage) {
        Host& host = *game.host;
        view::FrameInputs in;
        in.cvars = &host.cvars;
        in.client = &host.client.state;
        in.has_view = true;
        in.main_view.origin = {0, 0, 62};
        in.local_single_player = true;
        view::FrameContext ctx{host.frame_assembly, in, {}, {}, 640, 480, 2};
        host.frame_assembly.stages->run(stage, ctx);
        return std::move(ctx.desc.lines);
    }
};

TEST(FrameAidsHost, GrenadeArcOnlyInLocalPlayAlive) {
    AidsRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    EXPECT_TRUE(rig.run(view::Stage::effects).empty()); // the assist is off by default
    zcore::cvar_set(host.cvars, "assist_grenadearc", "1");
    const auto shown = rig.run(view::Stage::effects);
    ASSERT_EQ(shown.size(), 2u); // the landing marker and the path
    EXPECT_GT(shown[1].index_count, 0u);

    zcore::cvar_set(host.cvars, "deathmatch", "1");
    EXPECT_TRUE(rig.run(view::Stage::effects).empty());
    zcore::cvar_set(host.cvars, "deathmatch", "0");
    host.demo_playing = true;
    EXPECT_TRUE(rig.run(view::Stage::effects).empty());
    host.demo_playing = false;
    host.client.state.stats[0] = 0;
    EXPECT_TRUE(rig.run(view::Stage::effects).empty());
}

// A player who joined the local game from elsewhere turns the arc off: the game is no longer the local
// player's alone.
TEST(FrameAidsHost, NoGrenadeArcWithARemotePlayerInTheGame) {
    AidsRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    zcore::cvar_set(host.cvars, "assist_grenadearc", "1");
    ASSERT_FALSE(rig.run(view::Stage::effects).empty());
    auto& slots = zsupport::probe_slots(*host.server);
    ASSERT_FALSE(slots.empty());
    // The last slot's player is a remote one (with a single slot, the player is taken for one).
    zserver::Client& remote = slots.back();
    const bool was_active = remote.active, was_local = remote.local;
    remote.active = true;
    remote.local = false;
    EXPECT_TRUE(rig.run(view::Stage::effects).empty());
    remote.active = was_active;
    remote.local = was_local;
    EXPECT_FALSE(rig.run(view::Stage::effects).empty());
}

// The add-on in hand picks the arc: the sticky launcher's and the gel sprayer's own flights, none for the
// others.
TEST(FrameAidsHost, TheGrenadeArcFollowsTheAddOnInHand) {
    AidsRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    zcore::cvar_set(host.cvars, "assist_grenadearc", "1");
    auto vertices = [&](uint8_t addon) {
        host.weapon_slots.selected_addon = addon;
        return rig.lines(view::Stage::effects).vertices;
    };
    EXPECT_TRUE(vertices(0).empty()); // the portal gun throws nothing
    EXPECT_TRUE(vertices(4).empty()); // nor does the railgun
    EXPECT_FALSE(vertices(5).empty());
    EXPECT_FALSE(vertices(2).empty());
}

TEST(FrameAidsHost, BoxesOfTheServerAndTheClipHull) {
    AidsRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    cl_load_map(host);
    EXPECT_TRUE(rig.run(view::Stage::debug_overlays).empty());
    zcore::cvar_set(host.cvars, "r_showbboxes", "-1");
    const auto boxes = rig.run(view::Stage::debug_overlays);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(view::line_range_mode_word(boxes[0]), 264u);
    zcore::cvar_set(host.cvars, "r_showbboxes", "0");

    struct Case {
        const char* clip;
        std::size_t ranges;
    };
    for (Case c : {Case{"-1", 0}, Case{"3", 1}, Case{"1", 1}}) {
        zcore::cvar_set(host.cvars, "r_showclip", c.clip);
        const auto hull = rig.run(view::Stage::debug_overlays);
        ASSERT_EQ(hull.size(), c.ranges) << c.clip;
        if (c.ranges) {
            EXPECT_EQ(view::line_range_mode_word(hull[0]), 0u);
        }
    }
    // Hull 1 or 2 as asked: the room's hull faces differ between the two.
    EXPECT_EQ(static_cast<view::FrameAids&>(*host.frame_assembly.stages).state().debug.hull.hull, 1u);
}

// The leak trail a player reads with `pointfile` reaches the frame the renderer is given: one line range
// of arrows, also in a game that is not local single-player play.
TEST(FrameAidsHost, ThePointFileTrailIsDrawn) {
    const std::string pts = "0 0 40\n64 0 40\n64 64 40\n";
    AidsRig rig({{"maps/start.pts", std::vector<uint8_t>(pts.begin(), pts.end())}});
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    auto trail_ranges = [&] {
        std::size_t n = 0;
        for (const zframe::LineRange& r : rig.renderer->frames.back().lines.ranges)
            n += view::line_range_mode_word(r) == 256u && r.index_count > 0;
        return n;
    };
    host_frame(host, 0.01, {});
    ASSERT_FALSE(rig.renderer->frames.empty());
    EXPECT_EQ(trail_ranges(), 0u);
    zcore::cbuf_add_text(host.command_buffer, "pointfile\n", zcore::CmdOrigin::console);
    host_frame(host, 0.01, {});
    ASSERT_EQ(host.point_file_points.size(), 3u);
    host_frame(host, 0.01, {});
    EXPECT_EQ(trail_ranges(), 1u);
    host.client.state.max_clients = 4;
    const auto ranges = rig.run(view::Stage::debug_overlays);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(view::line_range_mode_word(ranges[0]), 256u);
}

// The debug views ask for local single-player play, not for a running local game: a single-player demo
// shows the wireframe, the lightmaps, the locked visible set and the clip hull; with several player slots
// none of them is shown.
TEST(FrameAidsHost, DebugViewsShowDuringASinglePlayerDemo) {
    for (uint8_t slots : {1, 4}) {
        SCOPED_TRACE(static_cast<int>(slots));
        testing::GameFolder folder{768, testing::playable_files()};
        std::unique_ptr<Host> host = testing::make_host(folder);
        testing::RecordingSink out;
        host->console.error_sink = &out;
        host->port = 0;
        auto fake = std::make_unique<view::testing::FakeRenderer>();
        view::testing::FakeRenderer& renderer = *fake;
        host->frame_assembly.render_port = std::move(fake);
        for (const char* name :
             {"cl_autodemo 0", "r_showtris 1", "r_lightmap 1", "r_lockpvs 1", "r_showclip 1"})
            zcore::cbuf_add_text(host->command_buffer, std::string(name) + "\n", zcore::CmdOrigin::console);
        zsupport::DemoFileBuilder d;
        zsupport::demo_level(d, {});
        ASSERT_TRUE(testing::demo_start(*host, d.close().bytes())) << out.text_;
        for (int i = 0; i < 4; ++i) host_frame(*host, 0.1, {});
        ASSERT_FALSE(host->ports.server && host->ports.server->local_game_running());
        host->client.state.max_clients = slots;
        host_frame(*host, 0.1, {});
        ASSERT_FALSE(renderer.frames.empty());
        const zframe::FrameDesc& f = renderer.frames.back();
        const bool shown = slots < 2;
        EXPECT_EQ(f.settings.show_tris, shown ? 1u : 0u);
        EXPECT_EQ(f.settings.show_lightmap, shown);
        EXPECT_EQ(f.settings.lock_pvs, shown);
        const bool hull =
            std::any_of(f.lines.ranges.begin(), f.lines.ranges.end(), [](const zframe::LineRange& r) {
                return view::line_range_mode_word(r) == 0u && r.index_count > 0;
            });
        EXPECT_EQ(hull, shown);
        host->console.error_sink = &zui::stderr_sink();
    }
}

// The personal best of the running level is found in the game's user folder, read once into a track and
// forgotten when the category is switched off.
TEST(FrameAidsHost, GhostOfTheRunningLevel) {
    AidsRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    ASSERT_EQ(host.client.state.map_name, "start");
    zsupport::DemoFileBuilder demo;
    zsupport::demo_run(demo, "start", {{0, {0, 0, 0}, 0}, {1000, {64, 0, 0}, 90}});
    demo.close();
    std::filesystem::create_directories(host.user_game_folder);
    std::ofstream(host.user_game_folder / "start_pb_any_normal_0m05s00.dem", std::ios::binary)
        .write(reinterpret_cast<const char*>(demo.bytes().data()),
               static_cast<std::streamsize>(demo.bytes().size()));
    auto& aids = static_cast<view::FrameAids&>(*host.frame_assembly.stages).state();
    rig.run(view::Stage::ghost);
    EXPECT_FALSE(aids.ghost.key); // off by default
    zcore::cvar_set(host.cvars, "cl_demo_ghost", "1");
    rig.run(view::Stage::ghost);
    ASSERT_TRUE(aids.ghost.track);
    EXPECT_EQ(aids.ghost.track->samples.size(), 2u);
    // A skill typed during the level is the next level's: this run's ghost stays.
    zcore::cvar_set(host.cvars, "skill", "3");
    rig.run(view::Stage::ghost);
    ASSERT_TRUE(aids.ghost.track) << "the ghost followed the skill setting, not the level's skill";
    EXPECT_EQ(aids.ghost.key->skill, 1u);
    zcore::cvar_set(host.cvars, "cl_demo_ghost", "3");
    rig.run(view::Stage::ghost);
    EXPECT_FALSE(aids.ghost.track);
}

// The captions are pruned every frame, drawn or not: with `cl_captions` off they used to stay in the list
// for the whole run.
TEST(FrameAidsHost, CaptionsArePrunedEveryFrameWhileOff) {
    AidsRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    host.captions = {
        {"[Door]", host.realtime - 3, 1}, {"[Key]", host.realtime, 2}, {"[Lift]", host.realtime + 9, 1}};
    ASSERT_TRUE(host.subsystems->render_frame(host, 0.01));
    ASSERT_EQ(host.captions.size(), 1u);
    EXPECT_EQ(host.captions[0].text, "[Key]");
    ASSERT_EQ(host.screens.captions.size(), 1u);
    EXPECT_EQ(host.screens.captions[0].text, "[Key]  x2");
    EXPECT_EQ(host.screens.captions[0].plain, "[Key]");
}

TEST(FrameAidsHost, TheHudReadsTheFrameRateAndTheSpeed) {
    AidsRig rig;
    ASSERT_TRUE(rig.game.ok) << rig.game.printed;
    Host& host = *rig.game.host;
    zcore::cvar_set(host.cvars, "hud_layout", "fps@tr speed@bl");
    zcore::cvar_set(host.cvars, "scr_showspeed", "1");
    for (int i = 0; i < 8; ++i) {
        host.realtime += 0.1;
        ASSERT_TRUE(host.subsystems->render_frame(host, 0.1));
    }
    ASSERT_TRUE(host.hud_host.perf.fps);
    EXPECT_NEAR(*host.hud_host.perf.fps, 10, 0.01);
    EXPECT_TRUE(host.hud_host.has_speed);
    EXPECT_EQ(host.screens.speed_text, "0");
}

} // namespace
} // namespace zorva::program
