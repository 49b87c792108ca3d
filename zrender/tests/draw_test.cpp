// A new renderer's objects work together on the device: the compute pipelines with the sets that
// descriptors_update wrote, and a full-screen draw through the pipeline set that samples a bindless slot
// into the read-back target.
#include "zrender/check.h"
#include "zrender/post.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Everything is recorded into one command buffer and submitted once. The dispatches have no output
// read here, so only the validation messages judge them, while the post draw is also judged by its
// pixels.
TEST(Draw, ComputeDispatchesAndAPostDrawReachTheCapture) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // Declared outside the inner block so that it outlives the renderer: messages raised while the
    // renderer is torn down are still collected before the check at the end.
    zsupport::ValidationCapture validation;
    auto palette = zsupport::test_palette();
    {
        auto made = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(made) << made.error();
        zrender::Renderer& r = **made;
        zrender::DeviceContext& ctx = *r.ctx;
        const zrender::DeviceFns& f = ctx.fns;
        const zrender::PipelineSet& set = r.pipelines;
        const zrender::FrameSlot& slot = r.frames[0];

        auto batch = zrender::upload_begin(ctx);
        ASSERT_TRUE(batch) << batch.error();
        VkCommandBuffer cmd = batch->cmd;

        std::array<uint8_t, 112> cull_push{};
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, set.cull_cs);
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, set.layouts.cull_layout, 0, 1,
                                  &slot.sets.cull, 0, nullptr);
        // The stage flags and the 112 bytes have to agree with the push-constant range declared in
        // cull_layout, and cull_push is sized to match.
        f.vkCmdPushConstants(cmd, set.layouts.cull_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, 112,
                             cull_push.data());
        f.vkCmdDispatch(cmd, 1, 1, 1);
        uint32_t lightmap_push[2] = {0, 0};
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, set.lightmap_cs);
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, set.layouts.lightmap_layout, 0, 1,
                                  &slot.sets.lightmap, 0, nullptr);
        f.vkCmdPushConstants(cmd, set.layouts.lightmap_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, 8,
                             lightmap_push);
        f.vkCmdDispatch(cmd, 1, 1, 1);

        // The post pipeline draws the noise texture's slot straight into the read-back target.
        const zrender::OffscreenTargets& t = *r.targets;
        VkImage target = t.readback->image.image;
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // Dynamic rendering makes no layout transitions of its own, so the barrier has to.
        // UNDEFINED lets the old contents be dropped, which is fine because the attachment is
        // cleared on load.
        zrender::upload_image_barrier(ctx, cmd, target, VK_IMAGE_LAYOUT_UNDEFINED,
                                      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, range);
        auto attachment =
            zrender::vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        attachment.imageView = t.readback->image.view;
        attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        auto rendering = zrender::vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
        rendering.renderArea = {{0, 0}, {64, 48}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &attachment;
        f.vkCmdBeginRendering(cmd, &rendering);
        VkViewport viewport{0, 0, 64, 48, 0, 1};
        VkRect2D scissor{{0, 0}, {64, 48}};
        f.vkCmdSetViewport(cmd, 0, 1, &viewport);
        f.vkCmdSetScissor(cmd, 0, 1, &scissor);
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, set.post);
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, set.layouts.post_layout, 0, 1,
                                  &slot.sets.post, 0, nullptr);
        // The noise texture as the whole scene, nothing else on.
        zrender::PostBlock push;
        push.scene_slot = r.noise_slot;
        push.size = {64, 48};
        f.vkCmdPushConstants(cmd, set.layouts.post_layout,
                             VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push),
                             &push);
        // No vertex buffer is bound: the vertex shader has to make the three corners from the
        // vertex index alone.
        f.vkCmdDraw(cmd, 3, 1, 0, 0);
        f.vkCmdEndRendering(cmd);
        // Recorded after rendering has ended, because the copy below needs the image in the
        // transfer source layout and neither step may sit inside a rendering scope.
        zrender::upload_image_barrier(ctx, cmd, target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                      VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range);
        // Row length and image height stay 0, which Vulkan reads as tightly packed: 64 pixels to a
        // row with no padding between rows.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {64, 48, 1};
        f.vkCmdCopyImageToBuffer(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t.readback_buffer->buffer,
                                 1, &region);
        // The batch is moved away here, so cmd must not be recorded into afterwards. The wait has
        // to come before the capture, or the copy might not have finished.
        auto done = zrender::upload_submit_wait(ctx, std::move(*batch));
        ASSERT_TRUE(done) << done.error();

        auto frame = zrender::renderer_take_capture(r);
        ASSERT_TRUE(frame) << frame.error();
        // The noise texture's red and blue channels are equal and it is opaque; it is not flat.
        int distinct = 0;
        // Four bytes to a pixel. Bytes 0 and 2 are the red and blue pair in RGBA and BGRA order
        // alike, so this comparison does not depend on which of the two the capture uses.
        for (size_t i = 0; i < frame->pixels.size(); i += 4) {
            ASSERT_EQ(frame->pixels[i], frame->pixels[i + 2]) << i;
            ASSERT_EQ(frame->pixels[i + 3], 255) << i;
            // Counts the pixels that differ from the first one, not the number of different
            // values. Of the 64 x 48 = 3072 pixels more than 100 must differ, so an image of one
            // flat colour gives 0 and fails.
            distinct += frame->pixels[i] != frame->pixels[0];
        }
        EXPECT_GT(distinct, 100);
    }
    EXPECT_EQ(validation.errors(), "");
}

