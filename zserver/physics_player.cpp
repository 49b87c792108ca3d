// The physics of player edicts: water level, stuck recovery, the walk with its stair step, wall friction
// and the unstick nudges.
#include "zserver/move.h"
#include "zserver/physics.h"
#include "zserver/server.h"
#include "zworld/vec.h"

#include <array>
#include <cmath>

namespace zserver {

using zcore::Vec3;
using zworld::vadd;
using zworld::vdot;

namespace {

// Think for the move types whose own think may free the player; false when it did.
bool think_keeps(SvPhysics& ph, uint32_t e, const PhysicsSettings& s) {
    sv_think_if_due(ph, e, s);
    return ph.in_use(e);
}

} // namespace

// Returns false when the player's think freed it or the move type is not one handled here; both
// paths skip the final link, which must not run on a freed edict.
bool sv_physics_client(SvPhysics& ph, uint32_t e, const PhysicsSettings& s) {
    const EntityFieldOffsets& f = ph.f();
    sv_check_velocity(ph, e, s.max_velocity);
    switch (ph.integer(e, f.movetype)) {
    case kMoveTypeNone:
        if (!think_keeps(ph, e, s)) return false;
        break;
    case kMoveTypeWalk:
        if (!think_keeps(ph, e, s)) return false;
        sv_player_water_level(ph, e);
        // Gravity applies at water levels 0 and 1 only, so the level has to be refreshed first.
        // From level 2 up, or during a water jump, the vertical speed is left alone.
        if (!(ph.num(e, f.waterlevel) > 1.0f) && !(ph.flags(e) & kEdictFlagWaterJump))
            sv_add_gravity(ph, e, s.frame_time, s.gravity);
        // Recovery comes before the walk so that the slide starts from a free position whenever
        // one can be found.
        sv_player_stuck_recovery(ph, e);
        sv_player_walk(ph, e, s);
        break;
    case kMoveTypeFly:
        if (!think_keeps(ph, e, s)) return false;
        sv_fly_move(ph, e, static_cast<float>(s.frame_time), nullptr);
        break;
    case kMoveTypeToss:
    case kMoveTypeBounce:
    case kMoveTypeBounceMissile:
        sv_physics_toss(ph, e, s);
        break;
    case kMoveTypeNoclip:
        if (!think_keeps(ph, e, s)) return false;
        // The origin is advanced directly, with no trace, so nothing blocks this move.
        ph.set_vec(e, f.origin,
                   zworld::vma(ph.vec(e, f.origin), static_cast<float>(s.frame_time), ph.vec(e, f.velocity)));
        break;
    default:
        return false;
    }
    ph.link(e, true);
    return true;
}

void sv_player_water_level(SvPhysics& ph, uint32_t e) {
    const EntityFieldOffsets& f = ph.f();
    ph.set_num(e, f.waterlevel, 0.0f);
    ph.set_num(e, f.watertype, static_cast<float>(zworld::kContentsEmpty));
    Vec3 o = ph.vec(e, f.origin);
    Vec3 mins = ph.vec(e, f.mins), maxs = ph.vec(e, f.maxs);
    auto contents = [&](float z) { return zworld::world_point_contents(ph.world(), {o.x, o.y, z}); };
    int32_t c = contents(o.z + mins.z + 1.0f);
    // Contents values at or below kContentsWater count as liquid; a greater one leaves the level
    // and type reset above.
    if (c > zworld::kContentsWater) return;
    ph.set_num(e, f.watertype, static_cast<float>(c));
    ph.set_num(e, f.waterlevel, 1.0f);
    if (contents(o.z + (mins.z + maxs.z) * 0.5f) > zworld::kContentsWater) return;
    ph.set_num(e, f.waterlevel, 2.0f);
    if (contents(o.z + ph.vec(e, f.view_ofs).z) > zworld::kContentsWater) return;
    ph.set_num(e, f.waterlevel, 3.0f);
}

void sv_player_stuck_recovery(SvPhysics& ph, uint32_t e) {
    const EntityFieldOffsets& f = ph.f();
    if (!ph.test_position(e).stuck) {
        // Only a position that tested free is remembered, which makes oldorigin a usable retreat
        // below.
        ph.set_vec(e, f.oldorigin, ph.vec(e, f.origin));
        return;
    }
    Vec3 org = ph.vec(e, f.origin);
    ph.set_vec(e, f.origin, ph.vec(e, f.oldorigin));
    if (!ph.test_position(e).stuck) {
        ph.link(e, true);
        return;
    }
    // Tries up to 162 spots around the stuck origin, 3 by 3 at each height from 0 to 17 units, so
    // the lowest free spot wins.
    for (int z = 0; z < 18; ++z)
        for (int x = -1; x <= 1; ++x)
            for (int y = -1; y <= 1; ++y) {
                ph.set_vec(e, f.origin,
                           {org.x + static_cast<float>(x), org.y + static_cast<float>(y),
                            org.z + static_cast<float>(z)});
                if (!ph.test_position(e).stuck) {
                    ph.link(e, true);
                    return;
                }
            }
    ph.set_vec(e, f.origin, org);
}

void sv_player_walk(SvPhysics& ph, uint32_t e, const PhysicsSettings& s) {
    const EntityFieldOffsets& f = ph.f();
    bool was_on_ground = (ph.flags(e) & kEdictFlagOnGround) != 0;
    // The flag must be read before it is cleared, since the step test below asks about the ground
    // state at the start of the move.
    ph.set_flags(e, ph.flags(e) & ~kEdictFlagOnGround);
    Vec3 oldorg = ph.vec(e, f.origin);
    Vec3 oldvel = ph.vec(e, f.velocity);
    auto dt = static_cast<float>(s.frame_time);

    zworld::Trace step{};
    int32_t clip = sv_fly_move(ph, e, dt, &step);
    if (!(clip & kMoveResultStep)) return;
    // A player in the air may climb a step only when at least its feet are in liquid.
    if (!was_on_ground && ph.num(e, f.waterlevel) == 0.0f) return;
    if (ph.integer(e, f.movetype) != kMoveTypeWalk || s.no_step || (ph.flags(e) & kEdictFlagWaterJump))
        return;

    // The plain slide's result is kept as the fallback if the raised attempt finds no floor to
    // stand on.
    Vec3 nostep_org = ph.vec(e, f.origin);
    Vec3 nostep_vel = ph.vec(e, f.velocity);
    ph.set_vec(e, f.origin, oldorg);

    sv_push_entity(ph, e, {0, 0, 18});
    // The second slide is purely horizontal; the original vertical speed is accounted for in the
    // push down.
    ph.set_vec(e, f.velocity, {oldvel.x, oldvel.y, 0});
    clip = sv_fly_move(ph, e, dt, &step);

    Vec3 now = ph.vec(e, f.origin);
    // Blocked, with under 1/32 unit gained on both axes.
    if (clip != 0 && std::fabs(oldorg.y - now.y) < 0.03125f && std::fabs(oldorg.x - now.x) < 0.03125f)
        clip = sv_try_unstick(ph, e, oldvel.x, oldvel.y);
    if (clip & kMoveResultStep) sv_wall_friction(ph, e, step);

    // Undoes the 18 unit raise and adds the frame's own vertical travel: at dt 0.05 and oldvel.z
    // -40 the push is -2 - 18 = -20.
    zworld::Trace down = sv_push_entity(ph, e, {0, 0, dt * oldvel.z - 18.0f});
    // A normal z above 0.7 means a slope of less than about 45 degrees.
    if (down.plane_normal.z > 0.7f) {
        if (ph.integer(e, f.solid) == zworld::kSolidBsp) {
            ph.set_flags(e, ph.flags(e) | kEdictFlagOnGround);
            ph.set_word(e, f.groundentity, down.entity.value_or(0));
        }
    } else {
        ph.set_vec(e, f.origin, nostep_org);
        ph.set_vec(e, f.velocity, nostep_vel);
    }
}

// Slows a player who faces the wall. Looking straight in gives d = -1 + 0.5 = -0.5: with normal
// (-1, 0, 0), velocity (200, 100) loses its x part and halves the rest to (0, 50). Vertical speed
// is untouched.
void sv_wall_friction(SvPhysics& ph, uint32_t e, const zworld::Trace& step) {
    const EntityFieldOffsets& f = ph.f();
    Vec3 va = ph.vec(e, f.v_angle);
    Vec3 forward = zcore::angle_vectors(va.x, va.y, va.z).forward;
    float d = vdot(step.plane_normal, forward) + 0.5f;
    if (d >= 0.0f) return;
    Vec3 v = ph.vec(e, f.velocity);
    float i = vdot(step.plane_normal, v);
    v.x = (v.x - step.plane_normal.x * i) * (1.0f + d);
    v.y = (v.y - step.plane_normal.y * i) * (1.0f + d);
    ph.set_vec(e, f.velocity, v);
}

int32_t sv_try_unstick(SvPhysics& ph, uint32_t e, float old_vx, float old_vy) {
    static constexpr std::array<std::array<float, 2>, 8> kNudges{
        {{2, 0}, {0, 2}, {-2, 0}, {0, -2}, {2, 2}, {-2, 2}, {2, -2}, {-2, -2}}};
    const EntityFieldOffsets& f = ph.f();
    Vec3 oldorg = ph.vec(e, f.origin);
    for (const auto& n : kNudges) {
        sv_push_entity(ph, e, {n[0], n[1], 0});
        ph.set_vec(e, f.velocity, {old_vx, old_vy, 0});
        // This trace stays local, so the caller's step trace is still that of its own slide.
        zworld::Trace own{};
        int32_t clip = sv_fly_move(ph, e, 0.1f, &own);
        Vec3 now = ph.vec(e, f.origin);
        // A nudge alone shifts at most 2 units per axis, so passing 4 shows that the slide itself
        // got free.
        if (std::fabs(oldorg.y - now.y) > 4.0f || std::fabs(oldorg.x - now.x) > 4.0f) return clip;
        // Each nudge starts from the same spot, so failed tries do not add up.
        ph.set_vec(e, f.origin, oldorg);
    }
    ph.set_vec(e, f.velocity, {});
    return kMoveResultStuck;
}

} // namespace zserver
