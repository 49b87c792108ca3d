// View maths: sizes, axes, matrices and frustum planes. Every float-derived size saturates, so a NaN or a
// huge value from a frame description stays a defined size.
#include "zrender/view.h"

#include "zrender/numeric.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zrender {

namespace {

// Radians per degree, kept in double so that angles are converted before any rounding to float.
constexpr double kDegrees = std::numbers::pi / 180.0;

float dot(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Rounded to nearest (halves away from zero), saturated to u32.
uint32_t round_u32(double v) {
    return saturate_u32(std::round(v));
}

// The result lies in 1..side. Raising the upper bound to at least 1 keeps std::clamp's bounds in
// order, so a side of 0 yields 1.
uint32_t clamp_side(uint32_t v, uint32_t side) {
    return std::clamp<uint32_t>(v, 1, std::max(side, 1u));
}

} // namespace

// Takes the status rows off the height, then scales by target over drawable. A 1920 x 1080 view
// with 48 status rows, going from a 1920 x 1080 drawable to a 960 x 540 target, gets 960 x 516.
std::pair<uint32_t, uint32_t> view_render_size(uint32_t width, uint32_t height, uint32_t status_rows,
                                               uint32_t drawable_width, uint32_t drawable_height,
                                               uint32_t target_width, uint32_t target_height) {
    // The subtraction is unsigned and would wrap, so more status rows than height leaves 0 rows,
    // which clamp_side then raises to 1.
    uint32_t rows = status_rows > height ? 0 : height - status_rows;
    // Converting to double before the product keeps two large 32-bit sizes from wrapping.
    uint32_t w = round_u32(double(width) * target_width / std::max(drawable_width, 1u));
    uint32_t h = round_u32(double(rows) * target_height / std::max(drawable_height, 1u));
    return {clamp_side(w, target_width), clamp_side(h, target_height)};
}

std::pair<uint32_t, uint32_t> size_rescale(uint32_t w, uint32_t h, std::pair<uint32_t, uint32_t> from,
                                           std::pair<uint32_t, uint32_t> to) {
    uint32_t rw = round_u32(double(w) * to.first / std::max(from.first, 1u));
    uint32_t rh = round_u32(double(h) * to.second / std::max(from.second, 1u));
    return {clamp_side(rw, to.first), clamp_side(rh, to.second)};
}

// Zero angles give forward (1, 0, 0), right (0, -1, 0) and up (0, 0, 1). Positive pitch tilts
// forward down: at 90 degrees its z is -1.
Axes angles_to_axes(const Vec3f& angles) {
    double p = angles[0] * kDegrees, y = angles[1] * kDegrees, r = angles[2] * kDegrees;
    float cp = float(std::cos(p)), sp = float(std::sin(p));
    float cy = float(std::cos(y)), sy = float(std::sin(y));
    float cr = float(std::cos(r)), sr = float(std::sin(r));
    Axes a;
    a.forward = {cp * cy, cp * sy, -sp};
    a.right = {cr * sy - sr * sp * cy, -sr * sp * sy - cr * cy, -sr * cp};
    a.up = {cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp};
    return a;
}

// Element (row, c) sits at c * 4 + row, and the product applies b to a vector first, then a.
Mat4 mat4_mul(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            out[c * 4 + row] = s;
        }
    return out;
}

uint32_t pack_rgba8(float r, float g, float b, float a) {
    auto channel = [](float v) {
        // std::clamp would hand a NaN through, and converting that to an integer is undefined.
        float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        // Adding a half before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
        return static_cast<uint32_t>(c * 255.0f + 0.5f);
    };
    return channel(r) | channel(g) << 8 | channel(b) << 16 | channel(a) << 24;
}

// The field of view is the full horizontal angle at a 4:3 size; other aspect ratios change tan_x
// alone. At 90 degrees t is 0.75, so without the wobble 4:3 gives (1, 0.75) and 16:9 gives (1.333,
// 0.75).
std::pair<float, float> view_tangents(const zframe::ViewDesc& view, uint32_t w, uint32_t h) {
    // NaN fails both comparisons and so becomes the 1-degree minimum.
    float f = view.fov >= 1.0f ? std::min(view.fov, 179.0f) : 1.0f;
    float t = float(std::tan(f * std::numbers::pi / 360.0)) * 0.75f;
    float hf = 1, vf = 1;
    // g swings 0.03 either way, so the horizontal factor moves through 0.94..1.00 while the
    // vertical one moves oppositely through 1.00..1.06.
    if (view.kind == 2) {
        float g = 0.03f * float(std::sin(1.5 * double(view.time)));
        // An infinite or NaN time makes the sine NaN; zero leaves the steady 0.97 and 1.03.
        if (!std::isfinite(g)) g = 0;
        hf = 0.97f + g;
        vf = 1.03f - g;
    }
    float wf = float(std::max(w, 1u)), hf_side = float(std::max(h, 1u));
    return {(wf / hf_side) * t * hf, t * vf};
}

