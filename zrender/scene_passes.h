// Pass recording of a view's scene up to the models: culling, lightmap updates, shadow maps, the scene
// targets, the destination slot, the world and brush entities, and the models.
//
//   ViewScene                      what these passes read of one view's draw lists
//   FramePasses                    the frame-wide inputs: lightmap list, shadow lights, timing
//   image_barrier, depth_barrier   the one layout-change barrier every pass uses
//   ImageBarriers                  layout changes that go together, recorded as one barrier
//   pass_timestamp                 timestamp k of the current view (only while timing is on)
//   flush_point                    on the CPU device with timing off, a timestamp that ends a part early
//   bind_main_set                  the main set, and the frame-uniform set at a dynamic offset, unless bound
//   main_pass_begin / main_pass_state   a segment of the view's main scene rendering
//   brush_instance_draw / model_instance_draw / model_instance_record
//   shadow_casters                 what one shadow-casting light draws besides its own surfaces
//   shadow_maps_record             the cube shadow maps of the shadow-casting lights (first view only)
//   record_frame_start             the query reset and the frame's first timestamp
//   record_view_ao                 ambient occlusion between two segments of the main pass
//   record_translucent             the translucent surfaces of a view, back to front
//   record_wireframe_overlay       the show_tris overlay of brush instances, models and sprites
//   record_view_overlays           particles, goggles, lines (soft ones in their own segment), view models
//   record_scene_view              labels "cull" .. "particles+vm" of one view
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
    std::vector<BrushInstance> brushes; // the world record first, then the brush entities (a few)
    // Views over the view's draw lists, which outlive the recording: a frame copies no instance.
    std::span<const ModelInstance> models;
    // Sorted far to near; a brush entry's index counts from entity_brushes.
    std::span<const TranslucentEntry> translucent;
    uint32_t entity_brushes = 0; // where the brush entities start in `brushes`
    // The sprites, particles and lines of the view's lists; none draws no overlays.
    const ViewDrawLists* overlays = nullptr;
    bool goggles = false;                     // the see-through goggles pass is on
    const RenderSettings* settings = nullptr; // ambient occlusion reads it; none runs none
    bool has_scene = true;                    // a view of kind -1 draws no scene
};

struct FramePasses {
    uint32_t lightmap_first = 0, lightmap_count = 0; // the CPU update list, as arena words
    bool lightmaps = false;                          // a view has a camera and a world is loaded
    std::vector<ShadowLight> shadows;
    uint32_t show_tris = 0; // the wireframe overlay: 0 off, 1 depth-tested, 2 over everything
    const zframe::FrameDesc* desc = nullptr; // the frame's settings and time, for the destination views
};

void image_barrier(const DeviceFns& f, VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect,
                   uint32_t layers, VkImageLayout from, VkImageLayout to);
// The CPU device finishes all the work before a barrier at every barrier, so layout changes and memory
// orderings that can go together are gathered and recorded as one (of image_barrier's shape, every stage
// to every stage).
struct ImageBarriers {
    std::array<VkImageMemoryBarrier, 8> items{};
    uint32_t count = 0;
    VkAccessFlags memory_src = 0, memory_dst = 0; // a memory barrier as well, when not 0
    void add(VkImage image, VkImageAspectFlags aspect, uint32_t layers, VkImageLayout from, VkImageLayout to);
    void add_memory(VkAccessFlags src, VkAccessFlags dst) {
        memory_src |= src;
        memory_dst |= dst;
    }
    void record(const DeviceFns& f, VkCommandBuffer cmd);
};
void pass_timestamp(const Renderer& r, VkCommandBuffer cmd, uint32_t view, uint32_t k);
// Passes whose shaders read no uniform block (post, 2D, bloom, ambient-occlusion apply) take the main set
// at whatever offset is bound.
inline constexpr uint32_t kAnyUniformOffset = 0xFFFFFFFFu;
void bind_main_set(const Renderer& r, VkCommandBuffer cmd, uint32_t offset);
// After a set of another pipeline layout was bound at set 0 (a shader preset's).
void main_set_disturbed(const Renderer& r);
// Where the frame's recording may end a part of the work early (FlushPoints): behind the world, the
// models, the translucent surfaces and each view's post pass.
void flush_point(const Renderer& r, VkCommandBuffer cmd);
// The frame's closing timestamp, behind the 2D list and presentation.
void pass_timestamp_final(const Renderer& r, VkCommandBuffer cmd, uint32_t views);

