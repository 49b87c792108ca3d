// Pass recording of a view's scene up to the models. Nothing here can fail: a record that names what
// does not exist (a model past the table, a run past a buffer) is skipped, never drawn.
#include "zrender/scene_passes.h"

#include "zrender/ao.h"
#include "zrender/check.h"
#include "zrender/destinations_pass.h"
#include "zrender/dlights.h"
#include "zrender/draw_list_build.h"
#include "zrender/pipelines.h"
#include "zrender/post.h"
#include "zrender/rt.h"
#include "zrender/scene_overlays.h"
#include "zrender/wireframe.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zrender {

namespace {

// Pushes to the main layout name both stages. Vulkan wants a push to name each stage whose range
// in the layout overlaps the bytes written, so the vertex and fragment shaders see one block.
constexpr VkShaderStageFlags kDrawStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

void memory_barrier(const DeviceFns& f, VkCommandBuffer cmd, VkPipelineStageFlags src_stage,
                    VkAccessFlags src, VkPipelineStageFlags dst_stage, VkAccessFlags dst) {
    auto b = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    b.srcAccessMask = src;
    b.dstAccessMask = dst;
    f.vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 1, &b, 0, nullptr, 0, nullptr);
}

// Bottom of pipe means the time is taken once the commands recorded before it have finished, so
// two stamps bracket the work between them. The function reads r.timing without a check, and its
// callers test it first.
void write_timestamp(const Renderer& r, VkCommandBuffer cmd, uint32_t query) {
    r.ctx->fns.vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, r.timing->pool, query);
}

// Viewport and scissor are dynamic state and stay set in the command buffer until changed. A pass
// that leaves a smaller viewport, as the shadow faces do, must be followed by a call to this
// before full-size drawing.
void viewport_scissor(const DeviceFns& f, VkCommandBuffer cmd, uint32_t w, uint32_t h) {
    VkViewport vp{0, 0, static_cast<float>(w), static_cast<float>(h), 0, 1};
    VkRect2D sc{{0, 0}, {w, h}};
    f.vkCmdSetViewport(cmd, 0, 1, &vp);
    f.vkCmdSetScissor(cmd, 0, 1, &sc);
}

// Push block for brush draws, copied to the GPU byte for byte. The middle word of zero carries the
// layer of the shadow face when brush_instance_draw is called for one; the outer two stay 0.
struct BrushPush {
    Mat4 model;
    float alpha;
    uint32_t zero[3];
};
// Guards the match between this struct and the size shared with other code: a field added here
// without changing kBrushPushBytes stops the build.
static_assert(sizeof(BrushPush) == kBrushPushBytes);

// Compares squares, so no root is taken. The test is strict, so spheres that just touch do not
// meet: radii 3 and 2 with centres 5 apart give 25 > 25, which is false.
bool spheres_meet(const std::array<float, 3>& a, float ra, const std::array<float, 3>& b, float rb) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    float r = ra + rb;
    return r * r > dx * dx + dy * dy + dz * dz;
}

// Gives the mesh of a model record, or null when it cannot be drawn: the index is past the table,
// the entry is not a mesh, or a buffer is missing. Indices are four bytes, so a 1200-byte buffer
// holds 300; a run from 290 of 10 indices passes and one of 11 does not. The sum is taken in 64
// bits so that large values cannot wrap round to a small one.
const MeshModel* alias_mesh(const Renderer& r, const ModelInstance& m) {
    if (m.model >= r.models.size()) return nullptr;
    const ModelEntry& e = r.models[m.model];
    if (e.kind != ModelKind::Mesh || !e.mesh) return nullptr;
    const MeshModel& mesh = *e.mesh;
    if (!mesh.vertex_buffer.buffer || !mesh.index_buffer.buffer) return nullptr;
    // An index run past the model's own buffer would read beyond it on the GPU.
    if (uint64_t{m.first_index} + m.index_count > mesh.index_buffer.size / 4) return nullptr;
    return &mesh;
}

// A single view isolating one teleporter window draws its world record alone: no lines, so no soft ones.
bool frame_isolated(const Renderer& r, const FramePasses& frame) {
    // Without a frame description the answer is false, and so it is with two or more views.
    if (!r.visibility.isolate || !frame.desc) return false;
    return frame.desc->views.size() <= 1;
}

} // namespace

// Queues one layout change and records nothing; the change takes effect only at the next record().
// A full list takes no more entries, so a caller must not queue more than items.size() between two
// records.
void ImageBarriers::add(VkImage image, VkImageAspectFlags aspect, uint32_t layers, VkImageLayout from,
                        VkImageLayout to) {
    if (count == items.size()) return;
    auto& b = items[count++];
    b = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    // The access masks are broad on purpose-neutral terms: any earlier write is made visible to
    // any later read or write. Together with the ALL_COMMANDS stages in record(), one entry suits
    // colour, depth and compute images alike, whatever pass comes next.
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    // Covers mip level 0 alone and the layers from 0 up. The caller may pass
    // VK_REMAINING_ARRAY_LAYERS for the whole array, as the lightmap pages do.
    b.subresourceRange = {aspect, 0, 1, 0, layers};
}

// Sends the queued image barriers and the merged memory barrier in a single command, then empties
// the object for reuse. With nothing queued it records nothing, so it can be called freely before
// a command that may need the wait. It has to be called outside a rendering segment, as the layout
// changes are not allowed within one.
void ImageBarriers::record(const DeviceFns& f, VkCommandBuffer cmd) {
    const bool memory_too = memory_src != 0 || memory_dst != 0;
    if (count == 0 && !memory_too) return;
    auto memory = vk_struct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    memory.srcAccessMask = memory_src;
    memory.dstAccessMask = memory_dst;
    f.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
                           memory_too ? 1 : 0, memory_too ? &memory : nullptr, 0, nullptr, count,
                           items.data());
    count = 0;
    memory_src = memory_dst = 0;
}