ViewMatrices view_matrices(const zframe::ViewDesc& view, uint32_t w, uint32_t h) {
    ViewMatrices m;
    auto [tx, ty] = view_tangents(view, w, h);
    m.tan_x = tx;
    m.tan_y = ty;
    m.axes = angles_to_axes(view.angles);
    const Vec3f& f = m.axes.forward;
    const Vec3f& r = m.axes.right;
    const Vec3f& u = m.axes.up;
    const Vec3f& o = view.origin;
    // Rows: right, -up, forward (x right, y down, z forward).
    m.view = {r[0], -u[0], f[0], 0, r[1],       -u[1],     f[1],       0,
              r[2], -u[2], f[2], 0, -dot(r, o), dot(u, o), -dot(f, o), 1};
    // With w equal to the forward distance z, depth is a + b / z: 0 at the near plane of 4 and 1
    // at the far plane of 65536.
    const float a = kFarPlane / (kFarPlane - kNearPlane);
    const float b = -kNearPlane * kFarPlane / (kFarPlane - kNearPlane);
    // In column-major order the 1 after a lands in the bottom row, which copies view z into clip w
    // for the perspective divide.
    m.projection = {1.0f / tx, 0, 0, 0, 0, 1.0f / ty, 0, 0, 0, 0, a, 1, 0, 0, b, 0};
    m.view_projection = mat4_mul(m.projection, m.view);
    // Each plane passes through the eye, and dot(n, p) + d is the signed distance of p, positive
    // inside the view. The floor on the length prevents a division by zero.
    auto plane = [&](const Vec3f& n0) {
        float len = std::max(std::sqrt(dot(n0, n0)), 0.000001f);
        Vec3f n{n0[0] / len, n0[1] / len, n0[2] / len};
        return std::array<float, 4>{n[0], n[1], n[2], -dot(n, o)};
    };
    auto combine = [](const Vec3f& a3, const Vec3f& b3, float s) {
        return Vec3f{a3[0] + b3[0] * s, a3[1] + b3[1] * s, a3[2] + b3[2] * s};
    };
    // The order is left, right, top, bottom. With tan_x 1, a point 2 to the left and 1 ahead gives
    // (1 - 2) / sqrt(2) on the left plane, so it is outside.
    m.frustum.planes[0] = plane(combine(f, r, 1.0f / tx));
    m.frustum.planes[1] = plane(combine(f, r, -1.0f / tx));
    m.frustum.planes[2] = plane(combine(f, u, -1.0f / ty));
    m.frustum.planes[3] = plane(combine(f, u, 1.0f / ty));
    return m;
}

Frustum view_frustum_planes(const zframe::ViewDesc& view, uint32_t w, uint32_t h) {
    return view_matrices(view, w, h).frustum;
}

namespace {

// The view is taken to cover the whole drawable, and the target is the drawable times the scale.
// 1280 x 720 at 1.5 with 48 status rows has a 1920 x 1080 target and so a 1920 x 1008 view.
std::pair<uint32_t, uint32_t> host_render_size(const zframe::ViewDesc& view, uint32_t dw, uint32_t dh,
                                               float scale) {
    float s = std::isnan(scale) ? 1.0f : std::clamp(scale, 0.25f, 2.0f);
    auto side = [&](uint32_t d) {
        return std::clamp<uint32_t>(round_u32(double(std::max(d, 1u)) * s), 1, 16384);
    };
    uint32_t tw = side(dw), th = side(dh);
    return view_render_size(dw, dh, view.status_rows, dw, dh, tw, th);
}

} // namespace

// Returns the four side planes, not a matrix, for the size host_render_size derives.
Frustum view_projection_for_size(const zframe::ViewDesc& view, uint32_t drawable_width,
                                 uint32_t drawable_height, float scale) {
    auto [w, h] = host_render_size(view, drawable_width, drawable_height, scale);
    return view_frustum_planes(view, w, h);
}

std::pair<float, float> view_fov_tangents(const zframe::ViewDesc& view, uint32_t drawable_width,
                                          uint32_t drawable_height, float scale) {
    auto [w, h] = host_render_size(view, drawable_width, drawable_height, scale);
    return view_tangents(view, w, h);
}

// A box symmetric about the origin with these extents contains the given one: -16..24 on an axis
// gives 24.
Vec3f box_abs_extents(const Vec3f& mins, const Vec3f& maxs) {
    Vec3f out;
    for (int i = 0; i < 3; ++i) out[i] = std::max(std::fabs(mins[i]), std::fabs(maxs[i]));
    return out;
}

Vec3f box_mins_offset(const Vec3f& mins, const Vec3f& origin) {
    return {mins[0] + origin[0], mins[1] + origin[1], mins[2] + origin[2]};
}

Vec3f box_maxs_offset(const Vec3f& maxs, const Vec3f& origin) {
    return {maxs[0] + origin[0], maxs[1] + origin[1], maxs[2] + origin[2]};
}

Vec3f box_center(const Vec3f& mins, const Vec3f& maxs) {
    return {(mins[0] + maxs[0]) / 2, (mins[1] + maxs[1]) / 2, (mins[2] + maxs[2]) / 2};
}

Vec3f box_half_size(const Vec3f& mins, const Vec3f& maxs) {
    return {(maxs[0] - mins[0]) / 2, (maxs[1] - mins[1]) / 2, (maxs[2] - mins[2]) / 2};
}

// Column-major like Mat4: element (row, c) sits at 3 * c + row.
Vec3f mat3_mul_vec(const std::array<float, 9>& m, const Vec3f& v) {
    Vec3f out;
    for (int row = 0; row < 3; ++row) out[row] = m[row] * v[0] + m[3 + row] * v[1] + m[6 + row] * v[2];
    return out;
}

Vec3f vec_weighted_sum(const Vec3f& a, const Vec3f& b, float wa, float wb) {
    return {a[0] * wa + b[0] * wb, a[1] * wa + b[1] * wb, a[2] * wa + b[2] * wb};
}

// The first argument is the one subtracted: the result is b * wb - a * wa.
Vec3f vec_weighted_diff(const Vec3f& a, const Vec3f& b, float wa, float wb) {
    return {b[0] * wb - a[0] * wa, b[1] * wb - a[1] * wa, b[2] * wb - a[2] * wa};
}

} // namespace zrender
