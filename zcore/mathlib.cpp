#include "zcore/mathlib.h"

#include <cmath>
#include <numbers>

namespace zcore {

namespace {
struct SinCos {
    float s, c;
};
// The radian value is rounded to single precision before the sine and cosine are taken in double
// precision, so the vectors match what game programs have always seen.
SinCos sin_cos_degrees(float degrees) {
    const float r = static_cast<float>(static_cast<double>(degrees) * (std::numbers::pi / 180.0));
    return {static_cast<float>(std::sin(static_cast<double>(r))),
            static_cast<float>(std::cos(static_cast<double>(r)))};
}
} // namespace

AngleVectors angle_vectors(float pitch, float yaw, float roll) {
    const auto [sp, cp] = sin_cos_degrees(pitch);
    const auto [sy, cy] = sin_cos_degrees(yaw);
    const auto [sr, cr] = sin_cos_degrees(roll);
    AngleVectors v;
    v.forward = {cp * cy, cp * sy, -sp};
    v.right = {-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp};
    v.up = {cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp};
    return v;
}

} // namespace zcore
