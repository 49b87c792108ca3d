/*
 * Records the closing passes of a frame: each view's scene goes through the post pass into an
 * output image, the 2D list follows, and the image is readied for presenting or copied for
 * readback. frame_output_choose must run first, then record_view_post for each view in order, then
 * record_ui_present once. They share r.frame_output, whose `started` says that the image already
 * has contents and whose `rendering` says that a pass is open; the last view leaves its pass open
 * for the 2D list. An active shader preset puts its input image in the output's place until
 * record_ui_present runs it.
 */
#include "zrender/post.h"

#include "zrender/bloom.h"
#include "zrender/check.h"
#include "zrender/numeric.h"
#include "zrender/scene_overlays.h"
#include "zrender/scene_passes.h"
#include "zrender/upload.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zrender {

namespace {

constexpr VkImageSubresourceRange kColour{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
constexpr VkImageSubresourceRange kDepth{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
constexpr VkShaderStageFlags kPushStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// The fallback is for NaN alone, which std::clamp would pass through; infinities go to the nearer
// bound.
float clamp_or(float v, float lo, float hi, float fallback) {
    return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

// The image must already be in the colour attachment layout and the caller ends the rendering.
// `clear` matters only when `load` is the clear operation. Contents are always stored, so a later
// pass can load them.
void begin_colour(const DeviceFns& f, VkCommandBuffer cmd, VkImageView view, VkRect2D area,
                  VkAttachmentLoadOp load, VkClearColorValue clear) {
    auto colour = vk_struct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    colour.imageView = view;
    colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour.loadOp = load;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.clearValue.color = clear;
    auto info = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = area;
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &colour;
    f.vkCmdBeginRendering(cmd, &info);
}

// The post and 2D pipelines read the post set, which carries no dynamic offset (descriptors.h); binding it
// disturbs the main set of the main layout.
void bind_post_set(const Renderer& r, VkCommandBuffer cmd) {
    r.ctx->fns.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.layouts.post_layout,
                                       0, 1, &r.frames[r.frame_index].sets.post, 0, nullptr);
    main_set_disturbed(r);
}

void whole_output_scissor(const Renderer& r, VkCommandBuffer cmd) {
    VkRect2D whole{{0, 0}, {r.frame_output.width, r.frame_output.height}};
    r.ctx->fns.vkCmdSetScissor(cmd, 0, 1, &whole);
}

// The motion-vector pass of a view with motion records: brush entities and model instances of alias
// models are drawn with their current and previous transforms.
void record_motion(Renderer& r, const FrameView& view, const ViewDrawLists& lists, VkCommandBuffer cmd) {
    const DeviceFns& f = r.ctx->fns;
    OffscreenTargets& t = *r.targets;
    // A barrier's old layout has to match the one the image is really in, so frame_output carries
    // the depth layout between passes, and no barrier is recorded when it is read-only already.
    if (r.frame_output.depth_layout != VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL)
        upload_image_barrier(f, cmd, t.depth.image.image, r.frame_output.depth_layout,
                             VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, kDepth);
    r.frame_output.depth_layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    // The view may fill only part of the scene target, so its size is carried over to the motion
    // target, which has a size of its own.
    auto [aw, ah] = size_rescale(view.render_width, view.render_height, {t.render_width, t.render_height},
                                 {t.motion.image.width, t.motion.image.height});
    VkRect2D area{{0, 0}, {aw, ah}};
    // The old contents may be dropped because the pass clears its area; pixels that no record
    // draws read as zero motion.
    upload_image_barrier(f, cmd, t.motion.image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kColour);
    begin_colour(f, cmd, t.motion.image.view, area, VK_ATTACHMENT_LOAD_OP_CLEAR, {{0, 0, 0, 0}});
    VkViewport viewport{0, 0, float(aw), float(ah), 0, 1};
    f.vkCmdSetViewport(cmd, 0, 1, &viewport);
    f.vkCmdSetScissor(cmd, 0, 1, &area);
    bind_main_set(r, cmd, static_cast<uint32_t>(lists.uniform_offset));
    // Worked out once for all records: without the world's buffers or pipeline the brush records
    // are skipped, while the model records are still drawn.
    const bool world = r.world && r.world->buffers.size() == 5 && r.pipelines.velocity_world;
    const GpuBuffer& arena = r.frames[r.frame_index].arena;
    for (const MotionRecord& m : lists.motion) {
        if (m.kind == 1) {
            // A brush entity: its opaque groups but the sky through the world's motion pipeline.
            if (!world || m.index >= lists.brushes.size()) continue;
            const BrushInstance& b = lists.brushes[m.index];
            struct {
                Mat4 matrix;
                std::array<float, 12> previous;
                uint32_t zero[3];
                uint32_t last;
            } push{b.model, m.previous, {0, 0, 0}, r.samples};
            // 64 bytes of matrix, 48 of previous transform, 12 of zeros and 4 for `last`. The
            // zeros keep `last` at byte 124, where the model block below has it too, and 128 bytes
            // is the least push constant size Vulkan guarantees.
            static_assert(sizeof(push) == 128);
            f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.velocity_world);
            VkDeviceSize zero = 0;
            f.vkCmdBindVertexBuffers(cmd, 0, 1, &r.world->buffers[0].buffer, &zero);
            // A null handle in the instance means that its data lies in this frame's arena; the
            // index and indirect buffers are chosen separately.
            f.vkCmdBindIndexBuffer(cmd, b.index_buffer ? b.index_buffer : arena.buffer, 0,
                                   VK_INDEX_TYPE_UINT32);
            f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kPushStages, 0, sizeof(push), &push);
            const VkBuffer indirect = b.indirect_buffer ? b.indirect_buffer : arena.buffer;
            // Group 1 is the one left out. Each remaining group is one indirect call that runs
            // `count` commands spaced kDrawCommandBytes apart.
            for (size_t g : {0, 2, 3, 4, 5})
                if (b.opaque[g].count != 0)
                    f.vkCmdDrawIndexedIndirect(cmd, indirect, b.opaque[g].offset, b.opaque[g].count,
                                               kDrawCommandBytes);
            continue;
        }
        // Kinds other than 0 and 1, indices past the list and models without a mesh or its buffers
        // are passed over, so one unusable record does not stop the rest.
        if (m.kind != 0 || m.index >= lists.models.size()) continue;
        const ModelInstance& inst = lists.models[m.index];
        if (inst.model >= r.models.size() || !r.models[inst.model].mesh) continue;
        const MeshModel& mesh = *r.models[inst.model].mesh;
        if (!mesh.vertex_buffer.buffer || !mesh.index_buffer.buffer) continue;
        // `last` packs three values: the sample count in the low 16 bits, pose_encoding from bit
        // 16 and skeletal at bit 17. Four samples with both set give 0x30004. A pose_encoding
        // above 1 would run into the skeletal bit.
        struct {
            Mat4 matrix;
            std::array<float, 12> previous;
            uint32_t previous_vertex, current_vertex;
            float blend;
            uint32_t last;
        } push{inst.matrix,
               m.previous,
               inst.previous_vertex,
               inst.current_vertex,
               inst.blend,
               r.samples | uint32_t{mesh.pose_encoding} << 16 | uint32_t{mesh.skeletal} << 17};
        static_assert(sizeof(push) == 128);
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.velocity_alias);
        VkDeviceSize zero = 0;
        f.vkCmdBindVertexBuffers(cmd, 0, 1, &mesh.vertex_buffer.buffer, &zero);
        f.vkCmdBindIndexBuffer(cmd, mesh.index_buffer.buffer, 0, VK_INDEX_TYPE_UINT32);
        f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kPushStages, 0, sizeof(push), &push);
        f.vkCmdDrawIndexed(cmd, inst.index_count, 1, inst.first_index, 0, 0);
    }
    f.vkCmdEndRendering(cmd);
    // The post pass samples this image through mv_slot, so it must be readable before that pass
    // begins.
    upload_image_barrier(f, cmd, t.motion.image.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kColour);
}

} // namespace

