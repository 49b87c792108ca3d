// Rigged weapon models in the weapon's own format, and the player model without its held weapons.
//
//   vwep_alias_encode(weapon, kept, posed, groups)   a rebuilt MDL whose frames mirror the player model's
//   vwep_body_without_parts(player, parts)           the classic player model without those parts
//   triangle_clear_of_joints(joints, table, tri)     fewer than two corners on the listed joints
//   vwep_body_without_joints(player, joints)         the MD5 replacement without those joints' triangles
#pragma once

#include "src/vwep/vwep_rig.h"

#include "zformats/md5_mesh.h"
#include "zformats/mdl.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zorva::vwep {

zformats::AliasModel vwep_alias_encode(const zformats::AliasModel& weapon, std::span<const uint8_t> kept,
                                       const PosedFrames& posed, std::span<const RigPoseGroup> groups);
zformats::AliasModel vwep_body_without_parts(const zformats::AliasModel& player,
                                             std::span<const std::vector<uint32_t>> parts);
bool triangle_clear_of_joints(std::span<const uint16_t> joints, std::span<const uint16_t> vertex_joints,
                              const std::array<int32_t, 3>& triangle);
zformats::Md3Model vwep_body_without_joints(const zformats::Md5Model& player,
                                            std::span<const uint16_t> joints);

} // namespace zorva::vwep
