// The motion of debris pieces: fixed steps of gravity, liquid damping, collision, bounce and friction,
// a spin that turns the orientation, and rest; the moving brush entities of the frame, which carry what
// lies on them; and the blood trails of moving bleeding pieces.
//
//   quat_integrate(q, spin, dt)                    the orientation after dt of a world-space spin
//   debris_step(piece, gravity, collision, dt, low)   one fixed step of one piece
//   mover_contact_test(mover, delta, point, radius)   0 carried, 1 near, 2 unaffected
//   inline_model_index(name)                       the N of "*N" (an optional "+"), none otherwise
//   debris_movers_update(system, input, profile)   this frame's movers, and what they carry
//   debris_motion(system, input, profile)          the frame's fixed steps
//   debris_trails(system, client)                  the trails of moving bleeding pieces
#pragma once

#include "src/debris/debris.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorva::debris {

Quat quat_integrate(const Quat& q, Vec3 spin, float dt);
void debris_step(DebrisPiece& piece, float gravity, const DebrisCollision& collision, float dt,
                 bool low_quality);

enum MoverContact : uint8_t { kMoverCarried = 0, kMoverNear = 1, kMoverUnaffected = 2 };
uint8_t mover_contact_test(const DebrisMover& mover, Vec3 delta, Vec3 point, float radius);

std::optional<uint64_t> inline_model_index(std::string_view name);

void debris_movers_update(DebrisSystem& system, const DebrisFrameInput& input,
                          const DebrisQualityProfile& profile);
void debris_motion(DebrisSystem& system, const DebrisFrameInput& input, const DebrisQualityProfile& profile);
void debris_trails(DebrisSystem& system, zclient::ClientState& client);

// The source key of a piece's trail request: one per piece index.
inline constexpr uint32_t kDebrisTrailKey = 0x40000000u;

} // namespace zorva::debris
