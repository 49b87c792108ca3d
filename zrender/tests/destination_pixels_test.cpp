// Destination views by pixels: teleporter windows, planar water reflections and portal views render into
// their images and show on the liquid or the portal quad. Small maps with one-colour textures, fullbright,
// on the CPU device under the validation layer.
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/visibility.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/destination_support.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using zsupport::flat_texture;
using zsupport::frame_capture;
using zsupport::pixel_at;
using zsupport::pixels_of;
using zsupport::scene_view;
using zsupport::test_palette_rgb;

constexpr uint8_t kWall = 40, kWater = 100, kBlue = 120, kGreen = 160, kTele = 200, kSpark = 250;

class DestinationPixels : public zsupport::HeadlessRendererTest<> {
protected:
};

// Room A around the origin with a teleporter slab (its -x face at x = -8) and its trigger; the
// destination stands in room A at (128, 0, 24) looking back at the slab's +x face.
zsupport::MapBuilder teleporter_map() {
    return zsupport::teleporter_room("128 0 24", "180", kWall, kTele);
}

zframe::FrameDesc window_frame(float tele_alpha) {
    zframe::FrameDesc d;
    d.time = 1.0;
    d.views.push_back(scene_view({-100, 0, 48}, {0, 20, 0}, 60)); // the window right of the middle
    d.settings.fullbright = 1;
    d.settings.teleport_windows = 1;
    d.settings.tele_translucent = 1;
    d.settings.tele_alpha = tele_alpha;
    return d;
}

// Each channel of `got` is between lo and hi times the channel of `of`, give or take a level.
bool scaled_between(const std::array<uint8_t, 4>& got, const std::array<uint8_t, 3>& of, float lo, float hi) {
    for (int c = 0; c < 3; ++c)
        if (got[c] + 1.0f < of[c] * lo || got[c] - 1.0f > of[c] * hi) return false;
    return true;
}

TEST_F(DestinationPixels, ATeleporterSurfaceInAWindowShowsTheDestinationOpaqueAndItsOwnTextureElsewhere) {
    auto map = zsupport::map_load(*r_, teleporter_map());
    ASSERT_TRUE(map);
    ASSERT_FALSE(r_->world->destinations.empty());
    const auto tele = test_palette_rgb(kTele);

    const auto translucent = frame_capture(*r_, window_frame(0.3f));
    // The destination view looks back at the slab's far face: its own texture, whole and opaque.
    const auto image = zsupport::destination_capture(*r_, 0);
    EXPECT_GT(pixels_of(image, tele, 0), 200u);
    const auto opaque = frame_capture(*r_, window_frame(1.0f));

    // In the main view the near face (on the right of the picture) shows that picture where it lies on
    // the screen, dimmed to 0.53 .. 0.65 and opaque whatever the teleporter's alpha, from edge to edge
    // though the image is half the size of the view.
    size_t window = 0;
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const auto p = pixel_at(translucent, x, y), seen = pixel_at(image, x, y);
            const bool drawn = seen[0] + seen[1] + seen[2] > 60; // not the image's cleared black
            if (!drawn || !scaled_between(p, {seen[0], seen[1], seen[2]}, 0.52f, 0.66f)) continue;
            ++window;
            EXPECT_EQ(p, pixel_at(opaque, x, y)) << x << ", " << y;
        }
    EXPECT_GT(window, 500u) << "the window shows its destination across its width";

    zframe::FrameDesc off = window_frame(0.3f);
    off.settings.teleport_windows = 0;
    const auto plain = frame_capture(*r_, off);
    EXPECT_NE(pixel_at(plain, 48, 24), pixel_at(translucent, 48, 24));
}

