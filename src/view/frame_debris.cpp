/*
 * Turns console variables into bounded debris settings, and live debris into entity instances for
 * the frame. Ragdolls go out first as kind 1, each pointing at its pose by an offset into
 * `packed`; pieces follow as kind 0 with a model, angles and frame. Both output vectors are only
 * appended to, so entries already there keep their offsets.
 */
#include "src/view/frame_debris.h"

#include "src/debris/debris.h"
#include "src/debris/ragdoll.h"
#include "src/view/frame_settings.h"
#include "src/view/view_settings.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

DebrisSettings debris_frame_settings(const zcore::CvarRegistry& cv, zcore::Vec3 view_origin) {
    DebrisSettings s;
    const float g = cvar_number(cv, "sv_gravity");
    // Zero, negative and NaN gravity all fail this test and give 800.
    s.gravity = g > 0 ? g : 800;
    const int32_t q = settings_round(cvar_number(cv, "r_debris_quality"));
    s.quality = q < 1 ? 0 : q == 1 ? 1 : 2;
    const float start = cvar_number(cv, "r_debris_ragdollstart");
    // Truncated, not rounded or clamped: 1.9 selects 1, while 3 matches neither mode and falls to
    // 0.
    const float t = std::isfinite(start) ? std::trunc(start) : 0;
    s.ragdoll_start = t == 2 ? 2 : t == 1 ? 1 : 0;
    const float m = cvar_number(cv, "r_debris_maxragdolls");
    // NaN is caught first because clamp would pass it through, and converting it to an integer is
    // undefined.
    s.max_ragdolls = std::isnan(m) ? 1 : static_cast<uint64_t>(std::clamp(m, 1.0f, 128.0f));
    s.gibs = cvar_number(cv, "r_debris_gibs") != 0;
    s.shrapnel = cvar_number(cv, "r_debris_shrapnel") != 0;
    s.movers = cvar_number(cv, "r_debris_movers") != 0;
    const float f = cvar_number(cv, "r_debris_force");
    s.force = std::isnan(f) ? 0 : std::clamp(f, 0.0f, 6.0f);
    s.view_origin = view_origin;
    return s;
}

void debris_instances(debris::DebrisSystem& system, std::vector<EntityInstance>& out,
                      std::vector<uint32_t>& packed) {
    if (!system.active) return;
    for (debris::Ragdoll& r : system.ragdolls) {
        const float fade = debris::ragdoll_fade(r);
        // Written as a negation so that a NaN fade is skipped too.
        if (!(fade > 0)) continue;
        const debris::RagdollPose* pose = debris::ragdoll_pose(r);
        if (!pose) continue;
        EntityInstance e;
        e.kind = 1;
        // Must be read before the insert below: with 300 words already packed, this pose starts at
        // 300.
        e.first_packed = static_cast<uint32_t>(std::min<std::size_t>(packed.size(), UINT32_MAX));
        packed.insert(packed.end(), pose->packed.begin(), pose->packed.end());
        e.quant_origin = pose->origin;
        e.quant_step = pose->scale;
        e.radius = pose->radius;
        e.model = r.model;
        e.origin = pose->centre;
        e.skin = r.skin;
        e.alpha = fade * r.alpha;
        e.scale = 0;
        e.entity = static_cast<uint32_t>(std::min<uint64_t>(r.entity, UINT32_MAX));
        e.has_colours = r.has_colours;
        e.colours = r.colours;
        out.push_back(e);
    }
    for (const debris::DebrisPiece& p : system.pieces) {
        EntityInstance e;
        e.kind = 0;
        e.model = p.model;
        e.origin = p.position;
        e.angles = debris::debris_piece_angles(p);
        // Equal frames leave nothing to interpolate.
        e.frame = e.old_frame = static_cast<int32_t>(std::min<uint32_t>(p.frame, INT32_MAX));
        e.frame_blend = 1;
        e.skin = static_cast<int32_t>(std::min<uint32_t>(p.skin, INT32_MAX));
        // A piece fades out over its last second of life.
        e.alpha = std::isnan(p.life) ? 0 : std::clamp(p.life, 0.0f, 1.0f);
        e.scale = 0;
        e.entity = p.origin_kind == 1 ? static_cast<uint32_t>(std::min<uint64_t>(p.entity, UINT32_MAX)) : 0;
        out.push_back(e);
    }
}

} // namespace zorva::view
