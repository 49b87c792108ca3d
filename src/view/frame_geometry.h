// The small vector helpers of the frame's line, mark and hit-effect geometry, over zcore::Vec3, and the
// one way a line vertex is appended.
#pragma once

#include "zcore/mathlib.h"
#include "zframe/render_types.h"

#include <cmath>
#include <cstdint>

namespace zorva::view::geometry {

using zcore::Vec3;

inline Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 mul(Vec3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
inline Vec3 normalize_or_zero(Vec3 a) {
    const float l = length(a);
    return l > 0 ? mul(a, 1 / l) : Vec3{};
}
inline void vertex(zframe::LineBatch& b, Vec3 p, float u, float v, uint32_t colour) {
    b.vertices.push_back(zframe::LineVertex{{p.x, p.y, p.z}, {u, v}, colour});
}

} // namespace zorva::view::geometry
