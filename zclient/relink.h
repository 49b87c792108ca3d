// Per-frame client time and entity relink.
//
//   cl_advance_time(state, dt)     time, relink, beams, light decay, particles
//   cl_relink_entities(state)      interpolate entities, entity lights and trails, list what to draw
//   cl_vore_trail(state, n)        the timed classic trail of kind 6 for one entity
#pragma once

#include "zclient/client_state.h"

namespace zclient {

// model_flags bits
inline constexpr uint32_t kModelRocket = 1;
inline constexpr uint32_t kModelGrenade = 2;
inline constexpr uint32_t kModelGib = 4;
inline constexpr uint32_t kModelRotate = 8;
inline constexpr uint32_t kModelTracer = 16;
inline constexpr uint32_t kModelZomGib = 32;
inline constexpr uint32_t kModelTracer2 = 64;
inline constexpr uint32_t kModelTracer3 = 128;

void cl_advance_time(ClientState& state, double frame_time);
void cl_relink_entities(ClientState& state);
void cl_vore_trail(ClientState& state, size_t entity);

// The angle quantised to 16 bits: times 65536/360, truncated, low 16 bits, back to degrees (0..360).
float quantise_angle(double degrees);

} // namespace zclient
