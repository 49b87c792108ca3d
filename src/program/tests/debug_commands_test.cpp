// The entity-listing commands on a running local game, and the empty-contents colour shift.
#include "src/program/debug_commands.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"
#include "src/program/tests/split_rig.h"

#include "tests/support/zorva_program/box_room.h"
#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zrender/render_support.h"
#include "tests/support/zserver/server_probe.h"
#include "zui/exec.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <optional>
#include <variant>

namespace zorva::program {
namespace {

// Entity 0 keeps its default model, so the four rows cover a slot with no model, a named model, an
// empty name and an index outside the list. The last three unusable ones share the EMPTY form.
TEST(EntitiesCommand, OneLinePerClientEntity) {
    zclient::ClientState cl;
    cl.model_precache = {"", "maps/start.bsp", ""};
    cl.entities.resize(4);
    cl.entities[1].model = 1;
    cl.entities[1].frame = 3;
    // 1.25 lies exactly halfway between two tenths and prints as 1.2, the even one. 300 and -20
    // fill the five-column field, which is why no blank follows the commas.
    cl.entities[1].origin = {1.25f, -20, 300};
    cl.entities[1].angles = {0, 90.5f, 0};
    cl.entities[2].model = 2; // an empty name
    cl.entities[3].model = 7; // past the list
    EXPECT_EQ(entities_text(cl), "  0:EMPTY\n  1:maps/start.bsp: 3  (  1.2,-20.0,300.0) [  0.0  90.5   0.0]\n"
                                 "  2:EMPTY\n  3:EMPTY\n");
}

// The commands run first on a host with no game and then on one with a local server, since without
// a server they must stay silent rather than fail.
TEST(EdictCommands, ReachTheLocalServer) {
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run(testing::make_host(folder));
    // Without a local game they print nothing.
    EXPECT_EQ(run.lines("edict 0\nedicts\nedictcount\nentities\n"), "");
    run.host->port = 0;
    run.lines("map start\n");
    // Some frames have to pass between the map command and the listings, as `entities` reads the
    // client's state and not the server's.
    for (int i = 0; i < 5; ++i) host_frame(*run.host, 1.0 / 72, {});
    // The numbers lie below the range, past its end and beyond what a 64-bit integer holds. A
    // plain integer parse would stop at the "e" and take 1e20 for edict 1, so the message also
    // shows that the whole number is read.
    for (std::string_view line : {"edict -1\n", "edict 100000\n", "edict 1e20\n"})
        EXPECT_EQ(run.lines(line), "Bad edict number\n") << line;
    EXPECT_NE(run.lines("edict 0\n"), "");
    // Leaving the number out is a different case from a bad one and must not give the same
    // message.
    EXPECT_NE(run.lines("edict\n"), "Bad edict number\n");
    EXPECT_TRUE(run.lines("edicts\n").find(" entities\n") != std::string::npos);
    EXPECT_NE(run.lines("edictcount\n"), "");
    EXPECT_TRUE(run.lines("entities\n").starts_with("  0:"));
}

TEST(VCshiftCommand, StoresWholeNumbers) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    EXPECT_EQ(run.lines("v_cshift 10 2.7 x\n"), "");
    // 2.7 loses its fraction, "x" reads as 0 and the missing fourth value is 0 too.
    EXPECT_EQ(run.host->frame_assembly.main_view.custom_shift, (std::array<float, 4>{10, 2, 0, 0}));
    run.lines("v_cshift 1 2 3 -4.9\n");
    // The cut goes towards zero: -4.9 becomes -4, where rounding down would give -5.
    EXPECT_EQ(run.host->frame_assembly.main_view.custom_shift, (std::array<float, 4>{1, 2, 3, -4}));
    // The tint ends with the game: a disconnect takes its strength away and keeps its colour.
    run.lines("v_cshift 255 0 0 50\ndisconnect\n");
    EXPECT_EQ(run.host->frame_assembly.main_view.custom_shift, (std::array<float, 4>{255, 0, 0, 0}));
}

// A kill marker lasts 0.35 s and a plain hit 0.22 s. Both write the same state, so the test
// follows which of them holds it as time passes.
TEST(HitmarkerTestCommand, AKillMarkerOutlastsATestHit) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    // A reference into the host, so later reads of `m` see what the commands and frames have
    // changed since.
    HitMarkerState& m = run.host->hit_marker;
    run.lines("hitmarker_test kill\n");
    const double killed = m.marker_until;
    EXPECT_TRUE(m.kill);
    EXPECT_NEAR(killed - run.host->realtime, 0.35, 1e-9);
    run.lines("hitmarker_test\n"); // 0.1 s later: the kill marker stays
    EXPECT_TRUE(m.kill);
    // A plain hit 0.1 s after the kill would end at 0.32 s, before the kill's 0.35 s, so taking it
    // would shorten the marker.
    EXPECT_EQ(m.marker_until, killed);
    // Four frames of 0.1 s carry the clock past the kill's end, and the next plain hit is free to
    // take over and clear `kill`.
    for (int i = 0; i < 4; ++i) host_frame(*run.host, 0.1, {});
    run.lines("hitmarker_test\n");
    EXPECT_FALSE(m.kill);
    EXPECT_NEAR(m.marker_until - run.host->realtime, 0.22, 1e-9);
}

