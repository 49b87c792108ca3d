// The end of the frame on the CPU device: the post block, the post shader's steps read back as pixels,
// the 2D list drawn by render_frame over the output, and the clears and scissors of the output image.
#include "zformats/spr.h"
#include "zrender/check.h"
#include "zrender/palette_lut.h"
#include "zrender/post.h"
#include "zrender/renderer.h"
#include "zrender/upload.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace {

using namespace zrender;
using Pixel = std::array<uint8_t, 4>;

constexpr uint32_t kW = 64, kH = 48;

// The ordered-dither value of a pixel, written out from its bit recipe.
uint32_t bayer16_reference(uint32_t x, uint32_t y) {
    uint32_t X = x & 15, Y = y & 15;
    uint32_t w = (Y ^ X) | (X << 8);
    w = (w ^ (w << 2)) & 0x3333u;
    w = (w ^ (w << 1)) & 0x5555u;
    w = w | (w >> 7);
    uint32_t reversed = 0;
    for (int i = 0; i < 32; ++i) reversed |= ((w >> i) & 1u) << (31 - i);
    return reversed >> 24;
}

PostInputs inputs(const RenderSettings& s, const ViewDrawLists& lists) {
    PostInputs in;
    in.settings = &s;
    in.lists = &lists;
    in.render_width = 32;
    in.render_height = 24;
    in.target_width = 64;
    in.target_height = 48;
    return in;
}

