// The visible-weapon rig and the rigged weapon models it builds.
//
//   RigPose, RigPoseGroup        the held gun's rotation and translation per player frame, by frame group
//   VwepRig                      one per rig kind (0 classic player model, 1 its MD5 replacement)
//   VwepWeaponDesc, vwep_weapon_key(desc)   what is rigged, and its cache key
//   VwepRigCache                 rigs by kind and finished weapon models by (kind, key), failures included
//   mesh_split_parts(count, triangles)      the connected parts of a triangle mesh, longest first
//   mesh_frame_vertices(groups, positions, normals)   vertices posed for every player frame
//   vwep_rig_build(cache, kind, weapon, fs, port)     the rigged weapon model, built once per key
#pragma once

#include "src/debris/math/rotation.h"
#include "src/view/model_port.h"

#include "zcore/fs.h"
#include "zformats/mdl.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zorva::vwep {

using debris::Mat3;
using debris::Vec3f;

struct RigPose {
    std::string name;
    Mat3 rotation{};
    Vec3f translation{};
};

struct RigPoseGroup {
    std::vector<float> intervals;
    std::vector<RigPose> poses;
};

struct VwepRig {
    std::optional<std::vector<RigPoseGroup>> poses; // absent: this kind cannot be rigged
    std::vector<uint8_t> axe_group, death_group;    // per pose group
    Vec3f anchor{};
    zframe::ModelId body_model = 0;             // without the gun and the axe
    zframe::ModelId body_model_gun_removed = 0; // without the gun
};

struct VwepWeaponDesc {
    std::string model_path;
    float scale = 0.75f;
    Vec3f offset{};
    uint8_t from_view_model = 0;
    friend bool operator==(const VwepWeaponDesc&, const VwepWeaponDesc&) = default;
};

struct WeaponBuild {
    uint32_t ok = 0;
    zframe::ModelId model = 0;
};

struct VwepRigCache {
    std::map<uint8_t, VwepRig> rigs;
    std::map<std::pair<uint8_t, std::string>, WeaponBuild> weapon_models;
};

std::string vwep_weapon_key(const VwepWeaponDesc& desc);

// Triangles naming a vertex at or beyond the count are left out of every part.
std::vector<std::vector<uint32_t>> mesh_split_parts(uint32_t vertex_count,
                                                    std::span<const zformats::AliasTriangle> triangles);

struct PosedVertex {
    Vec3f position{}, normal{};
};
using PosedFrames = std::vector<std::vector<std::vector<PosedVertex>>>; // group, pose, vertex
PosedFrames mesh_frame_vertices(std::span<const RigPoseGroup> groups, std::span<const Vec3f> positions,
                                std::span<const Vec3f> normals);

std::optional<zframe::ModelId> vwep_rig_build(VwepRigCache& cache, uint8_t kind, const VwepWeaponDesc& weapon,
                                              const zcore::SearchPath& fs, view::ModelRenderPort& port);

} // namespace zorva::vwep
