// Dynamic lights: lightmap parameters and the 64-light limit, update lists and dispatch chunks, realtime
// light selection (limits, order, shadows, settings) and the diffuse term.
#include "zrender/dlights.h"
#include "zrender/view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Tests the two routes a dynamic light can take: added into the lightmaps, or selected as a
// realtime light with an optional shadow. With realtime lights on, the lightmap route receives
// none, so a light is not counted twice. The first half checks the limits, order and scores of
// both routes. The second half computes single luxels on the CPU from a small block, first from
// samples and styles, then with a light added. No Vulkan device is needed.
zframe::RenderSettings realtime() {
    zframe::RenderSettings s;
    s.dynamic_lights = 1;
    s.realtime_dlights = 1;
    return s;
}

std::vector<zframe::DynamicLight> lights_ahead(size_t n) {
    std::vector<zframe::DynamicLight> out(n);
    for (size_t i = 0; i < n; ++i) {
        // The lights stand 10 units apart on the +x axis, straight ahead of the view below, so
        // none is lost to the frustum and the counts show the limits alone.
        out[i].origin = {100.0f + float(i) * 10, 0, 0};
        out[i].radius = 50 + float(i % 7); // scores vary but are not sorted in list order
        out[i].entity = int32_t(i + 1);
    }
    return out;
}

std::vector<zrender::LightView> one_view() {
    zframe::ViewDesc v;
    v.kind = 0;
    v.fov = 90;
    // An eye position and its frustum planes for a 4:3 view from the origin along +x. With the eye
    // there, a light's x is also its distance.
    return {{{0, 0, 0}, zrender::view_frustum_planes(v, 4, 3)}};
}

TEST(DynamicLights, OnlyTheFirstSixtyFourReachTheLightmaps) {
    std::array<float, 256> styles{};
    styles.fill(256);
    // One light more than the lightmaps take.
    auto lights = lights_ahead(65);
    zframe::RenderSettings s;
    s.dynamic_lights = 1;
    s.hdr_lightmaps = 1;
    auto p = zrender::lightmap_update_params_build(styles, lights, s, 3);
    EXPECT_EQ(p.light_count, 64u);
    // Index 63 still holds light 63 of the input: the first 64 are kept in list order, with no
    // sorting by strength.
    EXPECT_EQ(p.lights[63].origin[0], lights[63].origin[0]);
    EXPECT_EQ(p.hdr, 1u);
    EXPECT_EQ(p.direction_layer_offset, 3);
    EXPECT_EQ(p.style_scales[255], 256.0f);
    // Realtime lights keep them out of the lightmaps; so does dynamic_lights off.
    EXPECT_EQ(zrender::lightmap_update_params_build(styles, lights, realtime(), 0).light_count, 0u);
    s.dynamic_lights = 0;
    EXPECT_EQ(zrender::lightmap_update_params_build(styles, lights, s, 0).light_count, 0u);
}

TEST(DynamicLights, UpdateListsAscendAndDispatchInChunks) {
    zrender::LightmapUpdateSet set;
    zrender::lightmap_update_set_reset(set, 300);
    // Marked out of order, with the first and last valid index among them; the list must come out
    // ascending.
    for (uint32_t b : {299u, 3u, 64u, 0u, 130u}) zrender::lightmap_update_set_mark(set, b);
    EXPECT_EQ(zrender::lightmap_update_list(set), (std::vector<uint32_t>{0, 3, 64, 130, 299}));
    // 65535 is the group count per dimension that Vulkan guarantees at least, so larger dispatches
    // are split: 3 * 65535 = 196605 leaves 3395 of 200000.
    EXPECT_EQ(zrender::lightmap_dispatch_chunks(200000), (std::vector<uint32_t>{65535, 65535, 65535, 3395}));
    EXPECT_TRUE(zrender::lightmap_dispatch_chunks(0).empty());
}

