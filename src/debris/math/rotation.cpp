/*
 * Converts between angles, matrices and quaternions, pulls the rotation out of a general matrix,
 * estimates velocities and maps directions to normal indices. Quaternions coming from a matrix or
 * an extraction step are normalised before use, since quat_to_matrix expects unit length. Several
 * range checks are written as a negated comparison, so that NaN fails them and takes the fallback.
 * The only lasting state is the normal table, filled on first use.
 */
#include "src/debris/math/rotation.h"

#include "zformats/mdl.h"

#include <algorithm>
#include <cmath>

namespace zorva::debris {

namespace {

constexpr float kDegToRad = 0.017453292f;

Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3f& a, const Vec3f& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3f column(const Mat3& m, int c) {
    return {m[c], m[3 + c], m[6 + c]};
}

// The product applies b first and then a.
Quat quat_mul(const Quat& a, const Quat& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// A length that is nearly zero or NaN yields the identity instead of a division by it.
Quat normalised(const Quat& q) {
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(len >= 1e-12f)) return kQuatIdentity;
    return {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
}

// Splits -1..1 into 32 cells: 0 falls in cell 16 and 0.6 in cell 25. Exactly 1 would give 32,
// hence the min. NaN passes through the clamp and must be caught before the cast to an integer,
// which is undefined for it.
uint32_t cell_of(float c) {
    const float v = (std::clamp(c, -1.0f, 1.0f) + 1.0f) * 0.5f * 32.0f;
    if (!(v >= 0.0f)) return 0; // negative or NaN
    return std::min<uint32_t>(static_cast<uint32_t>(v), 31);
}

} // namespace

// Rolls about x first, then pitches about y, then yaws about z. A yaw of 90 alone carries the x
// axis onto y.
Mat3 entity_rotation_matrix(const Vec3f& angles) {
    const float p = -angles[0] * kDegToRad, y = angles[1] * kDegToRad, r = angles[2] * kDegToRad;
    const float cp = std::cos(p), sp = std::sin(p), cy = std::cos(y), sy = std::sin(y), cr = std::cos(r),
                sr = std::sin(r);
    return {cp * cy,
            sr * sp * cy - cr * sy,
            cr * sp * cy + sr * sy,
            cp * sy,
            sr * sp * sy + cr * cy,
            cr * sp * sy - sr * cy,
            -sp,
            sr * cp,
            cr * cp};
}

Mat3 quat_to_matrix(const Quat& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
}

// Each branch divides by four times a component that is large in that case, which keeps s away
// from zero for a rotation matrix. A half turn about z has the diagonal -1, -1, 1 and a trace of
// -1, so the last branch runs with s = 4 and z = 1.
Quat quat_from_matrix(const Mat3& m) {
    const auto at = [&](int r, int c) { return m[r * 3 + c]; };
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    Quat q;
    if (trace > 0) {
        const float s = 2 * std::sqrt(trace + 1);
        q = {(at(2, 1) - at(1, 2)) / s, (at(0, 2) - at(2, 0)) / s, (at(1, 0) - at(0, 1)) / s, s / 4};
    } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
        const float s = 2 * std::sqrt(1 + at(0, 0) - at(1, 1) - at(2, 2));
        q = {s / 4, (at(0, 1) + at(1, 0)) / s, (at(0, 2) + at(2, 0)) / s, (at(2, 1) - at(1, 2)) / s};
    } else if (at(1, 1) > at(2, 2)) {
        const float s = 2 * std::sqrt(1 + at(1, 1) - at(0, 0) - at(2, 2));
        q = {(at(0, 1) + at(1, 0)) / s, s / 4, (at(1, 2) + at(2, 1)) / s, (at(0, 2) - at(2, 0)) / s};
    } else {
        const float s = 2 * std::sqrt(1 + at(2, 2) - at(0, 0) - at(1, 1));
        q = {(at(0, 2) + at(2, 0)) / s, (at(1, 2) + at(2, 1)) / s, s / 4, (at(1, 0) - at(0, 1)) / s};
    }
    return normalised(q);
}

// q is both the starting guess and the result, so a close guess needs fewer passes. Each pass sums
// the cross products of the current axes with the columns of a, which gives an axis and an angle
// to turn by. If only a 30 degree turn about z is missing, w is 1 / 2.732 = 0.366 rad, about 21
// degrees, and the next pass works on the rest.
void quat_extract_rotation(const Mat3& a, Quat& q, uint32_t iterations) {
    const Vec3f a0 = column(a, 0), a1 = column(a, 1), a2 = column(a, 2);
    for (uint32_t i = 0; i < iterations; ++i) {
        const Mat3 m = quat_to_matrix(q);
        const Vec3f r0 = column(m, 0), r1 = column(m, 1), r2 = column(m, 2);
        const Vec3f c0 = cross(r0, a0), c1 = cross(r1, a1), c2 = cross(r2, a2);
        // Scaling a scales this sum and the cross products alike, so it cancels out. The small
        // term avoids 0 / 0 for a zero matrix.
        const float denom = std::fabs(dot(r0, a0) + dot(r1, a1) + dot(r2, a2)) + 1e-9f;
        const Vec3f w = {(c0[0] + c1[0] + c2[0]) / denom, (c0[1] + c1[1] + c2[1]) / denom,
                         (c0[2] + c1[2] + c2[2]) / denom};
        const float angle = std::sqrt(dot(w, w));
        if (!(angle >= 1e-7f)) break; // zero, tiny or NaN: nothing left to turn
        const float s = std::sin(angle * 0.5f) / angle, c = std::cos(angle * 0.5f);
        // The step is multiplied on the left because w is expressed in the outer frame, not in the
        // frame of q.
        q = normalised(quat_mul({w[0] * s, w[1] * s, w[2] * s, c}, q));
    }
}

// Gives zero unless the interval is at least 0.001 and below 0.5. A move of more than 100 on one
// axis zeroes the whole vector, including axes already computed.
Vec3f entity_velocity_estimate(const Vec3f& origin, const Vec3f& previous_origin, double latest_time,
                               double previous_time) {
    const double dt = latest_time - previous_time;
    if (!(dt >= 0.001 && dt < 0.5)) return {0, 0, 0};
    Vec3f v{};
    for (int i = 0; i < 3; ++i) {
        const float d = origin[i] - previous_origin[i];
        if (!(std::fabs(d) <= 100.0f)) return {0, 0, 0};
        v[i] = static_cast<float>(d / dt);
    }
    return v;
}

const std::array<uint8_t, kNormalIndexCells>& normal_index_table() {
    static const std::array<uint8_t, kNormalIndexCells> table = [] {
        std::array<uint8_t, kNormalIndexCells> t{};
        const auto normals = zformats::mdl_vertex_normals();
        for (uint32_t i = 0; i < kNormalIndexCells; ++i) {
            // The index holds x in the low five bits, then y, then z. Cell centres are odd
            // multiples of 1/32, never zero, so the length below cannot be zero.
            Vec3f d = {((i & 31) + 0.5f) / 16.0f - 1.0f, (((i >> 5) & 31) + 0.5f) / 16.0f - 1.0f,
                       ((i >> 10) + 0.5f) / 16.0f - 1.0f};
            const float len = std::sqrt(dot(d, d));
            for (float& c : d) c /= len;
            // Lies below any dot product of unit vectors, so the first normal is always taken; on
            // a tie the lower index stays.
            float best = -2.0f;
            uint8_t best_index = 0;
            for (size_t k = 0; k < normals.size(); ++k) {
                const float p = d[0] * normals[k].x + d[1] * normals[k].y + d[2] * normals[k].z;
                if (p > best) {
                    best = p;
                    best_index = static_cast<uint8_t>(k);
                }
            }
            t[i] = best_index;
        }
        return t;
    }();
    return table;
}

// Expects a direction of about unit length, as components beyond -1..1 are clamped one by one. {0,
// 0, 1} gives cells 16, 16, 31 and index 32272.
uint8_t mdl_normal_index(const Vec3f& n) {
    const uint32_t index = cell_of(n[0]) | cell_of(n[1]) << 5 | cell_of(n[2]) << 10;
    return normal_index_table()[index];
}

} // namespace zorva::debris
