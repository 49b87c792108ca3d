// Destination gathering and destination view blocks: limits by portal quality, the candidate tests, water
// reflection planes on a map with three pools, the first-level cut and nesting, and the block of a mirror.
#include "zformats/bsp.h"
#include "zrender/destinations.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/view_uniforms.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Tests how destination views are limited, tested, ordered and described to the shaders. Settings
// become limits, a candidate is checked against eye, plane and frustum, the first level is cut to
// four entries, and nesting appends children until the list holds eight. The last test turns a
// main view block into that of a mirror and checks the projection point by point. Only the pool
// test needs a loaded world and so a Vulkan device; the rest work on hand-made values.
zrender::Frustum open_frustum() {
    zrender::Frustum f;
    // A zero normal with w = 1 evaluates to 1 at every point, so this frustum culls nothing and
    // the tests using it see only the other rules.
    for (auto& p : f.planes) p = {0, 0, 0, 1};
    return f;
}

TEST(Destinations, LimitsByPortalQuality) {
    struct Case {
        uint32_t quality, views, depth;
        float distance;
        zrender::DestinationLimits want;
    };
    // Each limit is the smaller of the setting and a cap for the quality: 2 views, depth 1 and
    // 2048 units at quality 0; 4, 3 and 4096 at quality 1. Settings below the cap pass unchanged,
    // as 1, 0 and 100 do in the second case. Quality 7 gives the same result as 2.
    const Case cases[] = {
        {0, 8, 5, 9000, {2, 1, 2048}}, {0, 1, 0, 100, {1, 0, 100}},   {1, 8, 5, 9000, {4, 3, 4096}},
        {1, 3, 2, 10, {3, 2, 10}},     {2, 8, 5, 9000, {8, 5, 9000}}, {7, 8, 5, 9000, {8, 5, 9000}},
    };
    for (const Case& c : cases) {
        zframe::RenderSettings s;
        s.portal_quality = c.quality;
        s.portal_max_views = c.views;
        s.portal_max_depth = c.depth;
        s.portal_max_distance = c.distance;
        auto got = zrender::destination_limits(s);
        EXPECT_EQ(got.views, c.want.views) << c.quality;
        EXPECT_EQ(got.depth, c.want.depth) << c.quality;
        EXPECT_EQ(got.distance, c.want.distance) << c.quality;
    }
    zframe::RenderSettings nan;
    nan.portal_quality = 2;
    nan.portal_max_distance = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a plain minimum could let it through, depending on the
    // order of its operands. The limit must come out as 0 instead.
    EXPECT_EQ(zrender::destination_limits(nan).distance, 0.0f);
}

TEST(Destinations, APortalExactlyAtTheDistanceLimitIsRejected) {
    // A portal in the plane x = 100 that faces the origin, with a box one unit thick.
    zrender::DestinationCandidate c{{100, 0, 0}, {-1, 0, 0}, {100, -32, -32}, {101, 32, 32}};
    const zrender::Vec3f eye{0, 0, 0};
    const zrender::Frustum f = open_frustum();
    // The portal is exactly 100 units from the eye, and the comparison is strict: a limit of 100
    // rejects it and 100.01 accepts it. A null limit switches the distance test off.
    float limit = 100;
    EXPECT_FALSE(zrender::destination_candidate_passes(c, eye, f, eye, &limit));
    limit = 100.01f;
    EXPECT_TRUE(zrender::destination_candidate_passes(c, eye, f, eye, &limit));
    EXPECT_TRUE(zrender::destination_candidate_passes(c, eye, f, eye, nullptr));
    // The eye must be more than one unit in front of the plane.
    EXPECT_FALSE(zrender::destination_candidate_passes(c, {99, 0, 0}, f, eye, nullptr));
    // From x = 98.9 the plane is 1.1 units away, enough to pass; from x = 99 it is exactly 1,
    // which is not.
    EXPECT_TRUE(zrender::destination_candidate_passes(c, {98.9f, 0, 0}, f, eye, nullptr));
    zrender::Frustum behind = f;
    // The box ends at x = 101, so its best value is 101 - 500 = -399 and the whole box is outside
    // this plane.
    behind.planes[0] = {1, 0, 0, -500}; // only x >= 500 is inside
    EXPECT_FALSE(zrender::destination_candidate_passes(c, eye, behind, eye, nullptr));
}