TEST(DynamicLights, SelectionLimitsOrderAndShadows) {
    auto views = one_view();
    struct Case {
        size_t lights;
        size_t selected;
    } cases[] = {{21, 21}, {40, 32}, {5, 5}};
    for (const Case& c : cases) {
        auto sel = zrender::dlights_select(views, lights_ahead(c.lights), realtime(), 4);
        ASSERT_EQ(sel.size(), c.selected) << c.lights;
        // The score is radius / (distance + radius), and the strongest light must come first.
        // Light 0 scores 50 / (100 + 50) = 0.33.
        for (size_t k = 1; k < sel.size(); ++k) {
            float prev = sel[k - 1].radius / (sel[k - 1].origin[0] + sel[k - 1].radius);
            float cur = sel[k].radius / (sel[k].origin[0] + sel[k].radius);
            EXPECT_GE(prev, cur);
        }
        // Shadows go to the first lights in score order, four here as asked for. Each light's
        // faces start six after those of the light before, one per cube side.
        for (size_t k = 0; k < sel.size(); ++k) {
            EXPECT_EQ(sel[k].shadow, k < 4 ? 1u : 0u);
            EXPECT_EQ(sel[k].first_face, 6 * k);
        }
    }
    auto fullbright = realtime();
    fullbright.fullbright = 1;
    EXPECT_TRUE(zrender::dlights_select(views, lights_ahead(5), fullbright, 4).empty());
    EXPECT_TRUE(zrender::dlights_select({}, lights_ahead(5), realtime(), 4).empty());
    // Twenty shadows are requested for twelve lights, yet the ninth gets none: the selection has a
    // limit of its own beside the argument.
    EXPECT_EQ(zrender::dlights_select(views, lights_ahead(12), realtime(), 20)[8].shadow, 0u);
}

TEST(DynamicLights, WeakAndUnseenLightsAreNotCandidates) {
    auto views = one_view();
    std::vector<zframe::DynamicLight> l(3);
    l[0].origin = {100, 0, 0};
    l[0].radius = 11;
    // The radius must be above 10 + 1 = 11, and 11 itself is not.
    l[0].minimum_light = 10;    // not above minimum + 1
    l[1].origin = {-500, 0, 0}; // behind the eye
    l[1].radius = 100;
    // The centre is 50 units behind the eye, but the sphere reaches to x = 50. Light 1 only
    // reaches -400.
    l[2].origin = {-50, 0, 0}; // behind, but its sphere reaches into the view
    l[2].radius = 100;
    auto sel = zrender::dlights_select(views, l, realtime(), 0);
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0].origin[0], -50.0f);
    EXPECT_EQ(sel[0].shadow, 0u);
}

TEST(DynamicLights, DiffuseIsOneHeadOnAndThirtyFiveHundredthsAtRightAngles) {
    EXPECT_NEAR(zrender::realtime_light_diffuse(1.0f), 1.0f, 1e-6);
    EXPECT_NEAR(zrender::realtime_light_diffuse(0.0f), 0.35f, 1e-6);
    // Just behind the surface the term drops from 0.35 straight to 0, so no light leaks onto faces
    // turned away.
    EXPECT_EQ(zrender::realtime_light_diffuse(-0.1f), 0.0f);
}

} // namespace

