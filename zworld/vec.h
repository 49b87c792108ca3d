// Small vector arithmetic on zcore::Vec3 used by the collision code.
#pragma once

#include "zcore/mathlib.h"

#include <cmath>

namespace zworld {

using zcore::Vec3;

constexpr Vec3 vadd(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vec3 vsub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vec3 vscale(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
constexpr Vec3 vma(Vec3 a, float s, Vec3 b) {
    return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}
constexpr float vdot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vec3 vcross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vec3 vmin(Vec3 a, Vec3 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vec3 vmax(Vec3 a, Vec3 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
inline float vlength(Vec3 a) {
    return std::sqrt(vdot(a, a));
}
// A zero vector stays zero.
inline Vec3 vnormalize(Vec3 a) {
    float len = vlength(a);
    return len > 0 ? vscale(a, 1.0f / len) : a;
}
// The dot product taken in double precision from single-precision inputs, rounded once at the end.
inline float vdot_minus_d(Vec3 a, Vec3 b, float d) {
    double s =
        static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
    return static_cast<float>(s - d);
}

} // namespace zworld
