// The sky shader, exactly: a box of sky brushes around the eye, with a sky box of known faces or the
// classic two layers of the map's sky texture, drawn through a whole headless frame (neutral end-of-frame
// settings) on the CPU device, validation on.

#include "zrender/renderer_state.h"

#include "tests/support/zrender/shader_pixels_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using zsupport::palette_rgba;
using zsupport::pixel_at;
using Pixel = std::array<uint8_t, 4>;

constexpr uint32_t kW = 64, kH = 48;

// Six faces in the order rt, bk, lf, ft, up, dn.
const Pixel kFace[6] = {{250, 10, 10, 255},  {10, 250, 10, 255},  {10, 10, 250, 255},
                        {250, 250, 10, 255}, {10, 250, 250, 255}, {250, 10, 250, 255}};

zframe::ViewDesc sky_view(std::array<float, 3> angles, float fov = 90) {
    zframe::ViewDesc v = zsupport::wall_view(kW, kH);
    v.angles = angles;
    v.fov = fov;
    return v;
}

// The map's sky texture: 4 x 2, its left half the front layer and its right half the back layer.
zformats::BspFile classic_sky(std::array<uint8_t, 2> front, std::array<uint8_t, 2> back) {
    std::vector<uint8_t> t = {front[0], front[1], back[0], back[1], front[0], front[1], back[0], back[1]};
    return zsupport::uniform_lit_map(zsupport::sky_box_map(4, 2, t), 128);
}

// Both layers of one colour each: orange in front, navy behind.
zformats::BspFile orange_over_navy() {
    return classic_sky({zsupport::kPalOrange, zsupport::kPalOrange},
                       {zsupport::kPalNavy, zsupport::kPalNavy});
}

zrender::SkyBoxFaces solid_faces() {
    zrender::SkyBoxFaces faces;
    for (size_t i = 0; i < 6; ++i) faces[i] = zsupport::solid_face(2, 2, kFace[i]);
    return faces;
}

Pixel rgb_of(Pixel p) {
    return {p[0], p[1], p[2], 255};
}

// Every test gets its own scene of kW x kH pixels; each loads the sky it looks at.
using SkyPixels = zsupport::PixelSceneTest<kW, kH>;

TEST_F(SkyPixels, EachAxisDirectionLooksUpItsOwnFace) {
    ASSERT_TRUE(scene().load(orange_over_navy()));
    ASSERT_TRUE(zrender::render_set_sky(*scene().renderer, solid_faces()));
    struct Case {
        const char* name;
        std::array<float, 3> angles; // pitch (down positive), yaw, roll
        int face;
    } cases[] = {
        {"+x: rt", {0, 0, 0}, 0},   {"+y: bk", {0, 90, 0}, 1},       {"-x: lf", {0, 180, 0}, 2},
        {"-y: ft", {0, 270, 0}, 3}, {"straight up", {-90, 0, 0}, 4}, {"straight down", {90, 0, 0}, 5},
    };
    for (const Case& c : cases) {
        const zrender::CapturedFrame f = scene().frame(zsupport::frame_of(sky_view(c.angles)));
        for (uint32_t x : {28u, 35u})
            for (uint32_t y : {20u, 27u}) EXPECT_EQ(rgb_of(pixel_at(f, x, y)), kFace[c.face]) << c.name;
    }
}

TEST_F(SkyPixels, LookingAlongPlusXMeetsTheCentreOfTheRightFaceUpright) {
    ASSERT_TRUE(scene().load(orange_over_navy()));
    // A 4 x 4 rt face: a ring of grey around four texels that meet at the face's centre.
    const Pixel ring{128, 128, 128, 255}, tl{200, 0, 0, 255}, tr{0, 200, 0, 255}, bl{0, 0, 200, 255},
        br{200, 200, 0, 255};
    zrender::SkyBoxFaces faces = solid_faces();
    faces[0] = zsupport::solid_face(4, 4, ring);
    const auto put = [&](uint32_t x, uint32_t y, Pixel p) {
        std::memcpy(&faces[0].pixels[(y * 4 + x) * 4], p.data(), 4);
    };
    put(1, 1, tl);
    put(2, 1, tr);
    put(1, 2, bl);
    put(2, 2, br);
    ASSERT_TRUE(zrender::render_set_sky(*scene().renderer, faces));
    const zrender::CapturedFrame f = scene().frame(zsupport::frame_of(sky_view({0, 0, 0})));
    // The view's centre lies between pixels 31 and 32 across and 23 and 24 down.
    EXPECT_EQ(rgb_of(pixel_at(f, 31, 23)), tl);
    EXPECT_EQ(rgb_of(pixel_at(f, 32, 23)), tr);
    EXPECT_EQ(rgb_of(pixel_at(f, 31, 24)), bl);
    EXPECT_EQ(rgb_of(pixel_at(f, 32, 24)), br);
    EXPECT_EQ(rgb_of(pixel_at(f, 2, 2)), ring);
}

