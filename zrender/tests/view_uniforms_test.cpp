// The view uniform block: sky slots and wind, teleporter effects, mode words, clip offsets, image
// mappings and the lightmap modes.
#include "zrender/view_uniforms.h"

#include <gtest/gtest.h>

namespace {

// Builds frame and view descriptions by hand and checks the uniform block made from them; all but
// the last test run without a device. Fixture owns the frame, view and matrices, and inputs()
// returns pointers to them, so the fixture must outlive the inputs, and a later change to the
// frame is seen by the next view_uniforms_main call with the same inputs. The last test sends
// three views through frame_views and reads their blocks from the mapped arena.
struct Fixture {
    zframe::FrameDesc frame;
    zframe::ViewDesc view;
    zrender::ViewMatrices matrices;
    zrender::ViewUniformInputs inputs() {
        view.kind = 0;
        view.origin = {1, 2, 3};
        view.time = 7;
        // Must follow the assignments above, as the matrices are worked out from the view. A later
        // change to the view would leave them out of date until inputs() runs again.
        matrices = zrender::view_matrices(view, 320, 240);
        zrender::ViewUniformInputs in;
        in.view = &view;
        in.matrices = &matrices;
        in.frame = &frame;
        return in;
    }
};

TEST(ViewUniforms, NoSkyBoxGivesNoSlotsAndNoWind) {
    Fixture f;
    // A wind is set on purpose: without a sky box the block must still carry zeros.
    f.frame.settings.sky_wind = {1, 2, 3, 4};
    auto in = f.inputs();
    auto u = zrender::view_uniforms_main(in);
    // ~0u marks a missing face; 0 would not do, since it can be a slot number.
    EXPECT_EQ(u.sky_slots_a, (zrender::UVec4{~0u, ~0u, ~0u, ~0u}));
    EXPECT_EQ(u.sky_slots_b[0], ~0u);
    EXPECT_EQ(u.sky_slots_b[1], ~0u);
    EXPECT_EQ(u.sky_wind, (zrender::Vec4f{}));
    EXPECT_EQ(u.sky[1], 0.0f);
    // Six faces spread over two vectors: 10 to 13 go into sky_slots_a, 14 and 15 into sky_slots_b.
    in.sky_box = std::array<uint32_t, 6>{10, 11, 12, 13, 14, 15};
    u = zrender::view_uniforms_main(in);
    EXPECT_EQ(u.sky_slots_b[1], 15u);
    EXPECT_EQ(u.sky_wind[3], 4.0f);
    EXPECT_EQ(u.sky[1], 1.0f);
    // The fourth value is the frame's time, still 0 here, although the view's clock is at 7.
    EXPECT_EQ(u.eye_time, (zrender::Vec4f{1, 2, 3, 0}));
    EXPECT_EQ(u.view_projection, f.matrices.view_projection);
    EXPECT_EQ(u.clip_plane, (zrender::Vec4f{}));
}

// Ripples and teleporter effects start on the frame's clock; the view's warp clock may run apart from it
// (seconds apart once the game pauses or slows), and the shaders compare start times with the time word.
TEST(ViewUniforms, TheTimeWordIsTheFrameClockTheEffectStartTimesAreOn) {
    Fixture f;
    f.frame.time = 1234.5;
    f.frame.settings.teleport_windows = 1;
    f.frame.teleport_effects.push_back({{0, 0, 0}, 1234.25f});
    auto in = f.inputs();
    // Confirms that the two clocks really differ; otherwise the next check could not tell which
    // one was used.
    ASSERT_EQ(f.view.time, 7.0f);
    auto u = zrender::view_uniforms_main(in);
    EXPECT_EQ(u.eye_time[3], 1234.5f);
    // The effect's age is 1234.5 - 1234.25 = 0.25 seconds. Both times are exact in a float, so the
    // difference is too.
    EXPECT_LT(u.eye_time[3] - u.teleport_effects[0][3], 2.5f);
}

TEST(ViewUniforms, TeleporterEffectsAreLimitedAndNeedWindows) {
    Fixture f;
    // Twenty effects, more than the block has room for; effect i sits at x = i and starts at i /
    // 2.
    for (int i = 0; i < 20; ++i) f.frame.teleport_effects.push_back({{float(i), 0, 0}, float(i) / 2});
    auto in = f.inputs();
    EXPECT_EQ(zrender::view_uniforms_main(in).teleport_count[0], 0u);
    f.frame.settings.teleport_windows = 1;
    auto u = zrender::view_uniforms_main(in);
    EXPECT_EQ(u.teleport_count[0], 12u);
    // The first twelve are kept in order, so the last one is effect 11 with start time 11 / 2 =
    // 5.5.
    EXPECT_EQ(u.teleport_effects[11], (zrender::Vec4f{11, 0, 0, 5.5f}));
}

TEST(ViewUniforms, ModeWordsFollowTheSoftwareEmulation) {
    struct Case {
        uint32_t softemu;
        float banding, warp;
        uint32_t mode, model_warp;
    } cases[] = {
        {3, 0, 0, 1, 0}, {0, 0.5f, 0, 2, 0}, {2, 0, 0, 1, 1},
        {0, 0, 0, 0, 0}, {3, -1, 1, 2, 2},   {1, 0, 0.5f, 0, 2},
    };
    // A nonzero banding gives mode 2 whatever softemu is, even when negative; at 0, mode is 1 for
    // a nonzero softemu and 0 otherwise. The model warp follows the same pattern: a nonzero
    // setting gives 2, and at 0 just softemu 2 gives 1.
    for (const Case& c : cases) {
        zframe::RenderSettings s;
        s.softemu = c.softemu;
        s.softemu_lightmap_banding = c.banding;
        s.softemu_mdl_warp = c.warp;
        auto w = zrender::view_mode_words(s);
        EXPECT_EQ(w.mode, c.mode) << c.softemu << " " << c.banding;
        EXPECT_EQ(w.model_warp, c.model_warp) << c.softemu << " " << c.warp;
    }
    zframe::RenderSettings s;
    s.fullbright = 1;
    s.show_lightmap = 1;
    s.dither = 255;
    auto w = zrender::view_mode_words(s);
    EXPECT_EQ(w.mode, 48u);
    // The setting is scaled, so 255 becomes 1.0.
    EXPECT_EQ(w.dither_x, 1.0f);
}

TEST(ViewUniforms, ClipOffsetsAndImageMappings) {
    EXPECT_EQ(zrender::destination_clip_offset(1, false), 0.5f);
    EXPECT_EQ(zrender::destination_clip_offset(2, true), -8.0f);
    EXPECT_EQ(zrender::destination_clip_offset(0, false), 0.0f);
    // With the flag off both mappings are zero, whatever the sizes are.
    auto none = zrender::image_mappings({640, 480}, {640, 480}, {320, 240}, {640, 480}, false);
    EXPECT_EQ(none.destination, (zrender::Vec4f{}));
    EXPECT_EQ(none.motion, (zrender::Vec4f{}));
    auto m = zrender::image_mappings({640, 480}, {640, 480}, {320, 240}, {320, 240}, true);
    EXPECT_FLOAT_EQ(m.destination[0], 320.0f / (640 * 320));
    // 319.5 / 320 is the centre of the last texel across a 320-wide image, the furthest a sample
    // can go without reaching past the edge.
    EXPECT_FLOAT_EQ(m.destination[2], 319.5f / 320);
    // Scales of 640 / 320 and 480 / 240, then the last valid pixel, 639 and 479.
    EXPECT_EQ(m.motion, (zrender::Vec4f{2, 2, 639, 479}));
}

TEST(ViewUniforms, LightmapModesNeedDirectionsAndHdr) {
    Fixture f;
    f.frame.settings.deluxemapping = 1;
    f.frame.settings.deluxemapping_specular = 5;
    f.frame.settings.hdr_lightmaps = 1;
    auto in = f.inputs();
    // The settings alone switch nothing on: the world must also supply direction layers and HDR
    // data, as set below.
    EXPECT_EQ(zrender::view_uniforms_main(in).lightmap_modes, (zrender::Vec4f{}));
    in.direction_layers = 3;
    in.world_hdr = true;
    EXPECT_EQ(zrender::view_uniforms_main(in).lightmap_modes, (zrender::Vec4f{3, 1, 2, 0.35f}));
}

} // namespace

