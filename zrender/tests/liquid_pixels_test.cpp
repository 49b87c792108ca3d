// Liquid and caustic shading by pixels: small maps with one-colour textures on the CPU device under the
// validation layer. With a flat texture the turbulence warp cannot change a texel, so what moves a liquid
// pixel is its brightness: the swell and the ripples.
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/water.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/destination_support.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using zsupport::flat_texture;
using zsupport::frame_capture;
using zsupport::max_difference;
using zsupport::pixel_at;
using zsupport::scene_view;

constexpr uint8_t kWater = 100, kWall = 40;
constexpr float kSurface = 64; // the pool's top
constexpr float kTime = 2.0f;

// A tall room with a pool over its whole floor, so a view straight down sees only liquid.
zsupport::MapBuilder pool_room(const char* liquid, int32_t contents) {
    zsupport::MapBuilder b;
    b.add_room({-512, -512, 0}, {512, 512, 1800});
    b.add_box({-512, -512, 0}, {512, 512, kSurface}, contents, liquid);
    flat_texture(b, liquid, kWater);
    flat_texture(b, "wall", kWall);
    return b;
}

// Straight down from `height` over the surface, with a field of view that keeps the same footprint on
// the pool (a 600-unit view of 10 degrees) at any height.
zframe::FrameDesc down_at(float height, float amount, uint32_t high_quality = 0) {
    zframe::FrameDesc d;
    d.time = kTime;
    const float fov =
        2.0f * std::atan(std::tan(5.0f * 3.14159265f / 180.0f) * 600.0f / height) * 180.0f / 3.14159265f;
    zframe::ViewDesc v = scene_view({0, 0, kSurface + height}, {90, 0, 0}, fov);
    v.time = kTime;
    d.views.push_back(v);
    d.settings.water_ripples_amount = amount;
    d.settings.water_quality_high = high_quality;
    return d;
}