TEST_F(SkyPixels, FaceLookupsStayAFiveHundredTwelfthInsideTheEdge) {
    ASSERT_TRUE(scene().load(orange_over_navy()));
    // 4096 texels across: u = 1/512 (less the rounding of the limit) is texel 7, 511/512 texel 4088. The
    // texels outside those two are a colour no lookup may reach.
    const Pixel outer{255, 0, 0, 255}, limit{0, 255, 0, 255}, inner{0, 0, 255, 255};
    zformats::RgbaImage face = zsupport::solid_face(4096, 1, inner);
    for (uint32_t x = 0; x < 4096; ++x) {
        const Pixel& p = x < 7 || x > 4088 ? outer : (x == 7 || x == 4088 ? limit : inner);
        std::memcpy(&face.pixels[size_t{x} * 4], p.data(), 4);
    }
    zrender::SkyBoxFaces faces;
    faces.fill(face);
    ASSERT_TRUE(zrender::render_set_sky(*scene().renderer, faces));
    // A 2-degree view at the seam of the rt and bk faces: every pixel is within a degree of the edge.
    const zrender::CapturedFrame f = scene().frame(zsupport::frame_of(sky_view({0, 45, 0}, 2)));
    for (uint32_t x = 0; x < kW; ++x) ASSERT_NE(rgb_of(pixel_at(f, x, 24)), outer) << x;
    EXPECT_EQ(rgb_of(pixel_at(f, 31, 24)), limit);
    EXPECT_EQ(rgb_of(pixel_at(f, 32, 24)), limit);
    EXPECT_EQ(rgb_of(pixel_at(f, 0, 24)), inner);
    EXPECT_EQ(rgb_of(pixel_at(f, 63, 24)), inner);
}