namespace {

// With no shadow drawn the array only changes layout, for the lit shaders that may still sample it.
void shadow_array_ready(const Renderer& r, ImageBarriers& barriers) {
    // The array must exist here; callers test r.shadow_maps first. Starting from UNDEFINED lets
    // the old depth be dropped, which is fine since no shadow of this frame is kept in it.
    const ShadowMapArray& array = *r.shadow_maps;
    barriers.add(array.image.image, VK_IMAGE_ASPECT_DEPTH_BIT,
                 static_cast<uint32_t>(array.layer_views.size()), VK_IMAGE_LAYOUT_UNDEFINED,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

} // namespace

// Records a single layout change at once, for places where the next command already depends on it.
// Neighbouring changes are cheaper queued in one ImageBarriers, which sends them as one command.
void image_barrier(const DeviceFns& f, VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect,
                   uint32_t layers, VkImageLayout from, VkImageLayout to) {
    ImageBarriers one;
    one.add(image, aspect, layers, from, to);
    one.record(f, cmd);
}

void bind_main_set(const Renderer& r, VkCommandBuffer cmd, uint32_t offset) {
    const FrameSlot& slot = r.frames[r.frame_index];
    // Only the slot's own command buffer keeps its bindings in the cache: it lives as long as the renderer
    // and every frame begins it anew (record_frame_start), while a freed command buffer's handle may come
    // back for another one.
    BoundSets& bound = r.bound;
    const bool cached = cmd == slot.cmd && bound.cmd == cmd;
    const VkPipelineLayout layout = r.pipelines.layouts.main_layout;
    // Two binds: the device copies a set bound with dynamic offsets whole, so the main set goes without any.
    if (!(cached && bound.main)) {
        r.ctx->fns.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, kMainSet, 1,
                                           &slot.sets.main, 0, nullptr);
        if (cached) bound.main = true;
    }
    // kAnyUniformOffset accepts whatever offset is bound. After a bind at 512, a call with it
    // returns here, a call with 512 does too, and a call with 768 rebinds the uniform set alone.
    // If no offset is bound yet, it falls through and binds 0.
    if (cached && bound.main_offset && (offset == kAnyUniformOffset || *bound.main_offset == offset)) return;
    if (offset == kAnyUniformOffset) offset = 0;
    r.ctx->fns.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, kFrameUniformSet, 1,
                                       &slot.sets.frame, 1, &offset);
    if (cached) bound.main_offset = offset;
}

// Forgets what is bound, so that the next bind_main_set binds both sets again. It is for code that
// binds other sets over these on the frame's command buffer; without it the cache would skip a
// bind that is needed.
void main_set_disturbed(const Renderer& r) {
    r.bound.main = false;
    r.bound.main_offset.reset();
}

// Writes query k of a view's block within the current slot's share of the pool. In this code k is
// 0 at the frame's start and 1 to 13 along record_scene_view. A view past the capacity has no
// block, so its stamps are left out instead of landing in another slot's queries.
void pass_timestamp(const Renderer& r, VkCommandBuffer cmd, uint32_t view, uint32_t k) {
    if (!r.timing || view >= r.timing->capacity) return;
    write_timestamp(r, cmd,
                    timing_slot_base(r.timing->capacity, r.frame_index) + kTimestampsPerView * view + k);
}

// Writes a timestamp that ends a part of the frame's work; nothing here reads its value. Each call
// takes the next query of the slot's share, since a query may be written once between resets. When
// the share is used up, or was never opened by record_frame_start, the call does nothing.
void flush_point(const Renderer& r, VkCommandBuffer cmd) {
    FlushPoints& p = r.flush_points;
    // With timing on the pass timestamps end the parts.
    if (r.timing || !p.pool || p.next >= FlushPoints::kPerSlot || cmd != r.frames[r.frame_index].cmd) return;
    r.ctx->fns.vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, p.pool,
                                   r.frame_index * FlushPoints::kPerSlot + p.next++);
}

// Writes the frame's closing stamp, one block past the last view: 3 views with a capacity of 8
// give block 3, query 1. The view count is clamped to 1 up to the capacity, as in
// record_frame_start, so both agree on where the frame ends. It does not go through
// pass_timestamp, whose range check would drop the stamp when the views fill the capacity.
void pass_timestamp_final(const Renderer& r, VkCommandBuffer cmd, uint32_t views) {
    if (!r.timing) return;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(std::max(views, 1u), r.timing->capacity));
    write_timestamp(r, cmd, timing_slot_base(r.timing->capacity, r.frame_index) + kTimestampsPerView * n + 1);
}

// Prepares the per-frame state that bind_main_set, flush_point and the timestamp functions rely
// on. It must come first in the command buffer and outside any rendering segment: queries have to
// be reset before they are written, and Vulkan allows no reset inside a render pass.
void record_frame_start(Renderer& r, VkCommandBuffer cmd, uint32_t views) {
    // A command buffer begun again has nothing bound.
    const bool frame_cmd = cmd == r.frames[r.frame_index].cmd;
    r.bound = BoundSets{frame_cmd ? cmd : VK_NULL_HANDLE, false, std::nullopt};
    FlushPoints& flush = r.flush_points;
    // A counter at the limit means no flush points are left, so flush_point stays idle. It goes
    // back to 0 only after the slot's queries have been reset below; any other path leaves the
    // points off for this frame.
    flush.next = FlushPoints::kPerSlot;
    // Flush points are used only on a device that runs on the CPU, with GPU timing off, and in the
    // slot's own command buffer.
    if (!r.timing && frame_cmd && r.ctx->properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) {
        if (!flush.pool) {
            auto info = vk_struct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
            info.queryType = VK_QUERY_TYPE_TIMESTAMP;
            // Two shares of kPerSlot queries, one for each frame index, 0 and 1. The pool is
            // created on first need and kept for later frames.
            info.queryCount = 2 * FlushPoints::kPerSlot;
            // Without the pool the frame only loses the overlap.
            if (r.ctx->fns.vkCreateQueryPool(r.ctx->device, &info, nullptr, &flush.pool) != VK_SUCCESS)
                flush.pool = VK_NULL_HANDLE;
        }
        if (flush.pool) {
            // Resets this slot's share and leaves the other one alone, as the frame before may
            // still be writing to it.
            r.ctx->fns.vkCmdResetQueryPool(cmd, flush.pool, r.frame_index * FlushPoints::kPerSlot,
                                           FlushPoints::kPerSlot);
            flush.next = 0;
        }
    }
    if (!r.timing) return;
    GpuTiming& t = *r.timing;
    uint32_t base = timing_slot_base(t.capacity, r.frame_index);
    r.ctx->fns.vkCmdResetQueryPool(cmd, t.pool, base, static_cast<uint32_t>(62 * t.capacity + 2));
    // At least one view is counted, even for a frame with none, and never more than the pool has
    // blocks for. The reader of the results can thus take recorded_views as the number of blocks
    // of this slot.
    uint64_t n = std::min<uint64_t>(std::max(views, 1u), t.capacity);
    t.recorded_views[r.frame_index] = n;
    t.recorded_destinations[r.frame_index].assign(n, 0);
    // The start stamp of the first view, which must follow the reset above.
    pass_timestamp(r, cmd, 0, 0);
}

namespace {

// Tells whether the view's depth must outlive its last segment. main_pass_begin uses it to choose
// between storing and discarding, so each segment of a view is given the same answer.
bool depth_read_after(const ViewScene& scene) {
    return scene.overlays && !scene.overlays->motion.empty();
}

} // namespace