#include "zrender/frame_stages.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"

#include <cstring>

namespace {

TEST(ViewUniforms, TheFirstViewWritesOffsetZeroAndLaterViewsReserveTheBindingRange) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(64, 48, palette);
    ASSERT_TRUE(r) << r.error();
    zframe::FrameDesc desc;
    for (int i = 0; i < 3; ++i) {
        zframe::ViewDesc v;
        v.kind = i == 1 ? -1 : 0; // the middle view has no 3D scene and no block
        v.width = 32;
        v.height = 48;
        // The origin's x carries the view's index, so a block read back later shows which view
        // wrote it.
        v.origin = {float(i), 0, 0};
        desc.views.push_back(v);
    }
    uint64_t before = (*r)->arena_offset;
    auto views = zrender::frame_views(**r, desc);
    ASSERT_TRUE(views);
    ASSERT_EQ(views->size(), 3u);
    EXPECT_EQ((*views)[0].uniform_offset, 0u);
    EXPECT_FALSE((*views)[1].matrices);
    uint64_t third = (*views)[2].uniform_offset;
    // Uniform offsets have to meet the device's alignment; 256 is the largest minimum Vulkan lets
    // a device require.
    EXPECT_EQ(third % 256, 0u);
    EXPECT_GE(third, before);
    // The arena moves on by the whole 2048-byte binding range and not by the size of the struct,
    // so the bound range cannot run into data placed after it.
    EXPECT_EQ((*r)->arena_offset, third + 2048);
    // Bits follow the position in the list, 1 << 2 = 4, so the middle view uses up its bit
    // although it has no block.
    EXPECT_EQ((*views)[2].bit, 4u);
    EXPECT_EQ((*views)[0].render_width, 32u);
    const uint8_t* arena = (*r)->frames[(*r)->frame_index].arena.allocation.mapped;
    zrender::ViewUniforms u0, u2;
    // Copies the raw bytes into typed structs, which avoids reading a mapped byte array through a
    // struct pointer.
    std::memcpy(&u0, arena, sizeof(u0));
    std::memcpy(&u2, arena + third, sizeof(u2));
    EXPECT_EQ(u0.eye_time[0], 0.0f);
    EXPECT_EQ(u2.eye_time[0], 2.0f);
    EXPECT_EQ(u2.view_projection, (*views)[2].matrices->view_projection);
}

} // namespace
