// The server's step of one host frame: command text, client commands, player movement, physics and the
// sends of every client.
//
//   sv_frame(sv, frame_time, freeze_physics)   the whole step; freeze skips only the physics
//   sv_player_move(ph, slot, s)                the movement command applied to the player's velocity
//   sv_player_dodge(ph, slot, s)               the dodge add-on
//   kMaxClientCommandsPerFrame                 string commands taken from one client in one frame
#pragma once

#include "zserver/physics.h"
#include "zserver/records.h"

#include <cstddef>
#include <cstdint>

namespace zserver {

// A client that floods string commands cannot hold the frame; the rest wait for the next frames.
inline constexpr size_t kMaxClientCommandsPerFrame = 64;
inline constexpr double kDodgeInterval = 0.8;

void sv_frame(Server& sv, double frame_time, bool freeze_physics);
void sv_player_move(SvPhysics& ph, uint64_t slot, const PhysicsSettings& s);
void sv_player_dodge(SvPhysics& ph, uint64_t slot, const PhysicsSettings& s);

} // namespace zserver