TEST(PostBlock, FieldsFollowTheSettingsAndTheirLimits) {
    RenderSettings s;
    ViewDrawLists lists;
    lists.blend = {0.1f, 0.2f, 0.3f, 0.4f};
    PostBlock b = post_block_build(inputs(s, lists));
    EXPECT_EQ(b.blend, lists.blend);
    EXPECT_EQ(b.share, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(b.size, (std::array<float, 2>{64, 48}));
    EXPECT_EQ(b.warp_time, -1.0f);
    // Bloom off: the last four words are zero.
    const uint32_t* words = reinterpret_cast<const uint32_t*>(&b);
    for (int i = 26; i < 30; ++i) EXPECT_EQ(words[i], 0u) << i;
    auto with_bloom = inputs(s, lists);
    with_bloom.bloom = BloomOutput{5, 0.5f, {0.25f, 0.5f}};
    EXPECT_EQ(post_block_build(with_bloom).bloom_slot, 5u);

    struct Case {
        uint32_t softemu;
        float dither, screen, want;
    } dithers[] = {{0, 51, 0, 0.2f}, {1, 2, 0.5f, 0.03529412f}, {2, 51, 1, 0}, {7, 51, 1, 0}};
    for (const Case& c : dithers) {
        s.softemu = c.softemu;
        s.dither = c.dither;
        s.softemu_dither_screen = c.screen;
        b = post_block_build(inputs(s, lists));
        EXPECT_FLOAT_EQ(b.dither, c.want) << c.softemu;
        EXPECT_EQ(b.softemu, std::min(c.softemu, 2u));
    }
    s = RenderSettings{};
    s.gamma = 9;
    s.contrast = std::numeric_limits<float>::quiet_NaN();
    s.colorblind = 8;
    s.goggles_mode = 5;
    s.goggles_intensity = 0;
    s.screen_warp = 0.25f;
    lists.warp_amount = 0.5f;
    b = post_block_build(inputs(s, lists));
    EXPECT_EQ(b.gamma, 4.0f);
    EXPECT_EQ(b.contrast, 1.0f);
    EXPECT_EQ(b.colorblind, 3u);
    EXPECT_EQ(b.goggles, 2u);
    EXPECT_EQ(b.goggles_intensity, 0.25f);
    EXPECT_EQ(b.screen_warp, 0.5f);

    // A blur scale reaches the block only with motion records.
    auto blur = inputs(s, lists);
    blur.blur_scale = 2.0f;
    EXPECT_EQ(post_block_build(blur).mb_scale, (std::array<float, 2>{0, 0}));
    lists.motion.push_back({});
    EXPECT_EQ(post_block_build(blur).mb_scale, (std::array<float, 2>{1, 1}));
}

TEST(PostBlock, OnlySeveralViewsClearTheOutputAndOnlyOnce) {
    EXPECT_EQ(post_load_op(0, 1), VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(post_load_op(0, 2), VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(post_load_op(1, 2), VK_ATTACHMENT_LOAD_OP_LOAD);
}

TEST(PostBlock, ScissorsSaturateAndStayInsideTheOutput) {
    struct Case {
        float x, y, w, h;
        VkRect2D want;
    } cases[] = {
        {2.5f, 3.9f, 10.7f, 4.2f, {{2, 3}, {10, 4}}},
        {-20, -5, 30, 30, {{0, 0}, {30, 30}}}, // negative offsets become 0
        {NAN, 1e20f, 1e20f, NAN, {{0, INT32_MAX}, {INT32_MAX, 0}}},
    };
    for (const Case& c : cases) {
        VkRect2D s = scissor_from_rect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(s.offset.x, c.want.offset.x);
        EXPECT_EQ(s.offset.y, c.want.offset.y);
        EXPECT_EQ(s.extent.width, c.want.extent.width);
        EXPECT_EQ(s.extent.height, c.want.extent.height);
        // The far edge never passes the integer range.
        EXPECT_LE(int64_t{s.offset.x} + s.extent.width, INT32_MAX);
    }
    struct BatchCase {
        Batch2D batch;
        VkRect2D want;
    } batches[] = {
        {{0, 5, 5, 1, 1, 0, 6}, {{0, 0}, {128, 96}}},         // clipping off: the whole output
        {{1, 5.5f, 5, 10, 10, 0, 6}, {{11, 10}, {20, 20}}},   // scaled by two, floor and ceil
        {{1, -10, -10, 20, 20, 0, 6}, {{0, 0}, {20, 20}}},    // partly off-screen
        {{1, 100, 100, 10, 10, 0, 6}, {{128, 96}, {0, 0}}},   // outside: an empty scissor
        {{1, NAN, 0, 1e30f, 1e30f, 0, 6}, {{0, 0}, {0, 96}}}, // NaN edges as 0, huge ones saturate
    };
    for (const BatchCase& c : batches) {
        VkRect2D s = batch_scissor(c.batch, 64, 48, 128, 96);
        EXPECT_EQ(s.offset.x, c.want.offset.x) << c.batch.x;
        EXPECT_EQ(s.offset.y, c.want.offset.y) << c.batch.x;
        EXPECT_EQ(s.extent.width, c.want.extent.width) << c.batch.x;
        EXPECT_EQ(s.extent.height, c.want.extent.height) << c.batch.x;
    }
}

class PostPixels : public zsupport::HeadlessRendererTest<kW, kH> {
protected:
    uint32_t texture(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
        auto id = render_create_texture(*r_, w, h, rgba, kSamplerNearestClamp);
        EXPECT_TRUE(id) << id.error();
        return id ? r_->textures[*id].slot : 0;
    }

    CapturedFrame post(const PostBlock& block) {
        auto frame = zsupport::post_capture(*r_, block);
        EXPECT_TRUE(frame) << frame.error();
        return frame ? *frame : CapturedFrame{};
    }

    static Pixel at(const CapturedFrame& f, uint32_t x, uint32_t y) {
        const uint8_t* p = &f.pixels[(size_t{y} * f.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    static PostBlock plain(uint32_t slot, uint32_t w, uint32_t h) {
        PostBlock b;
        b.scene_slot = slot;
        b.size = {float(w), float(h)};
        return b;
    }

    static void expect_near(Pixel got, Pixel want, int tolerance, const char* what) {
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
    }
};

// Four texels, each covering a 32 x 24 quarter of the output.
const std::vector<uint8_t> kQuad = {200, 10, 30, 255, 5, 250, 60, 255, 90, 91, 220, 255, 128, 128, 128, 255};

TEST_F(PostPixels, NeutralSettingsGiveTheSceneColour) {
    uint32_t slot = texture(2, 2, kQuad);
    auto frame = post(plain(slot, 2, 2));
    EXPECT_EQ(at(frame, 5, 5), (Pixel{200, 10, 30, 255}));
    EXPECT_EQ(at(frame, 40, 5), (Pixel{5, 250, 60, 255}));
    EXPECT_EQ(at(frame, 5, 40), (Pixel{90, 91, 220, 255}));
    EXPECT_EQ(at(frame, 63, 47), (Pixel{128, 128, 128, 255}));
    // The screen warp's time of -1 is no warp, 0 warps: on stripes one texel per pixel, filtered linearly,
    // every pixel centre hits its own texel unless warped.
    std::vector<uint8_t> stripes(64 * 4, 255);
    for (uint32_t x = 0; x < 64; x += 2) stripes[x * 4] = stripes[x * 4 + 1] = stripes[x * 4 + 2] = 0;
    auto striped = render_create_texture(*r_, 64, 1, stripes, kSamplerLinearClamp);
    ASSERT_TRUE(striped);
    PostBlock flat = plain(r_->textures[*striped].slot, 64, 1);
    auto still = post(flat);
    for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(at(still, x, 20)[0], x % 2 ? 255 : 0) << x;
    flat.warp_time = 0.0f;
    auto wavy = post(flat);
    EXPECT_NE(at(wavy, 63, 20)[0], 255);
}

TEST_F(PostPixels, MotionUnderHalfAPixelDoesNotBlur) {
    // Stripes one texel per pixel, filtered linearly, and a motion texture of (1, 0) everywhere.
    std::vector<uint8_t> stripes(64 * 4, 255);
    for (uint32_t x = 0; x < 64; x += 2) stripes[x * 4] = stripes[x * 4 + 1] = stripes[x * 4 + 2] = 0;
    auto scene = render_create_texture(*r_, 64, 1, stripes, kSamplerLinearClamp);
    auto motion =
        render_create_texture(*r_, 1, 1, std::vector<uint8_t>{255, 0, 0, 255}, kSamplerNearestClamp);
    ASSERT_TRUE(scene && motion);
    PostBlock b = plain(r_->textures[*scene].slot, 64, 1);
    b.mv_slot = r_->textures[*motion].slot;
    auto still = post(b);
    struct Case {
        float scale; // of the motion: 0.007 x 64 pixels is under half a pixel, 0.05 x 64 over three
        uint32_t quality;
        bool blurs;
    } cases[] = {{0.007f, 0, false}, {0.007f, 1, false}, {0.05f, 0, true}, {0.05f, 1, true}};
    for (const Case& c : cases) {
        b.mb_scale = {c.scale, c.scale};
        b.mb_quality = c.quality;
        auto moved = post(b);
        if (c.blurs) {
            int between = 0;
            for (uint32_t x = 4; x < 60; ++x)
                between += at(moved, x, 20)[0] > 20 && at(moved, x, 20)[0] < 235;
            EXPECT_GT(between, 40) << c.scale << " " << c.quality;
        } else {
            EXPECT_EQ(moved.pixels, still.pixels) << c.scale << " " << c.quality;
        }
    }
}

TEST_F(PostPixels, TheFallbackSlotSamplesOpaqueBlack) {
    auto frame = post(plain(r_->fallback_slot, 1, 1));
    EXPECT_EQ(at(frame, 10, 10), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(at(frame, 63, 47), (Pixel{0, 0, 0, 255}));
}

TEST_F(PostPixels, GreyPassesEveryColourBlindnessFilter) {
    uint32_t slot = texture(2, 2, kQuad);
    for (uint32_t filter = 1; filter <= 3; ++filter) {
        PostBlock b = plain(slot, 2, 2);
        b.colorblind = filter;
        auto frame = post(b);
        expect_near(at(frame, 50, 40), Pixel{128, 128, 128, 255}, 1, "grey");
        EXPECT_NE(at(frame, 5, 5), (Pixel{200, 10, 30, 255})) << filter; // a colour does change
    }
}

TEST_F(PostPixels, TheThermalRampEndsTimesTheVignette) {
    uint32_t black = texture(1, 1, {0, 0, 0, 255});
    uint32_t white = texture(1, 1, {255, 255, 255, 255});
    struct Case {
        uint32_t slot;
        float intensity;
        std::array<float, 3> stop;
    } cases[] = {{black, 1.0f, {0.02f, 0.03f, 0.1f}}, {white, 3.0f, {1.0f, 1.0f, 0.82f}}};
    for (const Case& c : cases) {
        PostBlock b = plain(c.slot, 1, 1);
        b.goggles = 2;
        b.goggles_intensity = c.intensity;
        auto frame = post(b);
        auto byte = [](float v) { return uint8_t(std::lround(v * 255.0f)); };
        // The centre has the whole vignette (1); a corner none (0.55).
        expect_near(at(frame, 32, 24), Pixel{byte(c.stop[0]), byte(c.stop[1]), byte(c.stop[2]), 255}, 1,
                    "centre");
        expect_near(at(frame, 0, 0),
                    Pixel{byte(c.stop[0] * 0.55f), byte(c.stop[1] * 0.55f), byte(c.stop[2] * 0.55f), 255}, 1,
                    "corner");
    }
}

TEST_F(PostPixels, SoftwareLevelOneWithoutDitherEqualsLevelTwo) {
    uint32_t slot = texture(2, 2, kQuad);
    PostBlock one = plain(slot, 2, 2);
    one.softemu = 1;
    PostBlock two = one;
    two.softemu = 2;
    EXPECT_EQ(post(one).pixels, post(two).pixels);
}

TEST_F(PostPixels, ThePlainDitherFollowsTheOrderedTile) {
    uint32_t slot = texture(1, 1, {128, 128, 128, 255});
    PostBlock b = plain(slot, 1, 1);
    b.dither = 1.0f; // the grey plus (value / 256 - 0.5)
    auto frame = post(b);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            float want = 128.0f / 255.0f + float(bayer16_reference(x, y)) / 256.0f - 0.5f;
            int byte = int(std::lround(std::clamp(want, 0.0f, 1.0f) * 255.0f));
            ASSERT_NEAR(at(frame, x + 16, y + 16)[0], byte, 1) << x << "," << y;
        }
    }
}

class FramePixels : public PostPixels {
protected:
    CapturedFrame frame(const FrameDesc& desc) {
        auto done = render_frame(*r_, desc);
        EXPECT_TRUE(done) << done.error();
        auto shot = renderer_take_capture(*r_);
        EXPECT_TRUE(shot) << shot.error();
        return shot ? *shot : CapturedFrame{};
    }
};

TEST_F(FramePixels, TwoDCommandsGiveExactPixels) {
    // A 2 x 2 picture with a transparent texel, and a 32 x 32 character set of 2 x 2 cells with only
    // character 65 opaque.
    auto picture = render_create_texture(
        *r_, 2, 2, std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 0},
        kSamplerNearestClamp);
    ASSERT_TRUE(picture);
    std::vector<uint8_t> charset(32 * 32 * 4, 0);
    for (uint32_t y = 8; y < 10; ++y)
        for (uint32_t x = 2; x < 4; ++x)
            for (int c = 0; c < 4; ++c) charset[(y * 32 + x) * 4 + c] = 255;
    auto chars = render_create_texture(*r_, 32, 32, charset, kSamplerNearestClamp);
    ASSERT_TRUE(chars);
    renderer_set_charset(*r_, *chars);

    FrameDesc desc;
    desc.draw_commands = {
        DrawFill{4, 4, 8, 8, {1, 0, 0, 1}},
        DrawPicture{20, 4, 8, 8, *picture, 0, 0, 1, 1, {1, 1, 1, 1}},
        DrawCharacter{65, 40, 4, 8, {0, 1, 0, 1}},
        DrawCharacter{66, 50, 4, 8, {0, 1, 0, 1}}, // a transparent cell
        DrawClip{1, 56, 40, 100, 100},
        DrawFill{50, 36, 20, 20, {0, 0, 1, 1}}, // partly off-screen, clipped at (56, 40)
        DrawClip{1, 100, 100, 10, 10},
        DrawFill{0, 30, 10, 10, {1, 1, 1, 1}}, // a clip outside the output draws nothing
    };
    auto shot = frame(desc);
    ASSERT_EQ(shot.width, kW);
    const Pixel black{0, 0, 0, 255};
    EXPECT_EQ(at(shot, 6, 6), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(shot, 2, 2), black);
    EXPECT_EQ(at(shot, 21, 5), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(shot, 26, 5), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(shot, 21, 10), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(shot, 26, 10), black); // the transparent texel is discarded
    EXPECT_EQ(at(shot, 44, 8), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(at(shot, 54, 8), black);
    EXPECT_EQ(at(shot, 60, 44), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(shot, 52, 38), black);
    EXPECT_EQ(at(shot, 63, 47), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(shot, 5, 35), black);
}

// The CPU device copies a whole descriptor set, texture array and all, into fresh memory whenever a set
// is bound with dynamic offsets: the device's own binds are passed on through a counting stand-in, which
// also counts the binds with dynamic offsets that take a set holding the texture array.
struct SetBinds {
    static inline PFN_vkCmdBindDescriptorSets next = nullptr;
    static inline uint32_t plain = 0, dynamic = 0, dynamic_with_textures = 0;
    static inline std::vector<VkDescriptorSet> texture_sets;
    static VKAPI_ATTR void VKAPI_CALL count(VkCommandBuffer cmd, VkPipelineBindPoint point,
                                            VkPipelineLayout layout, uint32_t first, uint32_t sets,
                                            const VkDescriptorSet* list, uint32_t offsets,
                                            const uint32_t* offset_list) {
        ++(offsets ? dynamic : plain);
        for (uint32_t i = 0; offsets && i < sets; ++i)
            dynamic_with_textures += std::count(texture_sets.begin(), texture_sets.end(), list[i]) > 0;
        next(cmd, point, layout, first, sets, list, offsets, offset_list);
    }
    static void install(Renderer& r) {
        next = r.ctx->fns.vkCmdBindDescriptorSets;
        r.ctx->fns.vkCmdBindDescriptorSets = &count;
        plain = dynamic = dynamic_with_textures = 0;
        texture_sets.clear();
        for (const auto& slot : r.frames)
            texture_sets.insert(texture_sets.end(), {slot.sets.main, slot.sets.post});
    }
};

// A frame of the console or a menu alone binds only the post set, which has no dynamic offset; a frame
// with a 3D view binds the frame-uniform set at its view's offset once, and the main set, the post pass's
// and the 2D list's post set without any: no set with the texture array is ever bound with an offset.
TEST_F(FramePixels, NoSetHoldingTheTextureArrayIsBoundWithADynamicOffset) {
    FrameDesc two_d;
    two_d.draw_commands = {DrawFill{4, 4, 8, 8, {1, 0, 0, 1}}};
    frame(two_d);
    SetBinds::install(*r_);
    auto shot = frame(two_d);
    EXPECT_EQ(at(shot, 6, 6), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(SetBinds::dynamic, 0u);
    EXPECT_GE(SetBinds::plain, 1u);

    FrameDesc scene = two_d;
    scene.default_view.kind = 0;
    scene.default_view.fov = 90;
    SetBinds::plain = SetBinds::dynamic = 0;
    shot = frame(scene);
    EXPECT_EQ(at(shot, 6, 6), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(SetBinds::dynamic, 1u);
    EXPECT_EQ(SetBinds::dynamic_with_textures, 0u);
    EXPECT_GE(SetBinds::plain, 2u);
    r_->ctx->fns.vkCmdBindDescriptorSets = SetBinds::next;
}

// From the scene to the read-back the picture is copied once: the post pass shades the scene straight into
// the read-back target, the 2D list draws into the same rendering, and one copy fills the read-back buffer.
struct ImageCopies {
    static inline PFN_vkCmdCopyImageToBuffer next = nullptr;
    static inline uint32_t calls = 0;
    static VKAPI_ATTR void VKAPI_CALL count(VkCommandBuffer cmd, VkImage image, VkImageLayout layout,
                                            VkBuffer buffer, uint32_t regions,
                                            const VkBufferImageCopy* list) {
        ++calls;
        next(cmd, image, layout, buffer, regions, list);
    }
};

TEST_F(FramePixels, AHeadlessFrameCopiesItsPictureOnce) {
    FrameDesc desc;
    desc.default_view.kind = 0;
    desc.default_view.fov = 90;
    desc.draw_commands = {DrawFill{4, 4, 8, 8, {1, 0, 0, 1}}};
    frame(desc);
    ImageCopies::next = r_->ctx->fns.vkCmdCopyImageToBuffer;
    r_->ctx->fns.vkCmdCopyImageToBuffer = &ImageCopies::count;
    ImageCopies::calls = 0;
    ASSERT_TRUE(render_frame(*r_, desc));
    EXPECT_EQ(ImageCopies::calls, 1u);
    r_->ctx->fns.vkCmdCopyImageToBuffer = ImageCopies::next;
}

// Two views without a scene, red and blue, with a gap of 8 pixels between them.
FrameDesc two_views() {
    FrameDesc desc;
    ViewDesc left, right;
    left.width = right.width = 28;
    left.height = right.height = kH;
    right.x = 36;
    left.blend = {1, 0, 0, 1};
    right.blend = {0, 0, 1, 1};
    desc.views = {left, right};
    return desc;
}

TEST_F(FramePixels, TwoViewsClearTheGapBetweenThemToBlack) {
    FrameDesc desc = two_views();
    desc.draw_commands = {DrawFill{30, 0, 4, 4, {0, 1, 0, 1}}};
    auto shot = frame(desc);
    EXPECT_EQ(at(shot, 10, 10), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(at(shot, 50, 10), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(shot, 32, 10), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(at(shot, 31, 1), (Pixel{0, 255, 0, 255})); // the 2D list on top
    // A second frame with one view over everything: the view's blend covers the output.
    FrameDesc one;
    one.default_view.blend = {0, 1, 0, 1};
    auto again = frame(one);
    EXPECT_EQ(at(again, 32, 10), (Pixel{0, 255, 0, 255}));
}

// A view without a scene and nothing to colour it is cleared, not shaded: its rectangle must still end
// black after a frame that coloured it, the other view's picture must stay, and a dither still shows.
TEST_F(FramePixels, AViewWithoutASceneIsBlackInItsRectangleAlone) {
    FrameDesc desc = two_views();
    frame(desc);
    desc.views[0].blend = {1, 0, 0, 0};
    auto shot = frame(desc);
    EXPECT_EQ(at(shot, 10, 10), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(at(shot, 50, 10), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(shot, 32, 10), (Pixel{0, 0, 0, 255}));

    FrameDesc dithered;
    dithered.settings.dither = 255;
    auto noisy = frame(dithered);
    bool lit = false;
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) lit = lit || at(noisy, x, y)[0] != 0;
    EXPECT_TRUE(lit);
    auto plain = frame(FrameDesc{});
    EXPECT_EQ(at(plain, 5, 5), (Pixel{0, 0, 0, 255}));
}

TEST_F(FramePixels, AMovedModelRecordsAMotionPassAndBlursOnlyWithIt) {
    auto id = render_register_alias_model(*r_, zsupport::alias_strip_model(4, 2), {});
    ASSERT_TRUE(id) << id.error();
    FrameDesc desc;
    desc.default_view.kind = 0;
    desc.settings.motion_blur_amount = 1.0f;
    RenderEntity e;
    e.model = *id;
    e.key = 1;
    e.origin = {100, 0, 0};
    desc.entities = {e};
    desc.time = 1.0;
    frame(desc);
    EXPECT_TRUE(r_->frame_lists.views[0].motion.empty()); // nothing to compare with yet
    desc.time = 1.1;
    desc.entities[0].origin = {100, 20, 0};
    frame(desc);
    ASSERT_EQ(r_->frame_lists.views[0].motion.size(), 1u);
    EXPECT_NEAR(r_->frame_lists.blur_scale, 1.0f / 6.0f, 1e-4);
    desc.time = 1.2; // standing still: no record, and the post block gets no blur
    frame(desc);
    EXPECT_TRUE(r_->frame_lists.views[0].motion.empty());
}

TEST_F(FramePixels, AHiddenEntityLeavesNoTransformForTheNextFrame) {
    auto id = render_register_alias_model(*r_, zsupport::alias_strip_model(4, 2), {});
    ASSERT_TRUE(id) << id.error();
    FrameDesc desc;
    desc.default_view.kind = 0;
    desc.settings.motion_blur_amount = 1.0f;
    RenderEntity e;
    e.model = *id;
    e.origin = {100, 0, 0};
    e.key = 1;
    RenderEntity shown = e;
    shown.key = 2;
    desc.entities = {e, shown};
    r_->visibility.hidden_entities.insert(1);
    desc.time = 1.0;
    frame(desc);
    const auto& previous = r_->motion_maps[r_->motion_previous];
    EXPECT_EQ(previous.count(1), 0u);
    EXPECT_EQ(previous.count(2), 1u);
    // Shown again after moving while hidden: nothing to compare with, so no motion record for it.
    r_->visibility.hidden_entities.clear();
    desc.time = 1.1;
    desc.entities[0].origin = {100, 20, 0};
    frame(desc);
    EXPECT_TRUE(r_->frame_lists.views[0].motion.empty());
}

TEST_F(FramePixels, ParticlesAndLineTrianglesReachTheFrame) {
    auto white =
        render_create_texture(*r_, 1, 1, std::vector<uint8_t>{255, 255, 255, 255}, kSamplerNearestClamp);
    ASSERT_TRUE(white);
    FrameDesc desc;
    desc.default_view.kind = 0;
    desc.settings.particle_style = 2;
    desc.particles = {{{10, 0, 0}, 1.0f, 200}}; // straight ahead, in the middle of the picture
    // A green triangle over the upper left of the view, 50 units ahead, blend 0 with depth.
    auto vertex = [](float y, float z) { return LineVertex{{50, y, z}, {0, 0}, 0xFF00FF00u}; };
    desc.lines.vertices = {vertex(60, 60), vertex(10, 60), vertex(60, 10)};
    desc.lines.indices = {0, 1, 2};
    desc.lines.ranges = {{*white, 0, 3, 0, 0, 0, 0}};
    auto palette = zsupport::test_palette();
    // They draw inside the view's main pass, so the multisampled scene takes them as well.
    for (uint32_t msaa : {1u, 4u}) {
        desc.settings.msaa = msaa;
        frame(desc);
        auto shot = frame(desc);
        EXPECT_EQ(at(shot, 32, 24), (Pixel{palette[600], palette[601], palette[602], 255})) << msaa;
        EXPECT_EQ(at(shot, 2, 2), (Pixel{0, 255, 0, 255})) << msaa;
        EXPECT_EQ(at(shot, 62, 46), (Pixel{0, 0, 0, 255})) << msaa;
    }
}

// Bloom spreads the bright triangle into the black around it; without bloom that black stays black.
TEST_F(FramePixels, BloomGlowsPastTheEdgeOfABrightTriangle) {
    auto white =
        render_create_texture(*r_, 1, 1, std::vector<uint8_t>{255, 255, 255, 255}, kSamplerNearestClamp);
    ASSERT_TRUE(white);
    FrameDesc desc;
    desc.default_view.kind = 0;
    auto vertex = [](float y, float z) { return LineVertex{{50, y, z}, {0, 0}, 0xFF00FF00u}; };
    desc.lines.vertices = {vertex(60, 60), vertex(10, 60), vertex(60, 10)};
    desc.lines.indices = {0, 1, 2};
    desc.lines.ranges = {{*white, 0, 3, 0, 0, 0, 0}};
    auto black_pixels = [](const CapturedFrame& f) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t y = 0; y < f.height; ++y)
            for (uint32_t x = 0; x < f.width; ++x)
                if (at(f, x, y) == Pixel{0, 0, 0, 255}) out.push_back({x, y});
        return out;
    };
    auto plain = frame(desc);
    auto black = black_pixels(plain);
    ASSERT_FALSE(black.empty());
    desc.settings.bloom_intensity = 2.0f;
    frame(desc); // makes the bloom chain
    auto bloomed = frame(desc);
    size_t glowing = 0;
    for (auto [x, y] : black) glowing += at(bloomed, x, y)[1] > 0 ? 1 : 0;
    EXPECT_GT(glowing, 0u);
}

// Palette emulation in a whole frame: the frame builds the lookup table and every output pixel is then a
// colour of the palette, the green triangle's the one the table gives for pure green.
TEST_F(FramePixels, PaletteEmulationGivesOnlyPaletteColours) {
    auto white =
        render_create_texture(*r_, 1, 1, std::vector<uint8_t>{255, 255, 255, 255}, kSamplerNearestClamp);
    ASSERT_TRUE(white);
    FrameDesc desc;
    desc.default_view.kind = 0;
    desc.settings.softemu = 2;
    auto vertex = [](float y, float z) { return LineVertex{{50, y, z}, {0, 0}, 0xFF00FF00u}; };
    desc.lines.vertices = {vertex(60, 60), vertex(10, 60), vertex(60, 10)};
    desc.lines.indices = {0, 1, 2};
    desc.lines.ranges = {{*white, 0, 3, 0, 0, 0, 0}};
    frame(desc);
    auto shot = frame(desc);
    auto palette = zsupport::test_palette();
    std::set<std::array<uint8_t, 3>> colours;
    for (size_t i = 0; i < 256; ++i) colours.insert({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
    for (uint32_t y = 0; y < shot.height; ++y)
        for (uint32_t x = 0; x < shot.width; ++x) {
            Pixel p = at(shot, x, y);
            ASSERT_TRUE(colours.count({p[0], p[1], p[2]})) << x << "," << y;
        }
    const uint8_t* table = r_->palette_buffer.allocation.mapped + kPaletteLutOffset;
    uint8_t green = table[127 * 128];
    EXPECT_EQ(at(shot, 2, 2),
              (Pixel{palette[3 * green], palette[3 * green + 1], palette[3 * green + 2], 255}));
}

TEST_F(FramePixels, EverySettingOfTheEndOfTheFrameRecordsValidly) {
    std::vector<std::function<void(RenderSettings&)>> settings = {
        [](RenderSettings& s) { s.msaa = 4; },
        [](RenderSettings& s) { s.bloom_intensity = 1.0f; },
        [](RenderSettings& s) { s.motion_blur_amount = 1.0f; },
        [](RenderSettings& s) { s.softemu = 1; },
        [](RenderSettings& s) {
            s.goggles_mode = 2;
            s.goggles_quality = 2;
        },
        [](RenderSettings& s) {
            s.colorblind = 2;
            s.dither = 4;
        },
        [](RenderSettings& s) { s.render_scale = 0.5f; },
        [](RenderSettings& s) {
            s.ao_strength = 1.0f;
            s.msaa = 2;
        },
    };
    for (size_t i = 0; i < settings.size(); ++i) {
        FrameDesc desc;
        desc.default_view.kind = 0;
        settings[i](desc.settings);
        desc.particles = {{{10, 0, 0}, 1.0f, 200}};
        desc.draw_commands = {DrawFill{1, 1, 4, 4, {1, 1, 1, 1}}};
        for (int n = 0; n < 2; ++n) {
            desc.time = 1.0 + 0.1 * n;
            auto shot = frame(desc);
            EXPECT_EQ(at(shot, 2, 2), (Pixel{255, 255, 255, 255})) << i;
        }
        ASSERT_EQ(validation_->errors(), "") << "settings " << i;
    }
}

// A classic model of one 255-unit square in its y-z plane, its corner at the model's origin, drawn from
// both sides.
zformats::AliasModel facing_square() {
    zformats::AliasModel m = zsupport::alias_strip_model(4, 1);
    m.frames[0].frames[0].verts = {{0, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 255, 255, 0}};
    m.triangles = {{1, {0, 1, 2}}, {1, {2, 1, 0}}, {1, {1, 3, 2}}, {1, {2, 3, 1}}};
    return m;
}

TEST_F(FramePixels, MotionVectorsMarkOnlyTheMovedModel) {
    auto id = render_register_alias_model(*r_, facing_square(), {});
    ASSERT_TRUE(id) << id.error();
    FrameDesc desc;
    desc.default_view.kind = 0;
    desc.settings.motion_blur_amount = 1.0f;
    RenderEntity e;
    e.model = *id;
    e.key = 1;
    e.origin = {300, 20, -100};
    desc.entities = {e};
    desc.time = 1.0;
    frame(desc);
    desc.time = 1.1;
    desc.entities[0].origin = {300, 0, -100}; // 20 units to the right: motion towards +x on the screen
    frame(desc);
    ASSERT_EQ(r_->frame_lists.views[0].motion.size(), 1u);
    const OffscreenTargets& t = *r_->targets;
    PostBlock b;
    b.scene_slot = *t.motion.slot;
    b.size = {float(t.motion.image.width), float(t.motion.image.height)};
    auto motion = post(b);
    // The square covers the upper left of the picture; the rest did not move.
    EXPECT_GT(at(motion, 20, 20)[0], 0) << "inside the square";
    EXPECT_EQ(at(motion, 20, 20)[1], 0) << "no vertical motion";
    EXPECT_EQ(at(motion, 50, 40)[0], 0) << "outside the square";
}

TEST_F(FramePixels, SpriteFramesFollowTheirEndTimes) {
    zformats::SpriteModel sprite;
    sprite.version = 32;
    sprite.sprite_type = 2; // parallel to the view
    sprite.bounding_radius = 12;
    zformats::SpriteFrameGroup group;
    group.intervals = {0.1f, 0.2f, 0.3f};
    const std::array<Pixel, 3> colours = {Pixel{255, 0, 0, 255}, Pixel{0, 255, 0, 255},
                                          Pixel{0, 0, 255, 255}};
    for (const Pixel& c : colours) {
        zformats::SpriteFrame f;
        f.origin_x = -1; // two units around the entity's origin
        f.origin_y = 1;
        f.width = f.height = 2;
        for (int i = 0; i < 4; ++i) f.pixels.insert(f.pixels.end(), c.begin(), c.end());
        group.frames.push_back(f);
    }
    sprite.frames = {group};
    auto id = render_register_sprite(*r_, sprite);
    ASSERT_TRUE(id) << id.error();
    FrameDesc desc;
    desc.default_view.kind = 0;
    RenderEntity e;
    e.model = *id;
    e.origin = {10, 0, 0};
    desc.entities = {e};
    struct Case {
        double time;
        size_t frame;
    } cases[] = {{0.65, 0}, {0.75, 1}, {0.89, 2}};
    for (const Case& c : cases) {
        desc.time = c.time;
        auto shot = frame(desc);
        ASSERT_EQ(r_->frame_lists.views[0].sprites.size(), 1u);
        EXPECT_EQ(at(shot, 32, 24), colours[c.frame]) << c.time;
        EXPECT_EQ(at(shot, 1, 1), (Pixel{0, 0, 0, 255})) << c.time;
    }
}

} // namespace
