// Pass recording of a view's scene up to the models: culling, lightmap updates, shadow maps, the scene
// targets, the destination slot, the world and brush entities, and the models.
//
//   ViewScene                      what these passes read of one view's draw lists
//   FramePasses                    the frame-wide inputs: lightmap list, shadow lights, timing
//   image_barrier, depth_barrier   the one layout-change barrier every pass uses
//   pass_timestamp                 timestamp k of the current view (only while timing is on)
//   main_pass_begin / main_pass_state   a segment of the view's main scene rendering
//   brush_instance_draw / model_instance_draw
//   shadow_casters                 what one shadow-casting light draws besides its own surfaces
//   shadow_maps_record             the cube shadow maps of the shadow-casting lights (first view only)
//   record_frame_start             the query reset and the frame's first timestamp
//   record_scene_view              labels "cull" .. "models" of one view, then the timestamps up to 13
#pragma once

#include "zrender/draw_lists.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer_state.h"
#include "zrender/shadow_lights.h"
#include "zrender/world_draw.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zrender {

inline constexpr size_t kModelPushBytes = 128;
static_assert(offsetof(ModelInstance, model) == kModelPushBytes);
inline constexpr size_t kBrushPushBytes = 80;

struct ViewScene {
    bool gpu_cull = false;
    CullBlock cull;
    std::vector<BrushInstance> brushes; // the world record first, then the brush entities
    std::vector<ModelInstance> models;
    bool has_scene = true; // a view of kind -1 draws no scene
};

struct FramePasses {
    uint32_t lightmap_first = 0, lightmap_count = 0; // the CPU update list, as arena words
    bool lightmaps = false;                          // a view has a camera and a world is loaded
    std::vector<ShadowLight> shadows;
};

void image_barrier(const DeviceFns& f, VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect,
                   uint32_t layers, VkImageLayout from, VkImageLayout to);
void pass_timestamp(const Renderer& r, VkCommandBuffer cmd, uint32_t view, uint32_t k);
// The frame's closing timestamp, behind the 2D list and presentation.
void pass_timestamp_final(const Renderer& r, VkCommandBuffer cmd, uint32_t views);

struct MainPassOptions {
    bool resume = false, finish = true, depth_read_only = false;
};
void main_pass_begin(const Renderer& r, VkCommandBuffer cmd, const FrameView& view, MainPassOptions o);
void main_pass_state(const Renderer& r, VkCommandBuffer cmd, const FrameView& view);
void brush_instance_draw(const Renderer& r, VkCommandBuffer cmd, const BrushInstance& b,
                         std::span<const VkPipeline> group_pipelines, std::span<const DrawGroup> groups);
void model_instance_draw(const Renderer& r, VkCommandBuffer cmd, const ModelInstance& m, VkPipeline pipeline);
// The casters of one shadow-casting light: solid brush instances with a sphere, and visible solid models
// that are not the light's own entity, whose spheres meet the light's.
struct ShadowCasters {
    std::vector<const BrushInstance*> brushes;
    std::vector<const ModelInstance*> models;
};
ShadowCasters shadow_casters(const ShadowLight& light, std::span<const BrushInstance> brushes,
                             std::span<const ModelInstance> models);
void shadow_maps_record(const Renderer& r, VkCommandBuffer cmd, std::span<const ShadowLight> lights,
                        std::span<const BrushInstance> brushes, std::span<const ModelInstance> models);

void record_frame_start(Renderer& r, VkCommandBuffer cmd, uint32_t views);
void record_scene_view(Renderer& r, VkCommandBuffer cmd, uint32_t index, const FrameView& view,
                       const ViewScene& scene, const FramePasses& frame);

} // namespace zrender
