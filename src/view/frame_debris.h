// The debris settings of the frame, gathered from the `r_debris` cvars for the debris update, and the
// debris drawn as the frame's instances.
//
//   DebrisSettings, debris_frame_settings(cvars, view_origin)   every field with its rule
//   debris_instances(system, out, packed)      the ragdolls (their packed poses appended to `packed`)
//                                              and the gibs as the frame's entity instances
#pragma once

#include "src/view/frame_view.h"

#include "zcore/cvar.h"
#include "zcore/mathlib.h"

#include <cstdint>
#include <vector>

namespace zorva::debris {
struct DebrisSystem;
}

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

// Nothing while the system is idle. Every piece is submitted: the renderer culls each instance against
// each view's frustum itself. A ragdoll is skinned again only when it moved.
void debris_instances(debris::DebrisSystem& system, std::vector<EntityInstance>& out,
                      std::vector<uint32_t>& packed);

} // namespace zorva::view