// Opens one segment of the view's scene pass. A view may take several: the first clears, resumed
// ones load what came before, and exactly one, the last, has finish set and resolves the samples.
// The attachments must already be in the layouts named here, since no barrier is recorded inside.
// The caller ends the segment with vkCmdEndRendering.
void main_pass_begin(const Renderer& r, VkCommandBuffer cmd, const FrameView& view, MainPassOptions o) {
    const OffscreenTargets& t = *r.targets;
    const bool msaa = t.samples > 1 && t.scene_colour_ms;
    auto colour_attachment = [&](const TargetImage& single, const std::optional<TargetImage>& multi) {
        VkRenderingAttachmentInfo a{};
        a.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        a.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Only the first segment may clear; a clear on a resumed one would wipe what the view has
        // drawn so far.
        a.loadOp = o.resume ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        a.clearValue.color = {{0.0f, 0.0f, 0.0f, 1.0f}};
        if (msaa && multi) {
            a.imageView = multi->image.view;
            // With multisampling the draws go to the multisampled image, and the single-sampled
            // one receives its content only through this resolve. After it the samples are no
            // longer needed and are dropped. Earlier segments store them instead, because the next
            // segment loads them.
            if (o.finish) {
                a.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
                a.resolveImageView = single.image.view;
                a.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                a.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            }
        } else {
            a.imageView = single.image.view;
        }
        return a;
    };
    VkRenderingAttachmentInfo colours[2] = {colour_attachment(t.scene_colour, t.scene_colour_ms), {}};
    uint32_t count = 1;
    // The attachment count has to match the one the pipelines drawn in the pass were built for, so
    // the second target is tied to the same setting as the pipelines.
    if (r.pipelines.second_attachment && t.bloom) {
        colours[1] = colour_attachment(t.bloom->source, t.bloom->source_ms);
        count = 2;
    }
    VkRenderingAttachmentInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depth.imageView = t.depth.image.view;
    // The layout must be the one the depth image is in at this moment. The read-only layout lets
    // shaders sample the depth while it still serves the depth test, which the soft lines need.
    depth.imageLayout = o.depth_read_only ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                          : VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = o.resume ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Later segments and the passes behind the models read the depth, so it is kept; after a writable
    // last segment only the motion vectors may read it.
    depth.storeOp = o.finish && !o.depth_read_only && !o.depth_read_after ? VK_ATTACHMENT_STORE_OP_DONT_CARE
                                                                          : VK_ATTACHMENT_STORE_OP_STORE;
    depth.clearValue.depthStencil = {1.0f, 0};
    auto info = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    // The area is the view's size, so a target larger than the view is cleared, drawn and resolved
    // only in that corner.
    info.renderArea = {{0, 0}, {view.render_width, view.render_height}};
    info.layerCount = 1;
    info.colorAttachmentCount = count;
    info.pColorAttachments = colours;
    info.pDepthAttachment = &depth;
    r.ctx->fns.vkCmdBeginRendering(cmd, &info);
}

// Sets the dynamic state and sets that scene draws expect. It follows each begun segment that
// draws the scene, because the passes recorded before may have left theirs: shadow faces, for one,
// leave a face-sized viewport and a depth bias of 2.
void main_pass_state(const Renderer& r, VkCommandBuffer cmd, const FrameView& view) {
    const DeviceFns& f = r.ctx->fns;
    viewport_scissor(f, cmd, view.render_width, view.render_height);
    bind_main_set(r, cmd, static_cast<uint32_t>(view.uniform_offset));
    f.vkCmdSetDepthBias(cmd, 0, 0, 0);
}

// Draws the instance's groups, groups[i] with pipelines[i], up to the shorter of the two lists;
// empty groups and missing pipelines are passed over. Index and indirect commands come from the
// instance's own buffers or, without them, from the frame's arena. The caller must have bound the
// world's vertex buffer and the main set. The index binding is replaced and not put back.
void brush_instance_draw(const Renderer& r, VkCommandBuffer cmd, const BrushInstance& b,
                         std::span<const VkPipeline> pipelines, std::span<const DrawGroup> groups,
                         uint32_t shadow_layer, uint32_t part) {
    const DeviceFns& f = r.ctx->fns;
    const GpuBuffer& arena = r.frames[r.frame_index].arena;
    f.vkCmdBindIndexBuffer(cmd, b.index_buffer ? b.index_buffer : arena.buffer, 0, VK_INDEX_TYPE_UINT32);
    BrushPush push{b.model, b.alpha, {0, shadow_layer, 0}};
    f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kDrawStages, 0, sizeof(push), &push);
    VkBuffer indirect = b.indirect_buffer ? b.indirect_buffer : arena.buffer;
    for (size_t i = 0; i < groups.size() && i < pipelines.size(); ++i) {
        if (groups[i].count == 0 || !pipelines[i]) continue;
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[i]);
        // A part of 0 draws the group in one command. Otherwise it is cut up with a flush point
        // between the pieces: 10 draws with a part of 4 become 4, 4 and 2, starting at commands 0,
        // 4 and 8. The order of the draws stays the same.
        const uint32_t step = part ? part : groups[i].count;
        for (uint32_t first = 0; first < groups[i].count; first += step) {
            if (first > 0) flush_point(r, cmd);
            f.vkCmdDrawIndexedIndirect(cmd, indirect, groups[i].offset + uint64_t{first} * kDrawCommandBytes,
                                       std::min(step, groups[i].count - first), kDrawCommandBytes);
        }
    }
}