struct MainPassOptions {
    bool resume = false, finish = true, depth_read_only = false;
    // Something after the last segment reads the depth (the motion vectors): it is stored even then.
    bool depth_read_after = true;
};
void main_pass_begin(const Renderer& r, VkCommandBuffer cmd, const FrameView& view, MainPassOptions o);
void main_pass_state(const Renderer& r, VkCommandBuffer cmd, const FrameView& view);
// shadow_layer: the cube face a shadow pass draws into, pushed behind the alpha (0 elsewhere).
// The GPU-culled world record of a view with its six opaque group pipelines. Its solid batches without
// fence texels are drawn by a shader that cuts nothing (the view has no clip plane), so that the depth
// test comes before the shading. With `depth_first` their depth is laid first (fence batches, whose
// texels may be cut, left out), a flush point, then they are shaded against that depth without writing
// it, so the CPU device shades only the nearest fragments (the same that win the depth test when each
// writes its own: the test is less or equal, so of fragments at one depth the last drawn wins either
// way); without it they write their depth as they are shaded. Fence batches keep the cutting pipeline.
// The rest of the groups as brush_instance_draw draws them.
void culled_world_draw(const Renderer& r, VkCommandBuffer cmd, const BrushInstance& b,
                       std::span<const VkPipeline> group_pipelines, bool depth_first);
// With `part` above 0 a group's commands are drawn that many at a time, a flush point between them.
void brush_instance_draw(const Renderer& r, VkCommandBuffer cmd, const BrushInstance& b,
                         std::span<const VkPipeline> group_pipelines, std::span<const DrawGroup> groups,
                         uint32_t shadow_layer = 0, uint32_t part = 0);

// What a run of model draws last bound: consecutive instances of one model with one pipeline bind it
// once. A run that binds anything else in between starts a fresh record.
struct ModelBinds {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkBuffer vertices = VK_NULL_HANDLE, indices = VK_NULL_HANDLE;
};
// Only instances the view itself shows (visible, no view model).
void model_instance_draw(const Renderer& r, VkCommandBuffer cmd, const ModelInstance& m, VkPipeline pipeline,
                         ModelBinds* binds = nullptr);
// Any instance: the destination views draw the ones the main view's frustum left out.
void model_instance_record(const Renderer& r, VkCommandBuffer cmd, const ModelInstance& m,
                           VkPipeline pipeline, ModelBinds* binds = nullptr);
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

// Ends the view's main pass, multiplies the ambient occlusion into its scene and resumes the pass;
// `finish` when no later segment follows (no soft lines).
void record_view_ao(Renderer& r, VkCommandBuffer cmd, uint32_t index, const FrameView& view,
                    const ViewScene& scene, bool finish);
// The translucent liquids of opaque instances, then the sorted list's brush entities, models and sprites.
void record_translucent(const Renderer& r, VkCommandBuffer cmd, const ViewScene& scene, bool world);
// Particles, the goggles pass, the lines and the view models, in the main pass behind the translucent.
// With `soft_lines` the pass is ended and resumed with the depth read-only around the lines, and once more
// writable for the view models; returns the layout the depth is left in.
VkImageLayout record_view_overlays(const Renderer& r, VkCommandBuffer cmd, const FrameView& view,
                                   const ViewScene& scene, bool soft_lines, uint32_t show_tris);
// The `show_tris` overlay (1 depth-tested, 2 over everything): the brush instances, every model instance
// that is not a view model, and the sprites, drawn again as lines pulled towards the eye.
void record_wireframe_overlay(const Renderer& r, VkCommandBuffer cmd, const ViewScene& scene,
                              uint32_t show_tris);
// One model (a view model) drawn again as the wireframe overlay.
void record_model_wireframe(const Renderer& r, VkCommandBuffer cmd, const ModelInstance& m,
                            uint32_t show_tris);
void record_frame_start(Renderer& r, VkCommandBuffer cmd, uint32_t views);
void record_scene_view(Renderer& r, VkCommandBuffer cmd, uint32_t index, const FrameView& view,
                       const ViewScene& scene, const FramePasses& frame);

} // namespace zrender
