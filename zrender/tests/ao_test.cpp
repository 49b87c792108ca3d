// Ambient occlusion: which views run it, its area and push blocks, and the generation shader on the CPU
// device over a scene depth built in code (a flat wall with a nearer step in front of its right half).
#include "zrender/ao.h"
#include "zrender/draw_list_build.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/timing.h"
#include "zrender/upload.h"

#include "tests/support/zrender/render_support.h"
#include "tests/support/zrender/scene_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace zrender;

TEST(AoBlocks, AreaBlocksAndTheirLimits) {
    RenderSettings s;
    ViewDrawLists scene;
    scene.scene = 1;
    EXPECT_FALSE(ao_runs(s, scene)); // strength 0: the main pass is not split for it
    s.ao_strength = 0.5f;
    EXPECT_TRUE(ao_runs(s, scene));
    // Strength alone is not enough: a view without the scene flag does not run the pass.
    EXPECT_FALSE(ao_runs(s, ViewDrawLists{}));

    // The arguments are the occlusion image, the view and the render target. The view takes the
    // same share of the image as it does of the target.
    EXPECT_EQ(ao_size({480, 270}, {960, 540}, {960, 540}), (std::pair<uint32_t, uint32_t>{480, 270}));
    // Fractions round up: 481 * 480 / 960 = 240.5 becomes 241, and a height of 0.5 becomes 1, so a
    // tiny view keeps at least one pixel.
    EXPECT_EQ(ao_size({480, 270}, {481, 1}, {960, 540}), (std::pair<uint32_t, uint32_t>{241, 1}));
    // A view larger than the target is held to the size of the occlusion image.
    EXPECT_EQ(ao_size({480, 270}, {9999, 9999}, {960, 540}), (std::pair<uint32_t, uint32_t>{480, 270}));

    // All three settings lie above their limits on purpose; the blocks below must hold 256, 4 and
    // 2 instead.
    s.ao_radius = 1000;
    s.ao_strength = 9;
    s.ao_level = 0xFFFFFFFFu;
    AoInputs in;
    in.settings = &s;
    in.render_width = 960;
    in.render_height = 540;
    in.target_width = 960;
    in.target_height = 540;
    in.ao_width = 480;
    in.ao_height = 270;
    in.tan_x = 1.25f;
    in.samples = 4;
    in.source_slot = 17;
    in.ao_slot = 21;
    AoBlocks b = ao_blocks(in);
    // The resolve goes from occlusion pixels to render pixels, 960 / 480 = 2, and the apply block
    // goes the other way with 0.5. Each largest value is the last valid coordinate, size minus
    // one.
    EXPECT_EQ(b.resolve.scale, (std::array<float, 2>{2, 2}));
    EXPECT_EQ(b.resolve.largest, (std::array<int32_t, 2>{959, 539}));
    EXPECT_EQ(b.generate.radius, 256.0f);
    EXPECT_EQ(b.generate.strength, 4.0f);
    EXPECT_EQ(b.generate.level, 2u);
    EXPECT_EQ(b.generate.samples, 4.0f);
    // The generation block carries its slot as a float, while the apply block keeps an integer.
    EXPECT_EQ(b.generate.source_slot, 17.0f);
    EXPECT_EQ(b.generate.w_ao, 480.0f);
    EXPECT_EQ(b.apply.ao_slot, 21u);
    EXPECT_EQ(b.apply.scale, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(b.apply.largest, (std::array<int32_t, 2>{479, 269}));
    // NaN compares false with every limit, so it needs a case of its own; it comes out as a radius
    // of 4.
    s.ao_radius = NAN;
    EXPECT_EQ(ao_blocks(in).generate.radius, 4.0f);
}

// Makes the scene depth from attachment clears alone, with no geometry, then runs the real
// generation pass on it and reads the result back through the post pass.
class AoPixels : public zsupport::HeadlessRendererTest<> {
protected:
    // The occlusion factor (0..255) of every pixel for a wall at `wall` depth with a nearer step at `step`
    // over its right half, a scene colour of coverage `coverage`.
    std::vector<uint8_t> occlusion(float wall, float step, float coverage) {
        Renderer& r = *r_;
        RenderSettings s;
        s.ao_strength = 1.0f;
        // The radius lies between the two steps used below: 20 units in front of the wall is
        // within it, 360 is not.
        s.ao_radius = 64.0f;
        s.ao_level = 0;
        FrameDesc desc;
        desc.settings = s;
        desc.default_view.kind = 0;
        // The helper runs several times on one renderer, so each call starts the arena again just
        // past its fixed part before building views and lists.
        r.arena_offset = kArenaFixedBytes;
        auto views = frame_views(r, desc);
        EXPECT_TRUE(views);
        FrameDrawLists lists = frame_draw_lists(r, desc, *views);
        const FrameView& v = (*views)[0];
        OffscreenTargets& t = *r.targets;
        AoInputs in;
        in.settings = &s;
        in.render_width = v.render_width;
        in.render_height = v.render_height;
        in.target_width = t.render_width;
        in.target_height = t.render_height;
        in.ao_width = t.ao.image.width;
        in.ao_height = t.ao.image.height;
        in.tan_x = v.matrices->tan_x;
        in.tan_y = v.matrices->tan_y;
        in.source_slot = *t.scene_colour.slot;
        in.ao_slot = *t.ao.slot;
        AoBlocks blocks = ao_blocks(in);

        const DeviceFns& f = r.ctx->fns;
        auto batch = upload_begin(*r.ctx);
        EXPECT_TRUE(batch);
        VkCommandBuffer cmd = batch->cmd;
        VkImageSubresourceRange colour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageSubresourceRange depth{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        // An undefined old layout lets the previous contents be dropped, which suits images that
        // are cleared next, and it holds whatever layout the last call left behind.
        upload_image_barrier(f, cmd, t.depth.image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, depth);
        upload_image_barrier(f, cmd, t.scene_colour.image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, colour);
        auto c = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        c.imageView = t.scene_colour.image.view;
        c.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        c.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        c.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // The alpha channel of the scene colour carries the coverage that the generation shader
        // reads.
        c.clearValue.color = {{0.5f, 0.5f, 0.5f, coverage}};
        auto d = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        d.imageView = t.depth.image.view;
        d.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        d.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        d.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        d.clearValue.depthStencil = {wall, 0};
        auto info = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        info.renderArea = {{0, 0}, {t.render_width, t.render_height}};
        info.layerCount = 1;
        info.colorAttachmentCount = 1;
        info.pColorAttachments = &c;
        info.pDepthAttachment = &d;
        // Beginning and ending the rendering is enough, as the clear and the store happen without
        // a draw.
        f.vkCmdBeginRendering(cmd, &info);
        f.vkCmdEndRendering(cmd);
        // The step: a second rendering whose clear covers only the right half.
        auto right = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        right.renderArea = {{int32_t(t.render_width / 2), 0}, {t.render_width / 2, t.render_height}};
        right.layerCount = 1;
        // Vulkan reads these structures while the command is recorded, so changing d now leaves
        // the first clear at the wall depth. No colour attachment is bound this time, so colour
        // and coverage stay as they were.
        d.clearValue.depthStencil = {step, 0};
        right.pDepthAttachment = &d;
        f.vkCmdBeginRendering(cmd, &right);
        f.vkCmdEndRendering(cmd);
        // Both images move to read-only layouts before the generation shader samples them.
        upload_image_barrier(f, cmd, t.depth.image.image, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                             VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, depth);
        upload_image_barrier(f, cmd, t.scene_colour.image.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, colour);
        record_ao_generate(r, cmd, v, lists.views[0], blocks, 0);
        // The wait matters: the occlusion image must be finished before the capture below reads
        // it.
        auto done = upload_submit_wait(*r.ctx, std::move(*batch));
        EXPECT_TRUE(done) << done.error();

        PostBlock block;
        // The post pass is given the occlusion image in place of the scene, which turns the factor
        // into ordinary pixels.
        block.scene_slot = *t.ao.slot;
        block.size = {float(t.ao.image.width), float(t.ao.image.height)};
        // The view may fill only part of the occlusion image, so the share limits the capture to
        // the part that was written.
        block.share = {float(blocks.w_ao) / float(t.ao.image.width),
                       float(blocks.h_ao) / float(t.ao.image.height)};
        auto frame = zsupport::post_capture(r, block);
        EXPECT_TRUE(frame) << frame.error();
        std::vector<uint8_t> red;
        // One byte of each four-byte pixel is kept, so the value at column x and row y has index y
        // * width + x.
        for (size_t i = 0; i < frame->pixels.size(); i += 4) red.push_back(frame->pixels[i]);
        return red;
    }
};

// The depth-buffer value of a linear depth z (near plane 4, far plane 65536).
float depth_of(float z) {
    // Here 262144 is 4 * 65536 and 65532 is 65536 - 4. Distance 4 gives 0 and 65536 gives 1; 400
    // gives about 0.99006 and 380 about 0.98953, so nearer means smaller.
    return (65536.0f - 262144.0f / z) / 65532.0f;
}

TEST_F(AoPixels, OnlyCoveredPixelsBesideANearerStepDarken) {
    const float wall = depth_of(400.0f), step = depth_of(380.0f), far_step = depth_of(40.0f);
    auto min_of = [](const std::vector<uint8_t>& v) { return *std::min_element(v.begin(), v.end()); };
    // Nothing drawn (depth 1) is never darkened, and a flat wall occludes nothing.
    EXPECT_EQ(min_of(occlusion(1.0f, 1.0f, 1.0f)), 255);
    EXPECT_EQ(min_of(occlusion(wall, wall, 1.0f)), 255);
    // The wall beside a step 20 units nearer darkens; far from it, it does not.
    auto stepped = occlusion(wall, step, 1.0f);
    // In a capture 64 pixels wide the step starts at column 32, so columns 30 and 31 of row 24 are
    // the wall right beside it. It is enough if one of them darkens.
    EXPECT_LT(std::min(stepped[24 * 64 + 30], stepped[24 * 64 + 31]), 250);
    // Column 2 is 30 pixels away from the step and must stay fully lit.
    EXPECT_EQ(stepped[24 * 64 + 2], 255);
    // A step far beyond the radius in front occludes nothing.
    EXPECT_EQ(occlusion(wall, far_step, 1.0f)[24 * 64 + 30], 255);
    // Coverage 0 keeps the factor at 1.
    EXPECT_EQ(min_of(occlusion(wall, step, 0.0f)), 255);
}

} // namespace

namespace {

// The order in which a frame binds the two occlusion pipelines and writes view 0's timestamps 6 to 8.
struct AoLog {
    // The real entry points, kept so that the logging functions can pass each call on.
    PFN_vkCmdBindPipeline bind = nullptr;
    PFN_vkCmdWriteTimestamp stamp = nullptr;
    VkPipeline resolve = VK_NULL_HANDLE, generate = VK_NULL_HANDLE;
    // Query index at which the logged frame's timestamps start; the logged numbers are relative to
    // it.
    uint32_t base = 0;
    std::vector<std::string> events;
};
// Vulkan entry points take no user pointer, so the replacements can reach their log only through a
// global.
AoLog ao_log;

// Binds of other pipelines are passed on without an entry, which keeps the event list short enough
// to compare whole.
void logged_bind(VkCommandBuffer cmd, VkPipelineBindPoint point, VkPipeline pipeline) {
    if (pipeline == ao_log.resolve) ao_log.events.push_back("resolve");
    if (pipeline == ao_log.generate) ao_log.events.push_back("generate");
    ao_log.bind(cmd, point, pipeline);
}

void logged_stamp(VkCommandBuffer cmd, VkPipelineStageFlagBits stage, VkQueryPool pool, uint32_t query) {
    // With a base of 32, queries 38 to 40 are logged as "6" to "8".
    if (query >= ao_log.base + 6 && query <= ao_log.base + 8)
        ao_log.events.push_back(std::to_string(query - ao_log.base));
    ao_log.stamp(cmd, stage, pool, query);
}

// Under MSAA the depth resolve is the "ao-prepare" interval and the generation alone is "ao-generate".
TEST(AoTiming, TheResolveIsTimedAsPrepareAndTheGenerationAsGenerate) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    zsupport::ScopedEnv env("VEM_GPUTIMES", nullptr);
    {
        auto r = zsupport::headless_renderer(32, 24);
        ASSERT_TRUE(r);
        r->timing_requested = true;
        FrameDesc desc;
        desc.settings.msaa = 4;
        desc.settings.ao_strength = 1;
        desc.default_view.kind = 0;
        // The first frame runs without logging, so that the timing object, targets and pipelines
        // read below exist.
        ASSERT_TRUE(zrender::render_frame(*r, desc));
        ASSERT_TRUE(r->timing);
        if (!r->targets->ao_resolved_depth) GTEST_SKIP() << "no multisampling on this device";
        // Clears events left in the global by an earlier run of the test in the same process.
        ao_log = AoLog{};
        // The real pointers must be saved before they are replaced, or the logging functions would
        // call themselves.
        ao_log.bind = r->ctx->fns.vkCmdBindPipeline;
        ao_log.stamp = r->ctx->fns.vkCmdWriteTimestamp;
        ao_log.resolve = r->pipelines.resolve;
        ao_log.generate = r->pipelines.ao;
        // Computed after the first frame, so the frame index is that of the frame about to be
        // logged.
        ao_log.base = zrender::timing_slot_base(r->timing->capacity, r->frame_index);
        r->ctx->fns.vkCmdBindPipeline = logged_bind;
        r->ctx->fns.vkCmdWriteTimestamp = logged_stamp;
        auto framed = zrender::render_frame(*r, desc);
        // The real functions go back before the assertion, which may leave the test early and
        // destroy the renderer.
        r->ctx->fns.vkCmdBindPipeline = ao_log.bind;
        r->ctx->fns.vkCmdWriteTimestamp = ao_log.stamp;
        ASSERT_TRUE(framed) << framed.error();
        // The resolve falls between stamps 6 and 7 and the generation between 7 and 8, so neither
        // interval includes the other's work.
        EXPECT_EQ(ao_log.events, (std::vector<std::string>{"6", "resolve", "7", "generate", "8"}));
    }
    // Checked once the inner scope has destroyed the renderer, so validation errors raised during
    // teardown count as well.
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
