// The debris settings of the frame, gathered from the `r_debris` cvars for the debris update.
//
//   DebrisSettings, debris_frame_settings(cvars, view_origin)   every field with its rule
//   (the debris update itself is the debris system's: effect_world_standins.h until it is part of the
//   program)
#pragma once

#include "src/view/effect_world_standins.h"

#include "zcore/cvar.h"
#include "zcore/mathlib.h"

#include <cstdint>

namespace zorva::view {

struct DebrisSettings {
    uint64_t max_ragdolls = 48; // 1..128
    float force = 1.25f;        // 0..6
    uint8_t quality = 1;        // 0, 1 or 2
    uint8_t ragdoll_start = 2;  // 0, 1 or 2
    uint8_t reserved_a = 0;
    uint8_t gibs = 1, shrapnel = 1, movers = 1;
    uint8_t reserved_b = 0;
    zcore::Vec3 view_origin;
    float gravity = 800;
};

DebrisSettings debris_frame_settings(const zcore::CvarRegistry& cvars, zcore::Vec3 view_origin);

} // namespace zorva::view
