// Teleporter windows from entity text and world surfaces, the records' transforms, planar reflection
// records, and the windows of a compiled map through the world load.
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/teleport_windows.h"
#include "zrender/world.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"
#include "tests/support/zrender/teleport_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using zsupport::teleport_entities;
using zsupport::TeleportFixture;

// A wall of the teleporter inside the trigger box, facing +x.
TeleportFixture with_wall() {
    TeleportFixture f;
    // The box is flat in x, with its centre at (0, 0, 32); the record test below expects that
    // centre as the window's point.
    f.surface({0, -32, 0}, {0, 32, 64}, {1, 0, 0});
    return f;
}

// The wall stays the same in all cases and just the entity text changes, so a count of 0 means the
// teleporter itself was turned down.
TEST(TeleportWindows, WhichTeleportersGetAWindow) {
    struct Case {
        const char* what;
        std::string entities;
        size_t windows;
    };
    // Has a target but nothing that answers to it; one case uses it alone, another adds an entity
    // with the right targetname and the wrong class.
    const std::string lone_trigger =
        "{\n\"classname\" \"trigger_teleport\"\n\"model\" \"*1\"\n\"target\" \"dest\"\n}\n";
    // The spawnflags cases turn on the bit of value 2: "2" and "+3" (2 + 1) have it and lose the
    // window, "1" does not. 4294967298 is 2^32 + 2, so cutting it to 32 bits would leave 2; the
    // expected window shows that it must not wrap. Text that is no number also keeps the window.
    const Case cases[] = {
        {"a plain teleporter", teleport_entities(), 1},
        {"a trigger with a targetname", teleport_entities("\"targetname\" \"t\"\n"), 0},
        {"a target naming two entities",
         teleport_entities() + "{\n\"classname\" \"info_teleport_destination\"\n\"targetname\" \"dest\"\n"
                               "\"origin\" \"0 0 0\"\n}\n",
         0},
        {"a two-number origin", teleport_entities({}, "100 200"), 0},
        {"a four-number origin", teleport_entities({}, "1 2 3 4"), 0},
        {"an origin word that is no number", teleport_entities({}, "1 2 x"), 0},
        {"spawnflags 2", teleport_entities("\"spawnflags\" \"2\"\n"), 0},
        {"spawnflags 3", teleport_entities("\"spawnflags\" \"+3\"\n"), 0},
        {"spawnflags 1", teleport_entities("\"spawnflags\" \"1\"\n"), 1},
        {"spawnflags of letters", teleport_entities("\"spawnflags\" \"abc\"\n"), 1},
        {"spawnflags beyond 32 bits", teleport_entities("\"spawnflags\" \"4294967298\"\n"), 1},
        {"an empty target", "{\n\"classname\" \"trigger_teleport\"\n\"model\" \"*1\"\n\"target\" \"\"\n}\n",
         0},
        {"no destination", lone_trigger, 0},
        {"a destination of another class",
         lone_trigger + "{\n\"classname\" \"info_null\"\n\"targetname\" \"dest\"\n\"origin\" \"0 0 0\"\n}\n",
         0},
        {"a model number beyond the models",
         "{\n\"classname\" \"trigger_teleport\"\n\"model\" \"*2\"\n\"target\" \"dest\"\n}\n"
         "{\n\"classname\" \"info_teleport_destination\"\n\"targetname\" \"dest\"\n\"origin\" \"0 0 0\"\n}\n",
         0},
        {"a model that is no brush model",
         "{\n\"classname\" \"trigger_teleport\"\n\"model\" \"1\"\n\"target\" \"dest\"\n}\n"
         "{\n\"classname\" \"info_teleport_destination\"\n\"targetname\" \"dest\"\n\"origin\" \"0 0 0\"\n}\n",
         0},
        {"a first classname of another class wins",
         "{\n\"classname\" \"func_wall\"\n\"classname\" \"trigger_teleport\"\n\"model\" \"*1\"\n"
         "\"target\" \"dest\"\n}\n" +
             teleport_entities().substr(teleport_entities().find("{\n\"classname\" \"info")),
         0},
        {"entity text that does not parse", teleport_entities() + "{ \"classname\" ", 0},
    };
    for (const Case& c : cases) {
        // A new fixture per case, so no entity text carries over to the next one.
        TeleportFixture f = with_wall();
        f.map.entities = c.entities;
        EXPECT_EQ(zrender::teleport_windows_collect(f.map, f.world).size(), c.windows) << c.what;
    }
}

