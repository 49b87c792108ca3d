// Joint matrices and the baking of IZM poses into per-frame skinning matrices.
//
//   JointMatrix                  3x4 row-major affine transform, translation in m[3], m[7], m[11]
//   joint_matrix_identity / _multiply / _inverse / joint_local_matrix
//   pose_world_matrices          local matrices and parent indexes to world matrices
//   izm_bake_frames              frame-major list: every joint of frame 0, then frame 1, ...
#pragma once

#include "zformats/izm.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zformats {

struct JointMatrix {
    std::array<float, 12> m{};
};

JointMatrix joint_matrix_identity();
// a x b with the implied fourth row 0 0 0 1.
JointMatrix joint_matrix_multiply(const JointMatrix& a, const JointMatrix& b);
// Affine inverse; a degenerate or non-finite matrix inverts to the identity.
JointMatrix joint_matrix_inverse(const JointMatrix& a);
// Scale first, then the rotation of the normalised quaternion (x, y, z, w), then the translation. A
// quaternion of (near) zero length, or one that is not a number, is the identity rotation.
JointMatrix joint_local_matrix(const zcore::Vec3& translate, const std::array<float, 4>& rotate,
                               const zcore::Vec3& scale);

// World matrix per entry: local for roots (negative parent, its own index, or one past the list), else the
// parent's world matrix times the local one. Parents may follow their children; a cycle is cut where the
// walk closes on an entry still in progress.
std::vector<JointMatrix> pose_world_matrices(std::span<const JointMatrix> local,
                                             std::span<const int32_t> parents);
void pose_world_matrix_at(size_t i, std::span<const JointMatrix> local, std::span<const int32_t> parents,
                          std::vector<JointMatrix>& world, std::vector<uint8_t>& marks);

// F x J matrices carrying each vertex from the bind pose to frame f's pose; a single identity frame of
// max(J, 1) matrices when the model has no joints, no poses or no frames.
std::vector<JointMatrix> izm_bake_frames(const IzmModel& model);

} // namespace zformats
