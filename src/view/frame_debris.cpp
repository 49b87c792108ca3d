#include "src/view/frame_debris.h"

#include "src/view/frame_settings.h"
#include "src/view/view_settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zorva::view {

DebrisSettings debris_frame_settings(const zcore::CvarRegistry& cv, zcore::Vec3 view_origin) {
    DebrisSettings s;
    const float g = cvar_number(cv, "sv_gravity");
    s.gravity = g > 0 ? g : 800;
    const int32_t q = settings_round(cvar_number(cv, "r_debris_quality"));
    s.quality = q < 1 ? 0 : q == 1 ? 1 : 2;
    const float start = cvar_number(cv, "r_debris_ragdollstart");
    const float t = std::isfinite(start) ? std::trunc(start) : 0;
    s.ragdoll_start = t == 2 ? 2 : t == 1 ? 1 : 0;
    const float m = cvar_number(cv, "r_debris_maxragdolls");
    s.max_ragdolls = std::isnan(m) ? 1 : static_cast<uint64_t>(std::clamp(m, 1.0f, 128.0f));
    s.gibs = cvar_number(cv, "r_debris_gibs") != 0;
    s.shrapnel = cvar_number(cv, "r_debris_shrapnel") != 0;
    s.movers = cvar_number(cv, "r_debris_movers") != 0;
    const float f = cvar_number(cv, "r_debris_force");
    s.force = std::isnan(f) ? 0 : std::clamp(f, 0.0f, 6.0f);
    s.view_origin = view_origin;
    return s;
}

void StandInNotes::say(std::string_view name) {
    if (said.contains(name)) return;
    said.emplace(name);
    if (print) print(fmt::format("{} is not available yet\n", name));
}

void debris_update(StandInNotes& notes, bool enabled, const DebrisSettings&) {
    if (enabled) notes.say("debris_update");
}

} // namespace zorva::view
