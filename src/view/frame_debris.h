// The debris settings of the frame, gathered from the `r_debris` cvars for the debris update, and the
// stand-in update of an effects port that has no debris system.
//
//   DebrisSettings, debris_frame_settings(cvars, view_origin)   every field with its rule
//   StandInNotes                        the stand-in's "NAME is not available yet", said once
//   debris_update(notes, enabled, settings)   moves nothing; says so only with debris on
//   debris_instances(system, out, packed)      the ragdolls (their packed poses appended to `packed`)
//                                              and the gibs as the frame's entity instances
#pragma once

#include "src/view/frame_view.h"

#include "zcore/cvar.h"
#include "zcore/mathlib.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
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

struct StandInNotes {
    std::set<std::string, std::less<>> said;
    std::function<void(std::string_view)> print;
    void say(std::string_view name);
};

void debris_update(StandInNotes& notes, bool enabled, const DebrisSettings& settings);

// Nothing while the system is idle. Every piece is submitted: the renderer culls each instance against
// each view's frustum itself. A ragdoll is skinned again only when it moved.
void debris_instances(debris::DebrisSystem& system, std::vector<EntityInstance>& out,
                      std::vector<uint32_t>& packed);

} // namespace zorva::view
