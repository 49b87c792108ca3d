// Small vector helpers for the blood code (zcore::Vec3 is a plain record).
#pragma once

#include "zcore/mathlib.h"
#include "zpart/records.h"

#include <cmath>

namespace zorva::blood {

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
// Zero for a zero (or not finite) length.
inline Vec3 normalise(Vec3 a) {
    const float l = length(a);
    if (!(l > 0) || !std::isfinite(l)) return {};
    return a * (1.0f / l);
}
constexpr zpart::Vec3 fx(Vec3 v) {
    return {v.x, v.y, v.z};
}
constexpr Vec3 from_fx(const zpart::Vec3& v) {
    return {v[0], v[1], v[2]};
}

} // namespace zorva::blood
