// The destinations pass: every secondary view of a main view (a teleporter window, a water reflection, a
// portal view) drawn into its own destination image before the main view's world samples those images.
//
//   (DestinationPassView, one secondary view, is in zrender/draw_lists.h: the view's lists hold them)
//   DestinationPassInputs          what the pass reads of the frame and of the main view
//   destination_render_size        the view's size in the destination images, from the main render size
//   destination_economy            whether small far models and the particles are left out of a view
//   destination_model_drawn        the clip, frustum and economy tests of one model in one view
//   destination_brush_draw         one brush instance: world and sky groups, and the liquids unless mirrored
//   destination_timestamp          the query of timestamp k of destination view i of a main view
//   destinations_pass              records the views last to first, so a child is done before its parent
//   destination_pass_views_build   a main view's destination views (portal views with the ones seen
//                                  through them, water reflections, teleporter windows): world records,
//                                  scissors and blocks, and the main block's destination fields
//   destination_portal_slots       which image each portal quad of a view shows
//   destination_lines_fill         each destination view's copy of the line draws, and the main view's
//                                  portal quads pointed at their images
//   destinations_record            both for one main view of a frame, between its "targets" and "world"
#pragma once

#include "zframe/render_types.h"
#include "zrender/draw_lists.h"
#include "zrender/frame_stages.h"
#include "zrender/pipelines.h"
#include "zrender/renderer_state.h"
#include "zrender/scene_passes.h"
#include "zrender/teleport_windows.h"
#include "zrender/world_draw.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zrender {

struct DestinationPassInputs {
    uint64_t particle_offset = 0;
    uint32_t particle_count = 0;
    bool lines = false; // the frame's merged line data reached the arena
    uint64_t line_vertex_offset = 0, line_index_offset = 0;
    std::span<const BrushInstance> brushes; // the main view's: its world record first
    std::span<const ModelInstance> models;
    uint32_t render_width = 1, render_height = 1; // the main view's
    uint32_t view_index = 0;
    Frustum frustum;
    Vec3f eye{};
    uint32_t portal_quality = 0;
};

std::pair<uint32_t, uint32_t> destination_render_size(std::pair<uint32_t, uint32_t> destination,
                                                      std::pair<uint32_t, uint32_t> main_render,
                                                      std::pair<uint32_t, uint32_t> target);
bool destination_economy(uint32_t portal_quality, uint32_t depth);
bool destination_model_drawn(const DestinationRecord& d, const Vec3f& centre, float radius,
                             const Frustum& main_frustum, const Vec3f& main_eye, bool economy);
void destination_brush_draw(const DeviceFns& f, VkCommandBuffer cmd, VkPipelineLayout layout, VkBuffer arena,
                            const BrushInstance& b, bool mirror, const PipelineGroup& g);
// None past the timing pool's room for this view.
std::optional<uint32_t> destination_timestamp(const Renderer& r, uint32_t view, uint32_t destination,
                                              uint32_t k);

// Records nothing without offscreen targets, destination images or a loaded world.
void destinations_pass(Renderer& r, VkCommandBuffer cmd, std::span<const DestinationPassView> views,
                       const DestinationPassInputs& in);

// Portal views first (nested ones behind the first level), then water reflections, then teleporter
// windows; with r_visibility isolation only the isolated window. A view whose block does not fit the
// arena is left out, and so is every view seen through it. Their line draws are filled later, by
// destination_lines_fill, once the view's own lines exist.
std::vector<DestinationPassView> destination_pass_views_build(Renderer& r, const zframe::FrameDesc& desc,
                                                              const FrameView& view, ArenaWriter& arena);
// By portal record index: the image of the portal view of `parent` (kNone: the main view) through it.
std::vector<std::optional<uint32_t>>
destination_portal_slots(const Renderer& r, std::span<const DestinationPassView> views, uint32_t parent);

// Each destination view of `lists` gets its copy of the view's line draws (none with r_visibility
// isolation), then the view's own portal quads are given the first-level images through them.
void destination_lines_fill(const Renderer& r, const zframe::FrameDesc& desc, ViewDrawLists& lists);

void destinations_record(Renderer& r, VkCommandBuffer cmd, uint32_t index, const FrameView& view,
                         const ViewScene& scene, const zframe::FrameDesc& desc);

} // namespace zrender
