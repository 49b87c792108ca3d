// MD5 meshes, baked with an optional animation into a vertex-animated model.
//
//   Md5Model                 the baked Md3Model plus mesh shaders, joint names and per-vertex joints
//   Md5Joint, Md5Vert, Md5Weight, Md5Mesh   the parsed mesh file
//   md5_read(mesh, anim)     the baked model or a FormatError of format "md5"
//   md5_joint_matrix         bind matrix from a position and an (unnormalised) quaternion
//   md5_quat_w               the quaternion's w completed from x, y, z (never positive)
//
// Nothing is skinned at draw time: every animation frame becomes one frame of packed vertices.
#pragma once

#include "zformats/izm_pose.h"
#include "zformats/md3.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zformats {

struct Md5Joint {
    std::string name;
    int64_t parent = -1; // -1 = root
    JointMatrix bind;    // model space
};

struct Md5Vert {
    float s = 0, t = 0;
    uint32_t weight_start = 0;
    uint32_t weight_count = 0;
};

struct Md5Weight {
    uint32_t joint = 0;
    float bias = 0;
    zcore::Vec3 offset; // the weight position already multiplied by the bias
};

struct Md5Mesh {
    std::string shader;
    std::vector<Md5Vert> verts;
    std::vector<std::array<uint32_t, 3>> tris;
    std::vector<Md5Weight> weights;
};

struct Md5Model {
    Md3Model model;                                   // one frame per animation frame, one surface per mesh
    std::vector<std::string> mesh_shaders;            // file order
    std::vector<std::string> joint_names;             // file order
    std::vector<std::vector<uint16_t>> vertex_joints; // per mesh, per vertex: joint of the strongest weight
};

// Baked data (vertex frames, joint matrices and the lists behind them) above this is refused with
// "model too large": the declared counts of a tiny text could otherwise ask for terabytes.
inline constexpr uint64_t kMd5MaxModelBytes = uint64_t{512} << 20;

FormatResult<Md5Model> md5_read(std::span<const uint8_t> mesh_text,
                                std::optional<std::span<const uint8_t>> anim_text = std::nullopt);

JointMatrix md5_joint_matrix(const zcore::Vec3& t, const std::array<float, 4>& q);
float md5_quat_w(const zcore::Vec3& q);

} // namespace zformats
