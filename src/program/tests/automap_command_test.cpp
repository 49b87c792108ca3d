// The automap as the program drives it: the mesh it draws from a map built in code, the `automap`
// command's gates, the open map's camera and keys, and what the frame hands the automap's layers.
#include "src/program/automap_step.h"
#include "src/program/dispatch.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"
#include "tests/support/map_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace zorva::program {
namespace {

// The box room with a lava pool, a level exit and the level's title.
zformats::BspFile lava_room() {
    auto b = zsupport::box_room_map();
    b.add_box({-256, -256, 0}, {-128, -128, 32}, zsupport::kMapLava);
    b.add_submodel({zsupport::map_box({200, -16, 0}, {232, 16, 64}, zsupport::kMapEmpty, "trigger")},
                   {{"classname", "trigger_changelevel"}, {"map", "e1m2"}});
    b.world_key("message", "The Lava Room");
    auto map = zformats::bsp_read(b.build());
    EXPECT_TRUE(map);
    return std::move(*map);
}

struct MapHost {
    testing::GameFolder folder;
    std::unique_ptr<Host> host = testing::make_host(folder);
    explicit MapHost(bool with_map = true) {
        if (with_map) host->client_world.map = std::make_shared<const zformats::BspFile>(lava_room());
        auto& cs = host->client.state;
        cs.map_name = "start";
        cs.signon = 4;
        cs.view_entity = 1;
        cs.entities.resize(2);
        cs.entities[1].origin = {10, 20, 24};
        cs.view_angles.y = 30;
        automap_upkeep(*host, 0.01);
    }
    std::string run(std::string_view line) {
        zui::host_cmd_execute(*host, line, zcore::CmdOrigin::console);
        return {};
    }
};

TEST(AutomapViewMesh, EdgesOnceAreasKindsMarkersAndTitle) {
    const zformats::BspFile map = lava_room();
    const AutomapMesh source = automap_mesh_build(map);
    const automap::AutomapMesh mesh = automap_view_mesh_build(map, source);
    ASSERT_FALSE(mesh.lines.empty());
    EXPECT_EQ(mesh.title, "The Lava Room");
    std::set<std::array<float, 6>> seen;
    std::size_t lava = 0;
    for (const automap::AutomapLine& l : mesh.lines) {
        // Each segment once, whichever way it runs.
        std::array<float, 6> key{l.a.x, l.a.y, l.a.z, l.b.x, l.b.y, l.b.z};
        std::array<float, 6> back{l.b.x, l.b.y, l.b.z, l.a.x, l.a.y, l.a.z};
        EXPECT_TRUE(seen.insert(std::min(key, back)).second);
        EXPECT_FLOAT_EQ(l.mid_z, (l.a.z + l.b.z) / 2);
        EXPECT_TRUE(l.kind == 0 || l.kind == 3) << int(l.kind);
        EXPECT_NE(l.area_a, 0u); // every face is seen from some leaf
        EXPECT_LT(l.area_a, map.leafs.size());
        // Nothing outside the shell.
        EXPECT_LE(std::fabs(l.a.x), 272.001f);
        EXPECT_LE(std::fabs(l.b.y), 272.001f);
        if (l.kind == 3) ++lava;
    }
    EXPECT_GE(lava, 4u);
    ASSERT_EQ(mesh.markers.size(), 1u);
    EXPECT_EQ(mesh.markers[0].kind, 0);
    // A brush trigger's marker sits in the middle of its brush, in the leaf there.
    EXPECT_FLOAT_EQ(mesh.markers[0].position.x, 216);
    EXPECT_FLOAT_EQ(mesh.markers[0].position.z, 32);
    EXPECT_NE(mesh.markers[0].area, 0u);
}

TEST(AutomapViewMesh, DamagedReferencesAreSkipped) {
    zformats::BspFile map = lava_room();
    AutomapMesh source = automap_mesh_build(map);
    source.surfaces.push_back({static_cast<uint32_t>(map.faces.size() + 5), 1});
    map.surf_edges[0] = INT32_MIN;
    map.surf_edges[1] = static_cast<int32_t>(map.edges.size());
    map.edges[map.edges.size() - 1].vertices = {UINT32_MAX, 0};
    const automap::AutomapMesh mesh = automap_view_mesh_build(map, source);
    EXPECT_FALSE(mesh.lines.empty());
}

TEST(AutomapCommand, OpensClosesAndTogglesFromThePlayer) {
    MapHost m;
    Host& h = *m.host;
    zcore::cvar_set(h.cvars, "cl_automap_zoom", "10");
    zcore::cvar_set(h.cvars, "cl_automap_view", "1");
    m.run("automap");
    ASSERT_TRUE(h.automap_open);
    EXPECT_FLOAT_EQ(h.automap.zoom, 3);
    EXPECT_TRUE(h.automap.top_down);
    EXPECT_FLOAT_EQ(h.automap.x, 10);
    EXPECT_FLOAT_EQ(h.automap.height, 24);
    EXPECT_FLOAT_EQ(h.automap.yaw, 30); // rotate is on by default
    EXPECT_FLOAT_EQ(h.automap.pitch, 38);
    m.run("automap on");
    EXPECT_TRUE(h.automap_open);
    m.run("automap");
    EXPECT_FALSE(h.automap_open);
    m.run("automap off");
    EXPECT_FALSE(h.automap_open);
    zcore::cvar_set(h.cvars, "cl_automap_rotate", "0");
    m.run("automap 1");
    EXPECT_TRUE(h.automap_open);
    EXPECT_FLOAT_EQ(h.automap.yaw, 90);
    // "On" is not "on": anything else toggles.
    m.run("automap On");
    EXPECT_FALSE(h.automap_open);
}

TEST(AutomapCommand, RefusedOutsideASignedOnSinglePlayerGameAndWithoutAMap) {
    struct Case {
        const char* name;
        void (*spoil)(Host&);
    };
    const Case cases[] = {
        {"deathmatch cvar", [](Host& h) { zcore::cvar_set(h.cvars, "deathmatch", "1"); }},
        {"deathmatch game", [](Host& h) { h.client.state.game_type = 1; }},
        {"intermission", [](Host& h) { h.client.state.intermission = 1; }},
        {"signing on", [](Host& h) { h.client.state.signon = 3; }},
    };
    for (const Case& c : cases) {
        MapHost m;
        m.run("automap 1");
        ASSERT_TRUE(m.host->automap_open) << c.name;
        m.host->automap.orbit = true;
        c.spoil(*m.host);
        // Opening closes it instead.
        m.run("automap 1");
        EXPECT_FALSE(m.host->automap_open) << c.name;
        EXPECT_FALSE(m.host->automap.orbit) << c.name;
    }
    MapHost none(false);
    none.run("automap 1");
    EXPECT_FALSE(none.host->automap_open);
}

TEST(AutomapCamera, HeldKeysMoveTurnTiltAndZoom) {
    MapHost m;
    Host& h = *m.host;
    m.run("automap 1");
    AutomapInput& a = h.automap;
    a.yaw = 90;
    a.x = a.y = 0;
    struct Case {
        std::size_t held;
        float AutomapInput::*field;
        float change; // after half a second
    };
    const Case cases[] = {
        {0, &AutomapInput::y, 325}, // W: forward along yaw 90
        {3, &AutomapInput::x, 325}, // D: right of yaw 90 is +x
        {5, &AutomapInput::height, 210},
        {6, &AutomapInput::yaw, 55}, // the left arrow turns left: the yaw grows
        {7, &AutomapInput::yaw, -55},
        {8, &AutomapInput::pitch, 37.5f},
    };
    for (const Case& c : cases) {
        const AutomapInput before = a;
        a.held = {};
        a.held[c.held] = true;
        automap_camera_step(h, 0.5);
        EXPECT_NEAR(a.*c.field - before.*c.field, c.change, 1e-3) << c.held;
        a = before;
    }
    a.held = {};
    a.held[11] = true; // right trigger zooms in
    automap_camera_step(h, 0.5);
    EXPECT_NEAR(a.zoom, h.automap.zoom, 1e-6);
    EXPECT_GT(a.zoom, 1);
}

TEST(AutomapKeys, RevealViewAndEscapeOnTheOpenMap) {
    MapHost m;
    Host& h = *m.host;
    m.run("automap 1");
    ASSERT_TRUE(h.automap_open);
    automap_key(h, 'F', true, {}, 0);
    EXPECT_TRUE(h.automap.reveal);
    automap_key(h, zinput::K_TAB, true, {}, 0);
    EXPECT_FALSE(h.automap.top_down == automap::automap_cvars(h.cvars).top_down);
    // R puts the view back on the player, its height too.
    h.automap.height = 500;
    automap_key(h, 'R', true, {1, 2, 3}, 45);
    EXPECT_FLOAT_EQ(h.automap.height, 3);
    EXPECT_FLOAT_EQ(h.automap.yaw, 45);
    // Closing forgets the pointer, so the next opening's first drag does not jump.
    automap_mouse_button(h.automap, 1, true);
    automap_pointer_drag(h.automap, 10, 10);
    automap_key(h, zinput::K_ESCAPE, true, {}, 0);
    EXPECT_FALSE(h.automap_open);
    EXPECT_FALSE(h.automap.last_pointer);
}

TEST(AutomapFrame, TheLayersAndTheElementReadTheHostsMapAndView) {
    MapHost m;
    Host& h = *m.host;
    m.run("automap 1");
    automap_frame_fill(h);
    const automap::AutomapScreen& f = h.automap_state.frame;
    ASSERT_TRUE(f.data.mesh);
    EXPECT_FALSE(f.data.mesh->lines.empty());
    EXPECT_TRUE(f.view.open);
    EXPECT_FLOAT_EQ(f.view.target.z, 24);
    EXPECT_FLOAT_EQ(f.player.yaw, 30);
    EXPECT_EQ(f.data.explored.size(), h.automap_state.explored.size());
    // The full-screen map draws the room.
    zui::DrawContext ctx;
    ctx.width = 1280;
    ctx.height = 720;
    automap::automap_draw_screen(ctx, f, h.cvars);
    std::size_t lines = 0;
    for (const auto& c : ctx.commands) lines += std::holds_alternative<zframe::DrawLine>(c);
    EXPECT_GT(lines, 12u);
}

} // namespace
} // namespace zorva::program
