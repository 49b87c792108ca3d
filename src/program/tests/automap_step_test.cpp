/*
 * Checks the automap from map data to the drawn frame, then the figures and panel of the export
 * screen, then a map archive request that has to fail. The first tests feed small hand-built maps
 * and entity texts to single functions. The upkeep tests run the whole step on a host, where the
 * state's mesh, trail and map name persist from one call to the next, so the order of the calls is
 * part of what they check. The deathmatch cases first move the player further than the trail
 * spacing, so that only the game type can hold the trail back.
 */
#include "src/program/automap_step.h"
#include "src/program/export_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zorva::program {
namespace {

TEST(AutomapMesh, SurfaceClassesComeFromTheTextureName) {
    // "*SLIME_lava" gives 3, so lava outranks slime even where slime stands first in the name. A
    // name with no known word, such as the empty one, falls back to 1, the class of water.
    const std::pair<const char*, uint8_t> cases[] = {{"*lava1", 3},  {"*slime0", 2},     {"*teleport", 4},
                                                     {"*water1", 1}, {"*SLIME_lava", 3}, {"", 1}};
    for (const auto& [name, cls] : cases) EXPECT_EQ(automap_surface_class(name), cls) << name;
}

TEST(AutomapMesh, LockedDoorsByTheirSpawnflags) {
    // The value is read as bits: 24 is 16 + 8 and gives 6, the kind of 8, so bit 8 outranks bit
    // 16. A leading plus sign is accepted, while text that is no number means no locked door, just
    // as 0 does.
    const std::pair<const char*, std::optional<uint8_t>> cases[] = {
        {"24", 6},  {"16", 5},           {"8", 6},          {"0", std::nullopt},
        {"+16", 5}, {"x", std::nullopt}, {"", std::nullopt}};
    for (const auto& [flags, kind] : cases) EXPECT_EQ(automap_door_kind(flags), kind) << flags;
    zformats::BspFile map;
    // Model 0 is the world, so "*1" in the entity text needs a second entry here.
    map.models.resize(2);
    map.models[1].mins = {0, 0, 0};
    map.models[1].maxs = {10, 20, 30};
    const std::string text =
        "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n\"spawnflags\" \"24\"\n"
        "\"origin\" \"100 0 0\"\n}\n{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n}\n";
    // Both doors use the same box, but the second has no spawnflags and adds nothing, so the 12
    // lines are the edges of one box. The box spans x 0 to 10, and the door's origin of 100 moves
    // it to 100 to 110.
    const auto lines = automap_door_lines(map, text);
    ASSERT_EQ(lines.size(), 12u);
    for (const auto& l : lines) {
        EXPECT_EQ(l.kind, 6);
        EXPECT_GE(l.a.x, 100);
        EXPECT_LE(l.b.x, 110);
    }
}

TEST(AutomapMesh, MarkersForExitsTeleportersAndKeys) {
    const std::string text = "{\n\"classname\" \"trigger_changelevel\"\n\"model\" \"*2\"\n}\n"
                             "{\n\"classname\" \"trigger_teleport\"\n}\n"
                             "{\n\"classname\" \"item_key_gold\"\n\"origin\" \"1 2 3\"\n}\n"
                             "{\n\"classname\" \"item_key_silver\"\n}\n{\n\"classname\" \"item_key2\"\n}\n"
                             "{\n\"classname\" \"light\"\n}\n";
    // Six entities give five markers in the order of the text, because the light gives none. The
    // exit has no origin of its own and carries the number from "*2" instead. "item_key2" counts
    // as the same kind as the gold key.
    const auto m = automap_markers(text);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].kind, 0);
    EXPECT_EQ(m[0].model, 2u);
    EXPECT_EQ(m[1].kind, 3);
    EXPECT_EQ(m[2].kind, 2);
    EXPECT_EQ(m[2].origin, (zcore::Vec3{1, 2, 3}));
    EXPECT_EQ(m[3].kind, 1);
    EXPECT_EQ(m[4].kind, 2);
    // An entity that never closes yields an empty list rather than a half-read marker.
    EXPECT_TRUE(automap_markers("{ unterminated").empty());
}

// Two leaves split at x = 0, and a solid one far away; no visibility data.
zformats::BspFile two_rooms() {
    zformats::BspFile map;
    map.planes.push_back({{1, 0, 0}, 0, 0});
    // A negative child names a leaf as -1 minus the value: -2 is leaf 1, in front of the plane
    // where x is positive, and -3 is leaf 2 behind it. Leaf 0 is the shared outside leaf and leaf
    // 3 hangs from no node, so no point is ever found in either.
    map.nodes.push_back({0, {-2, -3}, {}, {}, 0, 0});
    map.leafs.resize(4);
    map.leafs[1].contents = -1;
    map.leafs[1].mins = {0, -100, 0};
    map.leafs[1].maxs = {100, 100, 100};
    map.leafs[2].contents = -1;
    map.leafs[2].mins = {-100, -100, 0};
    map.leafs[2].maxs = {0, 100, 100};
    map.leafs[3].contents = -2;
    map.leafs[3].mins = {0, 0, 0};
    map.leafs[3].maxs = {1, 1, 1};
    return map;
}

