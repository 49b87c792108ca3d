// The per-frame settings snapshots and the camera placement, with real traces in the box room.
#include "src/program/camera.h"
#include "src/program/settings.h"
#include "src/program/tests/split_rig.h"
#include "tests/support/map_builder.h"
#include "tests/support/zserver/server_probe.h"

#include "zformats/bsp.h"
#include "zserver/connect.h"
#include "zserver/local_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace zorva::program {
namespace {

using testing::PlayHost;

// Follows console settings into the snapshots that a frame works from, and from there into the
// camera position and the water warp. Most tests set variables on a PlayHost and read a snapshot
// back, so each result reflects the settings made up to that point in the test. view_camera_place
// works on a whole host and records its result in last_main_camera, while camera_place takes the
// settings, hull and player view directly and so can run with no map at all. The aim distance is
// kept in the player view between calls, which matters wherever a view is reused.
TEST(ViewSettings, FieldOfViewClampsAndBlendsTowardTheZoom) {
    PlayHost p(1);
    struct Case {
        const char* fov;
        float zoom;
        float want;
    };
    // Full zoom takes 90 to 30, so half zoom gives 90 + (30 - 90) * 0.5 = 60. Values outside 10 to
    // 170 are pulled to the nearer bound, and nan ends at the lower one.
    const Case cases[] = {{"5", 0, 10}, {"200", 0, 170}, {"90", 1, 30}, {"90", 0.5f, 60}, {"nan", 0, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fov);
        p.set("fov", c.fov);
        p.host->zoom_fraction = c.zoom;
        EXPECT_FLOAT_EQ(view_settings_read(*p.host).fov, c.want);
    }
}

TEST(ViewSettings, RulesOfTheOtherFields) {
    PlayHost p(1);
    struct Case {
        const char* name;
        const char* value;
        uint8_t view_model;
    };
    // 2 is a value of its own; the other numbers here, negative ones included, read as 1. 1e20
    // fits no integer type, and converting such a float is undefined in C++, so the range has to
    // be settled before any conversion.
    for (const Case& c : {Case{"r_drawviewmodel", "-1", 1}, Case{"r_drawviewmodel", "7", 1},
                          Case{"r_drawviewmodel", "2", 2}, Case{"r_drawviewmodel", "1e20", 1}}) {
        p.set(c.name, c.value);
        EXPECT_EQ(view_settings_read(*p.host).view_model, c.view_model) << c.value;
    }
    p.set("r_drawviewmodel", "1");
    // Zeros are not passed on: they become 1 and 0.01, so whoever uses the snapshot never meets a
    // zero there.
    p.set("cl_rollspeed", "0");
    p.set("v_kicktime", "0");
    auto v = view_settings_read(*p.host);
    EXPECT_EQ(v.roll_speed, 1);
    EXPECT_FLOAT_EQ(v.kick_time, 0.01f);

    p.set("gl_polyblend", "1");
    // Percentages become fractions, and the overall one is at 100 as well, so the expected blend
    // is exactly 1.
    for (const char* n : {"gl_cshiftpercent", "gl_cshiftpercent_contents", "gl_cshiftpercent_damage",
                          "gl_cshiftpercent_bonus", "gl_cshiftpercent_powerup"})
        p.set(n, "100");
    v = view_settings_read(*p.host);
    EXPECT_FLOAT_EQ(v.blend_contents, 1);
    EXPECT_FLOAT_EQ(v.blend_powerup, 1);
    // The percentages stay at 100; the main switch alone brings the blend to zero.
    p.set("gl_polyblend", "0");
    EXPECT_EQ(view_settings_read(*p.host).blend_damage, 0);

    // Bob is given a non-zero value and r_drawviewmodel is still 1, so the zeros below come from
    // the chase camera.
    p.set("cl_bob", "0.02");
    p.set("chase_active", "1");
    v = view_settings_read(*p.host);
    EXPECT_EQ(v.bob, 0);
    EXPECT_EQ(v.roll_angle, 0);
    EXPECT_EQ(v.view_model, 0);
}

TEST(ChaseSettings, FreeCameraWinsOverChaseWhichWinsOverPresets) {
    PlayHost p(1);
    // Chase and free camera use modes 4 and 5 of the same field, so a preset number of 4 must not
    // pass through; it reads as 0.
    p.set("cl_camera", "4");
    EXPECT_EQ(chase_settings_read(*p.host).mode, 0u);
    p.set("cl_camera", "2");
    EXPECT_EQ(chase_settings_read(*p.host).mode, 2u);
    p.set("chase_active", "1");
    EXPECT_EQ(chase_settings_read(*p.host).mode, 4u);
    // The preset and chase_active are both still set, so this shows the order of precedence.
    p.host->freecam.on = true;
    p.host->freecam.camera.origin = {1, 2, 3};
    auto c = chase_settings_read(*p.host);
    EXPECT_EQ(c.mode, 5u);
    EXPECT_EQ(c.origin, (zcore::Vec3{1, 2, 3}));
}

TEST(MainViewFov, WideScreenAtNinetyDegrees) {
    // The 90 degrees belong to a 4:3 picture. Its vertical half-angle has tangent 3/4, giving
    // 73.74 degrees; widening to 16:9 gives a horizontal tangent of 3/4 * 16/9 = 4/3, which is
    // 106.26 degrees.
    auto [h, v] = fov_for_viewport(90, 1920, 1080);
    EXPECT_NEAR(h, 106.26, 0.01);
    EXPECT_NEAR(v, 73.74, 0.01);
    // A zero-sized viewport counts as 1 x 1 and stays finite.
    auto [h0, v0] = fov_for_viewport(90, 0, 0);
    EXPECT_TRUE(std::isfinite(h0) && std::isfinite(v0));
}

TEST(AddonSwitches, OnlyAPurelyLocalCustomGameOutsideDeathmatch) {
    PlayHost p(4);
    zsupport::probe_set_custom_game(*p.host->server, true);
    p.set("addon_railgun", "1");
    p.set("addon_portalgun", "1");
    p.set("deathmatch", "0");
    EXPECT_EQ(addon_switches_read(*p.host).weapons, (std::vector<uint8_t>{0, 4}));
    p.set("deathmatch", "1");
    EXPECT_TRUE(addon_switches_read(*p.host).weapons.empty());
    // Deathmatch goes back off first, so the network player is the one remaining reason for an
    // empty list.
    p.set("deathmatch", "0");
    zserver::sv_new_client(*p.host->server, 2, false); // a network player
    EXPECT_TRUE(addon_switches_read(*p.host).weapons.empty());
}

// The box room: inner space x, y in [-256, 256], z in [0, 256].
struct CameraCase {
    const char* what;
    zcore::Vec3 eye;
    float yaw;
    zcore::Vec3 want_origin;
    // Measured from the eye, not from the camera.
    float want_aim;
};

TEST(CameraPlacement, PresetOneTracesAgainstTheRoom) {
    PlayHost p(1);
    p.set("cl_camera", "1");
    // The camera wants to be 80 behind the eye and 12 above it, and stops 4 short of a wall: from
    // x -200 it would reach -280 but ends at -252. An eye already closer than 4 keeps its x. The
    // aim also stops 4 short, 256 - 4 = 252 from the centre, but is at least 128, as the last row
    // shows.
    const CameraCase cases[] = {
        {"open room", {0, 0, 100}, 0, {-80, 0, 112}, 252},
        {"wall behind", {-200, 0, 100}, 0, {-252, 0, 112}, 452},
        {"back to the wall", {-254, 0, 100}, 0, {-254, 0, 112}, 506},
        {"wall 20 ahead", {236, 0, 100}, 0, {156, 0, 112}, 128},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The aim distance carries over between calls, so each case starts from the same value.
        p.host->main_player_view.aim_distance = 0;
        // The roll of 5 is there to be removed; the camera must come out level.
        Camera cam{c.eye, {0, c.yaw, 5}};
        view_camera_place(*p.host, false, 0, cam, 0);
        // Traces stop a hair (the collision epsilon, 1/32) before the wall's plane.
        EXPECT_NEAR(cam.origin.x, c.want_origin.x, 0.05);
        EXPECT_NEAR(cam.origin.y, c.want_origin.y, 0.05);
        EXPECT_NEAR(cam.origin.z, c.want_origin.z, 0.05);
        EXPECT_NEAR(p.host->main_player_view.aim_distance, c.want_aim, 0.05);
        EXPECT_EQ(cam.angles.z, 0);
        // The camera looks at the aimed point along the eye's view line.
        const float ax = c.eye.x + p.host->main_player_view.aim_distance;
        // Positive pitch looks down. In the open room the camera is 12 above the line and 332 from
        // the aimed point, which gives about 2.07 degrees.
        EXPECT_NEAR(cam.angles.x,
                    -std::atan2(c.eye.z - cam.origin.z, ax - cam.origin.x) * 180 / std::numbers::pi, 0.01);
        EXPECT_EQ(p.host->last_main_camera, cam);
    }
}

TEST(CameraPlacement, WithoutAMapNoTraceIsMade) {
    PlayerView view;
    ChaseSettings chase;
    chase.mode = 1;
    Camera cam{{0, 0, 100}, {0, 0, 0}};
    ASSERT_TRUE(camera_place(chase, nullptr, false, view, cam, 0));
    // With no hull the camera takes its full offset, and the aim gets the whole probe length.
    EXPECT_EQ(cam.origin, (zcore::Vec3{-80, 0, 112}));
    EXPECT_EQ(view.aim_distance, kCameraAimProbe);
}

TEST(CameraPlacement, AimDistanceIsSmoothedOverFrames) {
    PlayerView view{4096};
    ChaseSettings chase;
    chase.mode = 1;
    zworld::HullModel* none = nullptr;
    Camera cam{{0, 0, 100}, {0, 0, 0}};
    camera_place(chase, none, false, view, cam, 1.0f / 60);
    EXPECT_GT(view.aim_distance, 4096);
    EXPECT_LT(view.aim_distance, 8192);
    // A fresh view with no elapsed time takes the target at once instead of easing toward it.
    PlayerView jump{4096};
    Camera cam2{{0, 0, 100}, {0, 0, 0}};
    camera_place(chase, none, false, jump, cam2, 0);
    EXPECT_EQ(jump.aim_distance, 8192);
}

TEST(CameraPlacement, IntermissionKeepsTheViewUnlessFreeCamera) {
    PlayHost p(1);
    p.set("cl_camera", "1");
    p.host->client.state.intermission = 1;
    // A marker position: if it survives, the intermission call did not record a camera.
    p.host->last_main_camera = Camera{{7, 7, 7}, {}};
    Camera cam{{0, 0, 100}, {10, 20, 30}};
    view_camera_place(*p.host, false, 0, cam, 0);
    EXPECT_EQ(cam, (Camera{{0, 0, 100}, {10, 20, 30}}));
    EXPECT_EQ(p.host->last_main_camera.origin, (zcore::Vec3{7, 7, 7}));
    // The intermission is still on, so the free camera is shown to override it and to be recorded
    // again.
    p.host->freecam.on = true;
    p.host->freecam.camera = Camera{{1, 2, 3}, {4, 5, 0}};
    view_camera_place(*p.host, false, 0, cam, 0);
    EXPECT_EQ(cam, p.host->freecam.camera);
    EXPECT_EQ(p.host->last_main_camera, cam);
}

TEST(CameraPlacement, NonFiniteInputsLeaveAFiniteCamera) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    PlayerView view;
    ChaseSettings chase;
    chase.mode = 4;
    chase.offset = {nan, inf, -inf};
    Camera cam{{0, 0, 100}, {0, 0, 0}};
    // The elapsed time is nan too, so the smoothing is tested along with the offset.
    camera_place(chase, nullptr, false, view, cam, nan);
    EXPECT_TRUE(std::isfinite(cam.origin.x) && std::isfinite(cam.origin.y) && std::isfinite(cam.origin.z));
    EXPECT_TRUE(std::isfinite(view.aim_distance));
}

