// The show_tris overlay of the world and the brush entities: the indirect groups that drew them filled,
// drawn again as lines with the wireframe pipeline, pulled a little towards the viewer.
//
//   WireframeDraw                  what one overlay replays: pipeline, buffers and the brush instances
//   wireframe_push                 the 80-byte push block: the model matrix, then (1, variant + 1, 0, 0)
//   world_wireframe_record         records one overlay into a command buffer inside a rendering pass
//   world_wireframe                the overlay of a view's brush instances (show_tris 1 or 2)
#pragma once

#include "zrender/renderer_state.h"
#include "zrender/vk_functions.h"
#include "zrender/world_draw.h"

#include <array>
#include <cstdint>
#include <span>

namespace zrender {

struct WireframeDraw {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkBuffer vertices = VK_NULL_HANDLE;        // the world vertex buffer
    VkBuffer shared_indices = VK_NULL_HANDLE;  // for an instance without its own index buffer
    VkBuffer shared_indirect = VK_NULL_HANDLE; // for an instance without its own indirect buffer
    uint32_t variant = 0;                      // 0 with the depth test, 1 without
    std::span<const BrushInstance> brushes;
};

std::array<float, 20> wireframe_push(const Mat4& model, uint32_t variant);
void world_wireframe_record(const DeviceFns& f, VkCommandBuffer cmd, const WireframeDraw& d);

// Nothing without a loaded world, with show_tris 0 or above 2, or without the built wireframe pipelines
// (a device without non-solid fill never builds them).
void world_wireframe(const Renderer& r, VkCommandBuffer cmd, std::span<const BrushInstance> brushes,
                     uint32_t show_tris);

} // namespace zrender
