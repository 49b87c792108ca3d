// What a view draws into its main scene rendering after the opaque world and models: the translucent
// sprites of its sorted list, particles, the line batches (with the portal quads and gel blobs) and their
// push blocks. The main pass itself, its segments and the model and brush draws are recorded around these.
//
//   LinePush, line_push_block      the 20-byte push of one line draw
//   view_reads_depth_in_lines      whether a view's lines need the scene depth as a texture
//   mesh_push_block                the 20-byte push of a sprite
//   record_translucent_sprite(s)   one sprite, or the sprite entries of the sorted list in order
//   record_particles               six vertices per particle instance
//   record_lines                   every line draw of the view, in order
#pragma once

#include "zrender/draw_lists.h"
#include "zrender/renderer_state.h"

#include <array>
#include <cstdint>

namespace zrender {

struct LinePush {
    float fog_colour_factor = 0.0f; // 1 for blend modes 0 and 1: they fade to the fog colour
    float soft_factor = 0.0f;       // 1 / soft_particle_distance while the depth can be read
    float depth_samples = 0.0f;
    float mode = 0.0f; // the draw's extra value
    uint32_t slot = 0;
};
static_assert(sizeof(LinePush) == 20);

LinePush line_push_block(const LineDraw& draw, float soft_particle_distance, bool depth_readable,
                         uint32_t samples, bool particle_sample_shading);
bool view_reads_depth_in_lines(const ViewDrawLists& lists, bool isolated);

struct MeshPush {
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t slot = 0;
};
static_assert(sizeof(MeshPush) == 20);

// One sprite of the list; an index past the sprites draws nothing.
void record_translucent_sprite(const Renderer& r, VkCommandBuffer cmd, const ViewDrawLists& lists,
                               uint64_t index);
void record_translucent_sprites(const Renderer& r, VkCommandBuffer cmd, const ViewDrawLists& lists);
void record_particles(const Renderer& r, VkCommandBuffer cmd, const ViewDrawLists& lists);
void record_lines(const Renderer& r, VkCommandBuffer cmd, const ViewDrawLists& lists, bool depth_readable);

} // namespace zrender