TEST_F(SkyPixels, WithoutWindTheBoxIsLookedUpOnceWhateverThePhase) {
    ASSERT_TRUE(scene().load(orange_over_navy()));
    ASSERT_TRUE(zrender::render_set_sky(*scene().renderer, solid_faces()));
    // Half up, half ahead: the rt and up faces meet across the middle of the view.
    zframe::FrameDesc d = zsupport::frame_of(sky_view({-45, 0, 0}));
    const zrender::CapturedFrame still = scene().frame(d);
    EXPECT_EQ(rgb_of(pixel_at(still, 32, 4)), kFace[4]);
    EXPECT_EQ(rgb_of(pixel_at(still, 32, 44)), kFace[0]);
    for (float phase :
         {0.3f, 1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        d.settings.sky_wind = {0, 0, 0, phase};
        EXPECT_EQ(scene().frame(d).pixels, still.pixels) << phase;
    }
    // A wind lays the drifting copies over the box: across the seam they show the other face.
    d.settings.sky_wind = {0, 0, 1, 0.25f};
    EXPECT_NE(scene().frame(d).pixels, still.pixels);
}

// Looking along +x with a wind of (0, 0, 8) at phase 0.25: the first copy looks 2 units up (the up face),
// the second 2 units down (fract(0.25) - 0.5 = -0.25: the dn face); k = 0.5 weighs each copy's alpha
// by a half, and what the copies leave uncovered shows the rt face.
TEST_F(SkyPixels, TheWindCopiesCoverTheBoxByTheirAlpha) {
    ASSERT_TRUE(scene().load(orange_over_navy()));
    struct Case {
        uint8_t up_alpha, dn_alpha;
    } cases[] = {{255, 255}, {128, 255}, {0, 64}};
    for (const Case& c : cases) {
        zrender::SkyBoxFaces faces = solid_faces();
        Pixel up = kFace[4], dn = kFace[5];
        up[3] = c.up_alpha;
        dn[3] = c.dn_alpha;
        faces[4] = zsupport::solid_face(2, 2, up);
        faces[5] = zsupport::solid_face(2, 2, dn);
        ASSERT_TRUE(zrender::render_set_sky(*scene().renderer, faces));
        zframe::FrameDesc d = zsupport::frame_of(sky_view({0, 0, 0}));
        d.settings.sky_wind = {0, 0, 8, 0.25f};
        const zrender::CapturedFrame f = scene().frame(d);
        const double a = c.up_alpha / 255.0 * 0.5, b = c.dn_alpha / 255.0 * 0.5;
        for (int i = 0; i < 3; ++i) {
            const double want = (kFace[0][i] * (1 - a - b) + up[i] * a + dn[i] * b) / 255.0;
            EXPECT_NEAR(pixel_at(f, 31, 23)[i], zsupport::byte_of(want), 1)
                << int(c.up_alpha) << "," << int(c.dn_alpha) << " channel " << i;
        }
    }
}

TEST_F(SkyPixels, TheClassicLayersFogAndTheLightmapView) {
    const Pixel orange = palette_rgba(zsupport::kPalOrange), navy = palette_rgba(zsupport::kPalNavy);
    const auto mix = [](Pixel a, Pixel b, double k) {
        Pixel out{0, 0, 0, 255};
        for (int i = 0; i < 3; ++i) out[i] = zsupport::byte_of((a[i] + (b[i] - a[i]) * k) / 255.0);
        return out;
    };
    struct Case {
        const char* name;
        uint8_t front;
        float layer_alpha, fog_density, sky_fog;
        uint8_t show_lightmap;
        Pixel want;
    } cases[] = {
        {"layer alpha 0: the back layer only", zsupport::kPalOrange, 0, 0, 0, 0, navy},
        {"layer alpha 1: the front layer", zsupport::kPalOrange, 1, 0, 0, 0, orange},
        {"layer alpha 0.5", zsupport::kPalOrange, 0.5f, 0, 0, 0, mix(navy, orange, 0.5)},
        {"index 0 of the front layer is see-through", 0, 1, 0, 0, 0, navy},
        {"sky_fog 1 takes the fog colour", zsupport::kPalOrange, 1, 1, 1, 0, {255, 0, 0, 255}},
        {"sky_fog 0 leaves the sky alone", zsupport::kPalOrange, 1, 1, 0, 0, orange},
        {"sky_fog 0.5", zsupport::kPalOrange, 1, 1, 0.5f, 0, mix(orange, {255, 0, 0, 255}, 0.5)},
        {"sky_fog without fog", zsupport::kPalOrange, 1, 0, 1, 0, orange},
        {"the lightmap view shows the sky black", zsupport::kPalOrange, 1, 0, 0, 1, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(scene().load(classic_sky({c.front, c.front}, {zsupport::kPalNavy, zsupport::kPalNavy})));
        zframe::FrameDesc d = zsupport::frame_of(sky_view({-30, 20, 0}));
        d.settings.sky_layer_alpha = c.layer_alpha;
        d.settings.sky_fog = c.sky_fog;
        d.settings.show_lightmap = c.show_lightmap;
        d.fog_density = c.fog_density;
        d.fog_color = {1, 0, 0};
        const zrender::CapturedFrame f = scene().frame(d);
        for (uint32_t x : {3u, 32u, 60u})
            for (uint32_t y : {3u, 24u, 44u}) EXPECT_EQ(rgb_of(pixel_at(f, x, y)), c.want) << c.name;
    }
}

TEST_F(SkyPixels, TheFrontLayerScrollsTwiceAsFastAsTheBack) {
    const Pixel navy = palette_rgba(zsupport::kPalNavy), mint = palette_rgba(zsupport::kPalMint),
                orange = palette_rgba(zsupport::kPalOrange), white = palette_rgba(zsupport::kPalWhite);
    // Both layers in two columns; at time 8 the back layer has moved half its width, the front a whole one.
    ASSERT_TRUE(scene().load(
        classic_sky({zsupport::kPalOrange, zsupport::kPalWhite}, {zsupport::kPalNavy, zsupport::kPalMint})));
    zframe::FrameDesc d = zsupport::frame_of(sky_view({-60, 0, 0}));
    for (float alpha : {0.0f, 1.0f}) {
        d.settings.sky_layer_alpha = alpha;
        d.time = d.views[0].time = 0;
        const zrender::CapturedFrame start = scene().frame(d);
        d.time = d.views[0].time = 8;
        const zrender::CapturedFrame later = scene().frame(d);
        const Pixel a = alpha > 0 ? orange : navy, b = alpha > 0 ? white : mint;
        uint32_t seen_a = 0, seen_b = 0;
        for (uint32_t y = 0; y < kH; y += 3) {
            for (uint32_t x = 0; x < kW; x += 3) {
                const Pixel p = rgb_of(pixel_at(start, x, y)), q = rgb_of(pixel_at(later, x, y));
                ASSERT_TRUE(p == a || p == b) << x << "," << y;
                seen_a += p == a;
                seen_b += p == b;
                // The front layer is back where it was; the back layer has swapped its columns.
                EXPECT_EQ(q, alpha > 0 ? p : (p == a ? b : a)) << alpha << " at " << x << "," << y;
            }
        }
        EXPECT_GT(seen_a, 0u);
        EXPECT_GT(seen_b, 0u);
    }
}

TEST_F(SkyPixels, ASkyTextureTooNarrowToSplitDrawsBlack) {
    ASSERT_TRUE(
        scene().load(zsupport::uniform_lit_map(zsupport::sky_box_map(1, 1, {zsupport::kPalOrange}), 128)));
    EXPECT_EQ(scene().renderer->sky_back_slot, zrender::kNone);
    const zrender::CapturedFrame f = scene().frame(zsupport::frame_of(sky_view({-30, 20, 0})));
    EXPECT_EQ(rgb_of(pixel_at(f, 32, 24)), (Pixel{0, 0, 0, 255}));
}

} // namespace