TEST(AutomapExplore, WithoutVisibilityNearbyOpenLeavesAreMarked) {
    const auto map = two_rooms();
    AutomapState s;
    // The point lies in leaf 1, and the box of leaf 2 begins 50 units away at x = 0, near enough
    // to be marked too. The state starts empty, and the pass sizes the list to one byte for each
    // of the four leaves.
    EXPECT_TRUE(automap_explore(s, map, {50, 0, 50}));
    EXPECT_EQ(s.explored, (std::vector<uint8_t>{0, 1, 1, 0}));
    // A step of less than 16 units in the same leaf skips the pass.
    EXPECT_FALSE(automap_explore(s, map, {55, 0, 50}));
    // This point is 51 units from the last pass and across the plane. Both open leaves were marked
    // already, so true means that a pass ran, not that something new was found.
    EXPECT_TRUE(automap_explore(s, map, {-1, 0, 50}));
}

TEST(AutomapTrail, PointsEvery48UnitsAndAtMost256) {
    AutomapState s;
    automap_trail_add(s, {0, 0, 0});
    automap_trail_add(s, {10, 0, 0});
    EXPECT_EQ(s.trail.size(), 1u);
    // The point at 10 was too close to the first to be kept. These 256 points lie exactly 48
    // apart, which is just enough, and with the one at 0 they make 257. The oldest is dropped, so
    // the front becomes 48.
    for (int i = 1; i <= 256; ++i) automap_trail_add(s, {48.0f * i, 0, 0});
    EXPECT_EQ(s.trail.size(), kAutomapTrailMax);
    EXPECT_EQ(s.trail.front().x, 48.0f);
}

TEST(ExportScreen, TimesAndFigures) {
    // Seconds are cut, not rounded: 62.9 reads 1:02. Hours appear once there is one, as 3720 =
    // 3600 + 120 shows. Negative and NaN times read as zero.
    const std::pair<double, const char*> times[] = {{0, "0:00"},       {62.9, "1:02"}, {125, "2:05"},
                                                    {3720, "1:02:00"}, {-5, "0:00"},   {NAN, "0:00"}};
    for (const auto& [s, text] : times) EXPECT_EQ(export_time_text(s), text) << s;
    ExportProgressInput in;
    in.recording = true;
    in.end = 125;
    // Half of 125, so the line says 50%. The 40 seconds spent on the first half predict another 40
    // for the second.
    in.position = 62.5;
    in.elapsed = 40;
    auto f = export_figures(in);
    ASSERT_TRUE(f);
    EXPECT_EQ(export_progress_line(*f), "1:02 / 2:05   50%");
    EXPECT_EQ(export_time_left_line(*f), std::optional<std::string>("About 0:40 left"));
    // 1.25 of 125 is 1 %, too little to estimate from: scaling 40 seconds up from it would promise
    // 3960 more.
    in.position = 1.25;
    EXPECT_EQ(export_time_left_line(*export_figures(in)), std::nullopt); // 1 %
    in.recording = false;
    EXPECT_FALSE(export_figures(in));
    in.recording = true;
    in.end.reset();
    EXPECT_FALSE(export_figures(in)); // neither an end nor a demo length: still preparing
    // With no end set, the demo's length takes its place. A length of zero counts as finished,
    // which avoids a division by zero, and the position of 1.25 is held to the end and reads 0:00.
    in.demo_length = 0;
    EXPECT_EQ(export_progress_line(*export_figures(in)), "0:00 / 0:00   100%");
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

TEST(ExportScreen, ThePanelSitsInTheMiddleAtTheScreensOwnScale) {
    ExportProgressInput in;
    in.recording = true;
    in.end = 125;
    in.position = 62.5;
    zui::DrawContext ctx;
    ctx.scale = 3; // the menus' scale is replaced
    // The origin has to be replaced like the scale, or the bar's expected x below would be off by
    // the 40.
    ctx.origin = {40, 0};
    export_screen_draw(ctx, 1920, 1080, in, std::nullopt);
    // k = 4: a 480 x 270 screen; the black layer, the dimming layer, then the panel's parts.
    ASSERT_GE(ctx.commands.size(), 4u);
    const auto& black = std::get<zframe::DrawFill>(ctx.commands[0]);
    EXPECT_EQ(black.w, 1920);
    EXPECT_EQ(black.h, 1080);
    bool bar = false;
    // The bar is recognised by its red value of 0.85. It starts at (90 + 14) * 4 = 416 pixels and
    // is 136 * 4 = 544 wide. The last fill with that colour decides the result.
    for (const auto& c : ctx.commands)
        if (auto* f = std::get_if<zframe::DrawFill>(&c); f && f->colour[0] == 0.85f)
            bar = f->x == (90 + 14) * 4 && f->w == 136 * 4;
    EXPECT_TRUE(bar); // half of the 272-unit track
}

} // namespace
} // namespace zorva::program