// The brightness the swell alone gives a water fragment at (x, y) for a faded amount A.
float swell_brightness(float x, float y, float A) {
    const float waves[3][4] = {
        {0.8f, 0.6f, 0.09f, 1.3f}, {-0.45f, 0.89f, 0.13f, -1.7f}, {0.31f, -0.95f, 0.21f, 2.1f}};
    float ox = 0, oy = 0;
    for (int i = 0; i < 3; ++i) {
        const float* w = waves[i];
        const float c = std::cos(w[2] * (w[0] * x + w[1] * y) + kTime * w[3]) * w[2] * 0.9f / (1.0f + i);
        ox += w[0] * c;
        oy += w[1] * c;
    }
    const float g = 0.5f * std::min(A, 1.5f);
    ox *= g;
    oy *= g;
    auto smooth = [](float e0, float e1, float v) {
        const float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    return 1.0f + 1.4f * std::clamp(ox * 0.6f + oy * 0.45f, -0.6f, 0.6f) +
           0.2f * smooth(0.25f, 0.7f, std::sqrt(ox * ox + oy * oy));
}

// Where the centre of pixel (px, py) of a 64x48 view straight down from `height` meets the surface.
std::array<float, 2> ground_point(uint32_t px, uint32_t py, float height, float fov) {
    const float tan_x = std::tan(fov * 3.14159265f / 360.0f), tan_y = tan_x * 0.75f;
    const float nx = (px + 0.5f) / 32.0f - 1.0f, ny = (py + 0.5f) / 24.0f - 1.0f;
    // Looking down with yaw 0: the picture's right is -y, its down is -x.
    return {-height * ny * tan_y, -height * nx * tan_x};
}

class LiquidPixels : public zsupport::HeadlessRendererTest<> {
protected:
    void ripple(float x, float y, float z, float age, float strength = 1.0f) {
        r_->water.ripples.push_back({x, y, z, kTime - age, strength});
    }
};

TEST_F(LiquidPixels, AmountZeroLeavesTheFlatLiquidAndAmountOneWithoutRipplesGivesExactlyTheSwell) {
    auto map = zsupport::map_load(*r_, pool_room("*water", zsupport::kMapWater));
    ASSERT_TRUE(map);
    const auto water = zsupport::test_palette_rgb(kWater);
    ripple(0, 0, kSurface, 0.5f);
    const auto none = frame_capture(*r_, down_at(600, 0.0f));
    ASSERT_EQ(none.pixels.size(), size_t{64} * 48 * 4);
    EXPECT_EQ(zsupport::pixels_of(none, water), size_t{64} * 48) << "no swell and no ring with amount 0";

    r_->water.ripples.clear();
    const zframe::FrameDesc one = down_at(600, 1.0f);
    const auto swell = frame_capture(*r_, one);
    const float fov = one.views[0].fov;
    int changed = 0;
    for (uint32_t py : {0u, 11u, 24u, 40u, 47u})
        for (uint32_t px : {0u, 9u, 32u, 50u, 63u}) {
            const auto p = ground_point(px, py, 600, fov);
            const float b = swell_brightness(p[0], p[1], 1.0f);
            const auto got = pixel_at(swell, px, py);
            for (int c = 0; c < 3; ++c) {
                const float want = std::min(water[c] * b, 255.0f);
                EXPECT_NEAR(got[c], want, 2.0f) << "pixel " << px << ", " << py << " channel " << c;
            }
            changed += got[0] != water[0];
        }
    EXPECT_GT(changed, 0) << "the swell moves the brightness";
}

TEST_F(LiquidPixels, ARippleRingShowsOnlyWithinItsHeightAndOnWaterOrLavaNotOnTeleporters) {
    struct Case {
        const char* what;
        const char* texture;
        int32_t contents;
        float ripple_z;
        bool ring;
    } cases[] = {
        {"water", "*water", zsupport::kMapWater, kSurface, true},
        {"lava bump", "*lava", zsupport::kMapLava, kSurface, true},
        {"ripple 25 units above", "*water", zsupport::kMapWater, kSurface + 25, false},
        {"ripple 23 units below", "*water", zsupport::kMapWater, kSurface - 23, true},
        {"teleporter", "*teleport", zsupport::kMapWater, kSurface, false},
    };
    for (const Case& c : cases) {
        auto map = zsupport::map_load(*r_, pool_room(c.texture, c.contents));
        ASSERT_TRUE(map) << c.what;
        r_->water.ripples.clear();
        const auto swell = frame_capture(*r_, down_at(600, 1.0f));
        ripple(0, 0, c.ripple_z, 0.3f);
        const auto rippled = frame_capture(*r_, down_at(600, 1.0f));
        r_->water.ripples.clear();
        if (c.ring)
            EXPECT_GT(max_difference(swell, rippled), 4) << c.what;
        else
            EXPECT_EQ(max_difference(swell, rippled), 0) << c.what;
        if (std::string(c.texture) == "*teleport") {
            // Neither swell nor ring on a teleporter, at the largest amount.
            ripple(0, 0, kSurface, 0.3f);
            const auto most = frame_capture(*r_, down_at(600, 4.0f));
            EXPECT_EQ(zsupport::pixels_of(most, zsupport::test_palette_rgb(kWater)), size_t{64} * 48);
        }
    }
}

TEST_F(LiquidPixels, FullStrengthWithinTheNearDistanceAndNothingBeyondTheFar) {
    auto map = zsupport::map_load(*r_, pool_room("*water", zsupport::kMapWater));
    ASSERT_TRUE(map);
    const auto flat = frame_capture(*r_, down_at(600, 0.0f));
    struct Case {
        const char* what;
        float height;
        uint32_t high;
        int want; // 0 as the flat pool, 1 as at full strength, 2 neither
    } cases[] = {
        {"600 low quality: full", 600, 0, 1},    {"630 low quality: full", 630, 0, 1},
        {"800 low quality: faded", 800, 0, 2},   {"1030 low quality: none", 1030, 0, 0},
        {"1000 high quality: full", 1000, 1, 1}, {"1200 high quality: faded", 1200, 1, 2},
        {"1545 high quality: none", 1545, 1, 0},
    };
    for (const Case& c : cases) {
        // The footprint is the same at every height: full strength matches the picture from 300 units.
        const auto full = frame_capture(*r_, down_at(300, 1.0f, c.high));
        const auto got = frame_capture(*r_, down_at(c.height, 1.0f, c.high));
        const int to_flat = max_difference(got, flat), to_full = max_difference(got, full);
        if (c.want == 0) {
            EXPECT_EQ(to_flat, 0) << c.what;
        } else if (c.want == 1) {
            EXPECT_LE(to_full, 1) << c.what;
            EXPECT_GT(to_flat, 2) << c.what;
        } else {
            EXPECT_GT(to_full, 1) << c.what;
            EXPECT_GT(to_flat, 0) << c.what;
        }
    }
}

TEST_F(LiquidPixels, SteepLiquidSurfacesNeverRipple) {
    // Two sloped pools rising towards +x, their tops with normal z 0.69 and 0.72.
    auto slope = [](float nz) {
        const float nx = -std::sqrt(1 - nz * nz);
        zsupport::MapBrush b =
            zsupport::map_box({-400, -400, 0}, {400, 400, 800}, zsupport::kMapWater, "*water");
        for (zsupport::MapPlane& p : b.planes)
            if (p.normal.z > 0.5f) {
                p.normal = {nx, 0, nz};
                p.dist = nx * -400 + nz * 32; // through (-400, y, 32)
            }
        return b;
    };
    for (float nz : {0.69f, 0.72f}) {
        zsupport::MapBuilder b;
        b.add_room({-512, -512, 0}, {512, 512, 1200});
        b.add_brush(slope(nz));
        flat_texture(b, "*water", kWater);
        flat_texture(b, "wall", kWall);
        auto map = zsupport::map_load(*r_, b);
        ASSERT_TRUE(map);
        // Facing the slope from above its foot, looking along its normal.
        zframe::FrameDesc d;
        d.time = kTime;
        const float pitch = std::acos(nz) * 180.0f / 3.14159265f; // down from level
        zframe::ViewDesc v = scene_view({-650, 0, 350}, {90 - pitch, 0, 0}, 30);
        v.time = kTime;
        d.views.push_back(v);
        const auto flat = frame_capture(*r_, d);
        d.settings.water_ripples_amount = 4.0f;
        const auto most = frame_capture(*r_, d);
        EXPECT_EQ(zsupport::pixels_of(flat, zsupport::test_palette_rgb(kWater)) > 64 * 24, true) << nz;
        if (nz < 0.7f)
            EXPECT_EQ(max_difference(flat, most), 0) << nz;
        else
            EXPECT_GT(max_difference(flat, most), 2) << nz;
    }
}

// Lava, slime and teleporters that are not translucent are drawn at the water's alpha, whatever their own
// setting says: the same picture as with their own alpha set to the water's, and not an opaque one.
TEST_F(LiquidPixels, LiquidsThatAreNotTranslucentTakeTheWatersAlpha) {
    struct Case {
        const char* texture;
        int32_t contents;
        float zframe::RenderSettings::*alpha;
        uint32_t zframe::RenderSettings::*translucent;
    } cases[] = {
        {"*lava", zsupport::kMapLava, &zframe::RenderSettings::lava_alpha,
         &zframe::RenderSettings::lava_translucent},
        {"*slime", zsupport::kMapSlime, &zframe::RenderSettings::slime_alpha,
         &zframe::RenderSettings::slime_translucent},
        {"*teleport", zsupport::kMapWater, &zframe::RenderSettings::tele_alpha,
         &zframe::RenderSettings::tele_translucent},
    };
    for (const Case& c : cases) {
        auto map = zsupport::map_load(*r_, pool_room(c.texture, c.contents));
        ASSERT_TRUE(map) << c.texture;
        zframe::FrameDesc d = down_at(600, 0.0f);
        const auto opaque = frame_capture(*r_, d);
        d.settings.water_alpha = 0.5f;
        d.settings.*c.alpha = 0.0f;
        d.settings.*c.translucent = 0;
        const auto fallback = frame_capture(*r_, d);
        d.settings.*c.alpha = 0.5f;
        d.settings.*c.translucent = 1;
        const auto own = frame_capture(*r_, d);
        EXPECT_EQ(max_difference(fallback, own), 0) << c.texture;
        EXPECT_GT(max_difference(opaque, own), 8) << c.texture << " is blended at half alpha";
    }
}

TEST_F(LiquidPixels, ShowLightmapPaintsLiquidsFlatGreyAtFullOpacity) {
    auto map = zsupport::map_load(*r_, pool_room("*water", zsupport::kMapWater));
    ASSERT_TRUE(map);
    zframe::FrameDesc d = down_at(600, 4.0f);
    d.settings.show_lightmap = 1;
    d.settings.water_alpha = 0.3f;
    ripple(0, 0, kSurface, 0.3f);
    const auto f = frame_capture(*r_, d);
    // 0.24 of 255 is 61.2.
    EXPECT_EQ(zsupport::pixels_of(f, {61, 61, 61}, 0), size_t{64} * 48);
}

// A pool over half of a room with a block and a pillar standing in it, and a block on the dry floor: what
// lies under the surface takes caustics, the dry block and the pillar's part above the water never. (The
// pool's own bottom lies on the floor, so the floor itself is no place to look.)
TEST_F(LiquidPixels, CausticsOnlyUnderWaterOrSlimeBelowTheSurfaceAndWithTheNoiseTexture) {
    const std::array<float, 3> down{90, 0, 0}, west{0, 180, 0};
    struct Case {
        const char* what;
        int32_t contents;
        const char* texture;
        std::array<float, 3> eye, angles;
        bool no_noise;
        bool caustics;
    } cases[] = {
        {"under water", zsupport::kMapWater, "*water", {-128, -64, 48}, down, false, true},
        {"under slime", zsupport::kMapSlime, "*slime", {-128, -64, 48}, down, false, true},
        {"under lava", zsupport::kMapLava, "*lava", {-128, -64, 48}, down, false, false},
        {"dry block beside the water", zsupport::kMapWater, "*water", {128, 0, 48}, down, false, false},
        {"pillar side under the water", zsupport::kMapWater, "*water", {-60, 0, 48}, west, false, true},
        {"pillar side above the water", zsupport::kMapWater, "*water", {-60, 0, 150}, west, false, false},
        {"no noise texture", zsupport::kMapWater, "*water", {-128, -64, 48}, down, true, false},
    };
    for (const Case& c : cases) {
        zsupport::MapBuilder b;
        b.add_room({-256, -256, 0}, {256, 256, 256});
        b.add_box({-256, -256, 0}, {0, 256, 96}, c.contents, c.texture);
        b.add_box({-200, -100, 0}, {-40, -30, 16});
        b.add_box({-160, -16, 0}, {-96, 16, 200});
        b.add_box({40, -100, 0}, {200, 100, 16});
        flat_texture(b, c.texture, kWater);
        flat_texture(b, "wall", kWall);
        auto map = zsupport::map_load(*r_, b);
        ASSERT_TRUE(map) << c.what;
        const uint32_t noise = r_->noise_slot;
        if (c.no_noise) r_->noise_slot = 0xFFFFFFFFu;
        zframe::FrameDesc d;
        d.time = kTime;
        // 32 to 36 units from a block's top or the pillar's side, which fill the picture.
        zframe::ViewDesc v = scene_view(c.eye, c.angles, 40);
        v.time = kTime;
        d.views.push_back(v);
        d.settings.fullbright = 1;
        const auto plain = frame_capture(*r_, d);
        d.settings.water_caustics_amount = 4.0f;
        const auto lit = frame_capture(*r_, d);
        r_->noise_slot = noise;
        EXPECT_EQ(zsupport::pixels_of(plain, zsupport::test_palette_rgb(kWall)), size_t{64} * 48) << c.what;
        if (c.caustics)
            EXPECT_GT(max_difference(plain, lit), 4) << c.what;
        else
            EXPECT_EQ(max_difference(plain, lit), 0) << c.what;
    }
}

} // namespace
