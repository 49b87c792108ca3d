/*
 * Records a view's sprites, particles and lines into a command buffer that the caller has already
 * begun. Vertices and line indices come from the current frame's arena buffer at byte offsets held
 * in the view's draw lists, so that data must stay in place until the GPU has read it. Each
 * recorder binds its own pipeline and vertex binding 0, replacing what the one before it left
 * bound.
 */
#include "zrender/scene_overlays.h"

#include <cmath>

namespace zrender {

namespace {

constexpr VkShaderStageFlags kPushStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

} // namespace

LinePush line_push_block(const LineDraw& draw, float soft_particle_distance, bool depth_readable,
                         uint32_t samples, bool particle_sample_shading) {
    LinePush p;
    p.fog_colour_factor = draw.blend <= 1 ? 1.0f : 0.0f;
    // A zero, negative or NaN distance fails the test and leaves the factor at 0, which also
    // avoids dividing by zero. A distance of 32 gives 0.03125.
    if (draw.soft && depth_readable && soft_particle_distance > 0.0f)
        p.soft_factor = 1.0f / soft_particle_distance;
    // With 4 samples this gives 4 under sample shading and 1 without it; a single-sampled target
    // keeps 0.
    if (samples >= 2) p.depth_samples = particle_sample_shading ? float(samples) : 1.0f;
    p.mode = draw.extra;
    p.slot = draw.slot;
    return p;
}

bool view_reads_depth_in_lines(const ViewDrawLists& lists, bool isolated) {
    // The negated comparison also turns away a NaN distance.
    if (!(lists.soft_particle_distance > 0.0f) || lists.line_count == kNoLines || isolated) return false;
    for (const LineDraw& d : lists.line_draws) {
        if (d.soft == 1 && d.topology == 0) return true;
    }
    return false;
}

void record_translucent_sprite(const Renderer& r, VkCommandBuffer cmd, const ViewDrawLists& lists,
                               uint64_t index) {
    if (index >= lists.sprites.size()) return;
    const DeviceFns& f = r.ctx->fns;
    VkBuffer arena = r.frames[r.frame_index].arena.buffer;
    const SpriteDraw& s = lists.sprites[index];
    f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.mesh);
    VkDeviceSize offset = s.vertex_offset;
    f.vkCmdBindVertexBuffers(cmd, 0, 1, &arena, &offset);
    // Only alpha varies per sprite; the colour stays white.
    MeshPush push{{1.0f, 1.0f, 1.0f, s.alpha}, s.slot};
    f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kPushStages, 0, sizeof(push), &push);
    f.vkCmdDraw(cmd, 6, 1, 0, 0);
}

void record_translucent_sprites(const Renderer& r, VkCommandBuffer cmd, const ViewDrawLists& lists) {
    // List order is kept because blending depends on it; entries of other kinds are passed over.
    for (const TranslucentEntry& e : lists.translucent)
        if (e.kind == TranslucentKind::Sprite) record_translucent_sprite(r, cmd, lists, e.index);
}

void record_particles(const Renderer& r, VkCommandBuffer cmd, const ViewDrawLists& lists) {
    if (lists.particle_count == 0) return;
    const DeviceFns& f = r.ctx->fns;
    f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.main.particles);
    VkDeviceSize offset = lists.particle_offset;
    f.vkCmdBindVertexBuffers(cmd, 0, 1, &r.frames[r.frame_index].arena.buffer, &offset);
    f.vkCmdDraw(cmd, 6, lists.particle_count, 0, 0);
}

void record_lines(const Renderer& r, VkCommandBuffer cmd, const ViewDrawLists& lists, bool depth_readable) {
    if (lists.line_count == kNoLines || lists.line_draws.empty()) return;
    const DeviceFns& f = r.ctx->fns;
    VkBuffer arena = r.frames[r.frame_index].arena.buffer;
    VkDeviceSize offset = lists.line_vertex_offset;
    f.vkCmdBindVertexBuffers(cmd, 0, 1, &arena, &offset);
    f.vkCmdBindIndexBuffer(cmd, arena, lists.line_index_offset, VK_INDEX_TYPE_UINT32);
    for (const LineDraw& d : lists.line_draws) {
        // Keeps the array index below kLinePipelines; the draws after a skipped one are still
        // recorded.
        if (d.pipeline >= kLinePipelines) continue;
        f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, r.pipelines.main.lines[d.pipeline]);
        LinePush push =
            line_push_block(d, lists.soft_particle_distance, depth_readable, r.samples, r.particle_sample);
        f.vkCmdPushConstants(cmd, r.pipelines.layouts.main_layout, kPushStages, 0, sizeof(push), &push);
        // The vertex offset is 0, so index values count from line_vertex_offset, where binding 0
        // starts.
        f.vkCmdDrawIndexed(cmd, d.index_count, 1, d.first_index, 0, 0);
    }
}

} // namespace zrender
