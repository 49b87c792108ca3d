// The stages the frame driver calls, in its order; the passes they record live in scene_passes.cpp,
// destinations_pass.cpp and post.cpp.
//
//   frame_sample_count             msaa rounded up to a power of two, limited, then the nearest supported
//   shadow_array_shape             (cubes, face size) of the shadow-map array for the settings
//   palette_lut_rebuild            the palette-emulation lookup table for a metric
//   FrameView, frame_views         the frame's views (the default view at the drawable size when none)
//   frame_view_uniforms            every 3D view's uniform block written into the frame's arena
//   frame_motion_handover          this frame's entity transforms become the previous frame's
//   record_passes                  "cull" .. "post" into the frame's command buffer
//   record_ui_present              the 2D list over the output image and its hand-off (zrender/post.cpp)
#pragma once

#include "zcore/result.h"
#include "zrender/renderer_state.h"
#include "zrender/view.h"
#include "zrender/view_uniforms.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zrender {

uint32_t frame_sample_count(uint32_t msaa, uint32_t device_max, VkSampleCountFlags supported);
std::pair<uint32_t, uint32_t> shadow_array_shape(const RenderSettings& settings);

zcore::Result<void> palette_lut_rebuild(Renderer& r, int32_t metric);

// A view of the frame with its render size and, for 3D views, its matrices and frustum.
struct FrameView {
    ViewDesc desc;
    uint32_t bit = 1;
    uint32_t render_width = 1, render_height = 1;
    std::optional<ViewMatrices> matrices; // none for a view without a 3D scene
    uint64_t uniform_offset = 0;          // its uniform block in the frame arena (0: the first view's)
};
// The render size, bit and matrices of view `index`, against the render target (or the drawable).
FrameView frame_view_setup(const Renderer& r, const ViewDesc& desc, uint32_t index);
zcore::Result<std::vector<FrameView>> frame_views(Renderer& r, const FrameDesc& desc);
void frame_view_uniforms(Renderer& r, const FrameDesc& desc, std::vector<FrameView>& views);
void frame_motion_handover(Renderer& r, const FrameDesc& desc);
zcore::Result<void> record_passes(Renderer& r, const FrameDesc& desc, const std::vector<FrameView>& views,
                                  VkCommandBuffer cmd);
// Buffers the hand-off replaces go to `retired`, released once the frame's fence has passed.
zcore::Result<void> record_ui_present(Renderer& r, VkCommandBuffer cmd, std::vector<GpuBuffer>& retired);

} // namespace zrender
