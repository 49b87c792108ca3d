// The records of a ragdoll (ragdoll.h has what builds and moves them): the shared rig of one model row,
// frame and link setting, and one body with its last skinned pose.
#pragma once

#include "src/debris/math/rotation.h"

#include "zcore/mathlib.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace zorva::debris {

struct RigConstraint {
    float rest = 0;
    uint8_t a = 0, b = 0;
    uint8_t kind = 1; // 1 neighbours, 0 second neighbours
};

struct RagdollRig {
    std::vector<zcore::Vec3> rest_vertices, rest_normals;
    std::vector<uint16_t> bindings; // primary link in the low byte, secondary in the high byte
    std::vector<float> weights;     // of the primary link
    std::vector<zcore::Vec3> links; // rest positions
    std::vector<float> radii;
    std::vector<RigConstraint> constraints;
    std::vector<std::vector<uint8_t>> neighbours;
    float reach = 0;
};

struct RagdollRigKey {
    uint64_t model_row = 0;
    int32_t frame = 0;
    uint64_t setting = 0;
    friend bool operator==(const RagdollRigKey&, const RagdollRigKey&) = default;
};

struct RagdollRigKeyHash {
    std::size_t operator()(const RagdollRigKey& k) const {
        return std::hash<uint64_t>()(k.model_row * 1000003u ^ static_cast<uint32_t>(k.frame) * 131u ^
                                     k.setting);
    }
};

struct RagdollPose {
    std::vector<zcore::Vec3> vertices;
    std::vector<uint32_t> packed; // x | y << 8 | z << 16 | normal index << 24
    zcore::Vec3 origin, scale;
    zcore::Vec3 centre;
    float radius = 0;
};

struct Ragdoll {
    std::vector<zcore::Vec3> positions, previous;
    std::vector<Quat> orientations;
    std::vector<float> radii;
    RagdollPose pose;
    std::shared_ptr<const RagdollRig> rig;
    float step = 1.0f / 45;
    float sleep_timer = 0;
    uint8_t asleep = 0, pose_dirty = 1;
    uint64_t entity = 0, model_row = 0;
    uint32_t model = 0;
    int32_t skin = 0;
    float alpha = 1;
    float life = std::numeric_limits<float>::infinity();
    uint8_t has_colours = 0;
    uint16_t colours = 0;
    struct GibMark {
        bool set = false;
        double due = 0;
        zcore::Vec3 centre;
    } gib_mark;
};

} // namespace zorva::debris