// A test impact lands where the view meets the box room's wall (x = 256), an explosion 8 units out.
TEST(ImpactTestCommand, QueuesWhereTheViewMeetsTheWorld) {
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run(testing::make_host(folder));
    EXPECT_EQ(run.lines("impact_test bullet\n"), ""); // no world loaded: silent
    run.host->port = 0;
    run.lines("map start\n");
    for (int i = 0; i < 5; ++i) host_frame(*run.host, 1.0 / 72, {});
    zclient::ClientState& cl = run.host->client.state;
    // The loop below indexes the entities with `view_entity`, so the test stops here if the
    // player's entity has not arrived.
    ASSERT_LT(cl.view_entity, cl.entities.size());
    // An empty `queued` marks a line that must be refused. The kinds follow the names: 0 for a
    // bullet, 1 for a nail and 2 for an explosion.
    struct Case {
        std::string_view line;
        zcore::Vec3 angles;
        std::vector<zclient::Impact> queued;
    } cases[] = {
        {"impact_test explosion", {0, 0, 0}, {{2, {248, 0, 46}}}},
        {"impact_test bullet", {0, 0, 0}, {{0, {256, 0, 46}}}},
        {"impact_test nail", {0, 90, 0}, {{1, {0, 256, 46}}}},
        {"impact_test explosion", {-90, 0, 0}, {{2, {0, 0, 248}}}},
        {"impact_test Explosion", {0, 0, 0}, {}},
        {"impact_test", {0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The eye is the entity's origin plus the view height, 24 + 22 = 46, which is the z of the
        // level shots. Along x the wall at 256 puts the explosion at 256 - 8 = 248. A pitch of -90
        // looks straight up, and the ceiling gives the same 248 in z.
        cl.entities[cl.view_entity].origin = {0, 0, 24};
        cl.view_height = 22;
        cl.view_angles = c.angles;
        cl.impacts.clear();
        run.out.text_.clear();
        // Run on the spot with no host frame in between, so the queue is read as the command left
        // it.
        zui::console_execute_line(*run.host, c.line, zcore::CmdOrigin::console);
        ASSERT_EQ(cl.impacts.size(), c.queued.size());
        for (std::size_t i = 0; i < c.queued.size(); ++i) {
            EXPECT_EQ(cl.impacts[i].kind, c.queued[i].kind);
            // The tolerance is there because the sine and cosine of 90 degrees do not come out
            // exact in floating point.
            EXPECT_NEAR(cl.impacts[i].origin.x, c.queued[i].origin.x, 0.05);
            EXPECT_NEAR(cl.impacts[i].origin.y, c.queued[i].origin.y, 0.05);
            EXPECT_NEAR(cl.impacts[i].origin.z, c.queued[i].origin.z, 0.05);
        }
        // "Explosion" with a capital is refused like a missing name: the kinds are matched by
        // case, and a refusal queues nothing and prints the usage.
        if (c.queued.empty()) {
            EXPECT_EQ(run.out.text_, "impact_test bullet|nail|explosion\n");
        }
    }
}

TEST(PointFile, ReadsUpToTheFirstBadLineAndDropsPointsOnAStraightLine) {
    // `lines` counts the lines read and `kept` the points left after thinning: 0 0 0, 1 1 1, 2 2 2
    // is three lines but two points, as the middle one lies on the line between its neighbours.
    // Text after the third number is ignored, and a last line without a newline still counts. A
    // blank line, a short line or a number that is not finite ends the reading, so good lines
    // after it are not reached. 1e999 is too large for a float and is refused like "inf".
    struct Case {
        std::string_view text;
        std::size_t lines;
        std::vector<zcore::Vec3> kept;
    } cases[] = {
        {"0 0 0\n1 1 1\n2 2 2\n", 3, {{0, 0, 0}, {2, 2, 2}}},
        {"0 0 0\r\n10 0 0 extra\r\n10 5 0\n", 3, {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}},
        {" 1\t2\xe2\x80\x83"
         "3\n4 5 x\n7 8 9\n",
         1,
         {{1, 2, 3}}},
        {"1 2 3\n\n4 5 6\n", 1, {{1, 2, 3}}},
        {"1 2 inf\n", 0, {}},
        {"1 2 nan\n", 0, {}},
        {"1 2 1e999\n", 0, {}},
        {"1 2\n", 0, {}},
        {"+1 -2 3.5e1", 1, {{1, -2, 35}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<zcore::Vec3> points;
        EXPECT_EQ(point_file_read(c.text, points), c.lines);
        // Stops before the loop below could index past the end of `c.kept`.
        ASSERT_EQ(points.size(), c.kept.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Exact comparison is fine here, since the expected coordinates are small whole
            // numbers that a float holds exactly.
            EXPECT_EQ(points[i].x, c.kept[i].x);
            EXPECT_EQ(points[i].y, c.kept[i].y);
            EXPECT_EQ(points[i].z, c.kept[i].z);
        }
    }
}

TEST(PointFile, TheCommandReadsTheMapsFile) {
    auto files = testing::playable_files();
    // Three points on one straight line, so the command has to report two different counts: 3 read
    // and 2 significant.
    files.emplace_back("maps/start.pts", "0 0 0\n1 1 1\n2 2 2\n");
    testing::GameFolder folder{768, files};
    testing::ConsoleRun run(testing::make_host(folder));
    EXPECT_EQ(run.lines("pointfile\n"), ""); // no map
    run.host->port = 0;
    run.lines("map start\n");
    for (int i = 0; i < 5; ++i) host_frame(*run.host, 1.0 / 72, {});
    EXPECT_EQ(run.lines("pointfile\n"), "Reading maps/start.pts...\n3 points read (2 significant)\n");
    EXPECT_EQ(run.host->point_file_points.size(), 2u);
    EXPECT_EQ(run.lines("pointfile leak\n"), "map appears to have leaks!\n");
    // Just the client's map name changes, with no load, so the command looks for a file that the
    // folder does not have.
    run.host->client.state.map_name = "other";
    EXPECT_EQ(run.lines("pointfile leak\n"), "couldn't open maps/other.pts\n");
    // A failed open also drops the points read before, so one map's trail is not left standing
    // under another map's name.
    EXPECT_TRUE(run.host->point_file_points.empty());
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

TEST(TestLightCommand, AddsLightsWithDefaultsAndClears) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    // An empty `added` marks a line that must be refused with the usage text.
    struct Case {
        std::string_view line;
        std::optional<zframe::DynamicLight> added;
    } cases[] = {
        {"r_testlight 1 2 3 50", zframe::DynamicLight{{1, 2, 3}, 50, 0, {1, 1, 1}, 0}},
        // A radius that is no number takes 200; a bad colour part takes 1.
        {"r_testlight 1 2 3 big", zframe::DynamicLight{{1, 2, 3}, 200, 0, {1, 1, 1}, 0}},
        {"r_testlight x 2 3 10 0.5 q 0", zframe::DynamicLight{{0, 2, 3}, 10, 0, {0.5f, 1, 0}, 0}},
        {"r_testlight 1 2 3 4 5", std::nullopt},
        {"r_testlight 1 2 3 4 5 6", std::nullopt},
    };
    // The cases share one host and its lights pile up, so `count` follows the total. The two
    // refused lines come after three good ones and must both report 3 lights, which shows that
    // they added nothing. They carry one or two colour parts, where the command takes none or all
    // three.
    size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string out = run.lines(std::string(c.line) + "\n");
        if (c.added) {
            ++count;
            EXPECT_EQ(out, "");
            ASSERT_EQ(run.host->test_lights.size(), count);
            const zframe::DynamicLight& l = run.host->test_lights.back();
            // An origin part that is no number falls back to 0, unlike the radius and the colour:
            // "x 2 3" gives {0, 2, 3}.
            EXPECT_EQ(l.origin, c.added->origin);
            EXPECT_EQ(l.radius, c.added->radius);
            EXPECT_EQ(l.colour, c.added->colour);
        } else {
            EXPECT_EQ(out, fmt::format("r_testlight x y z radius [r g b] | clear ({} lights)\n", count));
        }
    }
    run.lines("r_testlight clear\n");
    EXPECT_TRUE(run.host->test_lights.empty());
}

TEST(PxfSpawnCommand, QueuesTheNamedEffectAheadOfTheEye) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    EXPECT_EQ(run.lines("pxf_spawn\n"), "pxf_spawn <effect> [count]\n");
    zclient::ClientState& cl = run.host->client.state;
    cl.entities.resize(2);
    cl.view_entity = 1;
    cl.entities[1].origin = {10, 0, 0};
    cl.view_height = 40; // the effect rises by 22, whatever the view height
    // A yaw of 90 looks along +y. From {10, 0, 0} the effect lands 128 units ahead at y = 128, x
    // stays 10 and z is the rise of 22.
    cl.view_angles = {0, 90, 0};
    // Emptied so that requests 0 and 1 below are the ones from the two commands.
    run.host->particle_requests.clear();
    zui::console_execute_line(*run.host, "pxf_spawn te_spark", zcore::CmdOrigin::console);
    zui::console_execute_line(*run.host, "pxf_spawn te_spark 2.5x", zcore::CmdOrigin::console);
    ASSERT_EQ(run.host->particle_requests.size(), 2u);
    const auto& a = std::get<view::preq::Effect>(run.host->particle_requests[0]);
    EXPECT_EQ(a.name, "te_spark");
    EXPECT_NEAR(a.origin[0], 10, 1e-3);
    EXPECT_NEAR(a.origin[1], 128, 1e-3);
    EXPECT_NEAR(a.origin[2], 22, 1e-3);
    EXPECT_EQ(a.count, 1.0f);
    // "2.5x" is read up to its first bad character and gives 2.5. Without a count the effect gets
    // 1.
    EXPECT_EQ(std::get<view::preq::Effect>(run.host->particle_requests[1]).count, 2.5f);
}

TEST(PartInfoCommand, PrintsTheParticleSystemsOwnCounts) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    // Slot 0 is the empty name and is not counted, so two entries are reported as one precached
    // effect.
    run.host->client.state.particle_precache = {"", "te_spark"};
    // The count is set by hand, so the printed 12 can come from nowhere but the particle system's
    // own field.
    run.host->particles.system.live_particles = 12;
    const std::string out = run.lines("r_partinfo\n");
    EXPECT_TRUE(out.starts_with("configs: ")) << out;
    EXPECT_NE(out.find("\nprecached: 1\nparticles: 12, beams: 0, decals: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("first precaches: [\"te_spark\"]\n"), std::string::npos) << out;
}

// 255 is what the selection holds when no toy is chosen. The hookshot is toy 3, and its cvar
// decides whether that number can be picked.
TEST(ToyCommand, OnlyAnEnabledToyIsSelected) {
    testing::PlayHost p(1);
    zsupport::probe_set_custom_game(*p.host->server, true);
    p.set("deathmatch", "0");
    p.set("addon_hookshot", "1");
    struct Case {
        std::string_view line;
        uint8_t selected;
    } cases[] = {{"toy 3", 3}, {"toy +3", 3},  {"toy 4", 255}, {"toy 3", 3},    {"toy -3", 255},
                 {"toy 3", 3}, {"toy 8", 255}, {"toy", 255},   {"toy 3x", 255}, {"toy 99999999999", 255}};
    // The cases run in order on one host. "toy 4" comes right after a good "toy 3", so its 255
    // shows that a refused choice clears the earlier one and does not just leave it. A leading
    // plus is accepted, but trailing text as in "3x" refuses the whole number, and so does one too
    // long for 32 bits.
    for (const auto& c : cases) {
        zui::console_execute_line(*p.host, c.line, zcore::CmdOrigin::console);
        EXPECT_EQ(p.host->selected_toy, c.selected) << c.line;
    }
    // The same line that selected toy 3 above must be refused once its cvar is off.
    p.set("addon_hookshot", "0");
    zui::console_execute_line(*p.host, "toy 3", zcore::CmdOrigin::console);
    EXPECT_EQ(p.host->selected_toy, 255);
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

TEST(TestLightCommand, EveryFrameCarriesTheTestLights) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    testing::BoxRoomGame g(std::pair<uint32_t, uint32_t>{64, 48});
    ASSERT_TRUE(g.ok) << g.printed;
    Host& host = *g.host;
    auto renderer = std::make_unique<view::testing::FakeRenderer>();
    // Taken before the move below. Moving the `unique_ptr` hands over ownership but leaves the
    // renderer where it is, so the reference holds while the host keeps it.
    view::testing::FakeRenderer& frames = *renderer;
    host.frame_assembly.render_port = std::move(renderer);
    zui::console_execute_line(host, "r_testlight 10 20 30 150 1 0.5 0.25", zcore::CmdOrigin::console);
    // A second frame shows that the light is added afresh for each frame and not used up by the
    // first.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(host.subsystems->render_frame(host, 0.016));
        const auto& lights = frames.frames.back().dlights;
        ASSERT_FALSE(lights.empty());
        EXPECT_EQ(lights.back().origin, (std::array<float, 3>{10, 20, 30}));
        EXPECT_EQ(lights.back().radius, 150);
        EXPECT_EQ(lights.back().colour, (std::array<float, 3>{1, 0.5f, 0.25f}));
    }
    zui::console_execute_line(host, "r_testlight clear", zcore::CmdOrigin::console);
    ASSERT_TRUE(host.subsystems->render_frame(host, 0.016));
    // With the test light gone the list is empty, so the box room adds no dynamic light of its own
    // that could have been taken for it.
    EXPECT_TRUE(frames.frames.back().dlights.empty());
}

} // namespace
} // namespace zorva::program
