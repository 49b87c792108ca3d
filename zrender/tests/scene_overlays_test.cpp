// What a view draws over its opaque scene: the line push block by blend and softness, which views read
// the depth during their lines, and particles drawn on the CPU device at their distance-grown size.
#include "zrender/draw_list_build.h"
#include "zrender/frame_stages.h"
#include "zrender/scene_overlays.h"
#include "zrender/scene_passes.h"
#include "zrender/upload.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace zrender;

// The expected values are given in the order fog factor, softness, depth samples, mode, slot.
// Blends 0 and 1 keep a fog factor of 1, while 2, 3 and 7 get 0. A softness distance of 4 gives 1
// / 4 = 0.25, but only for a soft draw whose depth is readable. Depth samples are 0 for a
// single-sampled target, 1 for four samples shaded once per pixel, and 4 when shaded per sample.
TEST(LinePush, FogFactorSoftnessAndSamples) {
    struct Case {
        uint8_t blend, soft;
        bool readable;
        uint32_t samples;
        bool per_sample;
        LinePush want;
    } cases[] = {
        {0, 0, true, 1, false, {1, 0, 0, 0, 7}},     {1, 1, true, 1, false, {1, 0.25f, 0, 1, 7}},
        {2, 1, false, 1, false, {0, 0, 0, 2, 7}}, // the depth is not readable in this segment
        {3, 1, true, 4, false, {0, 0.25f, 1, 3, 7}}, {7, 1, true, 4, true, {0, 0.25f, 4, 7, 7}},
    };
    for (const Case& c : cases) {
        LineDraw d;
        d.blend = c.blend;
        d.soft = c.soft;
        d.extra = float(c.blend);
        d.slot = 7;
        LinePush p = line_push_block(d, 4.0f, c.readable, c.samples, c.per_sample);
        EXPECT_EQ(p.fog_colour_factor, c.want.fog_colour_factor) << int(c.blend);
        EXPECT_EQ(p.soft_factor, c.want.soft_factor) << int(c.blend);
        EXPECT_EQ(p.depth_samples, c.want.depth_samples) << int(c.blend);
        EXPECT_EQ(p.mode, c.want.mode) << int(c.blend);
        EXPECT_EQ(p.slot, 7u);
    }
    LineDraw soft;
    soft.soft = 1;
    // A softness distance of zero must give a factor of 0, not the infinity of 1 / 0.
    EXPECT_EQ(line_push_block(soft, 0.0f, true, 1, false).soft_factor, 0.0f);
}

// Starts from a view that meets every condition, then breaks one at a time and restores it before
// the next, so each false result has a single cause.
TEST(LinePush, OnlySoftTrianglesWithLineDataReadTheDepth) {
    ViewDrawLists v;
    v.soft_particle_distance = 8;
    v.line_count = 1;
    LineDraw d;
    d.soft = 1;
    d.topology = 0;
    // The list holds a copy of d, so the later changes go through v.line_draws[0].
    v.line_draws = {d};
    EXPECT_TRUE(view_reads_depth_in_lines(v, false));
    EXPECT_FALSE(view_reads_depth_in_lines(v, true)); // isolating a portal
    v.line_draws[0].topology = 1;
    EXPECT_FALSE(view_reads_depth_in_lines(v, false));
    v.line_draws[0].topology = 0;
    v.line_count = kNoLines; // the data did not reach the arena
    EXPECT_FALSE(view_reads_depth_in_lines(v, false));
    v.line_count = 1;
    v.soft_particle_distance = 0;
    EXPECT_FALSE(view_reads_depth_in_lines(v, false));
}

