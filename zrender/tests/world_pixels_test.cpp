// The world surface shader, exactly: a wall of known texels 8 units in front of the eye, drawn through a
// whole headless frame with neutral end-of-frame settings on the CPU device, validation on.

#include "zrender/renderer_state.h"

#include "tests/support/zrender/model_pixels_support.h"
#include "tests/support/zrender/shader_pixels_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using zsupport::byte_of;
using zsupport::palette_rgba;
using zsupport::pixel_at;
using zsupport::wall_pixel;
using Pixel = std::array<uint8_t, 4>;

constexpr uint32_t kW = 64, kH = 48;

// A 4 x 4 wall texture of distinct colours: the named ones on the diagonal, ramp entries elsewhere.
std::vector<uint8_t> wall_texels() {
    std::vector<uint8_t> t(16);
    for (uint8_t i = 0; i < 16; ++i) t[i] = static_cast<uint8_t>(20 + 9 * i);
    t[0] = zsupport::kPalWhite;
    t[5] = zsupport::kPalGrey;
    t[10] = zsupport::kPalOrange;
    t[15] = zsupport::kPalNavy;
    return t;
}

// A wall of one colour, lit by one sample value.
zformats::BspFile flat_wall(uint8_t index, uint8_t light) {
    return zsupport::uniform_lit_map(zsupport::eye_box_map("wall", 4, 4, std::vector<uint8_t>(16, index)),
                                     light);
}

// The view of the wall, and nothing else in the frame.
zframe::FrameDesc wall_frame() {
    return zsupport::frame_of(zsupport::wall_view(kW, kH));
}

// The shared-exponent sample of a grey light: mantissa 256 with the exponent that gives `value` (a power of
// 2).
uint32_t e5bgr9_grey(float value) {
    const int e = 16 + static_cast<int>(std::lround(std::log2(value)));
    return 256u | 256u << 9 | 256u << 18 | static_cast<uint32_t>(e) << 27;
}

Pixel centre_pixel(const zrender::CapturedFrame& f) {
    return pixel_at(f, zsupport::wall_pixel(zsupport::wall_view(kW, kH), 1.5f, 1.5f));
}

// Every test gets its own scene of kW x kH pixels; each loads the wall it looks at.
using WorldPixels = zsupport::PixelSceneTest<kW, kH>;

TEST_F(WorldPixels, AFullbrightWallAndOneLitAtExactlyOneShowTheTexelsThemselves) {
    const std::vector<uint8_t> texels = wall_texels();
    // 128 is a light of exactly 1.0.
    ASSERT_TRUE(scene().load(zsupport::uniform_lit_map(zsupport::eye_box_map("wall", 4, 4, texels), 128)));

    const zframe::ViewDesc view = zsupport::wall_view(kW, kH);
    for (uint8_t fullbright : {1, 0}) {
        zframe::FrameDesc d = zsupport::frame_of(view);
        d.settings.fullbright = fullbright;
        const zrender::CapturedFrame f = scene().frame(d);
        ASSERT_EQ(f.pixels.size(), size_t{kW} * kH * 4);
        // Texel (i, j) covers s in [i, i + 1) and t in [j, j + 1), repeating every 4 units.
        for (uint32_t j = 0; j < 4; ++j) {
            for (uint32_t i = 0; i < 4; ++i) {
                const Pixel want = palette_rgba(texels[j * 4 + i]);
                EXPECT_EQ(pixel_at(f, wall_pixel(view, float(i) + 0.5f, float(j) + 0.5f)), want)
                    << "texel " << i << "," << j << " fullbright " << int(fullbright);
                EXPECT_EQ(pixel_at(f, wall_pixel(view, float(i) - 3.5f, float(j) - 3.5f)), want)
                    << "repeated texel " << i << "," << j << " fullbright " << int(fullbright);
            }
        }
    }
}