TEST(Destinations, CoplanarPoolsMergeAndAThirdFartherPlaneIsDropped) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(32, 32, palette);
    ASSERT_TRUE(r) << r.error();
    zsupport::MapBuilder b = zsupport::box_room_map();
    // The four pools have their surfaces at z = 96, 96, 64 and 32. Seen from z = 160 that makes
    // three distinct planes, 64, 96 and 128 units below the eye.
    b.add_box({-200, -40, 0}, {-100, 40, 96}, zsupport::kMapWater);
    b.add_box({100, -40, 0}, {200, 40, 96}, zsupport::kMapWater);
    b.add_box({-50, 100, 0}, {50, 200, 64}, zsupport::kMapWater);
    b.add_box({-50, -220, 0}, {50, -120, 32}, zsupport::kMapWater);
    auto map = zformats::bsp_read(b.build());
    ASSERT_TRUE(map);
    zrender::WorldSource src;
    src.map = &*map;
    ASSERT_TRUE(zrender::world_load(**r, src, {}));
    zrender::RenderWorld& w = *(*r)->world;
    auto planes = zrender::reflection_planes_gather(w, {0, 0, 160}, open_frustum());
    // Two planes are kept, nearest first, so the surface at z = 32 is the one dropped. The ASSERT
    // guards the indexing below.
    ASSERT_EQ(planes.size(), 2u);
    EXPECT_NEAR(planes[0].normal[2], 1.0f, 1e-6f);
    EXPECT_NEAR(planes[0].distance, 96.0f, 1e-3f);
    EXPECT_LE(planes[0].box.mins[0], -200.0f + 1e-3f); // the merged box covers both pools
    EXPECT_GE(planes[0].box.maxs[0], 200.0f - 1e-3f);
    EXPECT_NEAR(planes[1].distance, 64.0f, 1e-3f);
    // From below the surfaces nothing reflects.
    EXPECT_TRUE(zrender::reflection_planes_gather(w, {0, 0, 10}, open_frustum()).size() <= 1u);
}

TEST(Destinations, FirstLevelCutAndNesting) {
    // The arguments count portals, reflection planes and windows, and the list is filled in that
    // order up to four. Three portals and one reflection fill it here, so the second plane and all
    // five windows are left out.
    auto first = zrender::destinations_first_level(3, 2, 5);
    ASSERT_EQ(first.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(first[i].kind, zrender::DestinationKind::Portal);
    EXPECT_EQ(first[3].kind, zrender::DestinationKind::Reflection);
    EXPECT_EQ(first[3].source, 0u);
    // With no portals the reflection comes first and three of the five windows follow, so the last
    // entry is window 2.
    auto windows = zrender::destinations_first_level(0, 1, 5);
    ASSERT_EQ(windows.size(), 4u);
    EXPECT_EQ(windows[3].kind, zrender::DestinationKind::Window);
    EXPECT_EQ(windows[3].source, 2u);

    // Every portal shows three more: the list stops at 8.
    auto three = [](const zrender::DestinationSlot&) { return std::vector<uint32_t>{7, 8, 9}; };
    auto list = zrender::destinations_first_level(2, 1, 0);
    // The list starts as two portals and a reflection. Parents are taken in list order: the first
    // portal's children become entries 3 to 5, and the second portal's first two take 6 and 7.
    zrender::destinations_nest(list, 5, three);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[3].parent, 0u);
    EXPECT_EQ(list[3].depth, 1u);
    EXPECT_EQ(list[6].parent, 1u);
    EXPECT_EQ(list[7].parent, 1u); // the second portal's third view no longer fits
    EXPECT_EQ(list[7].depth, 1u);

    // portal_quality 0 allows depth 1: nested views are not looked through again.
    zframe::RenderSettings s;
    s.portal_max_depth = 4;
    auto one = [](const zrender::DestinationSlot&) { return std::vector<uint32_t>{1}; };
    auto shallow = zrender::destinations_first_level(1, 0, 0);
    zrender::destinations_nest(shallow, zrender::destination_limits(s).depth, one);
    // The portal gets its one child at depth 1, and that child is not expanded because the limit
    // is reached.
    ASSERT_EQ(shallow.size(), 2u);
    EXPECT_EQ(shallow[1].depth, 1u);
    auto deep = zrender::destinations_first_level(1, 0, 0);
    zrender::destinations_nest(deep, 100, one);
    // With a depth limit of 100 the list size ends the chain: one child per level gives depths 0
    // to 7 in eight entries.
    EXPECT_EQ(deep.size(), 8u);
    EXPECT_EQ(deep.back().depth, 7u);
}

