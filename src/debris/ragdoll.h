// Ragdolls: a dead monster's frame cut into up to 12 clusters of vertices (the links), tied by distance
// constraints along shared triangle edges, moved as Verlet point masses against the map and the movers,
// oriented by matching their neighbours' rest offsets, and skinned back into a pre-posed frame.
//
//   RigConstraint, RagdollRig, RagdollRigKey   the shared rig of one model row, frame and link setting
//   ragdoll_rig_build(info, frame, links)      the rig, or none for a frame that cannot carry one
//   Ragdoll, RagdollPose                       one body and its last skinned pose
//   ragdoll_state_new(...)                     the moving state of a new body
//   ragdoll_start(system, input, profile, entity, info, result, now)   a body from an entity, or nothing
//   ragdoll_evict(system, client)              the body with the least life goes
//   ragdoll_release(system, client, index)     a body leaves; its entity stays hidden as a corpse while
//                                              it shows a death frame, else shows again
//   ragdoll_step(ragdoll, collision, gravity, profile)   one fixed step
//   ragdoll_life_update(system, client, dt)    the countdown and the removals of one frame
//   ragdoll_pose(ragdoll, reach)               the skinned, packed pose when it moved
//   ragdoll_link_distance / _nearest_link / _recent_hit_find / _burst_hits   the shot queries
#pragma once

#include "src/debris/debris.h"
#include "src/debris/ragdoll_records.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zorva::debris {

inline constexpr std::size_t kMaxRagdollLinks = 12;

std::shared_ptr<const RagdollRig> ragdoll_rig_build(const DebrisModelInfo& info, int32_t frame,
                                                    uint32_t setting);

void ragdoll_state_new(Ragdoll& r, std::shared_ptr<const RagdollRig> rig, Vec3 origin, Vec3 angles,
                       Vec3 velocity, float step, const zworld::HullModel* hulls);
// Runs for a start candidate of the scan with the ragdolls switch on; `entity` is above the client slots.
void ragdoll_start(DebrisSystem& system, const DebrisFrameInput& input, const DebrisQualityProfile& profile,
                   uint64_t entity, const std::shared_ptr<const DebrisModelInfo>& info,
                   const DebrisModelResult& result, double now);
void ragdoll_release(DebrisSystem& system, zclient::ClientState& client, std::size_t index);
void ragdoll_evict(DebrisSystem& system, zclient::ClientState& client);
void ragdoll_step(Ragdoll& r, const DebrisCollision& collision, float gravity,
                  const DebrisQualityProfile& profile);
void ragdoll_life_update(DebrisSystem& system, zclient::ClientState& client, float dt);
// The pose of this frame (rebuilt only when the body moved); none once it has faded out.
const RagdollPose* ragdoll_pose(Ragdoll& r);
float ragdoll_fade(const Ragdoll& r);

float ragdoll_link_distance(const Ragdoll& r, std::size_t link, Vec3 start, Vec3 direction, float length);
struct NearestLink {
    std::size_t link = 0;
    float distance = 0;
};
std::optional<NearestLink> ragdoll_nearest_link(const Ragdoll& r, Vec3 start, Vec3 end);
std::optional<double> ragdoll_recent_hit_find(const Ragdoll& r, const std::vector<HitMark>& hits, double now);
std::vector<HitMark> ragdoll_burst_hits(const Ragdoll& r, const std::vector<HitMark>& hits, double now);

} // namespace zorva::debris
