// Small vector helpers of the runtime (internal to zpart).
#pragma once

#include "zpart/records.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zpart::vec {

inline Vec3 add(const Vec3& a, const Vec3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 mul(const Vec3& a, float k) {
    return {a[0] * k, a[1] * k, a[2] * k};
}
inline Vec3 mad(const Vec3& a, const Vec3& b, float k) {
    // Returns a + b * k, the step used to move a point along a direction.
    return {a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k};
}
inline float dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    // Operand order sets the sign: x cross y gives +z, y cross x gives -z.
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float length(const Vec3& a) {
    return std::sqrt(dot(a, a));
}
// Zero for a zero (or non-finite) vector.
inline Vec3 normalize(const Vec3& a) {
    float l = length(a);
    // The negated test also catches a NaN length, and an infinite one would otherwise scale finite
    // components to zero or produce NaN.
    if (!(l > 0) || !std::isfinite(l)) return {0, 0, 0};
    return mul(a, 1.0f / l);
}

// Saturating conversion toward zero, NaN as 0.
inline int64_t trunc_i64(double v) {
    if (std::isnan(v)) return 0;
    // The limits are tested first because casting a double outside the int64 range is undefined.
    // Within it, 2.9 gives 2 and -2.9 gives -2.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

inline uint64_t particle_cap(uint64_t setting) {
    // Limits the setting to 1 through 262144, so a setting of 0 still allows one particle.
    uint64_t v = setting < 262144 ? setting : 262144;
    return v == 0 ? 1 : v;
}

} // namespace zpart::vec