// Draws the GPU-culled world with its solid group split, so that batches without fences go through
// a pipeline that cuts nothing. The caller checks that the instance has its own index and indirect
// buffers, that a world exists and that the needed pipelines do, and has bound the vertex buffer.
// pipelines[0] must be able to cut fences, as the fence runs use it.
void culled_world_draw(const Renderer& r, VkCommandBuffer cmd, const BrushInstance& b,
                       std::span<const VkPipeline> pipelines, bool depth_first) {
    const DeviceFns& f = r.ctx->fns;
    const RenderWorld& w = *r.world;
    const PipelineGroup& g = r.pipelines.main;
    const DrawGroup solid = b.opaque[0];
    f.vkCmdBindIndexBuffer(cmd, b.index_buffer, 0, VK_INDEX_TYPE_UINT32);
    BrushPush push{b.model, b.alpha, {0, 0, 0}};
    f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kDrawStages, 0, sizeof(push), &push);
    // The solid group in runs of batches that are all fences or none.
    struct Run {
        uint32_t first, count;
        bool fence;
    };
    // A fixed array on the stack. Batches flagged no, no, fence, no give three runs: {0, 2, no},
    // {2, 1, fence} and {3, 1, no}. The runs cover the whole group in order, without gaps.
    std::array<Run, 64> runs;
    uint32_t run_count = 0;
    // A batch draws its key's texture or one of its animation frames; the shader cuts where the frame's
    // table entry has the fence flag (which a replacement may have changed), so any such frame makes the
    // batch a fence batch.
    const auto cuts = [&](uint32_t t) {
        // A key past the table counts as a fence, which sends the batch to the general pipeline.
        return t >= w.texture_entries.size() || (w.texture_entries[t].flags & kWorldTextureFence) != 0;
    };
    // The indirect commands lie in the order of the world's batches, so a command's place in the
    // buffer is also its batch number: a group that starts three commands in begins at batch 3. If
    // the two orders ever differed, the fence lookup would read another batch's key.
    const uint32_t first_batch = static_cast<uint32_t>(solid.offset / kDrawCommandBytes);
    for (uint32_t k = 0; k < solid.count; ++k) {
        const uint32_t batch = first_batch + k;
        const uint32_t key = batch < w.batches.keys.size() ? w.batches.keys[batch] : kNone;
        bool fence = cuts(key);
        if (key < w.texture_anims.size())
            for (const std::vector<uint32_t>* frames :
                 {&w.texture_anims[key].primary, &w.texture_anims[key].alternate})
                for (uint32_t t : *frames) fence = fence || cuts(t);
        if (run_count > 0 && runs[run_count - 1].fence == fence) {
            ++runs[run_count - 1].count;
        } else if (run_count < runs.size()) {
            runs[run_count++] = {k, 1, fence};
        } else {
            // Too many changes: the rest is drawn as fences are, writing its own depth.
            ++runs[run_count - 1].count;
            // The flag covers the whole last run, including batches added when it had no fences.
            // This changes only how they are drawn: the run is left out of the depth pass and
            // drawn by the fence pipeline instead.
            runs[run_count - 1].fence = true;
        }
    }
    auto draw = [&](uint32_t first, uint32_t count) {
        f.vkCmdDrawIndexedIndirect(cmd, b.indirect_buffer, solid.offset + uint64_t{first} * kDrawCommandBytes,
                                   count, kDrawCommandBytes);
    };
    // First lays down the depth of the runs without fences, so that the shading pass behind it can
    // skip hidden pixels. Fence runs are left out, since the depth shader does not cut their holes
    // and would fill them.
    if (depth_first) {
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, g.world_depth);
        for (uint32_t i = 0; i < run_count; ++i)
            if (!runs[i].fence) draw(runs[i].first, runs[i].count);
        flush_point(r, cmd);
    }
    // The two pipelines are not interchangeable: world_shade goes with the depth pass just
    // recorded, world_solid draws with none before it.
    const VkPipeline solid_pipeline = depth_first ? g.world_shade : g.world_solid;
    const uint32_t part = r.world_batches_per_part;
    for (uint32_t i = 0; i < run_count; ++i) {
        const Run& run = runs[i];
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, run.fence ? pipelines[0] : solid_pipeline);
        const uint32_t step = part ? part : run.count;
        for (uint32_t done = 0; done < run.count; done += step) {
            if (done > 0) flush_point(r, cmd);
            draw(run.first + done, std::min(step, run.count - done));
        }
    }
    // Sky and liquids follow as ordinary groups. Both lists drop their first element, so each
    // group keeps its own pipeline.
    brush_instance_draw(r, cmd, b, pipelines.subspan(1), std::span<const DrawGroup>(b.opaque).subspan(1), 0,
                        part);
}

// Draws a record unless it is hidden or a view model. Code that does want a view model drawn
// passes a copy with view_model cleared, as record_view_overlays and the shadow pass do.
void model_instance_draw(const Renderer& r, VkCommandBuffer cmd, const ModelInstance& m, VkPipeline pipeline,
                         ModelBinds* binds) {
    if (m.view_model || !m.visible) return;
    model_instance_record(r, cmd, m, pipeline, binds);
}

// Binds what differs from the last draw, then pushes the record and draws it. A shared ModelBinds
// is right only while nothing else binds a pipeline, vertex or index buffer in between; otherwise
// a needed bind is skipped. That is why loops here start with a new one. Without binds, everything
// is bound for this draw.
void model_instance_record(const Renderer& r, VkCommandBuffer cmd, const ModelInstance& m,
                           VkPipeline pipeline, ModelBinds* binds) {
    if (!pipeline) return;
    const MeshModel* mesh = alias_mesh(r, m);
    if (!mesh) return;
    const DeviceFns& f = r.ctx->fns;
    ModelBinds fresh;
    ModelBinds& last = binds ? *binds : fresh;
    if (last.pipeline != pipeline) {
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        last.pipeline = pipeline;
    }
    if (last.vertices != mesh->vertex_buffer.buffer) {
        VkDeviceSize zero = 0;
        f.vkCmdBindVertexBuffers(cmd, 0, 1, &mesh->vertex_buffer.buffer, &zero);
        last.vertices = mesh->vertex_buffer.buffer;
    }
    if (last.indices != mesh->index_buffer.buffer) {
        f.vkCmdBindIndexBuffer(cmd, mesh->index_buffer.buffer, 0, VK_INDEX_TYPE_UINT32);
        last.indices = mesh->index_buffer.buffer;
    }
    // The first kModelPushBytes of the record are the shader's push block as they stand, so the
    // order of the leading fields of ModelInstance is part of the shader interface.
    f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kDrawStages, 0, kModelPushBytes, &m);
    f.vkCmdDrawIndexed(cmd, m.index_count, 1, m.first_index, 0, 0);
}

// Collects the opaque brushes and models whose bounding spheres meet the light's. The result holds
// pointers into the two spans, so it must not outlive them. A light with entity 5 passes over the
// model with key 5, so a light does not get blocked by its own carrier; entity 0 excludes no
// model, not even one with key 0.
ShadowCasters shadow_casters(const ShadowLight& light, std::span<const BrushInstance> brushes,
                             std::span<const ModelInstance> models) {
    ShadowCasters out;
    for (const BrushInstance& b : brushes)
        if (b.alpha >= 1 && b.sphere_radius > 0 &&
            spheres_meet(b.sphere_centre, b.sphere_radius, light.origin, light.radius))
            out.brushes.push_back(&b);
    for (const ModelInstance& m : models)
        if (m.visible && m.alpha >= 1 && !(light.entity != 0 && m.key == light.entity) &&
            spheres_meet(m.origin, m.radius, light.origin, light.radius))
            out.models.push_back(&m);
    return out;
}

