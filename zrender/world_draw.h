// Pieces of the world draw records that need no device: texture animation frames and the scissor of a
// destination window.
//
//   texture_anim_frame             the texture a surface shows at a time (5 frames per second, or a fixed
//                                  frame per surface for randomly animated textures)
//   ScissorRect, destination_scissor   a window box's pixel rectangle under a view-projection matrix
#pragma once

#include "zrender/view.h"
#include "zrender/world.h"

#include <array>
#include <cstdint>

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

} // namespace zrender