TEST(TeleportWindows, WhichSurfacesBecomeWindows) {
    struct Case {
        const char* what;
        std::array<float, 3> mins, maxs, normal;
        uint32_t texture;
        uint8_t kind;
        size_t windows;
    };
    // The limits are inclusive. The box ends at x = 64 and starts at z = 0, so a wall at x = 66 or
    // one whose top is at z = -2 is exactly 2 units away and still counts, while 66.1 does not. A
    // normal z of 0.1 passes too. Texture 0 is the teleporter, 1 the water and 2 the plain one; 7
    // lies past the list and must be refused before it is used as an index.
    const Case cases[] = {
        {"a wall inside the box", {0, -32, 0}, {0, 32, 64}, {1, 0, 0}, 0, zrender::kSurfaceLiquid, 1},
        {"a flat surface", {-32, -32, 8}, {32, 32, 8}, {0, 0.2f, 0.98f}, 0, zrender::kSurfaceLiquid, 0},
        {"a slope at normal z 0.1",
         {0, -32, 0},
         {0, 32, 64},
         {0.99f, 0, 0.1f},
         0,
         zrender::kSurfaceLiquid,
         1},
        {"a wall 2 units outside the box",
         {66, -32, 0},
         {66, 32, 64},
         {1, 0, 0},
         0,
         zrender::kSurfaceLiquid,
         1},
        {"a wall 2.1 units outside the box",
         {66.1f, -32, 0},
         {66.1f, 32, 64},
         {1, 0, 0},
         0,
         zrender::kSurfaceLiquid,
         0},
        {"a wall below the box by 2", {0, -32, -66}, {0, 32, -2}, {1, 0, 0}, 0, zrender::kSurfaceLiquid, 1},
        {"a water wall", {0, -32, 0}, {0, 32, 64}, {1, 0, 0}, 1, zrender::kSurfaceLiquid, 0},
        {"a plain texture", {0, -32, 0}, {0, 32, 64}, {1, 0, 0}, 2, zrender::kSurfaceLiquid, 0},
        {"a teleporter texture on a plain surface",
         {0, -32, 0},
         {0, 32, 64},
         {1, 0, 0},
         0,
         zrender::kSurfaceNormal,
         0},
        {"a texture number beyond the map's",
         {0, -32, 0},
         {0, 32, 64},
         {1, 0, 0},
         7,
         zrender::kSurfaceLiquid,
         0},
    };
    for (const Case& c : cases) {
        TeleportFixture f;
        f.surface(c.mins, c.maxs, c.normal, c.texture, c.kind);
        EXPECT_EQ(zrender::teleport_windows_collect(f.map, f.world).size(), c.windows) << c.what;
    }
    // A missing map texture counts as no teleporter.
    TeleportFixture f = with_wall();
    // The wall's texture number 0 stays in range here, so a range check alone does not cover this
    // case: the entry itself is empty.
    f.map.textures[0].reset();
    EXPECT_TRUE(zrender::teleport_windows_collect(f.map, f.world).empty());
    // Only world submodel 0's surfaces count.
    TeleportFixture g = with_wall();
    // The wall is surface 0, so a range starting at 1 leaves it out although it would otherwise
    // qualify.
    g.world.submodels[0].first_surface = 1;
    g.world.submodels[0].surface_count = 5; // also beyond the list: stays inside it
    EXPECT_TRUE(zrender::teleport_windows_collect(g.map, g.world).empty());
}

