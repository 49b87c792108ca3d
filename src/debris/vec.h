// Small vector helpers for the debris code (zcore::Vec3 is a plain record).
#pragma once

#include "zcore/mathlib.h"

#include <cmath>

namespace zorva::debris {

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
inline float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
// Zero for a zero (or not finite) length.
inline Vec3 normalise(Vec3 a) {
    const float l = length(a);
    if (!(l > 0) || !std::isfinite(l)) return {};
    return a * (1.0f / l);
}
inline bool finite(Vec3 a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

} // namespace zorva::debris
