// MD5 animations: the hierarchy matched against the mesh skeleton, and per-frame model-space matrices.
//
//   Md5AnimFrames              frame_count frames of one matrix per mesh joint, frame after frame
//   md5_read_animation         parses and checks the animation text against the mesh joints
//   md5_joint_parents          the mesh joints' parents (none for a root)
//   md5_pose_order             joints ordered parents first, or none on a cycle
//   md5_compose_frames         local matrices to model space along that order
#pragma once

#include "zformats/md5_mesh.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace zformats {

struct Md5AnimFrames {
    uint32_t frame_count = 0;
    std::vector<JointMatrix> matrices; // frame_count x joint count
};

// The bytes the caller bakes apart from the joint matrices: fixed_bytes once, per_frame_bytes per frame.
// Together with frame_count x joints x 48 they must stay within kMd5MaxModelBytes.
struct Md5BakeCost {
    uint64_t fixed_bytes = 0;
    uint64_t per_frame_bytes = 0;
};

FormatResult<Md5AnimFrames> md5_read_animation(std::span<const uint8_t> text,
                                               std::span<const Md5Joint> joints, Md5BakeCost cost);

std::vector<std::optional<size_t>> md5_joint_parents(std::span<const Md5Joint> joints);
std::optional<std::vector<size_t>> md5_pose_order(std::span<const std::optional<size_t>> parents);
void md5_compose_frames(std::span<JointMatrix> matrices, size_t joint_count,
                        std::span<const std::optional<size_t>> parents, std::span<const size_t> order);

// True when the cost of frame_count frames passes kMd5MaxModelBytes.
bool md5_too_large(Md5BakeCost cost, uint64_t frame_count, uint64_t joint_count);

} // namespace zformats
