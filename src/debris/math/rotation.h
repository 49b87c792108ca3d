// Rotation and motion routines, and the normal index of a direction.
//
//   Mat3, Quat                      nine floats row by row (row r holds the r-th coordinate of the images
//                                   of the x, y and z axes); x, y, z, w with w the scalar part
//   entity_rotation_matrix(angles)  pitch, yaw, roll in degrees to an alias entity's rotation (pitch negated)
//   quat_to_matrix(q) / quat_from_matrix(m)
//   quat_extract_rotation(a, q, n)  the rotation closest to the rotation part of a, iterated from q
//   entity_velocity_estimate(origin, previous, latest, previous time)   a client entity's velocity
//   normal_index_table()            32768 cells of direction to the nearest MDL vertex normal, built once
//   mdl_normal_index(direction)     one lookup in that table
#pragma once

#include <array>
#include <cstdint>

namespace zorva::debris {

using Vec3f = std::array<float, 3>;
using Mat3 = std::array<float, 9>;
using Quat = std::array<float, 4>;

inline constexpr Quat kQuatIdentity = {0, 0, 0, 1};

Mat3 entity_rotation_matrix(const Vec3f& angles);
Mat3 quat_to_matrix(const Quat& q);
Quat quat_from_matrix(const Mat3& m);
void quat_extract_rotation(const Mat3& a, Quat& q, uint32_t iterations);
Vec3f entity_velocity_estimate(const Vec3f& origin, const Vec3f& previous_origin, double latest_time,
                               double previous_time);

inline constexpr uint32_t kNormalIndexCells = 32768;
// Safe against a first use from two threads at once.
const std::array<uint8_t, kNormalIndexCells>& normal_index_table();
uint8_t mdl_normal_index(const Vec3f& direction);

} // namespace zorva::debris
