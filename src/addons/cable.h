// The cable add-on's looks: deployed cables hang as simulated ropes drawn as camera-facing ribbons, with
// the plug in the wall and electric arcs while live; while the cable is held, two hands on springs hold
// plugs with a short slack rope between them.
//
//   CableEffect               one deployed cable as the client keeps it
//   CableRope                 one simulated rope (Verlet points pinned at the path points)
//   CableViewRig, HandPose    the first-person rig of one view slot, and a hand's placement
//   kMaxRopePath              the longest path a rope takes (longer ones keep plug and owner)
//   cable_rope_simulate(rope, path, length, time, gravity, hull)   reshape when needed, then one step
//   rope_ribbon_build(points, replacement, eye, texture, batch)    the rope's quads and one draw range
//   cable_hand_pose(grip, aim, side, mirrored)
//   cable_fx_update(rigs, slot, cables, time, view, services)      0, 2 or 4 view-model instances
//   cable_texture_build()     the 16 x 16 blue-grey stripe the ribbons are drawn with
//   CableOwner, CableWorldRope, CableFrame, cable_world_step(...)  the frame's world plugs, rope steps,
//                             arcs and the held slack rope
//   cable_ropes_draw(...)     every world rope (the local player's ending in the hand) and the slack rope
//   addon_line_range(texture, first, count, flags)   a draw range from its flags word
#pragma once

#include "src/addons/view_models.h"

#include "zcore/mathlib.h"
#include "zframe/render_types.h"
#include "zworld/hull.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorva::addons {

using zcore::Vec3;

struct CableEffect {
    std::vector<Vec3> bends; // from the plug towards the player
    Vec3 plug, direction, arc_end;
    float length = 0;
    uint8_t live = 0;
    uint8_t slot = 0; // the owner's entity is slot + 1
};

struct CableRope {
    std::vector<Vec3> points, previous;
    std::vector<uint32_t> anchors;
    std::vector<float> rest;
    double last_update = 0;
};

struct Spring {
    std::array<float, 2> position{}, velocity{};
};

struct CableViewRig {
    CableRope slack;
    double last_update = 0;
    Spring a, b, c;
    Vec3 previous_angles, previous_origin, previous_velocity;
    float hold = 0;
    Vec3 right_plug_front, right_plug_back, left_plug_back;
};

struct HandPose {
    float pitch = 0, yaw = 0, roll = 0;
    Vec3 position;
};

inline constexpr size_t kMaxRopePath = 96;
inline constexpr uint32_t kMaxRopeSegments = 95;

void cable_rope_simulate(CableRope& rope, std::span<const Vec3> path, float length, double time,
                         float gravity, const zworld::Hull* hull);

void rope_ribbon_build(std::span<const Vec3> points, std::optional<Vec3> replacement, Vec3 eye,
                       zframe::TextureId texture, zframe::LineBatch& batch);

HandPose cable_hand_pose(Vec3 grip, Vec3 aim, Vec3 side, bool mirrored);

std::vector<ModelInstance> cable_fx_update(std::vector<CableViewRig>& rigs, uint32_t slot,
                                           std::span<const CableEffect> cables, double time,
                                           const AddonView& view, AddonModelServices& services);

inline constexpr uint32_t kCableTextureSide = 16;
std::vector<uint8_t> cable_texture_build();

// The flags word of a draw range: blend in the low byte, then topology, soft and gel bytes.
zframe::LineRange addon_line_range(zframe::TextureId texture, uint32_t first, uint32_t count, uint32_t flags);

// An owner's entity as the frame sees it: present (its number below the client's entity count), its
// origin and yaw.
struct CableOwner {
    bool present = false;
    Vec3 origin;
    float yaw = 0;
};
struct CableWorldRope {
    uint8_t slot = 0;
    CableRope rope;
};

// What the frame's cable step reads: the client time, `sv_gravity`, the world hull (none without a map),
// the owners by slot, the local player's slot and whether it holds the cable (alive, not in
// intermission), and the bolt model when there is one.
struct CableFrame {
    double time = 0;
    float gravity = 0;
    const zworld::Hull* hull = nullptr;
    std::span<const CableOwner> owners; // by slot
    uint32_t local_slot = 0;
    bool local_holds_cable = false;
    std::optional<zframe::ModelId> bolt_model;
};

// Steps 2 to 4 of the frame's cable work: world plugs and arcs go to `instances` (which stops growing at
// 4096), world ropes are found or made by slot and stepped, and the held slack rope is carried and stepped.
void cable_world_step(std::vector<CableWorldRope>& ropes, std::vector<CableViewRig>& rigs,
                      std::span<const CableEffect> cables, const CableFrame& frame,
                      AddonModelServices& services, std::vector<ModelInstance>& instances);
void cable_ropes_draw(const std::vector<CableWorldRope>& ropes, const std::vector<CableViewRig>& rigs,
                      const CableFrame& frame, Vec3 eye, zframe::TextureId texture, zframe::LineBatch& batch);

} // namespace zorva::addons
