// Entity rotations, quaternions, the rotation extraction, velocities and the normal index.
#include "src/debris/math/rotation.h"

#include "zformats/mdl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorva::debris {
namespace {

// Multiplies row by row, matching the layout of Mat3, so a transposed matrix would show up in the
// pitch check.
Vec3f times(const Mat3& m, const Vec3f& p) {
    return {m[0] * p[0] + m[1] * p[1] + m[2] * p[2], m[3] * p[0] + m[4] * p[1] + m[5] * p[2],
            m[6] * p[0] + m[7] * p[1] + m[8] * p[2]};
}

TEST(Rotation, ZeroAnglesAndPitch) {
    const Mat3 id = entity_rotation_matrix({0, 0, 0});
    const Mat3 expected = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(id[i], expected[i]);
    const Quat q = quat_from_matrix(id);
    // Exact comparison works here: the trace is 3, s is 4, and every term comes out without
    // rounding.
    EXPECT_EQ(q, kQuatIdentity);
    // The alias-model pitch enters negated: a positive pitch lifts the nose.
    const Vec3f x = times(entity_rotation_matrix({30, 0, 0}), {1, 0, 0});
    EXPECT_NEAR(x[2], 0.5f, 1e-6f);
    EXPECT_NEAR(x[0], std::sqrt(3.0f) / 2, 1e-6f);
}

// Matrices are compared rather than quaternions, because q and -q describe the same rotation. The
// first angles have a positive trace; the half turn in yaw has a trace of -1 and needs another
// branch.
TEST(Rotation, QuaternionsRoundTripEveryBranch) {
    for (const Vec3f& angles :
         {Vec3f{10, 20, 30}, Vec3f{0, 180, 0}, Vec3f{90, 0, 179}, Vec3f{-60, 250, 95}}) {
        const Mat3 m = entity_rotation_matrix(angles);
        const Mat3 back = quat_to_matrix(quat_from_matrix(m));
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(back[i], m[i], 1e-5f) << i;
    }
}

TEST(Rotation, ExtractionConvergesToARotationAndStopsAtOnceOnZero) {
    const Mat3 target = entity_rotation_matrix({25, -70, 40});
    Quat q = kQuatIdentity;
    // 200 is an upper limit; the loop ends sooner once a step falls below 1e-7.
    quat_extract_rotation(target, q, 200);
    const Mat3 got = quat_to_matrix(q);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], target[i], 1e-4f) << i;

    // A scaled rotation has the same rotation part.
    Mat3 scaled = target;
    for (float& v : scaled) v *= 3.5f;
    Quat qs = kQuatIdentity;
    quat_extract_rotation(scaled, qs, 200);
    const Mat3 got_scaled = quat_to_matrix(qs);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got_scaled[i], target[i], 1e-4f) << i;

    Quat start = quat_from_matrix(entity_rotation_matrix({5, 6, 7}));
    Quat kept = start;
    // With a zero matrix the angle is 0 and the loop breaks before q is written, so the start
    // value must come back bit for bit.
    quat_extract_rotation(Mat3{}, kept, 200);
    EXPECT_EQ(kept, start);
}

// Ten units in 0.1 s make 100 per second. The three zero cases are an interval of exactly 0.5,
// which is already outside, a jump just over 100, and no elapsed time.
TEST(Rotation, VelocityEstimate) {
    const Vec3f v = entity_velocity_estimate({10, 0, -5}, {0, 0, 0}, 1.1, 1.0);
    EXPECT_NEAR(v[0], 100.0f, 1e-3f);
    EXPECT_NEAR(v[2], -50.0f, 1e-3f);
    EXPECT_EQ(entity_velocity_estimate({10, 0, 0}, {0, 0, 0}, 1.5, 1.0), (Vec3f{0, 0, 0}));
    EXPECT_EQ(entity_velocity_estimate({100.5f, 0, 0}, {0, 0, 0}, 1.1, 1.0), (Vec3f{0, 0, 0}));
    EXPECT_EQ(entity_velocity_estimate({1, 0, 0}, {0, 0, 0}, 1.0, 1.0), (Vec3f{0, 0, 0}));
}

// A component of 0 lands in cell 16, 1 is held to cell 31, and NaN goes to cell 0.
TEST(NormalIndex, CellsAndTheTableAgreeWithTheNearestNormal) {
    const auto& table = normal_index_table();
    EXPECT_EQ(mdl_normal_index({0, 0, 1}), table[16 | 16 << 5 | 31 << 10]);
    EXPECT_EQ(mdl_normal_index({1, 0, 0}), table[31 | 16 << 5 | 16 << 10]);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(mdl_normal_index({nan, 0, 0}), table[0 | 16 << 5 | 16 << 10]);
    // Whatever order the normal table has, every lookup names the normal nearest to its direction.
    const auto normals = zformats::mdl_vertex_normals();
    for (const Vec3f& d : {Vec3f{0, 0, 1}, Vec3f{1, 0, 0}, Vec3f{0, -1, 0}, Vec3f{0.6f, 0.48f, -0.64f}}) {
        const auto& n = normals[mdl_normal_index(d)];
        float best = -2;
        for (const auto& m : normals) best = std::max(best, m.x * d[0] + m.y * d[1] + m.z * d[2]);
        // The table answers for the centre of a cell, not for d itself, so a slightly nearer
        // normal may exist; 0.1 allows for that.
        EXPECT_GT(n.x * d[0] + n.y * d[1] + n.z * d[2], best - 0.1f);
    }
    // Callers use the result as an index into the normals, as the loop above does, so no cell may
    // hold a value past their count.
    for (uint32_t i = 0; i < kNormalIndexCells; ++i) ASSERT_LT(table[i], zformats::kMdlVertexNormalCount);
}

} // namespace
} // namespace zorva::debris