TEST(Destinations, TheIsolationCameraLooksBackAlongTheDestination) {
    // The camera is placed 64 units along the direction, at x = 10 + 64 = 74, and turned to face
    // the starting point.
    auto c = zrender::isolation_camera({10, 20, 30}, {1, 0, 0}, 64);
    EXPECT_EQ(c.origin, (zrender::Vec3f{74, 20, 30}));
    EXPECT_NEAR(std::fabs(c.angles[1]), 180.0f, 1e-4f); // -180 and 180 are the same yaw
    EXPECT_EQ(c.angles[0], 0.0f);
    EXPECT_EQ(c.angles[2], 0.0f);
    EXPECT_NEAR(zrender::isolation_camera({0, 0, 0}, {0, 1, 0}, 8).angles[1], -90.0f, 1e-4f);
}

TEST(DestinationBlocks, AMirrorCarriesTheEyeMatrixAndClipPlane) {
    zframe::ViewDesc v;
    v.origin = {10, 20, 50};
    v.angles = {30, 40, 0};
    v.fov = 90;
    zrender::ViewMatrices m = zrender::view_matrices(v, 64, 48);
    zrender::ViewUniforms main;
    main.view_projection = m.view_projection;
    main.eye_time = {10, 20, 50, 3.5f};
    main.right = {m.axes.right[0], m.axes.right[1], m.axes.right[2], 0};
    main.water = {1, 2, 3, 4};
    // Filled with non-zero values so that the check for a cleared entry below proves something.
    main.destination_mins[0] = {1, 2, 3, 4};
    zrender::DestinationBlockInputs in;
    in.mirror = true;
    in.normal = {0, 0, 1};
    in.window_point = {0, 0, 8};
    in.destination_point = {0, 0, 8};
    // Together with the two points at z = 8 this maps z to 16 - z and leaves x and y alone.
    in.transform = {1, 0, 0, 0, 1, 0, 0, 0, -1}; // a mirror in the plane z = 8
    in.portal_quality = 1;
    in.have_targets = true;
    in.destination_render = {32, 24};
    in.destination_size = {64, 48};
    zrender::ViewUniforms u = zrender::view_uniforms_destination(main, in);
    // The eye at z = 50 goes to 16 - 50 = -34. The time in the fourth component is kept.
    EXPECT_EQ(u.eye_time, (zrender::Vec4f{10, 20, -34, 3.5f}));
    EXPECT_EQ(u.clip_plane, (zrender::Vec4f{0, 0, 1, -8 + 8})); // m = (0, 0, -1): w = -8 + 8
    EXPECT_EQ(u.destination_mins[0], (zrender::Vec4f{}));
    EXPECT_EQ(u.right[2], -main.right[2]);
    EXPECT_EQ(u.water, main.water);
    // The first two values turn pixels into image coordinates. The last two are the centres of the
    // last rendered texels, 32 - 0.5 and 24 - 0.5, so coordinates clamped to them do not blend in
    // texels beyond the rendered part.
    EXPECT_EQ(u.destination_mapping, (zrender::Vec4f{1 / 64.0f, 1 / 48.0f, 31.5f / 64, 23.5f / 48}));
    // A point on the destination side projects where its mirror image does in the main view.
    const zrender::Vec3f p{30, 25, -20}, mirrored{30, 25, 36};
    for (int row = 0; row < 4; ++row) {
        float a = 0, b = 0;
        for (int c = 0; c < 3; ++c) {
            // The matrices are stored by column, so element (row, c) is at 4 * c + row. The terms
            // at 12 + row are the translation, added once for a point with w = 1.
            a += u.view_projection[4 * c + row] * p[c];
            b += main.view_projection[4 * c + row] * mirrored[c];
        }
        a += u.view_projection[12 + row];
        b += main.view_projection[12 + row];
        EXPECT_NEAR(a, b, 1e-3f) << row;
    }
    // A portal view with its flag at quality 1, or any at quality 0, loses the water.
    in.kind = 1;
    in.view_flag = 1;
    EXPECT_EQ(zrender::view_uniforms_destination(main, in).water, (zrender::Vec4f{}));
    in.have_targets = false;
    EXPECT_EQ(zrender::view_uniforms_destination(main, in).destination_mapping, (zrender::Vec4f{}));
}

} // namespace
