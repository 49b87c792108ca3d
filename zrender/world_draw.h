// The world draw records: every piece of world geometry a pass draws is a BrushInstance, built on the
// CPU from a list of surfaces or, for an ordinary view, culled on the GPU.
//
//   ArenaWriter                    appends aligned blocks to the frame slot's arena
//   DrawGroup, BrushInstance       ten groups of indexed indirect commands with a matrix and an alpha
//   brush_instance_build           from a surface list: index runs copied into the arena, one command
//                                  per texture, lightmap blocks marked
//   CullPush, CullBlock            what the culling pass needs of a GPU-culled view
//   world_eye_leaf                 the leaf of an eye (the locked one when visibility is locked)
//   world_instance_gpu_cull        the GPU-culled world record: command templates, header, the pairs of
//                                  the leaves in view, nearest leaf first
//   texture_anim_frame             the texture a surface shows at a time (5 frames per second, or a fixed
//                                  frame per surface for randomly animated textures)
//   ScissorRect, destination_scissor   a window box's pixel rectangle under a view-projection matrix
#pragma once

#include "zrender/view.h"
#include "zrender/world.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zrender {

uint32_t texture_anim_frame(const TextureAnim& anim, uint32_t texture, uint32_t surface, bool alternate,
                            double time);

struct ScissorRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScissorRect&, const ScissorRect&) = default;
};
// margin: the fraction of the render size added on each side (before the fixed 2 pixels).
ScissorRect destination_scissor(const Vec3f& mins, const Vec3f& maxs, const Mat4& view_projection,
                                uint32_t width, uint32_t height, float margin);

// The one appender of a frame slot's arena. It carries its own write offset: a caller that borrows the
// renderer's offset copies it in and stores `offset` back when done. A block that does not fit is refused
// and the offset does not move.
struct ArenaWriter {
    uint8_t* base = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    // The byte offset of `bytes` zeroed bytes at the next `align`-aligned offset, or none.
    std::optional<uint64_t> reserve(uint64_t bytes, uint64_t align);
    // The same without zeroing, for a block the caller fills whole.
    std::optional<uint64_t> claim(uint64_t bytes, uint64_t align);
    std::optional<uint64_t> append(const void* data, uint64_t bytes, uint64_t align);
};

struct DrawGroup {
    uint64_t offset = 0; // bytes into the indirect buffer (the instance's own, else the arena)
    uint32_t count = 0;  // 20-byte commands
};

struct BrushInstance {
    VkBuffer index_buffer = VK_NULL_HANDLE;    // none: the arena
    VkBuffer indirect_buffer = VK_NULL_HANDLE; // none: the arena
    Mat4 model{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<DrawGroup, 6> opaque{};      // ordinary, sky, water, lava, slime, teleporter
    std::array<DrawGroup, 4> translucent{}; // the four liquids below alpha 1
    Vec3f sphere_centre{};
    float sphere_radius = 0;
    float alpha = 1;
    uint32_t surfaces = 0, triangles = 0;
    uint8_t bias = 0;
};

inline constexpr uint32_t kDrawCommandBytes = 20;

// liquid_alphas: water, lava, slime, teleporter. The world's per-texture lists are used and left empty.
BrushInstance brush_instance_build(RenderWorld& world, ArenaWriter& arena, std::span<const uint32_t> surfaces,
                                   bool alternate, double time, const std::array<float, 4>& liquid_alphas,
                                   float alpha, const Mat4& model, LightmapUpdateSet& updates);

struct CullPush {
    std::array<std::array<float, 4>, 4> planes{};
    std::array<float, 4> eye{};
    // pair_count: the pairs listed at order_word of the indirect buffer, of the leaves in view nearest first
    uint32_t frame_stamp = 0, pair_count = 0, batch_count = 0, order_word = 0;
    uint32_t list_base = 2048, zero = 0, list_limit = 131072;
};
static_assert(sizeof(CullPush) == 108);

struct CullBlock {
    uint64_t template_offset = 0; // in the arena
    uint64_t copy_size = 0;       // templates, header and the list of pairs
    uint64_t header_offset = 0;   // in the indirect buffer
    VkBuffer indirect = VK_NULL_HANDLE;
    CullPush push;
    uint32_t groups = 0; // workgroups of 64 listed pairs
    uint32_t leaves = 0; // the visible leaves whose boxes touch the frustum (their pairs listed)
};

struct CulledWorld {
    BrushInstance instance;
    CullBlock cull;
};

// The bounded node walk: a damaged tree with a cycle answers leaf 0.
uint32_t world_eye_leaf(const RenderWorld& world, const Vec3f& eye);

// Nothing when the world has no culling buffers or the arena cannot take the templates.
std::optional<CulledWorld> world_instance_gpu_cull(RenderWorld& world, ArenaWriter& arena, const Vec3f& eye,
                                                   const Frustum& frustum, double time,
                                                   const std::array<float, 4>& liquid_alphas, uint32_t slot);

} // namespace zrender