// Draws six cube faces for each light, one array layer per face, and leaves the whole array
// readable by shaders. It begins its own rendering for each face, so no other segment may be open.
// It also leaves viewport and depth bias changed, which main_pass_state puts right later.
void shadow_maps_record(const Renderer& r, VkCommandBuffer cmd, std::span<const ShadowLight> lights,
                        std::span<const BrushInstance> brushes, std::span<const ModelInstance> models) {
    if (!r.shadow_maps) return;
    const DeviceFns& f = r.ctx->fns;
    const ShadowMapArray& array = *r.shadow_maps;
    const uint32_t layers = static_cast<uint32_t>(array.layer_views.size());
    if (lights.empty()) {
        ImageBarriers ready;
        shadow_array_ready(r, ready);
        ready.record(f, cmd);
        return;
    }
    // The old depth is dropped for the whole array, and each face drawn below clears its own
    // layer.
    image_barrier(f, cmd, array.image.image, VK_IMAGE_ASPECT_DEPTH_BIT, layers, VK_IMAGE_LAYOUT_UNDEFINED,
                  VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    // The shadow shaders take each face's matrix from the light block by the layer in the push block, so
    // one binding of the main set serves every face.
    bind_main_set(r, cmd, kAnyUniformOffset);
    const uint32_t s = array.face_size;
    // The world takes part only with its full set of five buffers, the first of which holds the
    // vertices. record_scene_view uses the same test.
    const bool world = r.world && r.world->buffers.size() == 5;
    for (const ShadowLight& light : lights) {
        const ShadowCasters casters = shadow_casters(light, brushes, models);
        for (uint32_t i = 0; i < 6; ++i) {
            // A light takes six layers in a row: one that starts at 12 uses 12 to 17. Faces past
            // the end of the array are left out.
            uint32_t layer = light.first_layer + i;
            if (layer >= layers) continue;
            VkRenderingAttachmentInfo depth{};
            depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            depth.imageView = array.layer_views[layer];
            depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            depth.clearValue.depthStencil = {1.0f, 0};
            auto info = vk_struct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
            info.renderArea = {{0, 0}, {s, s}};
            info.layerCount = 1;
            info.pDepthAttachment = &depth;
            f.vkCmdBeginRendering(cmd, &info);
            viewport_scissor(f, cmd, s, s);
            // A constant bias of 2 and a slope bias of 2 push the stored depth away from the
            // light, so lit surfaces do not shadow themselves through rounding.
            f.vkCmdSetDepthBias(cmd, 2.0f, 0.0f, 2.0f);
            if (world) {
                VkPipeline p[2] = {r.pipelines.shadow_world, r.pipelines.shadow_world};
                VkDeviceSize zero = 0;
                f.vkCmdBindVertexBuffers(cmd, 0, 1, &r.world->buffers[0].buffer, &zero);
                auto draw = [&](const BrushInstance& b) {
                    // Works on a copy with alpha 1, so the caller's record is untouched. Only the
                    // first two opaque groups are drawn, the solid one and the sky in the order
                    // record_scene_view pairs them with pipelines; liquids cast no shadow.
                    BrushInstance solid = b;
                    solid.alpha = 1.0f;
                    brush_instance_draw(r, cmd, solid, p, std::span<const DrawGroup>(b.opaque.data(), 2),
                                        layer);
                };
                // The light's own instance goes into each of its faces without a sphere test,
                // unlike the casters that follow.
                draw(light.instance);
                // A caster whose sphere misses the face's view draws nothing into it.
                for (const BrushInstance* b : casters.brushes)
                    if (shadow_face_touches(light.faces[i], b->sphere_centre, b->sphere_radius)) draw(*b);
            }
            // New for each face, as the brush draws before it have bound their own pipeline and
            // buffers.
            ModelBinds binds;
            for (const ModelInstance* m : casters.models) {
                if (!shadow_face_touches(light.faces[i], m->origin, m->radius)) continue;
                // The copy carries two changes. Clearing view_model keeps model_instance_draw from
                // dropping a view model, so that it casts a shadow too. The layer goes into
                // light[0] as raw bits, not as a converted number: layer 7 is stored as the bits
                // 0x00000007, not as 7.0.
                ModelInstance shown = *m;
                shown.view_model = 0;
                shown.light[0] = std::bit_cast<float>(layer);
                model_instance_draw(r, cmd, shown, r.pipelines.shadow_alias, &binds);
            }
            f.vkCmdEndRendering(cmd);
        }
    }
    image_barrier(f, cmd, array.image.image, VK_IMAGE_ASPECT_DEPTH_BIT, layers,
                  VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

// Records one view from culling to view models, writing stamps 1 to 13 on the way. Compute work
// and shadows come first, outside any rendering segment; then one scene pass runs from the world
// to the overlays, split where a later step has to read its depth or colour. Views must be
// recorded in order from 0, because the first one also does the frame's shared work: the lightmap
// list and the shadow maps.
void record_scene_view(Renderer& r, VkCommandBuffer cmd, uint32_t index, const FrameView& view,
                       const ViewScene& scene, const FramePasses& frame) {
    const DeviceFns& f = r.ctx->fns;
    const FrameSlot& slot = r.frames[r.frame_index];
    constexpr VkAccessFlags rw = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    // Views share the scene targets, so a later view waits for all work of the one before it.
    if (index > 0)
        memory_barrier(f, cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, rw, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                       rw);
    const bool world = r.world && r.world->buffers.size() == 5;
    // Barriers wait here until a command needs them, so that neighbours are recorded as one; with GPU
    // timing on, each pass's time keeps its own wait.
    ImageBarriers pending;
    auto stamp = [&](uint32_t k) {
        if (r.timing) pending.record(f, cmd);
        pass_timestamp(r, cmd, index, k);
    };

    // "cull"
    if (scene.gpu_cull && world && scene.cull.indirect) {
        // The copy puts the draw commands back to their starting state before the shader works on
        // them. Without the barrier behind it the shader could read what an earlier cull left
        // there.
        const CullBlock& c = scene.cull;
        VkBufferCopy copy{c.template_offset, 0, c.copy_size};
        f.vkCmdCopyBuffer(cmd, slot.arena.buffer, c.indirect, 1, &copy);
        memory_barrier(f, cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                       VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.pipelines.cull_cs);
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.pipelines.layouts.cull_layout, 0, 1,
                                  &slot.sets.cull, 0, nullptr);
        f.vkCmdPushConstants(cmd, r.pipelines.layouts.cull_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0,
                             sizeof(CullPush), &c.push);
        // With no groups nothing is dispatched, and the copied template stands as it is.
        if (c.groups) f.vkCmdDispatch(cmd, c.groups, 1, 1);
        // The shader's output is read as draw commands, as indices and by later shaders, so all
        // three kinds of read have to wait for it.
        pending.add_memory(VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT |
                                                           VK_ACCESS_INDEX_READ_BIT |
                                                           VK_ACCESS_SHADER_READ_BIT);
    }
    stamp(1);

    // "lightmap", with the shadow maps of the first view. The dispatches read and write the pages and the
    // blocks' last inputs (lightmap_block_buffer_words), so each waits for the one before it.
    if (world && frame.lightmaps) {
        VkImage pages = r.lightmap_pages.image;
        auto lightmap_barrier = [&](ImageBarriers& b) {
            // The layout stays GENERAL on both sides; the barrier is there only to order one
            // dispatch after another.
            b.add(pages, VK_IMAGE_ASPECT_COLOR_BIT, VK_REMAINING_ARRAY_LAYERS, VK_IMAGE_LAYOUT_GENERAL,
                  VK_IMAGE_LAYOUT_GENERAL);
            b.add_memory(VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
        };
        lightmap_barrier(pending);
        pending.record(f, cmd);
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.pipelines.lightmap_cs);
        f.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, r.pipelines.layouts.lightmap_layout, 0,
                                  1, &slot.sets.lightmap, 0, nullptr);
        bool dispatched = false;
        // The frame's lightmap list is done once, with the first view. Each chunk starts where the
        // last one ended: from first 10, chunks of 4 and 3 push {10, 4} and {14, 3}.
        if (index == 0 && frame.lightmap_count > 0) {
            uint32_t first = frame.lightmap_first;
            for (uint32_t n : lightmap_dispatch_chunks(frame.lightmap_count)) {
                uint32_t push[2] = {first, n};
                f.vkCmdPushConstants(cmd, r.pipelines.layouts.lightmap_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0,
                                     8, push);
                f.vkCmdDispatch(cmd, n, 1, 1);
                first += n;
            }
            dispatched = true;
        }
        // A culled view has a dispatch of its own, whose group count is read from the cull buffer
        // on the GPU. It runs for each such view, as each has its own visible part of the world.
        if (scene.gpu_cull && scene.cull.indirect) {
            if (dispatched) {
                ImageBarriers between;
                lightmap_barrier(between);
                between.record(f, cmd);
            }
            uint32_t push[2] = {2048, 131072};
            f.vkCmdPushConstants(cmd, r.pipelines.layouts.lightmap_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, 8,
                                 push);
            f.vkCmdDispatchIndirect(cmd, scene.cull.indirect, scene.cull.header_offset);
        }
        lightmap_barrier(pending);
        // With shadows to draw, the waiting barriers go out first, because the shadow pass records
        // commands of its own. With an array but no shadows, only its layout change is queued, to
        // be sent together with the targets' barriers.
        if (index == 0 && (!frame.shadows.empty() || !r.shadow_maps)) {
            pending.record(f, cmd);
            shadow_maps_record(r, cmd, frame.shadows, scene.brushes, scene.models);
        } else if (index == 0) {
            shadow_array_ready(r, pending);
        }
    } else if (index == 0 && r.shadow_maps) {
        // Even without lightmap work the array has to leave its undefined layout, as the lit
        // shaders may still sample it.
        shadow_array_ready(r, pending);
    }
    stamp(2);

    // A black view without a scene draws nothing into the scene target, and its post pass is a clear.
    const bool black = !scene.has_scene && frame.desc && index < r.frame_lists.views.size() &&
                       post_is_black(frame.desc->settings, r.frame_lists.views[index]);
    // The waiting barriers must go out here, or they would be lost with the local object. The
    // remaining stamps are still written, so that no query of this view stays unavailable to
    // whoever reads the results.
    if (!r.targets || black) {
        pending.record(f, cmd);
        for (uint32_t k = 3; k <= 13; ++k) pass_timestamp(r, cmd, index, k);
        return;
    }
    // "targets", behind whatever the passes above left to order
    const OffscreenTargets& t = *r.targets;
    constexpr VkImageLayout attachment = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Another name for the same list, so the target changes join the barriers still waiting and go
    // out as one command. Starting from UNDEFINED is right because the first segment clears the
    // targets.
    ImageBarriers& targets = pending;
    targets.add(t.scene_colour.image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                attachment);
    targets.add(t.depth.image.image, VK_IMAGE_ASPECT_DEPTH_BIT, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    if (t.samples > 1 && t.scene_colour_ms)
        targets.add(t.scene_colour_ms->image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                    attachment);
    if (r.pipelines.second_attachment && t.bloom) {
        targets.add(t.bloom->source.image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                    attachment);
        if (t.bloom->source_ms)
            targets.add(t.bloom->source_ms->image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                        VK_IMAGE_LAYOUT_UNDEFINED, attachment);
    }
    targets.record(f, cmd);
    pass_timestamp(r, cmd, index, 3);
    // "destinations"
    if (scene.has_scene && frame.desc) destinations_record(r, cmd, index, view, scene, *frame.desc);
    pass_timestamp(r, cmd, index, 4);

    // record_view_ao uses the settings, the overlays and the texture slots without testing them,
    // so each has to be tested here. Multisampled targets need a resolved depth as well.
    const bool ao = scene.has_scene && scene.settings && scene.overlays &&
                    ao_runs(*scene.settings, *scene.overlays) && t.ao.slot && r.pipelines.ao &&
                    r.pipelines.ao_apply &&
                    (t.samples == 1 || (t.ao_resolved_depth && t.ao_resolved_depth->slot));
    // Soft lines read the scene depth as a texture, so the pass is ended and resumed read-only for them.
    const bool soft_lines = scene.has_scene && scene.overlays &&
                            view_reads_depth_in_lines(*scene.overlays, frame_isolated(r, frame));
    // "world"; the pass is split behind the models for ambient occlusion and around soft lines, and only
    // the last segment resolves.
    main_pass_begin(r, cmd, view,
                    MainPassOptions{false, !(ao || soft_lines), false, depth_read_after(scene)});
    viewport_scissor(f, cmd, view.render_width, view.render_height);
    const PipelineGroup& g = r.pipelines.main;
    if (scene.has_scene) {
        main_pass_state(r, cmd, view);
        if (world) {
            VkDeviceSize zero = 0;
            f.vkCmdBindVertexBuffers(cmd, 0, 1, &r.world->buffers[0].buffer, &zero);
            f.vkCmdBindIndexBuffer(cmd, slot.arena.buffer, 0, VK_INDEX_TYPE_UINT32);
            // Ray-traced reflections replace the liquid pipelines while the frame has them.
            const VkPipeline liquid = rt_frame_active(r) ? r.pipelines.rt_world_opaque : g.liquid_opaque;
            // In the order of a brush's opaque groups: solid, sky, then four of liquid. A change
            // in that order has to be made here and in record_translucent too.
            const VkPipeline opaque[6] = {g.world_opaque, g.sky, liquid, liquid, liquid, liquid};
            // The first record of a GPU-culled view is its world. A scene view has no clip plane (only
            // the destinations pass cuts), so its solid world without fences is drawn by a shader that
            // cuts nothing.
            const uint64_t samples =
                uint64_t{view.render_width} * view.render_height * std::max(r.samples, 1u);
            // Chooses by how many samples a visible leaf covers on average. 1920 by 1080 at 4
            // samples is 8,294,400; over 1000 leaves that is 8294 each, so the depth pass is used
            // when the threshold is 8294 or lower. A leaf count of 0 is taken as 1 to avoid
            // dividing by zero.
            const bool depth_first =
                samples / std::max(scene.cull.leaves, 1u) >= r.world_depth_first_samples && g.world_depth &&
                g.world_shade;
            const bool culled = scene.gpu_cull && (depth_first || (r.world_early_depth && g.world_solid));
            for (size_t i = 0; i < scene.brushes.size(); ++i) {
                const BrushInstance& b = scene.brushes[i];
                // Translucent instances wait for record_translucent, which draws them in sorted
                // order.
                if (b.alpha < 1) continue;
                if (i == 0 && culled && b.indirect_buffer && b.index_buffer)
                    culled_world_draw(r, cmd, b, opaque, depth_first);
                else
                    brush_instance_draw(r, cmd, b, opaque, b.opaque, 0, r.world_batches_per_part);
            }
        }
    }
    pass_timestamp(r, cmd, index, 5);
    flush_point(r, cmd);
    // "models"
    if (scene.has_scene) {
        // Opaque models only. Translucent ones come with the sorted list, and view models last of
        // all, in their own depth range.
        ModelBinds binds;
        for (const ModelInstance& m : scene.models)
            if (m.alpha >= 1 && !m.view_model) model_instance_draw(r, cmd, m, g.alias_opaque, &binds);
    }
    pass_timestamp(r, cmd, index, 6);
    flush_point(r, cmd);
    // record_view_ao ends the open segment and begins the next, which finishes the view unless
    // soft lines will split it again. Without ambient occlusion the four stamps are written back
    // to back, so those passes show next to no time.
    if (ao) {
        record_view_ao(r, cmd, index, view, scene, !soft_lines);
    } else {
        for (uint32_t k = 7; k <= 10; ++k) pass_timestamp(r, cmd, index, k);
    }
    pass_timestamp(r, cmd, index, 11);
    // "translucent"
    if (scene.has_scene) record_translucent(r, cmd, scene, world);
    pass_timestamp(r, cmd, index, 12);
    flush_point(r, cmd);
    // "particles+vm": the world's wireframe (`show_tris`) first, then the overlays.
    VkImageLayout depth = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    if (scene.has_scene) {
        // Drawn while the depth is still writable and before record_view_overlays may end this
        // segment.
        record_wireframe_overlay(r, cmd, scene, frame.show_tris);
        depth = record_view_overlays(r, cmd, view, scene, soft_lines, frame.show_tris);
    }
    f.vkCmdEndRendering(cmd);
    // The motion-vector pass behind this view takes the depth from where the last segment left it.
    r.frame_output.depth_layout = depth;
    pass_timestamp(r, cmd, index, 13);
}

// Wireframe of a single view model, recorded right after its solid draw so that it shares the
// compressed depth range. A show_tris of 1 takes the depth-tested pipeline and 2 the one without;
// any other value draws nothing.
void record_model_wireframe(const Renderer& r, VkCommandBuffer cmd, const ModelInstance& m,
                            uint32_t show_tris) {
    if (show_tris == 0 || show_tris > 2) return;
    const uint32_t variant = show_tris - 1;
    VkPipeline pipeline = r.pipelines.wireframe[variant == 0 ? kWireAlias : kWireAliasNoDepth];
    if (!pipeline) return;
    ModelInstance wire = m;
    wire.view_model = 0;
    // Both variants set bit 0x800, and the one without depth test adds 0x1000. The change is made
    // on a copy, so the scene's record keeps its flags.
    wire.flags |= variant == 0 ? 0x800u : 0x1800u;
    // The negative bias pulls the lines towards the viewer, so they are not lost in the surface
    // they outline. It is set back to zero below, as the next view model is drawn without one.
    r.ctx->fns.vkCmdSetDepthBias(cmd, -4.0f, 0.0f, -0.125f);
    model_instance_draw(r, cmd, wire, pipeline);
    r.ctx->fns.vkCmdSetDepthBias(cmd, 0.0f, 0.0f, 0.0f);
}

// Outlines the world, the models and the sprites over the finished scene, with the same meaning of
// show_tris as record_model_wireframe. View models are passed over here, because they are not
// drawn yet and get their lines later.
void record_wireframe_overlay(const Renderer& r, VkCommandBuffer cmd, const ViewScene& scene,
                              uint32_t show_tris) {
    if (show_tris == 0 || show_tris > 2) return;
    const DeviceFns& f = r.ctx->fns;
    const uint32_t variant = show_tris - 1;
    world_wireframe(r, cmd, scene.brushes, show_tris);
    VkPipeline alias = r.pipelines.wireframe[variant == 0 ? kWireAlias : kWireAliasNoDepth];
    if (alias) {
        f.vkCmdSetDepthBias(cmd, -4.0f, 0.0f, -0.125f);
        for (const ModelInstance& m : scene.models) {
            if (m.view_model) continue;
            ModelInstance wire = m;
            wire.flags |= variant == 0 ? 0x800u : 0x1800u;
            model_instance_draw(r, cmd, wire, alias);
        }
    }
    VkPipeline mesh = r.pipelines.wireframe[variant == 0 ? kWireMesh : kWireMeshNoDepth];
    if (mesh && scene.overlays && !scene.overlays->sprites.empty()) {
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, mesh);
        const MeshPush push = variant == 0 ? MeshPush{{0.75f, 0.95f, 1.0f, 0.9f}, kNoSlot}
                                           : MeshPush{{1.0f, 0.32f, 0.12f, 0.35f}, kNoSlot};
        f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kDrawStages, 0, sizeof(push), &push);
        VkBuffer arena = r.frames[r.frame_index].arena.buffer;
        for (const SpriteDraw& sprite : scene.overlays->sprites) {
            // Each sprite has its own six vertices in the frame's arena, found by moving the
            // buffer's start, so the draw itself begins at vertex 0.
            VkDeviceSize offset = sprite.vertex_offset;
            f.vkCmdBindVertexBuffers(cmd, 0, 1, &arena, &offset);
            f.vkCmdDraw(cmd, 6, 1, 0, 0);
        }
    }
    // Reached on each path that drew anything, so the overlays that follow start without a bias.
    f.vkCmdSetDepthBias(cmd, 0.0f, 0.0f, 0.0f);
}