// A room of plain walls over a pool covering its floor to z = 64.
zsupport::MapBuilder reflecting_pool() {
    zsupport::MapBuilder b;
    zsupport::textured_room(b, {-256, -256, 0}, {256, 256, 256}, "wall");
    b.add_box({-256, -256, 0}, {256, 256, 64}, zsupport::kMapWater, "*water");
    flat_texture(b, "wall", kWall);
    flat_texture(b, "*water", kWater);
    return b;
}

// The reflection weight k of a pool pixel: water mixed towards the walls' colour (the only thing the
// reflection can show), read from the blue channel where the two differ most.
float reflection_weight(const std::array<uint8_t, 4>& p) {
    const auto water = test_palette_rgb(kWater), wall = test_palette_rgb(kWall);
    return (float(p[2]) - water[2]) / (float(wall[2]) - water[2]);
}

TEST_F(DestinationPixels, AReflectionWeighsPointTwoTimesTheStrengthStraightDownAndNeverAbovePointNine) {
    auto map = zsupport::map_load(*r_, reflecting_pool());
    ASSERT_TRUE(map);
    struct Case {
        float amount, want;
    } cases[] = {{1.0f, 0.2f}, {0.5f, 0.1f}, {1.5f, 0.3f}, {3.0f, 0.3f}};
    for (const Case& c : cases) {
        zframe::FrameDesc d;
        d.time = 1.0;
        d.views.push_back(scene_view({0, 0, 200}, {90, 0, 0}, 20));
        d.settings.fullbright = 1;
        d.settings.water_reflections = 1;
        d.settings.water_reflections_amount = c.amount;
        const auto f = frame_capture(*r_, d);
        for (uint32_t x : {30u, 33u})
            for (uint32_t y : {22u, 25u})
                EXPECT_NEAR(reflection_weight(pixel_at(f, x, y)), c.want, 0.012f) << c.amount;
        if (c.amount == 1.0f) {
            // The mirror view shows the room and none of the water it is the picture of.
            const auto image = zsupport::destination_capture(*r_, 0);
            EXPECT_EQ(pixels_of(image, test_palette_rgb(kWater), 2), 0u);
            EXPECT_GT(pixels_of(image, test_palette_rgb(kWall), 0), 64u * 24);
        }
    }
    // Six units above the water, looking level: the rows just under the horizon graze the surface.
    zframe::FrameDesc d;
    d.time = 1.0;
    d.views.push_back(scene_view({-250, 0, 70}, {0, 0, 0}, 90));
    d.settings.fullbright = 1;
    d.settings.water_reflections = 1;
    d.settings.water_reflections_amount = 1.5f;
    const auto f = frame_capture(*r_, d);
    float most = 0;
    for (uint32_t y = 25; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const float k = reflection_weight(pixel_at(f, x, y));
            EXPECT_LE(k, 0.9f + 0.008f) << x << ", " << y;
            most = std::max(most, k);
        }
    EXPECT_GT(most, 0.88f) << "grazing views reach the cap";
    EXPECT_LT(reflection_weight(pixel_at(f, 32, 47)), 0.4f) << "steeper views weigh less";
}

// Room A with portal 0 at x = 200 facing -x, its other end (portal 1) at x = 1100 in room B facing +x;
// portal 2 in room B at x = 1300 facing -x, its other end (portal 3) at x = 2100 in room C facing +x.
zsupport::MapBuilder portal_rooms() {
    zsupport::MapBuilder b;
    zsupport::textured_room(b, {-256, -256, 0}, {256, 256, 256}, "wall");
    zsupport::textured_room(b, {1024, -256, 0}, {1536, 256, 256}, "blue");
    zsupport::textured_room(b, {2048, -256, 0}, {2560, 256, 256}, "green");
    flat_texture(b, "wall", kWall);
    flat_texture(b, "blue", kBlue);
    flat_texture(b, "green", kGreen);
    return b;
}

