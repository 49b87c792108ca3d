// Camera placement: one player's camera moved from the eye to where the camera mode wants it.
//
//   kCameraClearance ...            the wall clearance, aim probe length, shortest aim and smoothing time
//   camera_trace(world, a, b)       a point trace through the world's first hull, stopped short of walls
//   camera_place(...)               the placement itself, on plain values (the benchmark and tests use it)
//   view_camera_place(host, split, index, camera, dt)   the same for player 1 or a split player
#pragma once

#include "src/program/settings.h"
#include "src/program/split.h"

#include "zworld/hull.h"

#include <cstddef>

namespace zorva::program {

inline constexpr float kCameraClearance = 4;
inline constexpr float kCameraAimProbe = 8192;
inline constexpr float kCameraAimMin = 128;
inline constexpr float kCameraAimSmoothing = 0.12f;

// With no world the end point is reached unchanged.
zcore::Vec3 camera_trace(const zworld::HullModel* world, zcore::Vec3 start, zcore::Vec3 end);

// False when the camera was left alone for an intermission (the caller then keeps no last camera).
bool camera_place(const ChaseSettings& chase, const zworld::HullModel* world, bool intermission,
                  PlayerView& view, Camera& camera, float frame_time);

// `index` names a split player when `split` is set and must then be below their number.
void view_camera_place(Host& host, bool split, std::size_t index, Camera& camera, float frame_time);

} // namespace zorva::program