TEST(TeleportWindows, TheRecordOfAWindow) {
    TeleportFixture f = with_wall();
    // The arguments are extra trigger keys, the destination's origin and extra destination keys.
    f.map.entities = teleport_entities({}, "100 200 300", "\"angle\" \"90\"\n");
    auto windows = zrender::teleport_windows_collect(f.map, f.world);
    ASSERT_EQ(windows.size(), 1u);
    const zrender::DestinationRecord& d = windows[0];
    EXPECT_EQ(d.kind, 0u);
    EXPECT_EQ(d.mirror, 0);
    EXPECT_EQ(d.normal, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(d.point, (std::array<float, 3>{0, 0, 32}));
    // The origin's z is raised by 49: 300 + 49 = 349. x and y are kept.
    EXPECT_EQ(d.destination, (std::array<float, 3>{100, 200, 349}));
    EXPECT_EQ(d.vis_point, d.destination);
    // The turn is the destination's angle less the direction into the window. Into a +x wall is
    // 180 degrees, so 90 - 180 = -90, whose cosine is 0 and sine -1; that gives these rows. The
    // tolerance absorbs the rounding of the trigonometry.
    const float want[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(d.transform[i][j], want[i][j], 1e-6) << i << j;
    // Walking into the window (against its normal) walks along the destination's facing (+y at angle 90).
    auto far = zrender::destination_to_far(d, {-10, 0, 32});
    // The start is (-10, 0, 0) from the window's point. The rows turn that into (0, 10, 0), and
    // adding the destination gives (100, 210, 349).
    EXPECT_NEAR(far[0], 100, 1e-4);
    EXPECT_NEAR(far[1], 210, 1e-4);
    // The way back must undo the way out, so the starting point returns.
    auto back = zrender::destination_to_near(d, far);
    EXPECT_NEAR(back[0], -10, 1e-4);
    EXPECT_NEAR(back[2], 32, 1e-4);

    // A back-side surface faces the other way; a missing or unreadable angle is 0.
    TeleportFixture g;
    g.surface({0, -32, 0}, {0, 32, 64}, {1, 0, 0}, 0, zrender::kSurfaceLiquid, true);
    g.map.entities = teleport_entities({}, "0 0 0", "\"angle\" \"east\"\n");
    auto back_windows = zrender::teleport_windows_collect(g.map, g.world);
    ASSERT_EQ(back_windows.size(), 1u);
    // The surface is stored with normal (1, 0, 0); the back-side flag, the last argument above,
    // negates it.
    EXPECT_EQ(back_windows[0].normal, (std::array<float, 3>{-1, 0, 0}));
    // theta = 0 - atan2(0, 1) = 0: the identity.
    EXPECT_NEAR(back_windows[0].transform[0][0], 1, 1e-6);
    EXPECT_NEAR(back_windows[0].transform[0][1], 0, 1e-6);
}

TEST(TeleportWindows, BoundsApartUsesATwoUnitMargin) {
    std::array<float, 3> lo{0, 0, 0}, hi{10, 10, 10};
    // A gap of exactly 2 (12 - 10) is not apart, while 2.5 is; the next lines repeat this below
    // the low corner.
    EXPECT_FALSE(zrender::bounds_apart({12, 0, 0}, {14, 1, 1}, lo, hi));
    EXPECT_TRUE(zrender::bounds_apart({12.5f, 0, 0}, {14, 1, 1}, lo, hi));
    EXPECT_FALSE(zrender::bounds_apart({-5, 0, 0}, {-2, 1, 1}, lo, hi));
    EXPECT_TRUE(zrender::bounds_apart({-5, 0, 0}, {-2.5f, 1, 1}, lo, hi));
    // x and y overlap here and z alone has a gap, of 10: one separated axis is enough.
    EXPECT_TRUE(zrender::bounds_apart({0, 0, 20}, {1, 1, 30}, lo, hi));
}

TEST(TeleportWindows, APlanarReflectionMirrorsAboutItsPlane) {
    // The arguments are the plane's normal and distance, the surface's bounds and the view
    // position. The bounds are centred at z = 20, off the plane, yet the record's point must lie
    // on it at z = 16.
    auto d = zrender::planar_reflection_record({0, 0, 1}, 16, {-32, -32, 10}, {32, 32, 30}, {1, 2, 3});
    EXPECT_EQ(d.point, (std::array<float, 3>{0, 0, 16}));
    EXPECT_EQ(d.destination, d.point);
    // Unlike a teleporter window, whose vis_point is its destination, a reflection takes the view
    // position passed in.
    EXPECT_EQ(d.vis_point, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(d.mirror, 1);
    auto m = zrender::destination_to_far(d, {5, 6, 20});
    EXPECT_NEAR(m[0], 5, 1e-5);
    EXPECT_NEAR(m[1], 6, 1e-5);
    // Height 20 is 4 above the plane at 16, so its image is 4 below: 2 * 16 - 20 = 12.
    EXPECT_NEAR(m[2], 12, 1e-5);
}

TEST(TeleportWindows, TheWorldLoadCollectsTheWindowsOfAMap) {
    // Comes first because the headless renderer made below needs a Vulkan device.
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::MapBuilder b;
    b.add_room({-256, -256, 0}, {256, 256, 256});
    // A teleporter slab standing in the middle of the room, inside the trigger.
    b.add_brush(zsupport::map_box({-8, -32, 0}, {8, 32, 96}, zsupport::kMapWater, "*teleport"));
    // The trigger box encloses the slab, with 8 units to spare on both sides in x, 16 in y and 16
    // at the top, so the slab's walls lie within its bounds.
    b.add_submodel({zsupport::map_box({-16, -48, 0}, {16, 48, 112}, zsupport::kMapSolid, "trigger")},
                   {{"classname", "trigger_teleport"}, {"target", "dest"}});
    b.add_entity(
        {{"classname", "info_teleport_destination"}, {"targetname", "dest"}, {"origin", "128 0 24"}});
    auto map = zformats::bsp_read(b.build());
    ASSERT_TRUE(map);
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(32, 24, palette);
    ASSERT_TRUE(r) << r.error();
    zrender::WorldSource src;
    // The source holds a pointer, so the map must stay alive through the load.
    src.map = &*map;
    ASSERT_TRUE(zrender::world_load(**r, src, {}));
    const auto& windows = (*r)->world->destinations;
    // Without this check the loop below would pass on an empty list. The number of windows is left
    // open.
    ASSERT_FALSE(windows.empty());
    for (const auto& d : windows) {
        // The slab's level top has a normal z of 1 and must not appear; its upright sides have 0.
        EXPECT_LE(std::fabs(d.normal[2]), 0.1f);
        // The same raise by 49 as in the record test: 24 + 49 = 73.
        EXPECT_EQ(d.destination, (std::array<float, 3>{128, 0, 73}));
    }
}

} // namespace
