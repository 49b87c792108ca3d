// Entity movement: the routines the physics frame applies by move type, and the player physics builds on.
//
//   kMoveResult*                    bits and special values of the slide move's result
//   sv_clip_velocity(in, n, ob)     the velocity clipped against a plane, tiny components zeroed
//   sv_add_gravity(ph, e, dt, g)    gravity, scaled by the entity's own gravity field when set
//   sv_check_velocity(ph, e, max)   NaN repair and clamping of velocity, NaN repair of origin
//   sv_impact(ph, a, b)             both touch functions
//   sv_fly_move(ph, e, t, step)     the slide move (at most four bumps)
//   sv_push_entity(ph, e, push)     a move along a vector with its impact
//   sv_physics_toss(ph, e, s)       fly, toss, bounce and missile entities
//   sv_cross_portal(ph, e, ...)     carries a toss move through an add-on portal
//   sv_check_water_transition       water type and level after a move, with the splash
#pragma once

#include "zserver/physics.h"

#include <optional>

namespace zserver {

inline constexpr int32_t kMoveResultFloor = 1, kMoveResultStep = 2, kMoveResultTrapped = 3,
                         kMoveResultStuck = 7;

zcore::Vec3 sv_clip_velocity(zcore::Vec3 in, zcore::Vec3 normal, float overbounce);

void sv_add_gravity(SvPhysics& ph, uint32_t e, double frame_time, float gravity);
void sv_check_velocity(SvPhysics& ph, uint32_t e, float max_velocity);
void sv_check_water_transition(SvPhysics& ph, uint32_t e);
void sv_impact(SvPhysics& ph, uint32_t a, uint32_t b);
int32_t sv_fly_move(SvPhysics& ph, uint32_t e, float time, zworld::Trace* step_trace);
zworld::Trace sv_push_entity(SvPhysics& ph, uint32_t e, zcore::Vec3 push);
void sv_physics_toss(SvPhysics& ph, uint32_t e, const PhysicsSettings& s);
std::optional<zcore::Vec3> sv_cross_portal(SvPhysics& ph, uint32_t e, zcore::Vec3 start, zcore::Vec3 move,
                                           const zworld::Trace& trace);

} // namespace zserver
