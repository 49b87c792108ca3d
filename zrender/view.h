// Views: render sizes, axes, view and projection matrices and the four side planes of a view.
//
//   Vec3f, Mat4                     plain float vectors and column-major 4 x 4 matrices
//   view_render_size                a view's pixel size scaled from the drawable to the render target
//   size_rescale                    a size from one render size to another
//   angles_to_axes                  (forward, right, up) for pitch, yaw, roll in degrees
//   mat4_mul, pack_rgba8            matrix product; a colour as one word, red lowest
//   view_tangents                   (tan_x, tan_y) of a view at a render size, with the under-water wobble
//   ViewMatrices, view_matrices     view, projection, their product and the frustum
//   view_frustum_planes             just the frustum
//   view_projection_for_size / view_fov_tangents   the host's entries, from a drawable size and a scale
//   view_bit                        the bit of view i in entity view masks
//   box_* / mat3_mul_vec / vec_weighted_*          small helpers of entity culling
#pragma once

#include "zframe/render_types.h"
#include "zrender/world.h"

#include <array>
#include <cstdint>
#include <utility>

namespace zrender {

using Vec3f = std::array<float, 3>;
using Mat4 = std::array<float, 16>; // column-major

// Near and far planes of every view's projection.
inline constexpr float kNearPlane = 4.0f;
inline constexpr float kFarPlane = 65536.0f;

std::pair<uint32_t, uint32_t> view_render_size(uint32_t width, uint32_t height, uint32_t status_rows,
                                               uint32_t drawable_width, uint32_t drawable_height,
                                               uint32_t target_width, uint32_t target_height);
std::pair<uint32_t, uint32_t> size_rescale(uint32_t w, uint32_t h, std::pair<uint32_t, uint32_t> from,
                                           std::pair<uint32_t, uint32_t> to);

struct Axes {
    Vec3f forward, right, up;
};
Axes angles_to_axes(const Vec3f& angles);
Mat4 mat4_mul(const Mat4& a, const Mat4& b);
uint32_t pack_rgba8(float r, float g, float b, float a);

std::pair<float, float> view_tangents(const zframe::ViewDesc& view, uint32_t w, uint32_t h);

struct ViewMatrices {
    Mat4 view{}, projection{}, view_projection{};
    Frustum frustum;
    Axes axes;
    float tan_x = 1, tan_y = 1;
};
ViewMatrices view_matrices(const zframe::ViewDesc& view, uint32_t w, uint32_t h);
Frustum view_frustum_planes(const zframe::ViewDesc& view, uint32_t w, uint32_t h);

Frustum view_projection_for_size(const zframe::ViewDesc& view, uint32_t drawable_width,
                                 uint32_t drawable_height, float scale);
std::pair<float, float> view_fov_tangents(const zframe::ViewDesc& view, uint32_t drawable_width,
                                          uint32_t drawable_height, float scale);

inline uint32_t view_bit(uint32_t index) {
    return 1u << (index < 7 ? index : 7);
}

Vec3f box_abs_extents(const Vec3f& mins, const Vec3f& maxs);
Vec3f box_mins_offset(const Vec3f& mins, const Vec3f& origin);
Vec3f box_maxs_offset(const Vec3f& maxs, const Vec3f& origin);
Vec3f box_center(const Vec3f& mins, const Vec3f& maxs);
Vec3f box_half_size(const Vec3f& mins, const Vec3f& maxs);
Vec3f mat3_mul_vec(const std::array<float, 9>& m, const Vec3f& v);
Vec3f vec_weighted_sum(const Vec3f& a, const Vec3f& b, float wa, float wb);
Vec3f vec_weighted_diff(const Vec3f& a, const Vec3f& b, float wa, float wb);

} // namespace zrender