#include "src/program/archive_commands.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"
#include "tests/support/map_builder.h"

namespace zorva::program {
namespace {

TEST(AutomapUpkeep, TheMeshFollowsTheLoadedMapAndExplorationNeedsTheGame) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    auto map = zformats::bsp_read(zsupport::box_room_map().build());
    ASSERT_TRUE(map);
    host->client_world.map = std::make_shared<const zformats::BspFile>(std::move(*map));
    auto& cs = host->client.state;
    cs.map_name = "start";
    cs.signon = 4;
    cs.view_entity = 1;
    cs.entities.resize(2);
    // The view entity's origin is the position that the trail follows. Slot 0 belongs to the
    // world, so the player needs a list of two.
    cs.entities[1].origin = {0, 0, 24};
    automap_upkeep(*host, 0.01);
    AutomapState& s = host->automap_state;
    ASSERT_EQ(s.built_for, std::optional<std::string>("start"));
    EXPECT_FALSE(s.mesh.surfaces.empty());
    EXPECT_EQ(s.trail.size(), 1u);
    // 100 units exceeds the trail's spacing of 48, so the second upkeep has to add a point.
    cs.entities[1].origin = {100, 0, 24};
    automap_upkeep(*host, 0.01);
    EXPECT_EQ(s.trail.size(), 2u); // the same map: kept, not rebuilt
    // Only the name changes while the map object stays the same, which shows that the rebuild is
    // keyed to the name. The new trail holds just the current position.
    cs.map_name = "other";
    automap_upkeep(*host, 0.01);
    EXPECT_EQ(s.built_for, std::optional<std::string>("other"));
    EXPECT_EQ(s.trail.size(), 1u); // afresh
    // In deathmatch nothing is marked.
    zcore::cvar_set(host->cvars, "deathmatch", "1");
    cs.entities[1].origin = {-200, 0, 24};
    automap_upkeep(*host, 0.01);
    EXPECT_EQ(s.trail.size(), 1u);
    host->client_world.map.reset();
    automap_upkeep(*host, 0.01);
    EXPECT_FALSE(s.built_for);
    EXPECT_TRUE(s.mesh.surfaces.empty());
}

TEST(AutomapUpkeep, ADeathmatchShowsNoMapAndMarksNothing) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    auto map = zformats::bsp_read(zsupport::box_room_map().build());
    ASSERT_TRUE(map);
    host->client_world.map = std::make_shared<const zformats::BspFile>(std::move(*map));
    auto& cs = host->client.state;
    cs.map_name = "start";
    cs.signon = 4;
    cs.view_entity = 1;
    cs.entities.resize(2);
    cs.entities[1].origin = {0, 0, 24};
    automap_upkeep(*host, 0.01);
    automap_frame_fill(*host);
    EXPECT_NE(host->automap_state.frame.data.mesh, nullptr); // single player: the HUD's map has its lines
    // A deathmatch server's game type, with this program's own `deathmatch` at 0, and the local cvar.
    for (const bool by_server : {true, false}) {
        SCOPED_TRACE(by_server ? "server's game type" : "deathmatch cvar");
        cs.game_type = by_server ? 1 : 0;
        zcore::cvar_set(host->cvars, "deathmatch", by_server ? "0" : "1");
        const std::size_t trail = host->automap_state.trail.size();
        cs.entities[1].origin.x += 300;
        automap_upkeep(*host, 0.01);
        EXPECT_EQ(host->automap_state.trail.size(), trail);
        // The frame still points at the mesh from the earlier fill, so it has to be filled again
        // before the pointer can be seen to go null.
        automap_frame_fill(*host);
        EXPECT_EQ(host->automap_state.frame.data.mesh, nullptr);
    }
}

TEST(MapArchiveRequest, TheConsolesRequestRunsFrameByFrameUntilTheIndexFails) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    host->archive.index_address = "file:///refused"; // fails before any program starts
    zui::host_cmd_execute(*host, "vaultrix_install =some_map", zcore::CmdOrigin::console);
    ASSERT_TRUE(host->archive_request);
    // The command only leaves a request behind, and each call moves it on without blocking. The
    // short sleeps give background work time to finish, and the limit of 500 stops a request that
    // never ends from hanging the test.
    for (int frame = 0; frame < 500 && host->archive_request; ++frame) {
        map_archive_request(*host);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(host->archive_request);
    std::string text;
    for (const auto& l : host->console.classic_lines) text += l + "\n";
    EXPECT_NE(text.find("vaultrix: index failed: download failed"), std::string::npos) << text;
}

} // namespace
} // namespace zorva::program
