// The visible weapons of an MD5 replacement: the player's rig measured from its "gun" joint, and the
// rebuilt vertex-animated mesh of a weapon that has an MD5 replacement of its own.
//
//   vwep_md5_rig_create(fs, port)    the enhanced rig (no poses when the replacement cannot be rigged)
//   md5_first_frame(weapon)          a weapon's first-frame vertices, surface after surface, with the base
//                                    of every surface and its triangles on those running indices
//   vwep_mesh_encode(weapon, kept, bases, posed, groups)   one mesh frame per player frame group, or
//                                    nothing when a group has no pose to take
#pragma once

#include "src/view/model_port.h"
#include "src/vwep/vwep_rig.h"

#include "zcore/fs.h"
#include "zformats/md5_mesh.h"
#include "zformats/mdl.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorva::vwep {

VwepRig vwep_md5_rig_create(const zcore::SearchPath& fs, view::ModelRenderPort& port);

struct Md5FirstFrame {
    std::vector<Vec3f> positions, normals;
    std::vector<uint32_t> bases;                    // per surface
    std::vector<zformats::AliasTriangle> triangles; // corners offset by their surface's base
};
// The weapon must be consistent (every corner below its surface's vertex count, every frame complete).
Md5FirstFrame md5_first_frame(const zformats::Md5Model& weapon);

std::optional<zformats::Md3Model> vwep_mesh_encode(const zformats::Md5Model& weapon,
                                                   std::span<const uint8_t> kept,
                                                   std::span<const uint32_t> bases, const PosedFrames& posed,
                                                   std::span<const RigPoseGroup> groups);

} // namespace zorva::vwep
