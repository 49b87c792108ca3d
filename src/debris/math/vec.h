// Small vector helpers over zcore::Vec3, a plain record, for the client-side effect code (blood, debris,
// impacts and the add-on visuals).
//
//   a + b, a - b, a * s, dot, cross, length   the usual arithmetic
//   normalise(a)                              unit length, or zero for a zero or not finite length
//   finite(a)                                 every coordinate is finite
//   to_fx(a), from_fx(v)                      to and from the particle system's three floats
//
// They sit in namespace zorva, so that each effect library finds them unqualified from its own namespace.
// Beside Vec3 in zcore they would be found by argument-dependent lookup everywhere, and clash with the
// local helpers of the same names that other libraries keep.
#pragma once

#include "zcore/mathlib.h"

#include <array>
#include <cmath>

namespace zorva {

using zcore::Vec3;

constexpr Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
constexpr float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
inline Vec3 normalise(Vec3 a) {
    const float l = length(a);
    if (!(l > 0) || !std::isfinite(l)) return {};
    return a * (1.0f / l);
}
inline bool finite(Vec3 a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}
constexpr std::array<float, 3> to_fx(Vec3 v) {
    return {v.x, v.y, v.z};
}
constexpr Vec3 from_fx(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

} // namespace zorva