namespace {

zrender::LightmapUpdateParams plain_params() {
    zrender::LightmapUpdateParams p;
    // At scale 256 a byte of 128 gives 128 * 256 / 32768 = 1.0, which keeps the expected values
    // easy to follow.
    p.style_scales.fill(256);
    return p;
}

zrender::LightmapBlock block_2x1() {
    zrender::LightmapBlock b;
    b.first_sample = 0;
    b.styles[0] = 0;
    // Width is in the low 16 bits and height in the high ones. The shift binds tighter than the
    // or, so this is 2 by 1.
    b.size = 2 | 1 << 16;
    b.plane[2] = 1; // the floor z = 0
    b.lm_s[0] = 1.0f / 16;
    // One luxel covers 16 units, so luxel 0 lies at x = 0 and luxel 1 at x = 16.
    b.lm_t[1] = 1.0f / 16;
    b.luxel[0] = b.luxel[1] = 16;
    return b;
}

TEST(Lightmaps, ByteSamplesScaleByStyleAndClampByMode) {
    auto p = plain_params();
    auto b = block_2x1();
    // Red is the lowest byte, so the first sample reads as 64, 128, 255.
    std::vector<uint32_t> samples{0x00FF8040u, 0x00000000u};
    auto l = zrender::lightmap_luxel(b, samples, {}, p, 0, 0);
    EXPECT_NEAR(l.colour[0], 64 * 256 / 32768.0f, 1e-6);
    EXPECT_NEAR(l.colour[1], 128 * 256 / 32768.0f, 1e-6);
    EXPECT_NEAR(l.colour[2], 255 * 256 / 32768.0f, 1e-6); // 1.99, under the LDR limit of 2
    EXPECT_EQ(l.colour[3], 1.0f);
    // 255 * 2560 / 32768 = 19.92. Without hdr it is cut to 2; with hdr it is kept, and the limit
    // becomes 64.
    p.style_scales[0] = 2560; // ten times as bright
    EXPECT_EQ(zrender::lightmap_luxel(b, samples, {}, p, 0, 0).colour[2], 2.0f);
    p.hdr = 1;
    EXPECT_NEAR(zrender::lightmap_luxel(b, samples, {}, p, 0, 0).colour[2], 19.921875f, 1e-4);
    p.style_scales[0] = 1e9f;
    EXPECT_EQ(zrender::lightmap_luxel(b, samples, {}, p, 0, 0).colour[2], 64.0f);
}

TEST(Lightmaps, StylesSharedExponentsDirectionsAndFullbright) {
    auto p = plain_params();
    p.style_scales[1] = 512;
    auto b = block_2x1();
    b.styles[1] = 1;
    // Style 0's map then style 1's map, two luxels each.
    std::vector<uint32_t> samples{0x80, 0, 0x40, 0};
    // Luxel 0 of the second style is two samples further on, after the whole first map. 128 * 256
    // + 64 * 512 = 65536 gives exactly 2.0, so the LDR limit does not alter the sum.
    EXPECT_NEAR(zrender::lightmap_luxel(b, samples, {}, p, 0, 0).colour[0], (128 * 256 + 64 * 512) / 32768.0f,
                1e-6);
    // Shared exponent: 256 at exponent 16 is 1.0 at style 256.
    b.styles[1] = 255;
    // Bit 31 of position marks shared-exponent samples, as bit 30 marks directions further down.
    b.position = 1u << 31;
    // The exponent is in the top five bits, with nine bits for each colour below. 256 * 2^(16 - 15
    // - 9) = 1.0.
    std::vector<uint32_t> e5{256u | 16u << 27};
    EXPECT_NEAR(zrender::lightmap_luxel(b, e5, {}, p, 0, 0).colour[0], 1.0f, 1e-6);
    // Directions: (255, 128, 128) points along +x.
    b.position = 1u << 30;
    p.direction_layer_offset = 4;
    std::vector<uint32_t> dirs{0x8080FFu};
    auto l = zrender::lightmap_luxel(b, samples, dirs, p, 0, 0);
    EXPECT_NEAR(l.direction[0], 1.0f, 1e-3);
    // The fourth component is 1 where a direction exists; without samples all four are 0.
    EXPECT_EQ(l.direction[3], 1.0f);
    // No samples: the fullbright level and no direction.
    b.first_sample = zrender::kNone;
    b.fullbright = 0.5f;
    auto f = zrender::lightmap_luxel(b, samples, dirs, p, 1, 0);
    EXPECT_EQ(f.colour[0], 0.5f);
    EXPECT_EQ(f.direction, (std::array<float, 4>{}));
    // Samples past the list read as zero.
    b.first_sample = 1000;
    EXPECT_EQ(zrender::lightmap_luxel(b, samples, dirs, p, 1, 0).colour[0], 0.0f);
}

TEST(Lightmaps, DynamicLightsAddByDistanceOnThePlane) {
    auto p = plain_params();
    p.light_count = 1;
    // The light is 10 above the floor, which takes its radius of 100 down to 90. Distance is then
    // measured along the plane, so a luxel gains (90 - d) / 128: about 0.70 for luxel 0 and 0.58
    // for luxel 1.
    p.lights[0] = {{0, 0, 10}, 100, {1, 1, 1}, 0};
    auto b = block_2x1();
    // Black samples, so the whole colour comes from the light.
    std::vector<uint32_t> samples{0, 0};
    // Luxel 0 is under the light: rad 90, d 0, adds 90 / 128.
    EXPECT_NEAR(zrender::lightmap_luxel(b, samples, {}, p, 0, 0).colour[0], 90.0f / 128, 1e-5);
    // Luxel 1 is 16 units along s: d = 16.
    EXPECT_NEAR(zrender::lightmap_luxel(b, samples, {}, p, 1, 0).colour[0], 74.0f / 128, 1e-5);
    // What remains of the radius is compared with the minimum: 90 is below 95, so the light adds
    // nothing, even directly underneath.
    p.lights[0].minimum_light = 95; // rad 90 below it
    EXPECT_EQ(zrender::lightmap_luxel(b, samples, {}, p, 0, 0).colour[0], 0.0f);
}

} // namespace