TEST_F(WorldPixels, FenceTexelsAtTwoThirdsStayAndBelowAreDiscarded) {
    ASSERT_TRUE(scene().load(flat_wall(zsupport::kPalGrey, 128)));
    zrender::Renderer& r = *scene().renderer;
    auto wall = zsupport::world_texture_index(r, "wall");
    ASSERT_TRUE(wall);

    // Alphas an 8-bit texel cannot hold: 0.666 and 0.665 on the upper row, 1 and 0 on the lower.
    const std::vector<float> texels = {
        0.8f, 0.2f, 0.4f, 0.666f, 0.25f, 0.6f, 0.75f, 0.665f,
        0.2f, 0.4f, 0.6f, 1.0f,   0.75f, 0.6f, 0.25f, 0.0f,
    };
    auto slot = zsupport::float_texture_slot(r, 2, 2, texels);
    ASSERT_TRUE(slot) << slot.error();
    const zframe::ViewDesc view = zsupport::wall_view(kW, kH);
    const auto colour = [&](uint32_t texel) {
        return Pixel{byte_of(texels[texel * 4]), byte_of(texels[texel * 4 + 1]),
                     byte_of(texels[texel * 4 + 2]), 255};
    };

    struct Case {
        uint32_t flags;
        bool fence;
    } cases[] = {{16, true}, {0, false}, {16 | 1, true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(
            zsupport::world_texture_entry_set(r, *wall, {*slot, zrender::kNone, c.flags, 2u << 16 | 2u}));
        zframe::FrameDesc d = zsupport::frame_of(view);
        d.settings.fullbright = 1;
        const zrender::CapturedFrame f = scene().frame(d);
        const Pixel kept_0666 = pixel_at(f, wall_pixel(view, 0.5f, 0.5f));
        const Pixel at_0665 = pixel_at(f, wall_pixel(view, 1.5f, 0.5f));
        const Pixel opaque = pixel_at(f, wall_pixel(view, 0.5f, 1.5f));
        const Pixel at_zero = pixel_at(f, wall_pixel(view, 1.5f, 1.5f));
        EXPECT_EQ(kept_0666, colour(0)) << c.flags;
        EXPECT_EQ(opaque, colour(2)) << c.flags;
        if (c.fence) {
            // Behind the discarded texels there is nothing: both show what the frame was cleared to.
            EXPECT_NE(at_zero, colour(3)) << c.flags;
            EXPECT_EQ(at_0665, at_zero) << c.flags;
        } else {
            EXPECT_EQ(at_0665, colour(1)) << "a plain texture never discards";
            EXPECT_EQ(at_zero, colour(3)) << "a plain texture never discards";
        }
    }
}

TEST_F(WorldPixels, ATableEntryOfSizeZeroTakesTheImageSize) {
    ASSERT_TRUE(scene().load(flat_wall(zsupport::kPalGrey, 128)));
    zrender::Renderer& r = *scene().renderer;
    auto wall = zsupport::world_texture_index(r, "wall");
    ASSERT_TRUE(wall);
    const std::vector<uint8_t> rgba = {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 200, 200, 0, 255};
    auto id = zrender::render_create_texture(r, 2, 2, rgba, zrender::kSamplerNearestRepeat);
    ASSERT_TRUE(id) << id.error();
    const uint32_t slot = r.textures[*id].slot;
    const Pixel red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 255};
    const zframe::ViewDesc view = zsupport::wall_view(kW, kH);

    struct Case {
        uint32_t size;
        // The texel seen at s, t = 0.5, 1.5 and 2.5 along the upper row, then at (0.5, 1.5).
        Pixel s05, s15, s25, t15;
    } cases[] = {
        {0, red, green, red, blue},             // the image's own 2 x 2
        {2u << 16 | 2u, red, green, red, blue}, // the same, given
        {4u << 16 | 4u, red, red, green, red},  // a logical 4 x 4 stretches each texel over 2 units
        {2u << 16 | 4u, red, red, green, blue}, // 4 wide, 2 high
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(zsupport::world_texture_entry_set(r, *wall, {slot, zrender::kNone, 0, c.size}));
        zframe::FrameDesc d = zsupport::frame_of(view);
        d.settings.fullbright = 1;
        const zrender::CapturedFrame f = scene().frame(d);
        EXPECT_EQ(pixel_at(f, wall_pixel(view, 0.5f, 0.5f)), c.s05) << c.size;
        EXPECT_EQ(pixel_at(f, wall_pixel(view, 1.5f, 0.5f)), c.s15) << c.size;
        EXPECT_EQ(pixel_at(f, wall_pixel(view, 2.5f, 0.5f)), c.s25) << c.size;
        EXPECT_EQ(pixel_at(f, wall_pixel(view, 0.5f, 1.5f)), c.t15) << c.size;
    }
}