std::vector<zframe::PortalView> portal_records() {
    using zsupport::portal_pair;
    return {portal_pair({200, 0, 64}, {-1, 0, 0}, {1100, 0, 64}, {1, 0, 0}),
            portal_pair({1100, 0, 64}, {1, 0, 0}, {200, 0, 64}, {-1, 0, 0}),
            portal_pair({1300, 0, 64}, {-1, 0, 0}, {2100, 0, 64}, {1, 0, 0}),
            portal_pair({2100, 0, 64}, {1, 0, 0}, {1300, 0, 64}, {-1, 0, 0})};
}

zframe::FrameDesc portal_frame(uint32_t quality, uint32_t depth) {
    zframe::FrameDesc d;
    d.time = 1.0;
    d.views.push_back(scene_view({120, 0, 64}, {0, 0, 0}, 90));
    d.portal_views = portal_records();
    d.settings.fullbright = 1;
    d.settings.portal_quality = quality;
    d.settings.portal_max_views = 4;
    d.settings.portal_max_depth = depth;
    d.settings.portal_max_distance = 4000;
    return d;
}

TEST_F(DestinationPixels, PortalQuadsShowTheViewThroughThemAndNestedViewsAreDrawnChildFirst) {
    auto map = zsupport::map_load(*r_, portal_rooms());
    ASSERT_TRUE(map);
    // Through portal 0 lies room B; through portal 2, seen inside it, room C.
    const auto nested = frame_capture(*r_, portal_frame(2, 2));
    EXPECT_EQ(pixels_of(nested, test_palette_rgb(kWall), 0) > 64u * 16, true) << "room A around the portal";
    const auto centre = pixel_at(nested, 32, 24);
    const auto green = test_palette_rgb(kGreen), blue = test_palette_rgb(kBlue);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], green[c], 1) << c;
    const auto beside = pixel_at(nested, 38, 24);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(beside[c], blue[c], 1) << c;
    // The first image is the view through portal 0: room B with portal 2's quad showing room C.
    const auto first = zsupport::destination_capture(*r_, 0);
    EXPECT_GT(pixels_of(first, blue, 0), 64u * 12); // the portal's part of the image
    EXPECT_GT(pixels_of(first, green, 1), 0u);

    // Without nesting portal 2 shows its dim disc: its colour at 0.25 .. 0.45 from the centre out.
    const auto flat = frame_capture(*r_, portal_frame(2, 0));
    EXPECT_TRUE(scaled_between(pixel_at(flat, 32, 24), {200, 100, 50}, 0.25f, 0.45f));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel_at(flat, 38, 24)[c], blue[c], 1) << c;

    // No portal records: nothing of rooms B or C.
    zframe::FrameDesc none = portal_frame(2, 2);
    none.portal_views.clear();
    const auto walls = frame_capture(*r_, none);
    EXPECT_EQ(pixels_of(walls, blue, 1) + pixels_of(walls, green, 1), 0u);
}

// A square of particles facing the eye, centred on `centre`, in the y-z plane.
void particle_square(std::vector<zframe::RenderParticle>& out, std::array<float, 3> centre) {
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 24; ++j) {
            zframe::RenderParticle p;
            p.centre = {centre[0], centre[1] - 18 + 1.5f * i, centre[2] - 18 + 1.5f * j};
            p.colour = kSpark;
            out.push_back(p);
        }
}

TEST_F(DestinationPixels, AtPortalQualityOneFirstLevelViewsShowParticlesAndViewsThroughPortalsDoNot) {
    auto map = zsupport::map_load(*r_, portal_rooms());
    ASSERT_TRUE(map);
    const auto spark = test_palette_rgb(kSpark);
    struct Case {
        uint32_t quality;
        bool first_level, nested;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const Case& c : cases) {
        zframe::FrameDesc d = portal_frame(c.quality, 1);
        particle_square(d.particles, {1120, 0, 64}); // room B, in front of portal 1
        particle_square(d.particles, {2120, 0, 64}); // room C, in front of portal 3
        auto f = frame_capture(*r_, d);
        // Images: 0 through portal 0, 1 through portal 2 (behind room A's wall), 2 through 0 then 2.
        const size_t first = pixels_of(zsupport::destination_capture(*r_, 0), spark, 3);
        const size_t second = pixels_of(zsupport::destination_capture(*r_, 2), spark, 3);
        EXPECT_EQ(first > 0, c.first_level) << c.quality << ": " << first;
        EXPECT_EQ(second > 0, c.nested) << c.quality << ": " << second;
    }
}