class ParticlePixels : public zsupport::HeadlessRendererTest<> {
protected:
    // Lit pixels of the middle row after drawing the frame's particles into the scene and posting it.
    uint32_t lit_width(const FrameDesc& desc) {
        Renderer& r = *r_;
        // Rewinds the arena to just past its fixed part, so that repeated calls on one renderer do
        // not pile up their draw data.
        r.arena_offset = kArenaFixedBytes;
        auto views = frame_views(r, desc);
        EXPECT_TRUE(views);
        FrameDrawLists lists = frame_draw_lists(r, desc, *views);
        EXPECT_EQ(lists.views[0].particle_count, desc.particles.size());
        const DeviceFns& f = r.ctx->fns;
        OffscreenTargets& t = *r.targets;
        auto batch = upload_begin(*r.ctx);
        EXPECT_TRUE(batch);
        VkCommandBuffer cmd = batch->cmd;
        VkImageSubresourceRange colour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageSubresourceRange depth{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        // An undefined old layout lets the driver discard the previous contents, which is fine
        // here because both attachments are cleared on load.
        upload_image_barrier(f, cmd, t.scene_colour.image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, colour);
        upload_image_barrier(f, cmd, t.depth.image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, depth);
        auto c = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        c.imageView = t.scene_colour.image.view;
        c.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        c.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        c.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // Black everywhere, so a pixel with any colour in it must come from a particle.
        c.clearValue.color = {{0, 0, 0, 1}};
        auto d = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        d.imageView = t.depth.image.view;
        d.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        d.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        d.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // Depth 1 is the far end of the viewport's range, and no world is drawn, so nothing hides
        // the particles.
        d.clearValue.depthStencil = {1.0f, 0};
        auto info = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        uint32_t w = (*views)[0].render_width, h = (*views)[0].render_height;
        info.renderArea = {{0, 0}, {w, h}};
        info.layerCount = 1;
        info.colorAttachmentCount = 1;
        info.pColorAttachments = &c;
        info.pDepthAttachment = &d;
        f.vkCmdBeginRendering(cmd, &info);
        VkViewport viewport{0, 0, float(w), float(h), 0, 1};
        VkRect2D scissor{{0, 0}, {w, h}};
        // A new command buffer inherits no dynamic state, so viewport, scissor and depth bias are
        // all set before the particles are recorded.
        f.vkCmdSetViewport(cmd, 0, 1, &viewport);
        f.vkCmdSetScissor(cmd, 0, 1, &scissor);
        zrender::bind_main_set(r, cmd, lists.views[0].uniform_offset);
        f.vkCmdSetDepthBias(cmd, 0, 0, 0);
        record_particles(r, cmd, lists.views[0]);
        f.vkCmdEndRendering(cmd);
        // The post pass samples this image, so it leaves the attachment layout once rendering has
        // ended and before the batch is submitted.
        upload_image_barrier(f, cmd, t.scene_colour.image.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, colour);
        auto done = upload_submit_wait(*r.ctx, std::move(*batch));
        // The streamed error() is evaluated only when the expectation fails, so a success never
        // asks for an error.
        EXPECT_TRUE(done) << done.error();

        PostBlock block;
        block.scene_slot = *t.scene_colour.slot;
        block.size = {float(t.render_width), float(t.render_height)};
        // The view may cover only part of the target; this is the fraction of each side that it
        // fills.
        block.share = {float(w) / float(t.render_width), float(h) / float(t.render_height)};
        auto frame = zsupport::post_capture(r, block);
        EXPECT_TRUE(frame) << frame.error();
        uint32_t lit = 0;
        for (uint32_t x = 0; x < frame->width; ++x) {
            const uint8_t* p = &frame->pixels[(size_t{frame->height / 2} * frame->width + x) * 4];
            // Adds one for each pixel with a nonzero colour byte, however dim. The fourth byte is
            // left out, as alpha is cleared to 1 and says nothing about coverage.
            lit += (p[0] | p[1] | p[2]) != 0;
        }
        return lit;
    }
};

// Measures the drawn width in pixels, near and far, for both styles. The far cases use a narrow
// field of view, so that a particle 1000 units away still covers enough pixels to measure.
TEST_F(ParticlePixels, ParticlesGrowWithDistanceAndSquareOnesAreSmaller) {
    struct Case {
        float distance, fov, half_size;
        uint32_t style;
    } cases[] = {
        {10.0f, 10.0f, 0.75f * 0.787402f, 2},  // nearer than 20: no growth
        {1000.0f, 1.0f, 3.75f * 0.787402f, 2}, // 1 + 0.004 x 1000 = 5 times
        {10.0f, 10.0f, 0.75f, 1},              // round: the middle row spans the whole diameter
        {1000.0f, 1.0f, 3.75f, 1},
    };
    for (const Case& c : cases) {
        FrameDesc desc;
        desc.settings.particle_style = c.style;
        ViewDesc v;
        v.kind = 0;
        v.fov = c.fov;
        v.width = 64;
        v.height = 48;
        desc.views = {v};
        desc.particles = {{{c.distance, 0, 0}, 1.0f, 200}};
        float tan_x = view_matrices(v, 64, 48).tan_x;
        // Width over distance, divided by tan_x, is the share of half the view, and half of 64
        // pixels is 32. The near round particle gives 2 * 0.75 / 10 = 0.15, the far one 2 * 3.75 /
        // 1000 = 0.0075, each then scaled by 32 / tan_x.
        float want = 2.0f * c.half_size / c.distance / tan_x * 32.0f;
        uint32_t got = lit_width(desc);
        // The tolerance allows for partly covered pixels at the two ends of the row.
        EXPECT_NEAR(float(got), want, 1.5f) << c.distance << " style " << c.style;
        EXPECT_GT(got, 4u);
    }
}

} // namespace