TEST_F(WorldPixels, HdrSoftClipsTheBrightestChannelAndNeverReachesOne) {
    struct Case {
        const char* name;
        float light; // the HDR samples' grey light
        uint8_t hdr; // hdr_lightmaps
        uint8_t fullbright;
        Pixel want; // on the white wall
    };
    // 1.0 as the largest channel: 0.85 + 0.15 x 0.15 / 0.3 = 0.925. A light of 8: 0.85 + 0.15 x 7.15 / 7.3.
    const double bright = 0.85 + 0.15 * (8.0 - 0.85) / (8.0 - 0.7);
    const Case cases[] = {
        {"fullbright white", 1, 1, 1, {byte_of(0.925), byte_of(0.925), byte_of(0.925), 255}},
        {"lit at 1", 1, 1, 0, {byte_of(0.925), byte_of(0.925), byte_of(0.925), 255}},
        {"lit at 8", 8, 1, 0, {byte_of(bright), byte_of(bright), byte_of(bright), 255}},
        {"HDR off: clamped", 8, 0, 0, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        zformats::BspFile map = flat_wall(zsupport::kPalWhite, 128);
        std::vector<uint32_t> samples(map.lighting.size(), e5bgr9_grey(c.light));
        ASSERT_TRUE(scene().load(std::move(map), samples));
        zframe::FrameDesc d = wall_frame();
        d.settings.hdr_lightmaps = c.hdr;
        d.settings.fullbright = c.fullbright;
        EXPECT_EQ(centre_pixel(scene().frame(d)), c.want) << c.name;
    }
    // A texel of (1, 0.5, 0.25) keeps its hue: every channel is scaled by the same 0.925.
    zformats::BspFile map = flat_wall(zsupport::kPalWhite, 128);
    std::vector<uint32_t> samples(map.lighting.size(), e5bgr9_grey(1));
    ASSERT_TRUE(scene().load(std::move(map), samples));
    zrender::Renderer& r = *scene().renderer;
    const std::vector<float> texel = {1.0f, 0.5f, 0.25f, 1.0f};
    auto slot = zsupport::float_texture_slot(r, 1, 1, texel);
    ASSERT_TRUE(slot) << slot.error();
    ASSERT_TRUE(zsupport::world_texture_entry_set(r, *zsupport::world_texture_index(r, "wall"),
                                                  {*slot, zrender::kNone, 0, 0}));
    zframe::FrameDesc d = wall_frame();
    d.settings.hdr_lightmaps = 1;
    EXPECT_EQ(centre_pixel(scene().frame(d)),
              (Pixel{byte_of(0.925), byte_of(0.4625), byte_of(0.23125), 255}));
}

TEST_F(WorldPixels, LightmapBandingQuantisesTheLightInThirtySeconds) {
    const double grey = 128.0 / 255.0;
    struct Case {
        uint8_t light; // sample byte: 128 is 1.0, 64 is 0.5
        uint8_t fullbright;
        float banding; // softemu_lightmap_banding with softemu 0: above 0 is banding mode 2
        double want;
    } cases[] = {
        {128, 1, 1, grey * 32 * 0.031746}, // 1.015872
        {128, 0, 1, grey * 32 * 0.031746},
        {64, 0, 1, grey * 16 * 0.031746},
        {128, 0, 0, grey},
        {64, 0, 0, grey * 0.5},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(scene().load(flat_wall(zsupport::kPalGrey, c.light)));
        zframe::FrameDesc d = wall_frame();
        d.settings.fullbright = c.fullbright;
        d.settings.softemu_lightmap_banding = c.banding;
        const uint8_t b = byte_of(c.want);
        EXPECT_EQ(centre_pixel(scene().frame(d)), (Pixel{b, b, b, 255}))
            << int(c.light) << " fullbright " << int(c.fullbright) << " banding " << c.banding;
    }
}

// Direction samples are decoded once, when the lightmap pages are built; the surface shader reads the page
// layer as the unit direction it holds.
TEST_F(WorldPixels, DirectionSamplesShadeByTheAngleToTheSurface) {
    const double grey = 128.0 / 255.0;
    struct Case {
        const char* name;
        std::array<uint8_t, 3> dir; // stored bytes, 128 meaning 0
        uint8_t deluxe;
        double factor; // mix(1, 0.75 + 0.5 k, 0.35)
    } cases[] = {
        {"towards the eye (along the wall's normal)", {0, 128, 128}, 1, 1.0 + 0.35 * 0.25},
        {"away from the eye", {255, 128, 128}, 1, 1.0 - 0.35 * 0.25},
        {"along the wall (straight up)", {128, 128, 255}, 1, 1.0 - 0.35 * 0.25},
        {"direction mapping off", {0, 128, 128}, 0, 1.0},
    };
    for (const Case& c : cases) {
        zformats::BspFile map = flat_wall(zsupport::kPalGrey, 128);
        std::vector<uint8_t> dirs;
        for (size_t i = 0; i < map.lighting.size(); ++i) dirs.insert(dirs.end(), c.dir.begin(), c.dir.end());
        ASSERT_TRUE(scene().load(std::move(map), std::nullopt, dirs));
        zframe::FrameDesc d = wall_frame();
        d.settings.deluxemapping = c.deluxe;
        const uint8_t b = byte_of(grey * c.factor);
        EXPECT_EQ(centre_pixel(scene().frame(d)), (Pixel{b, b, b, 255})) << c.name;
    }
}

TEST_F(WorldPixels, GlowFogAndTheLightmapView) {
    const zframe::ViewDesc view = zsupport::wall_view(kW, kH);
    // Texel (0, 0) is a fullbright colour, which goes to the glow layer; the rest is grey.
    constexpr uint8_t kFullbright = 240;
    std::vector<uint8_t> texels(16, zsupport::kPalGrey);
    texels[0] = kFullbright;
    const auto load = [&](uint8_t light) {
        ASSERT_TRUE(
            scene().load(zsupport::uniform_lit_map(zsupport::eye_box_map("wall", 4, 4, texels), light)));
    };
    const Pixel black{0, 0, 0, 255};

    // Unlit, only the glow shows, at its own colour; without a glow slot nothing shows.
    load(0);
    zframe::FrameDesc d = zsupport::frame_of(view);
    zrender::CapturedFrame f = scene().frame(d);
    EXPECT_EQ(pixel_at(f, wall_pixel(view, 0.5f, 0.5f)), palette_rgba(kFullbright));
    EXPECT_EQ(pixel_at(f, wall_pixel(view, 1.5f, 0.5f)), black);
    zrender::Renderer& r = *scene().renderer;
    const uint32_t wall = *zsupport::world_texture_index(r, "wall");
    zrender::WorldTextureEntry entry = r.world->texture_entries[wall];
    ASSERT_NE(entry.glow_slot, zrender::kNone);
    entry.glow_slot = zrender::kNone;
    ASSERT_TRUE(zsupport::world_texture_entry_set(r, wall, entry));
    f = scene().frame(d);
    EXPECT_EQ(pixel_at(f, wall_pixel(view, 0.5f, 0.5f)), black);

    // The lightmap view shows the light alone: 32 is a light of 0.25.
    load(32);
    d.settings.show_lightmap = 1;
    f = scene().frame(d);
    EXPECT_EQ(pixel_at(f, wall_pixel(view, 1.5f, 0.5f)), (Pixel{64, 64, 64, 255}));
    EXPECT_EQ(pixel_at(f, wall_pixel(view, 0.5f, 0.5f)), (Pixel{64, 64, 64, 255}));

    // Fog of density 6.4 (0.1 per unit) and colour blue: the surface keeps exp(-(0.1 d)^2) of itself. The
    // pixel left of and above the centre looks at (8, 0.125, 0.125).
    load(128);
    d.settings.show_lightmap = 0;
    d.fog_density = 6.4f;
    d.fog_color = {0, 0, 1};
    f = scene().frame(d);
    const double dist = std::sqrt(64.0 + 2 * 0.125 * 0.125);
    const double keep = std::exp(-(0.1 * dist) * (0.1 * dist)), grey = 128.0 / 255.0;
    EXPECT_EQ(pixel_at(f, 31, 23),
              (Pixel{byte_of(grey * keep), byte_of(grey * keep), byte_of(grey * keep + (1 - keep)), 255}));
}

// A strong realtime light just in front of the wall: without HDR the light is held at 2 before the
// texture multiply, so a texel of 64 shows 128; with HDR it goes on towards full white.
TEST_F(WorldPixels, RealtimeLightIsHeldAtTwoWithoutHdr) {
    zformats::BspFile map = flat_wall(zsupport::kPalDark, 128);
    std::vector<uint32_t> samples(map.lighting.size(), e5bgr9_grey(1));
    ASSERT_TRUE(scene().load(std::move(map), samples));
    zframe::FrameDesc d = wall_frame();
    d.settings.realtime_dlights = 1;
    zframe::DynamicLight light;
    light.origin = {4, 0, 0};
    light.radius = 400;
    light.colour = {20, 20, 20};
    d.dlights = {light};
    const Pixel held = centre_pixel(scene().frame(d));
    EXPECT_EQ(held, (Pixel{128, 128, 128, 255}));
    d.settings.hdr_lightmaps = 1;
    const Pixel hdr = centre_pixel(scene().frame(d));
    EXPECT_GT(hdr[0], 200) << "HDR light is not held at 2";
}

// A brush entity goes through its instance matrix: a 4 x 4 texture on a box one unit in front of the
// world's wall, moved one unit along +y, shows every texel one unit further along +y.
TEST_F(WorldPixels, ABrushEntityIsPlacedByItsInstanceMatrix) {
    const std::vector<uint8_t> texels = wall_texels();
    zsupport::MapBuilder b = zsupport::eye_box_map("wall", 4, 4, texels);
    b.add_submodel({zsupport::map_box({5, -4, -4}, {6, 4, 4}, zsupport::kMapSolid, "wall")});
    auto models = scene().load(zsupport::uniform_lit_map(b, 128));
    ASSERT_TRUE(models) << models.error();
    ASSERT_EQ(models->submodels.size(), 1u);
    const zframe::ViewDesc view = zsupport::wall_view(kW, kH);
    for (float shift : {0.0f, 1.0f, -2.0f}) {
        zframe::FrameDesc d = zsupport::frame_of(view);
        d.settings.fullbright = 1;
        zframe::RenderEntity e;
        e.model = models->submodels[0];
        e.origin = {0, shift, 0};
        e.key = 1;
        d.entities = {e};
        const zrender::CapturedFrame f = scene().frame(d);
        // The box's face at x = 5 maps its own (y, z) to texture coordinate (y, -z).
        for (uint32_t j = 0; j < 4; ++j) {
            for (uint32_t i = 0; i < 4; ++i) {
                const float s = float(i) - 1.5f, t = float(j) - 1.5f; // texel (i + 2) mod 4, (j + 2) mod 4
                auto p = zsupport::view_pixel(view, {5, s + shift, -t});
                ASSERT_TRUE(p);
                const uint32_t ti = (i + 2) % 4, tj = (j + 2) % 4;
                EXPECT_EQ(pixel_at(f, *p), palette_rgba(texels[tj * 4 + ti]))
                    << "shift " << shift << " texel " << ti << "," << tj;
            }
        }
    }
}

// Without palette emulation the surface adds the screen dither, and the post pass adds the same tile once
// more over the whole output.
TEST_F(WorldPixels, ThePlainDitherFollowsTheOrderedTileOnTheSurface) {
    ASSERT_TRUE(scene().load(flat_wall(zsupport::kPalGrey, 128)));
    zframe::FrameDesc d = wall_frame();
    d.settings.dither = 51; // 0.2 per pass
    const zrender::CapturedFrame f = scene().frame(d);
    for (uint32_t y = 8; y < 24; ++y) {
        for (uint32_t x = 16; x < 32; ++x) {
            const double j = double(zsupport::ordered_dither(x, y)) / 256.0 - 0.5;
            const int want = byte_of(128.0 / 255.0 + 2 * j * 0.2);
            ASSERT_NEAR(pixel_at(f, x, y)[0], want, 1) << x << "," << y;
        }
    }
}

} // namespace