// A remote game has no server hull: the warp comes from the map the client loaded.
TEST(WaterWarp, ARemoteGameWarpsInTheClientMapsWater) {
    testing::GameFolder folder;
    auto host = testing::make_host(folder);
    auto map = zformats::bsp_read(zsupport::water_map().build());
    ASSERT_TRUE(map);
    host->client_world.map = std::make_shared<const zformats::BspFile>(std::move(*map));
    // Shows that the server has no hulls to offer, so any warp found below must come from the
    // client's map.
    ASSERT_FALSE(zserver::sv_world_hulls(*host->server));
    // x -128 lies in the water and x 128 does not. In water the mode follows r_waterwarp; outside
    // it, or with the variable at 0, the mode is 0.
    const struct {
        const char* warp;
        zcore::Vec3 origin;
        uint32_t mode;
    } cases[] = {
        {"1", {-128, 0, 48}, 1}, {"2", {-128, 0, 48}, 2}, {"1", {128, 0, 48}, 0}, {"0", {-128, 0, 48}, 0}};
    for (const auto& c : cases) {
        (void)zcore::cvar_set(host->cvars, "r_waterwarp", c.warp);
        EXPECT_EQ(water_warp_mode(*host, c.origin, 0).mode, c.mode) << c.warp << " at x " << c.origin.x;
    }
}

TEST(WaterWarp, LiquidContentsAtTheViewOnly) {
    PlayHost p(1);
    p.set("r_waterwarp", "1");
    p.set("r_enhancedwater", "0");
    // The box room has no liquid: a point in the room is empty and one in a wall is solid.
    EXPECT_EQ(water_warp_mode(*p.host, {0, 0, 100}, 1234.5).mode, 0u);
    // The phase is the time wrapped at 1000, and it is given even when no warp applies.
    EXPECT_NEAR(water_warp_mode(*p.host, {0, 0, 100}, 1234.5).phase, 234.5, 1e-3);
    // A hull whose nodes point at each other ends its walk as empty instead of looping.
    std::vector<zworld::ClipNode> nodes(2);
    // Both children of a node lead to the same place, so the loop is entered whichever side of the
    // plane the point is on.
    nodes[0].children = {1, 1};
    nodes[1].children = {0, 0};
    std::vector<zworld::Plane> planes(1);
    zworld::Hull loop{nodes, planes, 0, {}, {}};
    EXPECT_EQ(contents_walk_hull(loop, {0, 0, 0}), zworld::kContentsEmpty);
}

} // namespace
} // namespace zorva::program