// Brings settings into the ranges set here, so that NaN or an unknown mode does not reach the
// shader through them. `settings` and `lists` must not be null; without bloom the block's own
// bloom defaults stay.
PostBlock post_block_build(const PostInputs& in) {
    const RenderSettings& s = *in.settings;
    const ViewDrawLists& v = *in.lists;
    PostBlock b;
    b.blend = v.blend;
    b.gamma = clamp_or(s.gamma, 0.1f, 4.0f, 1.0f);
    b.contrast = clamp_or(s.contrast, 0.1f, 4.0f, 1.0f);
    b.scene_slot = in.scene_slot;
    // Mode 0 counts dither in steps of an 8-bit channel, so 1 becomes 1/255. Mode 1 scales it by
    // the screen amount as well, and higher modes leave the block's default.
    float dither = std::isfinite(s.dither) ? s.dither : 0.0f;
    if (s.softemu == 0)
        b.dither = dither / 255.0f;
    else if (s.softemu == 1)
        b.dither =
            0.03529412f * dither * (std::isfinite(s.softemu_dither_screen) ? s.softemu_dither_screen : 0);
    // A mode past the last one falls back to the last: 7 becomes 2. The dither choice above used
    // the raw value but agrees, since 2 and 7 both miss its two branches.
    b.softemu = std::min(s.softemu, 2u);
    b.output_scale = in.output_scale;
    b.colorblind = std::min(s.colorblind, 3u);
    b.mv_slot = in.mv_slot;
    // At least one pixel, which keeps the divisions below defined. `share` is the part of the
    // target the view fills: 960 of 1920 gives 0.5.
    float tw = float(std::max(in.target_width, 1u)), th = float(std::max(in.target_height, 1u));
    b.share = {float(in.render_width) / tw, float(in.render_height) / th};
    // The blur is scaled by the share because the view spans only that part of the target. Without
    // motion records or with a zero scale the block's default stays.
    if (!v.motion.empty() && in.blur_scale > 0.0f)
        b.mb_scale = {b.share[0] * in.blur_scale, b.share[1] * in.blur_scale};
    b.goggles = std::min(s.goggles_mode, 2u);
    b.goggles_intensity = clamp_or(s.goggles_intensity, 0.25f, 3.0f, 0.25f);
    b.goggles_noise = clamp_or(s.goggles_noise, 0.0f, 2.0f, 0.0f);
    // Wrapped while still a double, because a float loses fine steps as it grows: 123456.789
    // becomes 456.789 before it is narrowed.
    b.time = std::isfinite(in.time) ? float(std::fmod(in.time, 1000.0)) : 0.0f;
    // The stronger of the view's own warp and the setting wins; only the setting is clamped here.
    b.screen_warp = std::max(v.warp_amount, clamp_or(s.screen_warp, 0.0f, 1.0f, 0.0f));
    b.mb_quality = s.motion_blur_quality_high ? 1 : 0;
    b.size = {tw, th};
    b.goggles_quality = std::min(s.goggles_quality, 2u);
    b.warp_time = v.warp_time;
    if (in.bloom) {
        b.bloom_slot = in.bloom->slot;
        b.bloom_strength = in.bloom->strength;
        b.bloom_uv_scale = in.bloom->uv_scale;
    }
    return b;
}

