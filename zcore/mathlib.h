// Small numeric helpers shared by the network code, the VM and the collision world.
//
//   float_to_int(f)            truncate toward zero, NaN gives 0, saturate to the int32 range
//   Vec3                       three single-precision floats
//   angle_vectors(p, y, r)     forward, right and up unit vectors from pitch, yaw and roll in degrees
#pragma once

#include <cstdint>

namespace zcore {

// Every float-to-integer conversion of values that came from a file, the network or a game program goes
// through here: a plain cast of a NaN or an out-of-range float is undefined behaviour.
constexpr int32_t float_to_int(float f) {
    if (f != f) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

struct AngleVectors {
    Vec3 forward, right, up;
};

AngleVectors angle_vectors(float pitch, float yaw, float roll);

} // namespace zcore