// Draws what lies over the scene in a fixed order: particles, models seen through walls, lines,
// then view models. It expects an open segment and leaves one open, possibly a different one, for
// the caller to end. The result is the layout the depth is in at that point, which the caller
// passes on.
VkImageLayout record_view_overlays(const Renderer& r, VkCommandBuffer cmd, const FrameView& view,
                                   const ViewScene& scene, bool soft_lines, uint32_t show_tris) {
    const DeviceFns& f = r.ctx->fns;
    const PipelineGroup& g = r.pipelines.main;
    VkImageLayout depth = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    if (scene.overlays) record_particles(r, cmd, *scene.overlays);
    if (scene.goggles && r.pipelines.alias_see_through) {
        ModelBinds binds;
        for (const ModelInstance& m : scene.models) {
            // Bits 8 and 9 of the flags hold a small number, and only 2 is drawn here: 0x200
            // passes, 0x100 and 0x300 do not.
            if (m.view_model || ((m.flags >> 8) & 3u) != 2) continue;
            ModelInstance seen = m;
            seen.flags |= 0x400;
            model_instance_draw(r, cmd, seen, r.pipelines.alias_see_through, &binds);
        }
    }
    // Needed before the split below, because whether view models follow decides which segment must
    // finish the view.
    const std::vector<const ModelInstance*> view_models = view_model_list(scene.models);
    const bool lines =
        scene.overlays && scene.overlays->line_count != kNoLines && !scene.overlays->line_draws.empty();
    // `soft_lines` is the split the world segment was begun for (it did not finish), so it is kept even
    // with nothing to draw: one later segment must finish the view.
    if (soft_lines) {
        // The depth becomes a texture the soft lines read; this segment finishes the view unless view
        // models follow.
        f.vkCmdEndRendering(cmd);
        // A layout change cannot be recorded while the depth is attached, so the segment is ended
        // first and resumed after it.
        image_barrier(f, cmd, r.targets->depth.image.image, VK_IMAGE_ASPECT_DEPTH_BIT, 1,
                      VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
                      VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
        depth = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
        main_pass_begin(r, cmd, view,
                        MainPassOptions{true, view_models.empty(), true, depth_read_after(scene)});
        main_pass_state(r, cmd, view);
    }
    if (lines) record_lines(r, cmd, *scene.overlays, soft_lines);
    if (view_models.empty()) return depth;
    // View models write depth, so it has to become writable again. This third segment is the last
    // and resolves the samples.
    if (soft_lines) {
        f.vkCmdEndRendering(cmd);
        image_barrier(f, cmd, r.targets->depth.image.image, VK_IMAGE_ASPECT_DEPTH_BIT, 1,
                      VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
                      VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
        depth = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        main_pass_begin(r, cmd, view, MainPassOptions{true, true, false, depth_read_after(scene)});
        main_pass_state(r, cmd, view);
    }
    // View models in a compressed depth range, so the world never cuts into them.
    VkViewport vp{0,    0,   static_cast<float>(view.render_width), static_cast<float>(view.render_height),
                  0.0f, 0.3f};
    // A view model's depth of 0.9 is stored as 0.27, in front of world surfaces beyond 0.3.
    f.vkCmdSetViewport(cmd, 0, 1, &vp);
    for (const ModelInstance* m : view_models) {
        if (!m->visible || m->excluded) continue;
        // The flag is cleared on a copy, or model_instance_draw would drop the record. No
        // ModelBinds is shared, because the wireframe draw in between may bind another pipeline.
        ModelInstance shown = *m;
        shown.view_model = 0;
        model_instance_draw(r, cmd, shown, m->alpha >= 1 ? g.alias_opaque : g.alias_translucent);
        record_model_wireframe(r, cmd, *m, show_tris);
    }
    vp.maxDepth = 1.0f;
    f.vkCmdSetViewport(cmd, 0, 1, &vp);
    return depth;
}

// Interrupts the scene pass behind the opaque models: it ends the segment, makes colour and depth
// readable, computes the occlusion, applies it to the colour and resumes the pass. Translucent
// surfaces are drawn later and so are not darkened by it. The caller has checked that the
// settings, overlays and slots used here exist.
void record_view_ao(Renderer& r, VkCommandBuffer cmd, uint32_t index, const FrameView& view,
                    const ViewScene& scene, bool finish) {
    const DeviceFns& f = r.ctx->fns;
    const OffscreenTargets& t = *r.targets;
    constexpr VkImageLayout attachment = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    constexpr VkImageLayout read = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    f.vkCmdEndRendering(cmd);
    // The image the world segment really drew to: the multisampled one when there is one, as no
    // resolve has happened yet.
    const TargetImage& colour = t.samples > 1 && t.scene_colour_ms ? *t.scene_colour_ms : t.scene_colour;
    image_barrier(f, cmd, colour.image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1, attachment, read);
    image_barrier(f, cmd, t.depth.image.image, VK_IMAGE_ASPECT_DEPTH_BIT, 1,
                  VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    AoInputs in;
    in.settings = scene.settings;
    in.render_width = view.render_width;
    in.render_height = view.render_height;
    in.target_width = t.render_width;
    in.target_height = t.render_height;
    in.ao_width = t.ao.image.width;
    in.ao_height = t.ao.image.height;
    in.tan_x = view.matrices->tan_x;
    in.tan_y = view.matrices->tan_y;
    in.samples = t.samples;
    in.source_slot = t.samples > 1 ? *t.ao_resolved_depth->slot : t.scene_colour.slot.value_or(0);
    in.ao_slot = *t.ao.slot;
    const AoBlocks blocks = ao_blocks(in);
    record_ao_generate(r, cmd, view, *scene.overlays, blocks, index);
    // The colour goes back to being an attachment before the apply pass, while the depth stays
    // readable until that pass is done.
    image_barrier(f, cmd, colour.image.image, VK_IMAGE_ASPECT_COLOR_BIT, 1, read, attachment);
    pass_timestamp(r, cmd, index, 9);
    record_ao_apply(r, cmd, view, blocks);
    pass_timestamp(r, cmd, index, 10);
    image_barrier(f, cmd, t.depth.image.image, VK_IMAGE_ASPECT_DEPTH_BIT, 1,
                  VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    // The depth is writable again at this point, as the wireframe and overlays behind it expect.
    // Loading the targets keeps the world and the occlusion just applied.
    main_pass_begin(r, cmd, view, MainPassOptions{true, finish, false, depth_read_after(scene)});
    main_pass_state(r, cmd, view);
}

// First draws the translucent liquids of opaque instances, then the scene's list strictly in its
// given order. Blending depends on that order, so entries must not be regrouped to save binds. An
// entry whose index is out of range is passed over.
void record_translucent(const Renderer& r, VkCommandBuffer cmd, const ViewScene& scene, bool world) {
    const DeviceFns& f = r.ctx->fns;
    const FrameSlot& slot = r.frames[r.frame_index];
    const PipelineGroup& g = r.pipelines.main;
    auto bind_world = [&] {
        VkDeviceSize zero = 0;
        f.vkCmdBindVertexBuffers(cmd, 0, 1, &r.world->buffers[0].buffer, &zero);
        f.vkCmdBindIndexBuffer(cmd, slot.arena.buffer, 0, VK_INDEX_TYPE_UINT32);
    };
    const VkPipeline liquid = rt_frame_active(r) ? r.pipelines.rt_world_translucent : g.liquid_translucent;
    if (world) {
        // The translucent liquids of opaque instances, unsorted.
        bind_world();
        const VkPipeline liquids[4] = {liquid, liquid, liquid, liquid};
        for (const BrushInstance& b : scene.brushes)
            if (b.alpha >= 1) brush_instance_draw(r, cmd, b, liquids, b.translucent);
    }
    // Pipelines for the four groups put together below, place by place: solid, sky, one opaque
    // liquid group and one translucent one. All are drawn blended except the sky, as the instance
    // as a whole is translucent.
    const VkPipeline column[4] = {g.world_translucent, g.sky, liquid, liquid};
    for (const TranslucentEntry& e : scene.translucent) {
        if (e.kind == TranslucentKind::Model) {
            if (e.index < scene.models.size())
                model_instance_draw(r, cmd, scene.models[e.index], g.alias_translucent);
        } else if (e.kind == TranslucentKind::Brush && world) {
            // Entries count from the first entity brush: with entity_brushes at 12, index 3 is
            // brush 15. The 64-bit sum cannot wrap before the range check.
            uint64_t at = uint64_t{scene.entity_brushes} + e.index;
            if (at >= scene.brushes.size()) continue;
            const BrushInstance& b = scene.brushes[at];
            const DrawGroup groups[4] = {b.opaque[0], b.opaque[1], b.opaque[2], b.translucent[0]};
            // Bound again for each brush, because models and sprites earlier in the list bind
            // their own vertex buffers.
            bind_world();
            brush_instance_draw(r, cmd, b, column, groups);
        } else if (e.kind == TranslucentKind::Sprite && scene.overlays) {
            record_translucent_sprite(r, cmd, *scene.overlays, e.index);
        }
    }
}

} // namespace zrender