TEST_F(DestinationPixels, AnIsolatedWindowIsAllTheViewDrawsFromTheCameraInFrontOfIt) {
    auto map = zsupport::map_load(*r_, teleporter_map());
    ASSERT_TRUE(map);
    const auto& windows = r_->world->destinations;
    uint32_t near_face = 0;
    while (near_face < windows.size() && windows[near_face].normal != std::array<float, 3>{-1, 0, 0})
        ++near_face;
    ASSERT_LT(near_face, windows.size());
    const std::vector<std::string> isolate{"isolate", std::to_string(near_face), "92"};
    EXPECT_NE(zrender::cmd_r_visibility(*r_, isolate).rfind("Isolated portal", 0), std::string::npos);

    // The host's eye is elsewhere, looking away; the override puts it 92 units in front of the window.
    zframe::FrameDesc d = window_frame(1.0f);
    d.views[0].origin = {200, 200, 200};
    d.views[0].angles = {0, 90, 0};
    particle_square(d.particles, {-60, 0, 48}); // between the camera and the window
    const auto isolated = frame_capture(*r_, d);
    const auto tele = test_palette_rgb(kTele);
    EXPECT_TRUE(scaled_between(pixel_at(isolated, 32, 24), tele, 0.53f, 0.65f)) << "the destination shows";
    EXPECT_EQ(pixels_of(isolated, test_palette_rgb(kWall), 2), 0u) << "no other face of room A is drawn";
    EXPECT_EQ(pixels_of(isolated, test_palette_rgb(kSpark), 3), 0u) << "nor the particles";

    // A hidden face stays hidden in the destination: the slab's far face goes, the window shows walls.
    const auto& surfaces = r_->world->surfaces;
    uint32_t far_face = 0;
    for (; far_face < surfaces.size(); ++far_face) {
        const auto& s = surfaces[far_face];
        const float sign = s.back_side ? -1.0f : 1.0f;
        if (s.kind == zrender::kSurfaceLiquid && s.plane[0] * sign > 0.99f && s.mins[0] == 8.0f) break;
    }
    ASSERT_LT(far_face, surfaces.size());
    zrender::cmd_r_visibility(*r_, std::vector<std::string>{"hide", "face", std::to_string(far_face)});
    const auto hidden = frame_capture(*r_, d);
    EXPECT_TRUE(scaled_between(pixel_at(hidden, 32, 24), test_palette_rgb(kWall), 0.53f, 0.65f));

    // The isolated window is shown even with teleporter windows off, the debugging view's whole point.
    zframe::FrameDesc off = d;
    off.settings.teleport_windows = 0;
    EXPECT_EQ(pixel_at(frame_capture(*r_, off), 32, 24), pixel_at(hidden, 32, 24));

    // Split screen isolates nothing: each view draws its room from its own eye.
    zframe::FrameDesc split = d;
    split.views[0].width = 32;
    split.views.push_back(split.views[0]);
    split.views[1].x = 32;
    EXPECT_GT(pixels_of(frame_capture(*r_, split), test_palette_rgb(kWall), 0), 64u * 12);

    // Reset: the host's own eye and everything in its view again.
    zrender::cmd_r_visibility(*r_, std::vector<std::string>{"reset"});
    const auto back = frame_capture(*r_, d);
    EXPECT_GT(pixels_of(back, test_palette_rgb(kWall), 0), 64u * 24);
}

} // namespace
