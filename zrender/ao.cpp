/*
 * Computes the sizes and push blocks for a view's ambient occlusion and records its passes.
 * ao_blocks derives the three blocks from one set of inputs, so the passes agree on the occlusion
 * area and on the scale between it and the view. record_ao_generate fills the occlusion target,
 * after a depth resolve when that target exists, and record_ao_apply then draws over the scene
 * colour. Generation has to be recorded first, since it leaves the occlusion image ready for
 * sampling.
 */
#include "zrender/ao.h"

#include "zrender/numeric.h"
#include "zrender/scene_passes.h"
#include "zrender/upload.h"

#include <algorithm>
#include <cmath>

namespace zrender {

namespace {

constexpr VkImageSubresourceRange kColour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
// Vulkan wants the stages of a push to cover those of the layout's range; main_layout is created
// with these same two.
constexpr VkShaderStageFlags kPushStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// Opens rendering with one colour attachment and no depth attachment. The viewport starts at the
// origin whatever the area's offset, so callers pass areas at 0, 0.
void begin(const DeviceFns& f, VkCommandBuffer cmd, VkImageView view, VkRect2D area,
           VkAttachmentLoadOp load) {
    auto colour = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    colour.imageView = view;
    colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour.loadOp = load;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    auto info = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = area;
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &colour;
    f.vkCmdBeginRendering(cmd, &info);
    VkViewport viewport{0, 0, float(area.extent.width), float(area.extent.height), 0, 1};
    f.vkCmdSetViewport(cmd, 0, 1, &viewport);
    f.vkCmdSetScissor(cmd, 0, 1, &area);
}

// One full-screen triangle into a target cleared to 0, left shader-read-only.
template <typename Block>
void fullscreen_pass(Renderer& r, VkCommandBuffer cmd, const TargetImage& target, VkRect2D area,
                     uint32_t uniform_offset, VkPipeline pipeline, const Block& block) {
    const DeviceFns& f = r.ctx->fns;
    // The undefined old layout lets the previous contents go, which is fine because the pass
    // clears its area on load.
    upload_image_barrier(f, cmd, target.image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kColour);
    begin(f, cmd, target.image.view, area, VK_ATTACHMENT_LOAD_OP_CLEAR);
    bind_main_set(r, cmd, uniform_offset);
    f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kPushStages, 0, sizeof(block), &block);
    f.vkCmdDraw(cmd, 3, 1, 0, 0);
    f.vkCmdEndRendering(cmd);
    upload_image_barrier(f, cmd, target.image.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kColour);
}

} // namespace

// A NaN strength fails the comparison too, so such a view does not run the effect.
bool ao_runs(const RenderSettings& s, const ViewDrawLists& lists) {
    return s.ao_strength > 0.0f && lists.scene;
}

std::pair<uint32_t, uint32_t> ao_size(std::pair<uint32_t, uint32_t> ao_target,
                                      std::pair<uint32_t, uint32_t> view,
                                      std::pair<uint32_t, uint32_t> scene_target) {
    // Scales the AO target by the share of the scene target that the view fills: 960 texels, a
    // view of 1280 and a target of 1920 give 640. The result is at least 1, so ao_blocks can
    // divide by it, and the inner max keeps the clamp's bounds in order for a zero-sized target.
    auto side = [](uint32_t ao, uint32_t v, uint32_t t) {
        uint32_t n = saturate_u32(std::round(double(ao) * v / std::max(t, 1u)));
        return std::clamp(n, 1u, std::max(ao, 1u));
    };
    return {side(ao_target.first, view.first, scene_target.first),
            side(ao_target.second, view.second, scene_target.second)};
}

AoBlocks ao_blocks(const AoInputs& in) {
    const RenderSettings& s = *in.settings;
    AoBlocks b;
    auto [w_ao, h_ao] = ao_size({in.ao_width, in.ao_height}, {in.render_width, in.render_height},
                                {in.target_width, in.target_height});
    b.w_ao = w_ao;
    b.h_ao = h_ao;
    float w = float(in.render_width), h = float(in.render_height);
    // Render pixels per occlusion pixel, 1280 / 640 = 2 in that example; the apply block holds the
    // inverse, 0.5. Each largest is the last valid pixel index of the image being read.
    b.resolve.scale = {w / float(w_ao), h / float(h_ao)};
    b.resolve.largest = {int32_t(in.render_width) - 1, int32_t(in.render_height) - 1};
    AoGenerateBlock& g = b.generate;
    g.tan_x = in.tan_x;
    g.tan_y = in.tan_y;
    g.samples = float(in.samples);
    // NaN is tested first because std::clamp would pass it through; the same goes for std::min on
    // the strength.
    g.radius = std::isnan(s.ao_radius) ? 4.0f : std::clamp(s.ao_radius, 4.0f, 256.0f);
    g.w_ao = float(w_ao);
    g.h_ao = float(h_ao);
    g.strength = std::isnan(s.ao_strength) ? 0.0f : std::min(s.ao_strength, 4.0f);
    g.source_slot = float(in.source_slot);
    g.scale = b.resolve.scale;
    g.largest = b.resolve.largest;
    g.level = std::min(s.ao_level, 2u);
    b.apply.ao_slot = in.ao_slot;
    b.apply.samples = in.samples;
    b.apply.level = g.level;
    // Divides by the render size, which must therefore not be zero.
    b.apply.scale = {float(w_ao) / w, float(h_ao) / h};
    b.apply.largest = {int32_t(w_ao) - 1, int32_t(h_ao) - 1};
    return b;
}

void record_ao_generate(Renderer& r, VkCommandBuffer cmd, const FrameView&, const ViewDrawLists& lists,
                        const AoBlocks& blocks, uint32_t timed_view) {
    if (!r.targets) return;
    OffscreenTargets& t = *r.targets;
    VkRect2D area{{0, 0}, {blocks.w_ao, blocks.h_ao}};
    // Without a resolved depth target this pass is skipped, but timestamp 7 is still written, so
    // the resolve's interval just comes out short.
    if (t.ao_resolved_depth)
        fullscreen_pass(r, cmd, *t.ao_resolved_depth, area, lists.uniform_offset, r.pipelines.resolve,
                        blocks.resolve);
    // The resolve is "ao-prepare"; "ao-generate" is the occlusion alone.
    pass_timestamp(r, cmd, timed_view, 7);
    fullscreen_pass(r, cmd, t.ao, area, lists.uniform_offset, r.pipelines.ao, blocks.generate);
    pass_timestamp(r, cmd, timed_view, 8);
}

void record_ao_apply(Renderer& r, VkCommandBuffer cmd, const FrameView& view, const AoBlocks& blocks) {
    if (!r.targets) return;
    const DeviceFns& f = r.ctx->fns;
    OffscreenTargets& t = *r.targets;
    const TargetImage& scene = t.scene_colour_ms ? *t.scene_colour_ms : t.scene_colour;
    // Loading keeps the scene that is already drawn. No barrier is recorded here, so the image
    // stays a colour attachment and later scene drawing can go on.
    begin(f, cmd, scene.image.view, {{0, 0}, {view.render_width, view.render_height}},
          VK_ATTACHMENT_LOAD_OP_LOAD);
    bind_main_set(r, cmd, kAnyUniformOffset);
    f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.ao_apply);
    f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kPushStages, 0, sizeof(blocks.apply),
                         &blocks.apply);
    f.vkCmdDraw(cmd, 3, 1, 0, 0);
    f.vkCmdEndRendering(cmd);
}

} // namespace zrender
