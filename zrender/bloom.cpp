/*
 * Plans and records the bloom chain. bloom_plan turns level sizes and settings into a list of
 * passes: one prefilter from the scene, downsamples to the smallest level, then additive upsamples
 * back to level 0. bloom_record plays that list in order, and the order matters, since each pass
 * after the first samples a level written before it. Views smaller than the full size use only the
 * top left part of each level, so the plan carries scales and limits that keep sampling inside it.
 */
#include "zrender/bloom.h"

#include "zrender/numeric.h"

#include <algorithm>
#include <cmath>

namespace zrender {

namespace {

// std::clamp returns NaN unchanged, so a fallback is chosen before it.
float clamp_or(float v, float lo, float hi, float fallback) {
    return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

// Covers all stages and both memory reads and writes, so one helper serves before and after a
// pass: what was written earlier is visible to whatever samples or blends next.
void level_barrier(const DeviceFns& f, VkCommandBuffer cmd, VkImage image, VkImageLayout from,
                   VkImageLayout to) {
    VkImageMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    f.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                           nullptr, 0, nullptr, 1, &b);
}

} // namespace

float bloom_size_factor(float size) {
    return clamp_or(size, 0.5f, 2.0f, 1.0f);
}

// Divides by 1 + z + z² and so on, the total weight the levels gather on the way up, so that
// adding levels or raising the size does not brighten the image by itself. Intensity 1 with three
// levels gives 3 / 3 = 1 at size 1 and 3 / 7, about 0.43, at size 2. With no levels the sum is 0
// and the max avoids a division by zero.
float bloom_strength(float intensity, float size, uint32_t levels) {
    float z = bloom_size_factor(size);
    float sum = 0, term = 1;
    for (uint32_t k = 0; k < levels; ++k) {
        sum += term;
        term *= z;
    }
    return clamp_or(intensity, 0.0f, 4.0f, 0.0f) * 3.0f / std::max(sum, 1.0f);
}

std::pair<uint32_t, uint32_t> bloom_used_size(uint32_t alloc_w, uint32_t alloc_h, uint32_t render_w,
                                              uint32_t render_h, uint32_t full_w, uint32_t full_h) {
    // The view's share of the full size applied to the level: 960 allocated, 1280 rendered of 1920
    // gives 640. The clamp keeps at least one texel and never more than the level has.
    auto side = [](uint32_t alloc, uint32_t render, uint32_t full) {
        double v = double(alloc) * double(std::max(render, 1u)) / double(std::max(full, 1u));
        return std::clamp(size_from_float(v), 1u, std::max(alloc, 1u));
    };
    return {side(alloc_w, render_w, full_w), side(alloc_h, render_h, full_h)};
}

BloomPlan bloom_plan(std::span<const BloomLevelView> levels, uint32_t scene_slot, uint32_t second_slot,
                     std::pair<uint32_t, uint32_t> render, std::pair<uint32_t, uint32_t> full,
                     const BloomSettings& settings) {
    BloomPlan plan;
    // Leaves no passes and a strength of 0. The code below relies on level 0 existing, and
    // levels.size() - 1 would wrap.
    if (levels.empty()) return plan;
    float rw = float(std::max(render.first, 1u)), rh = float(std::max(render.second, 1u));
    float fw = float(std::max(full.first, 1u)), fh = float(std::max(full.second, 1u));
    std::vector<std::pair<uint32_t, uint32_t>> used;
    for (const BloomLevelView& l : levels)
        used.push_back(
            bloom_used_size(l.width, l.height, render.first, render.second, full.first, full.second));
    auto alloc = [&](size_t i) {
        return std::array<float, 2>{float(levels[i].width), float(levels[i].height)};
    };
    auto use = [&](size_t i) { return std::array<float, 2>{float(used[i].first), float(used[i].second)}; };
    float z = bloom_size_factor(settings.size);

    BloomPassPlan pre;
    pre.level = 0;
    pre.used_width = used[0].first;
    pre.used_height = used[0].second;
    // Turns a pixel position in the used part of level 0 into a scene coordinate. With 1280 of
    // 1920 rendered and 640 used, it is (1280 / 1920) / 640 = 1 / 960, and the step, half of that,
    // is 1 / 1920, one scene texel.
    pre.push.scale = {(rw / fw) / use(0)[0], (rh / fh) / use(0)[1]};
    pre.push.step = {pre.push.scale[0] / 2, pre.push.scale[1] / 2};
    // The centre of the last rendered texel, 1279.5 / 1920 here. Sampling beyond it would filter
    // in texels outside the view.
    pre.push.limit = {(rw - 0.5f) / fw, (rh - 0.5f) / fh};
    pre.push.source_slot = scene_slot;
    pre.push.second_slot = second_slot;
    pre.push.mode = 0;
    pre.push.bright = clamp_or(settings.bright, 0.0f, 1.0f, 0.0f);
    plan.passes.push_back(pre);
    for (size_t i = 1; i < levels.size(); ++i) {
        BloomPassPlan p;
        p.level = uint32_t(i);
        p.used_width = used[i].first;
        p.used_height = used[i].second;
        auto a = alloc(i - 1), u = use(i - 1), ui = use(i);
        // Same mapping as in the prefilter, with the used part of the level above as the source.
        p.push.scale = {(u[0] / a[0]) / ui[0], (u[1] / a[1]) / ui[1]};
        p.push.step = {p.push.scale[0] / 2, p.push.scale[1] / 2};
        p.push.limit = {(u[0] - 0.5f) / a[0], (u[1] - 0.5f) / a[1]};
        p.push.source_slot = levels[i - 1].slot;
        p.push.second_slot = second_slot;
        p.push.mode = 1;
        plan.passes.push_back(p);
    }
    // Walks from the smallest level up, reading j and writing j - 1; three levels write 1 and then
    // 0. Stopping at 1 keeps the unsigned index from wrapping, and a single level gets no
    // upsample.
    for (size_t j = levels.size() - 1; j >= 1; --j) {
        BloomPassPlan p;
        p.level = uint32_t(j - 1);
        p.additive = true;
        p.used_width = used[j - 1].first;
        p.used_height = used[j - 1].second;
        auto a = alloc(j), u = use(j), below = use(j - 1);
        p.push.scale = {(u[0] / a[0]) / below[0], (u[1] / a[1]) / below[1]};
        // One texel of the smaller source level, not half a target pixel as in the downsamples.
        p.push.step = {1.0f / a[0], 1.0f / a[1]};
        p.push.limit = {(u[0] - 0.5f) / a[0], (u[1] - 0.5f) / a[1]};
        p.push.source_slot = levels[j].slot;
        p.push.second_slot = second_slot;
        p.push.mode = 2;
        // Applied once per step up, so level k reaches level 0 with weight z to the power k, the
        // series bloom_strength sums.
        p.push.factor = z;
        plan.passes.push_back(p);
    }
    // The used share of level 0, 640 / 960 in the example, so that the post pass samples only what
    // was drawn.
    plan.result.uv_scale = {use(0)[0] / alloc(0)[0], use(0)[1] / alloc(0)[1]};
    plan.result.slot = levels[0].slot;
    plan.result.strength = bloom_strength(settings.intensity, settings.size, uint32_t(levels.size()));
    return plan;
}

void bloom_pass(const DeviceFns& f, VkCommandBuffer cmd, const BloomLevelView& level,
                const BloomPassPlan& pass, VkPipeline pipeline, VkPipelineLayout layout) {
    // An additive pass blends onto the downsample already in this level, so it must name the
    // layout the earlier pass left and load the contents. The other passes overwrite, so they
    // discard and clear.
    level_barrier(f, cmd, level.image,
                  pass.additive ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo colour{};
    colour.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    colour.imageView = level.view;
    colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour.loadOp = pass.additive ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.clearValue.color = {{0.0f, 0.0f, 0.0f, 0.0f}};
    VkRenderingInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    // The render area is the whole allocated level, while viewport and scissor cover the used
    // part. A clearing pass thus also zeroes the texels outside the view.
    info.renderArea = {{0, 0}, {level.width, level.height}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &colour;
    f.vkCmdBeginRendering(cmd, &info);
    VkViewport viewport{0, 0, float(pass.used_width), float(pass.used_height), 0.0f, 1.0f};
    VkRect2D scissor{{0, 0}, {pass.used_width, pass.used_height}};
    f.vkCmdSetViewport(cmd, 0, 1, &viewport);
    f.vkCmdSetScissor(cmd, 0, 1, &scissor);
    f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    f.vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                         sizeof(BloomPush), &pass.push);
    f.vkCmdDraw(cmd, 3, 1, 0, 0);
    f.vkCmdEndRendering(cmd);
    // The next pass in the plan, or the post pass for level 0, samples this image.
    level_barrier(f, cmd, level.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

BloomResult bloom_record(const DeviceFns& f, VkCommandBuffer cmd, VkPipeline bloom, VkPipeline bloom_add,
                         VkPipelineLayout layout, VkDescriptorSet main_set,
                         std::span<const BloomLevelView> levels, uint32_t scene_slot, uint32_t second_slot,
                         std::pair<uint32_t, uint32_t> render, std::pair<uint32_t, uint32_t> full,
                         const BloomSettings& settings) {
    BloomPlan plan = bloom_plan(levels, scene_slot, second_slot, render, full, settings);
    // The bloom shader reads no frame uniforms: the main set alone.
    if (main_set)
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &main_set, 0, nullptr);
    // The level index refers to the same span the plan was made from, so the two must not differ.
    for (const BloomPassPlan& p : plan.passes)
        bloom_pass(f, cmd, levels[p.level], p, p.additive ? bloom_add : bloom, layout);
    return plan.result;
}

} // namespace zrender