bool post_is_black(const RenderSettings& s, const ViewDrawLists& v) {
    // Without a scene every pixel starts black; only the screen blend, the dithers and the goggles' noise
    // can make it anything else, and contrast and gamma keep black black.
    const bool plain = std::isfinite(v.blend[0]) && std::isfinite(v.blend[1]) && std::isfinite(v.blend[2]);
    // Any softemu mode counts as dithering, even with a dither amount of zero, so the shortcut is
    // taken only in mode 0.
    const bool dither = s.softemu != 0 || (std::isfinite(s.dither) && s.dither != 0.0f);
    // The blend colour must be finite even at zero weight, because zero times infinity is NaN and
    // not black.
    return !v.scene && plain && v.blend[3] == 0.0f && !dither && s.goggles_mode == 0;
}

// The first of several views clears, so that gaps between them are black, and later ones keep what
// is there. A lone view skips the clear, which relies on it covering the whole output.
VkAttachmentLoadOp post_load_op(uint32_t view_index, uint32_t view_count) {
    if (view_index > 0) return VK_ATTACHMENT_LOAD_OP_LOAD;
    return view_count > 1 ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

// Non-finite values become zero. The origin stops one pixel short of the upper bound so that a
// width of one still fits: with an upper bound of 8191, x = 9000 becomes 8190 and the width 1.
// Moving the origin does not shorten the size otherwise.
VkViewport viewport_from_rect(float x, float y, float w, float h, const VkPhysicalDeviceLimits& limits) {
    float lo = limits.viewportBoundsRange[0], hi = limits.viewportBoundsRange[1];
    auto fin = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    VkViewport out{};
    out.x = std::clamp(fin(x), lo, hi - 1.0f);
    out.y = std::clamp(fin(y), lo, hi - 1.0f);
    // A viewport must be at least a pixel wide and end inside the bounds.
    out.width = std::clamp(fin(w), 1.0f, std::min(float(limits.maxViewportDimensions[0]), hi - out.x));
    out.height = std::clamp(fin(h), 1.0f, std::min(float(limits.maxViewportDimensions[1]), hi - out.y));
    out.minDepth = 0.0f;
    out.maxDepth = 1.0f;
    return out;
}

// Vulkan wants a non-negative offset and an offset plus extent that fits in int32. A negative
// origin moves to zero without shrinking the size: x = -10 and w = 100 give 0 to 100. The output's
// size is not known here, so the rectangle may reach past it.
VkRect2D scissor_from_rect(float x, float y, float w, float h) {
    int32_t ox = std::max(saturate_i32(x), 0), oy = std::max(saturate_i32(y), 0);
    uint32_t ew = std::min<uint32_t>(saturate_u32(w), uint32_t(INT32_MAX - ox));
    uint32_t eh = std::min<uint32_t>(saturate_u32(h), uint32_t(INT32_MAX - oy));
    return {{ox, oy}, {ew, eh}};
}

// Scales a batch's clip rectangle from 2D units to output pixels and rounds outward, so partly
// covered pixels stay in. With w2 = 800 and out_w = 1000, x = 10 and w = 10 give 12.5 to 25, so
// the scissor starts at 12 and is 13 wide. Without the clip bit it is the whole output.
VkRect2D batch_scissor(const Batch2D& b, uint32_t w2, uint32_t h2, uint32_t out_w, uint32_t out_h) {
    if (!(b.clip & 1u)) return {{0, 0}, {out_w, out_h}};
    double sx = double(out_w) / std::max(w2, 1u), sy = double(out_h) / std::max(h2, 1u);
    auto limit = [](double v, uint32_t side) {
        return std::clamp<int64_t>(saturate_i32(v), 0, int64_t{side});
    };
    int64_t left = limit(std::floor(double(b.x) * sx), out_w);
    int64_t top = limit(std::floor(double(b.y) * sy), out_h);
    // The far edges are limited only from above and may be negative. At scale 1, x = -50 and w =
    // 20 give left 0 and right -30, which the comparison below turns into a width of zero.
    int64_t right = std::min<int64_t>(saturate_i32(std::ceil((double(b.x) + b.w) * sx)), out_w);
    int64_t bottom = std::min<int64_t>(saturate_i32(std::ceil((double(b.y) + b.h) * sy)), out_h);
    uint32_t ew = right > left ? uint32_t(right - left) : 0;
    uint32_t eh = bottom > top ? uint32_t(bottom - top) : 0;
    return {{int32_t(left), int32_t(top)}, {ew, eh}};
}

// Gathers the levels and slots for the overload that takes raw handles, called below. None means
// the view goes on without bloom; the negated test also treats a NaN intensity as off.
std::optional<BloomOutput> bloom_record(Renderer& r, VkCommandBuffer cmd, const FrameView& view,
                                        const RenderSettings& settings) {
    if (!r.targets || !r.targets->bloom || !(settings.bloom_intensity > 0.0f)) return std::nullopt;
    const OffscreenTargets& t = *r.targets;
    const BloomTargets& b = *t.bloom;
    if (b.levels.empty() || !b.source.slot || !r.pipelines.bloom || !r.pipelines.bloom_add)
        return std::nullopt;
    std::vector<BloomLevelView> levels;
    for (const BloomLevel& l : b.levels) {
        // A level without a slot cannot be sampled by the level above it.
        if (!l.target.slot) return std::nullopt;
        levels.push_back({l.target.image.image, l.target.image.view, *l.target.slot, l.width, l.height});
    }
    // The bloom targets' own scene slot comes first, then the scene colour's.
    uint32_t scene_slot = b.scene_slot.value_or(t.scene_colour.slot.value_or(0));
    // The bloom passes draw with main_layout, so the main set has to be bound before them.
    bind_main_set(r, cmd, kAnyUniformOffset);
    BloomResult res =
        bloom_record(r.ctx->fns, cmd, r.pipelines.bloom, r.pipelines.bloom_add,
                     r.pipelines.layouts.main_layout, VK_NULL_HANDLE, levels, scene_slot, *b.source.slot,
                     {view.render_width, view.render_height}, {t.render_width, t.render_height},
                     BloomSettings{settings.bloom_intensity, settings.bloom_size, settings.bloom_bright});
    return BloomOutput{res.slot, res.strength, res.uv_scale};
}

// A preset counts only when its chain and its input image both exist; otherwise the frame draws
// straight into the chosen image.
bool shader_preset_active(const Renderer& r) {
    return r.shader_preset && r.shader_preset->chain && r.shader_preset->input &&
           r.shader_preset->input->image;
}

// Replaces the whole record, so nothing carries over from the last frame. A swapchain index wins
// over the readback target; with neither, `image` stays null and the later steps return early.
// Only a swapchain image sets image_index, by which record_ui_present decides between presenting
// and copying.
void frame_output_choose(Renderer& r, std::optional<uint32_t> image_index, bool shader_scope) {
    FrameOutput out;
    out.depth_layout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    if (image_index) {
        out.image = r.swapchain->images[*image_index];
        out.view = r.swapchain->views[*image_index];
        out.width = r.width;
        out.height = r.height;
        out.image_index = image_index;
    } else if (r.targets && r.targets->readback && r.targets->readback_buffer) {
        out.image = r.targets->readback->image.image;
        out.view = r.targets->readback->image.view;
        out.width = r.targets->readback_width;
        out.height = r.targets->readback_height;
    }
    if (out.image && shader_preset_active(r)) {
        // The post pass and (with the scope) the 2D list draw into the preset's input; the preset draws
        // into the image chosen above.
        const GpuImage& input = *r.shader_preset->input;
        out.preset = true;
        out.preset_scope = shader_scope;
        // The chosen image has to be saved before the preset's input overwrites the same fields;
        // record_ui_present puts it back once the preset has run.
        out.final_image = out.image;
        out.final_view = out.view;
        out.final_format = r.target_format;
        out.final_width = out.width;
        out.final_height = out.height;
        out.image = input.image;
        out.view = input.view;
        out.width = input.width;
        out.height = input.height;
    }
    r.frame_output = out;
}

// Call in view order. Every view but the last closes its pass. If the last one returns early, no
// pass is open and record_ui_present begins its own.
void record_view_post(Renderer& r, const FrameDesc& desc, const std::vector<FrameView>& views, uint32_t index,
                      VkCommandBuffer cmd) {
    FrameOutput& out = r.frame_output;
    if (!r.targets || !out.image || index >= views.size() || index >= r.frame_lists.views.size()) return;
    const DeviceFns& f = r.ctx->fns;
    OffscreenTargets& t = *r.targets;
    const FrameView& view = views[index];
    const ViewDrawLists& lists = r.frame_lists.views[index];
    bool last = index + 1 == views.size();

    // Motion needs a scene, records and a slot to sample from; failing that, blur_scale is zero
    // below and the block gets no blur.
    bool motion = lists.scene && !lists.motion.empty() && t.motion.slot;
    // Opens and ends a rendering of its own, so it must come before the output's pass: renderings
    // cannot nest.
    if (motion) record_motion(r, view, lists, cmd);
    // A black view left the scene target alone (record_scene_view).
    const bool black = post_is_black(desc.settings, lists);
    // The scene's images to be read and the output to be drawn change layout in one barrier.
    ImageBarriers barriers;
    if (!black)
        barriers.add(t.scene_colour.image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                     VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The bloom source is made readable here even if bloom_record then declines; in that case
    // `bloom` stays empty and the post pass runs without it.
    const bool bloomed = lists.scene && r.bloom_on && t.bloom;
    if (bloomed)
        barriers.add(t.bloom->source.image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                     VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // On first use the old contents are dropped. Later the layout stays the same, but the barrier
    // still orders this view's writes after those of the view before.
    barriers.add(out.image, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                 out.started ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED,
                 VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    barriers.record(f, cmd);
    std::optional<BloomOutput> bloom;
    // Must follow the barriers, which make its source readable, and come before the output's
    // rendering opens.
    if (bloomed) bloom = bloom_record(r, cmd, view, desc.settings);

    PostInputs in;
    in.settings = &desc.settings;
    in.lists = &lists;
    in.render_width = view.render_width;
    in.render_height = view.render_height;
    in.target_width = t.render_width;
    in.target_height = t.render_height;
    in.scene_slot = t.scene_colour.slot.value_or(0);
    in.mv_slot = t.motion.slot.value_or(0);
    // With a preset the scale is the render target's width over the input's, so 1280 over 640
    // gives 2; otherwise it is the renderer's own.
    in.output_scale = out.preset ? float(t.render_width) / float(std::max(out.width, 1u)) : r.render_scale;
    in.blur_scale = motion ? r.frame_lists.blur_scale : 0.0f;
    in.time = desc.time;
    in.bloom = bloom;
    PostBlock block = post_block_build(in);

    // The view's rectangle from drawable pixels to the output's.
    double sx = double(out.width) / std::max(r.width, 1u), sy = double(out.height) / std::max(r.height, 1u);
    // With a window 1920 wide and a preset input 640 wide, sx is 1/3 and an x of 960 lands at 320.
    float x = float(lists.x * sx), y = float(lists.y * sy);
    float w = float(lists.width * sx), h = float(lists.height * sy);
    VkRect2D scissor = scissor_from_rect(x, y, w, h);
    const bool whole = scissor.offset.x == 0 && scissor.offset.y == 0 && scissor.extent.width >= out.width &&
                       scissor.extent.height >= out.height;

    // Passes whether anything has been drawn rather than the view's index: if an earlier view was
    // skipped, loading would bring in undefined contents.
    VkAttachmentLoadOp load = post_load_op(out.started ? 1 : 0, static_cast<uint32_t>(views.size()));
    // A black view that covers the whole output is the output's clear; the full-screen pass would only
    // write the same black at the cost of a shaded pixel each.
    const bool cleared = black && whole;
    // The clear replaces what earlier views drew, just as a full black pass would. The render area
    // is the whole output even for a small view; the scissor holds the drawing to its rectangle.
    begin_colour(f, cmd, out.view, {{0, 0}, {out.width, out.height}},
                 cleared ? VK_ATTACHMENT_LOAD_OP_CLEAR : load, {{0, 0, 0, 1}});
    out.started = true;
    out.rendering = true;

    VkViewport viewport = viewport_from_rect(x, y, w, h, r.ctx->properties.limits);
    f.vkCmdSetViewport(cmd, 0, 1, &viewport);
    f.vkCmdSetScissor(cmd, 0, 1, &scissor);
    // A clear stays inside the render area, where the scissor may reach past it.
    VkRect2D inside = scissor;
    // Signed 64-bit, so an offset past the edge goes negative and clamps to zero. In an output
    // 1000 wide, offset 900 with extent 200 keeps 100, and offset 1200 keeps none.
    inside.extent.width =
        uint32_t(std::clamp<int64_t>(int64_t(out.width) - inside.offset.x, 0, int64_t(inside.extent.width)));
    inside.extent.height = uint32_t(
        std::clamp<int64_t>(int64_t(out.height) - inside.offset.y, 0, int64_t(inside.extent.height)));
    // Reached by a black view that covers only part of the output. vkCmdClearAttachments ignores
    // the scissor and must stay inside the render area, so it gets the trimmed rectangle.
    if (black && !cleared && inside.extent.width > 0 && inside.extent.height > 0) {
        VkClearAttachment attachment{VK_IMAGE_ASPECT_COLOR_BIT, 0, {}};
        attachment.clearValue.color = {{0, 0, 0, 1}};
        VkClearRect rect{inside, 0, 1};
        f.vkCmdClearAttachments(cmd, 1, &attachment, 1, &rect);
    } else if (!black) {
        bind_post_set(r, cmd);
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.post);
        f.vkCmdPushConstants(cmd, r.pipelines.layouts.post_layout, kPushStages, 0, sizeof(block), &block);
        // Three vertices and no vertex buffer: the vertex shader has to make the covering triangle
        // from the vertex index.
        f.vkCmdDraw(cmd, 3, 1, 0, 0);
    }
    // Ended here because the next view may need barriers, motion or bloom passes before it draws.
    // The last view's pass stays open for the 2D list.
    if (!last) {
        f.vkCmdEndRendering(cmd);
        out.rendering = false;
    }
}

// Draws into the pass already open on frame_output and does nothing without one, or when the frame
// has no 2D vertices. Batches go in list order, so later ones lie on top.
void draw2d_record(Renderer& r, VkCommandBuffer cmd) {
    const FrameDrawLists& lists = r.frame_lists;
    const FrameOutput& out = r.frame_output;
    if (!lists.ui_offset || !out.rendering) return;
    const DeviceFns& f = r.ctx->fns;
    // Viewport state outlasts a pass, so without this the list would be squeezed into the last
    // view's rectangle.
    VkViewport viewport{0, 0, float(out.width), float(out.height), 0, 1};
    f.vkCmdSetViewport(cmd, 0, 1, &viewport);
    f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.ui);
    bind_post_set(r, cmd);
    // The binding starts at the list's place in the arena, so first_vertex counts from the first
    // 2D vertex.
    VkDeviceSize offset = *lists.ui_offset;
    f.vkCmdBindVertexBuffers(cmd, 0, 1, &r.frames[r.frame_index].arena.buffer, &offset);
    uint32_t w2 = std::max(r.width, 1u), h2 = std::max(r.height, 1u);
    // Text runs find their cell from the fragment's position in 2D units (shaders/ui_fs.frag).
    struct {
        // One over the 2D size: a position at the far edge becomes 1.
        float scale[2];
        // From output pixels back to 2D units: a 2D width of 1920 on an output 640 wide gives 3.
        float to_2d[2];
        uint32_t run_words;
    } push{{1.0f / float(w2), 1.0f / float(h2)},
           {float(w2) / float(std::max(out.width, 1u)), float(h2) / float(std::max(out.height, 1u))},
           lists.ui_run_words};
    f.vkCmdPushConstants(cmd, r.pipelines.layouts.post_layout, kPushStages, 0, sizeof(push), &push);
    for (const Batch2D& b : lists.batches) {
        VkRect2D scissor = batch_scissor(b, w2, h2, out.width, out.height);
        f.vkCmdSetScissor(cmd, 0, 1, &scissor);
        // Nothing could show through an empty scissor, so the draw is saved.
        if (scissor.extent.width == 0 || scissor.extent.height == 0) continue;
        f.vkCmdDraw(cmd, b.vertex_count, 1, b.first_vertex, 0);
    }
    // Otherwise the last batch's scissor would stay in force for whatever is recorded next.
    whole_output_scissor(r, cmd);
}

// Runs once, after all views. The only error is a capture buffer that cannot be made; a failing
// preset is printed and the frame goes on. Buffers put in `retired` must live until this frame is
// finished.
zcore::Result<void> record_ui_present(Renderer& r, VkCommandBuffer cmd, std::vector<GpuBuffer>& retired) {
    DeviceContext& ctx = *r.ctx;
    const DeviceFns& f = ctx.fns;
    FrameOutput& out = r.frame_output;
    // The request is used up here, even if there is no image or the swapchain images cannot be
    // copied from.
    bool capture = std::exchange(r.capture_requested, false);
    if (!out.image) return zcore::ok();
    if (!out.rendering) {
        // No view's post pass left the output open (none ran): the 2D list goes over black.
        upload_image_barrier(f, cmd, out.image,
                             out.started ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
                                         : VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kColour);
        begin_colour(f, cmd, out.view, {{0, 0}, {out.width, out.height}},
                     out.started ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR, {{0, 0, 0, 1}});
        out.started = true;
        out.rendering = true;
    }
    whole_output_scissor(r, cmd);
    // Without a preset, or with one whose scope takes in the 2D list, the list is drawn now.
    // Otherwise it waits until the preset has run and lands unfiltered on the final image.
    if (!out.preset || out.preset_scope) draw2d_record(r, cmd);
    if (out.preset) {
        // The preset samples the image being drawn and records passes of its own, so this pass has
        // to end first.
        f.vkCmdEndRendering(cmd);
        upload_image_barrier(f, cmd, out.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kColour);
        upload_image_barrier(f, cmd, out.final_image, VK_IMAGE_LAYOUT_UNDEFINED,
                             VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, kColour);
        auto ran = shader_preset_run(*r.shader_preset, cmd, out.final_view, out.final_format, out.final_width,
                                     out.final_height, r.frame_counter);
        main_set_disturbed(r); // the preset's passes bind their own sets
        // A failed preset leaves black behind the 2D list rather than whatever the image held.
        if (!ran) fmt::print(stderr, "{}\n", ran.error());
        // From here the output is the final image again, so the 2D list and the copies below use
        // its size. image_index was left alone and still tells a swapchain image from a readback
        // target.
        out.image = out.final_image;
        out.view = out.final_view;
        out.width = out.final_width;
        out.height = out.final_height;
        begin_colour(f, cmd, out.view, {{0, 0}, {out.width, out.height}},
                     ran ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR, {{0, 0, 0, 1}});
        whole_output_scissor(r, cmd);
        if (!out.preset_scope) draw2d_record(r, cmd);
    }
    f.vkCmdEndRendering(cmd);
    out.rendering = false;

    // The image must already be in the transfer source layout. The region's row length is left at
    // zero, which means tightly packed rows.
    auto copy = [&](VkImage image, VkBuffer buffer, uint32_t w, uint32_t h) {
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {w, h, 1};
        f.vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    };
    if (out.image_index) {
        // `layout` follows the image's current state, so the one present barrier below is right
        // with and without a capture.
        VkImageLayout layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        if (capture && r.swapchain->transfer_src) {
            upload_image_barrier(f, cmd, out.image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kColour);
            layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            // An earlier capture nobody took may still be read by the other slot's frame: it is retired
            // with this frame rather than destroyed now.
            if (r.capture) retired.push_back(r.capture->buffer);
            // Dropped before the new buffer is made, so that r.capture does not keep a retired
            // buffer if that fails.
            r.capture.reset();
            // Four bytes per pixel, widened before multiplying so that large sizes do not wrap:
            // 1920 by 1080 takes 8294400 bytes.
            auto buffer = gpu_create_buffer(ctx, uint64_t{out.width} * out.height * 4,
                                            VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryLocation::CpuToGpu);
            if (!buffer) return std::move(buffer).take_error();
            copy(out.image, buffer->buffer, out.width, out.height);
            // Ready only once the frame is submitted: a frame that fails later never fills the buffer.
            r.capture = CaptureReadback{*buffer, out.width, out.height, false};
        }
        upload_image_barrier(f, cmd, out.image, layout, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, kColour);
        return zcore::ok();
    }
    // An image without an index came from the readback target, which frame_output_choose takes
    // only when the targets and the readback buffer exist, so both can be used unchecked here.
    OffscreenTargets& t = *r.targets;
    ImageBarriers barriers;
    barriers.add(out.image, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    barriers.add_memory(VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    barriers.record(f, cmd);
    // The copy never writes past the buffer made with the target, whatever size the window has now.
    if (uint64_t{out.width} * out.height * 4 <= t.readback_buffer->size)
        copy(out.image, t.readback_buffer->buffer, out.width, out.height);
    return zcore::ok();
}

} // namespace zrender
