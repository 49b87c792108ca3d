/*
 * Replays the indirect draw groups of brush instances with a line pipeline. The view-level
 * function turns the overlay setting into a pipeline variant, takes the vertex buffer from the
 * loaded world and the shared buffers from the current frame's arena, and passes them on in one
 * struct. The recorder binds pipeline, depth bias and vertices once, then indices and push
 * constants per instance. No state is kept between calls.
 */
#include "zrender/wireframe.h"

#include "zrender/pipelines.h"

#include <cstring>

namespace zrender {

namespace {

constexpr VkShaderStageFlags kDrawStages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;

// Negative: the lines win the depth test against the filled triangles they outline.
constexpr float kBiasConstant = -5.0f, kBiasClamp = 0.0f, kBiasSlope = -0.15f;

} // namespace

std::array<float, 20> wireframe_push(const Mat4& model, uint32_t variant) {
    std::array<float, 20> push{};
    static_assert(sizeof(Mat4) == 16 * sizeof(float));
    std::memcpy(push.data(), &model, sizeof(Mat4));
    push[16] = 1.0f;
    push[17] = static_cast<float>(variant + 1); // the shader's line colour: 1 depth-tested, 2 drawn over all
    return push;
}

void world_wireframe_record(const DeviceFns& f, VkCommandBuffer cmd, const WireframeDraw& d) {
    // A pipeline that was never built arrives here as a null handle, so this test is what turns
    // the overlay off in that case.
    if (!d.pipeline || !d.vertices) return;
    f.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, d.pipeline);
    f.vkCmdSetDepthBias(cmd, kBiasConstant, kBiasClamp, kBiasSlope);
    VkDeviceSize zero = 0;
    f.vkCmdBindVertexBuffers(cmd, 0, 1, &d.vertices, &zero);
    for (const BrushInstance& b : d.brushes) {
        // Each buffer falls back separately, so an instance may bring its own commands and still
        // use the shared indices. An instance left without one of the two is skipped and the
        // others still draw.
        VkBuffer indices = b.index_buffer ? b.index_buffer : d.shared_indices;
        VkBuffer indirect = b.indirect_buffer ? b.indirect_buffer : d.shared_indirect;
        if (!indices || !indirect) continue;
        f.vkCmdBindIndexBuffer(cmd, indices, 0, VK_INDEX_TYPE_UINT32);
        const std::array<float, 20> push = wireframe_push(b.model, d.variant);
        f.vkCmdPushConstants(cmd, d.layout, kDrawStages, 0, sizeof(push), push.data());
        auto replay = [&](std::span<const DrawGroup> groups) {
            for (const DrawGroup& g : groups)
                if (g.count != 0)
                    f.vkCmdDrawIndexedIndirect(cmd, indirect, g.offset, g.count, kDrawCommandBytes);
        };
        replay(b.opaque);
        replay(b.translucent);
    }
}

void world_wireframe(const Renderer& r, VkCommandBuffer cmd, std::span<const BrushInstance> brushes,
                     uint32_t show_tris) {
    if (show_tris == 0 || show_tris > 2) return;
    if (!r.world || r.world->buffers.size() != 5) return;
    // show_tris 1 gives variant 0 and line colour 1; show_tris 2 gives variant 1 and line colour
    // 2.
    const uint32_t variant = show_tris - 1;
    WireframeDraw d;
    d.pipeline = r.pipelines.wireframe[variant == 0 ? kWireWorld : kWireWorldNoDepth];
    d.layout = r.pipelines.layouts.main_layout;
    d.vertices = r.world->buffers[0].buffer;
    // The frame's instances keep their index runs and commands in the slot's arena.
    d.shared_indices = d.shared_indirect = r.frames[r.frame_index].arena.buffer;
    d.variant = variant;
    d.brushes = brushes;
    world_wireframe_record(r.ctx->fns, cmd, d);
}

} // namespace zrender
