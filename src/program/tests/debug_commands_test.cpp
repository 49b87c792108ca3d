// The entity-listing commands on a running local game, and the empty-contents colour shift.
#include "src/program/debug_commands.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

#include "zui/exec.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

TEST(EntitiesCommand, OneLinePerClientEntity) {
    zclient::ClientState cl;
    cl.model_precache = {"", "maps/start.bsp", ""};
    cl.entities.resize(4);
    cl.entities[1].model = 1;
    cl.entities[1].frame = 3;
    cl.entities[1].origin = {1.25f, -20, 300};
    cl.entities[1].angles = {0, 90.5f, 0};
    cl.entities[2].model = 2; // an empty name
    cl.entities[3].model = 7; // past the list
    EXPECT_EQ(entities_text(cl), "  0:EMPTY\n  1:maps/start.bsp: 3  (  1.2,-20.0,300.0) [  0.0  90.5   0.0]\n"
                                 "  2:EMPTY\n  3:EMPTY\n");
}

TEST(EdictCommands, ReachTheLocalServer) {
    testing::GameFolder folder{768, testing::playable_files()};
    testing::ConsoleRun run(testing::make_host(folder));
    // Without a local game they print nothing.
    EXPECT_EQ(run.lines("edict 0\nedicts\nedictcount\nentities\n"), "");
    run.host->port = 0;
    run.lines("map start\n");
    for (int i = 0; i < 5; ++i) host_frame(*run.host, 1.0 / 72, {});
    for (std::string_view line : {"edict -1\n", "edict 100000\n", "edict 1e20\n"})
        EXPECT_EQ(run.lines(line), "Bad edict number\n") << line;
    EXPECT_NE(run.lines("edict 0\n"), "");
    EXPECT_NE(run.lines("edict\n"), "Bad edict number\n");
    EXPECT_TRUE(run.lines("edicts\n").find(" entities\n") != std::string::npos);
    EXPECT_NE(run.lines("edictcount\n"), "");
    EXPECT_TRUE(run.lines("entities\n").starts_with("  0:"));
}

TEST(VCshiftCommand, StoresWholeNumbers) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    EXPECT_EQ(run.lines("v_cshift 10 2.7 x\n"), "");
    EXPECT_EQ(run.host->frame_assembly.main_view.custom_shift, (std::array<float, 4>{10, 2, 0, 0}));
    run.lines("v_cshift 1 2 3 -4.9\n");
    EXPECT_EQ(run.host->frame_assembly.main_view.custom_shift, (std::array<float, 4>{1, 2, 3, -4}));
}

TEST(HitmarkerTestCommand, AKillMarkerOutlastsATestHit) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    HitMarkerState& m = run.host->hit_marker;
    run.lines("hitmarker_test kill\n");
    const double killed = m.marker_until;
    EXPECT_TRUE(m.kill);
    EXPECT_NEAR(killed - run.host->realtime, 0.35, 1e-9);
    run.lines("hitmarker_test\n"); // 0.1 s later: the kill marker stays
    EXPECT_TRUE(m.kill);
    EXPECT_EQ(m.marker_until, killed);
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
    ASSERT_LT(cl.view_entity, cl.entities.size());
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
        cl.entities[cl.view_entity].origin = {0, 0, 24};
        cl.view_height = 22;
        cl.view_angles = c.angles;
        cl.impacts.clear();
        run.out.text_.clear();
        zui::console_execute_line(*run.host, c.line, zcore::CmdOrigin::console);
        ASSERT_EQ(cl.impacts.size(), c.queued.size());
        for (std::size_t i = 0; i < c.queued.size(); ++i) {
            EXPECT_EQ(cl.impacts[i].kind, c.queued[i].kind);
            EXPECT_NEAR(cl.impacts[i].origin.x, c.queued[i].origin.x, 0.05);
            EXPECT_NEAR(cl.impacts[i].origin.y, c.queued[i].origin.y, 0.05);
            EXPECT_NEAR(cl.impacts[i].origin.z, c.queued[i].origin.z, 0.05);
        }
        if (c.queued.empty()) {
            EXPECT_EQ(run.out.text_, "impact_test bullet|nail|explosion\n");
        }
    }
}

TEST(PointFile, ReadsUpToTheFirstBadLineAndDropsPointsOnAStraightLine) {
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
        ASSERT_EQ(points.size(), c.kept.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.kept[i].x);
            EXPECT_EQ(points[i].y, c.kept[i].y);
            EXPECT_EQ(points[i].z, c.kept[i].z);
        }
    }
}

TEST(PointFile, TheCommandReadsTheMapsFile) {
    auto files = testing::playable_files();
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
    run.host->client.state.map_name = "other";
    EXPECT_EQ(run.lines("pointfile leak\n"), "couldn't open maps/other.pts\n");
    EXPECT_TRUE(run.host->point_file_points.empty());
}

} // namespace
} // namespace zorva::program