// Begins rendering into the read-back target, cleared to transparent black.
void begin_readback(const zrender::Renderer& r, VkCommandBuffer cmd) {
    // Rendering is left open on return, with viewport and scissor covering the whole target. The
    // caller binds its pipeline, records its draws and then calls end_readback on the same command
    // buffer.
    const zrender::DeviceFns& f = r.ctx->fns;
    const zrender::OffscreenTargets& t = *r.targets;
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    zrender::upload_image_barrier(*r.ctx, cmd, t.readback->image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, range);
    auto attachment =
        zrender::vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    attachment.imageView = t.readback->image.view;
    attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // No clear colour is set here, so it stays as vk_struct left it. The triangle test expects
    // pixels of {0, 0, 0, 0} wherever nothing was drawn.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    auto rendering = zrender::vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    rendering.renderArea = {{0, 0}, {t.readback_width, t.readback_height}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &attachment;
    f.vkCmdBeginRendering(cmd, &rendering);
    VkViewport viewport{0, 0, static_cast<float>(t.readback_width), static_cast<float>(t.readback_height),
                        0, 1};
    VkRect2D scissor{{0, 0}, {t.readback_width, t.readback_height}};
    f.vkCmdSetViewport(cmd, 0, 1, &viewport);
    f.vkCmdSetScissor(cmd, 0, 1, &scissor);
}

// Ends rendering and copies the read-back target into its buffer.
void end_readback(const zrender::Renderer& r, VkCommandBuffer cmd) {
    const zrender::DeviceFns& f = r.ctx->fns;
    const zrender::OffscreenTargets& t = *r.targets;
    // Must come first: a copy is not allowed while rendering is open.
    f.vkCmdEndRendering(cmd);
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    zrender::upload_image_barrier(*r.ctx, cmd, t.readback->image.image,
                                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range);
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {t.readback_width, t.readback_height, 1};
    f.vkCmdCopyImageToBuffer(cmd, t.readback->image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                             t.readback_buffer->buffer, 1, &region);
}

// Positions are given in pixels and one pixel is probed inside the triangle and two outside, so a
// flipped axis or a wrong scale shows up as a wrong colour.
TEST(Draw, UiTriangleFromTheUpperLeftCorner) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    auto palette = zsupport::test_palette();
    {
        auto made = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(made) << made.error();
        zrender::Renderer& r = **made;
        const zrender::DeviceFns& f = r.ctx->fns;
        struct UiVertex {
            float x, y, u, v;
            uint32_t colour, slot;
        };
        // The array is copied byte for byte into the vertex buffer, so the layout must have no
        // padding: four floats take 16 bytes and two 32-bit integers take 8.
        static_assert(sizeof(UiVertex) == 24);
        // An untextured white triangle over the upper-left quarter.
        const UiVertex vertices[3] = {{0, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                      {32, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                      {0, 24, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}};
        // The vertices are written through the mapped pointer, so the buffer needs memory that the
        // CPU can reach.
        auto vb = zrender::gpu_create_buffer(*r.ctx, sizeof(vertices), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                             zrender::MemoryLocation::CpuToGpu);
        ASSERT_TRUE(vb) << vb.error();
        std::memcpy(vb->allocation.mapped, vertices, sizeof(vertices));

        auto batch = zrender::upload_begin(*r.ctx);
        ASSERT_TRUE(batch) << batch.error();
        VkCommandBuffer cmd = batch->cmd;
        begin_readback(r, cmd);
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.ui);
        // The UI pipeline is used with post_layout and the post set, so the push constants below
        // go through that layout and name both of its stages.
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.layouts.post_layout, 0, 1,
                                  &r.frames[0].sets.post, 0, nullptr);
        // One over the target size turns pixels into fractions of the target: x = 32 becomes 0.5
        // and y = 24 becomes 0.5.
        float scale[2] = {1.0f / 64.0f, 1.0f / 48.0f};
        f.vkCmdPushConstants(cmd, r.pipelines.layouts.post_layout,
                             VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(scale),
                             scale);
        VkDeviceSize offset = 0;
        f.vkCmdBindVertexBuffers(cmd, 0, 1, &vb->buffer, &offset);
        f.vkCmdDraw(cmd, 3, 1, 0, 0);
        end_readback(r, cmd);
        auto done = zrender::upload_submit_wait(*r.ctx, std::move(*batch));
        ASSERT_TRUE(done) << done.error();
        // The draw reads this buffer on the GPU, so it may be destroyed only after the wait, and
        // while the renderer's device still exists.
        zrender::gpu_destroy_buffer(*r.ctx, *vb);

        auto frame = zrender::renderer_take_capture(r);
        ASSERT_TRUE(frame) << frame.error();
        auto pixel = [&](uint32_t x, uint32_t y) {
            // Rows are 64 pixels wide, so pixel (1, 1) starts at byte (1 * 64 + 1) * 4 = 260.
            const uint8_t* p = &frame->pixels[(y * 64 + x) * 4];
            return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
        };
        // The slanted edge runs from (32, 0) to (0, 24). The centre of this pixel gives 1.5 / 32 +
        // 1.5 / 24, about 0.11, which is below 1 and so inside.
        EXPECT_EQ(pixel(1, 1), (std::array<uint8_t, 4>{255, 255, 255, 255}));
        EXPECT_EQ(pixel(62, 46), (std::array<uint8_t, 4>{0, 0, 0, 0})); // headless keeps the cleared alpha
        // Just right of the triangle, which ends at x = 32. If it were stretched over the full
        // target, 40.5 / 64 + 1.5 / 48 is about 0.66 and this pixel would be white.
        EXPECT_EQ(pixel(40, 1), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
