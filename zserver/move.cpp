/*
 * Carries out entity movement: the single push, the slide along surfaces, and the tossed-object
 * frame that adds thinking, gravity, portals, bouncing and coming to rest. A push stores the new
 * origin and links the entity before touch functions run, while sv_fly_move does not link and
 * leaves that to its caller. Touch and think functions may remove the entity or change its fields,
 * so code that goes on afterwards checks in_use first. sv_cross_portal sits between the trace and
 * the push of a toss and either takes over the move or leaves the entity where it started.
 */
#include "zserver/move.h"

#include "zserver/addons.h"
#include "zserver/messages.h"
#include "zserver/server.h"
#include "zworld/vec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace zserver {

using zcore::Vec3;
using zworld::vadd;
using zworld::vcross;
using zworld::vdot;
using zworld::vma;
using zworld::vscale;
using zworld::vsub;

namespace {

// The trace kind of a push: missiles use the missile box, non-solid entities only meet brush models.
uint8_t push_trace_kind(SvPhysics& ph, uint32_t e) {
    // The missile test comes first, so a flying missile uses its own trace kind even when it is
    // not solid.
    if (ph.integer(e, ph.f().movetype) == kMoveTypeFlyMissile) return zworld::kMoveMissile;
    int32_t solid = ph.integer(e, ph.f().solid);
    if (solid == zworld::kSolidNot || solid == zworld::kSolidTrigger) return zworld::kMoveNoMonsters;
    return zworld::kMoveNormal;
}

// Only traces and moves nothing, which lets sv_physics_toss offer the result to sv_cross_portal
// before committing to it.
zworld::Trace push_trace(SvPhysics& ph, uint32_t e, Vec3 push) {
    Vec3 origin = ph.vec(e, ph.f().origin);
    return ph.move(origin, ph.vec(e, ph.f().mins), ph.vec(e, ph.f().maxs), vadd(origin, push),
                   push_trace_kind(ph, e), e);
}

// Moves e to the end of a push trace and runs the impact.
void finish_push(SvPhysics& ph, uint32_t e, const zworld::Trace& trace) {
    // Origin and link come before the impact, so touch functions see the entity where it ended up.
    ph.set_vec(e, ph.f().origin, trace.endpos);
    ph.link(e, true);
    if (trace.entity) sv_impact(ph, e, *trace.entity);
}

// Truncates toward zero and then wraps negatives: -45.7 becomes -45 and then 315.
float trunc_degrees(double radians) {
    double d = std::trunc(radians * 180.0 / std::numbers::pi);
    return static_cast<float>(d < 0 ? d + 360.0 : d);
}

} // namespace

// Removes the part of the velocity that runs into the plane, times overbounce. Falling at -200
// onto a floor gives 0 with overbounce 1 and +100 with 1.5. Components under 0.1 are dropped so
// that leftovers do not make the entity creep.
Vec3 sv_clip_velocity(Vec3 in, Vec3 normal, float overbounce) {
    float backoff = vdot(in, normal) * overbounce;
    Vec3 out = vsub(in, vscale(normal, backoff));
    for (int i = 0; i < 3; ++i)
        if (std::fabs(out[i]) < 0.1f) out[i] = 0.0f;
    return out;
}

void sv_add_gravity(SvPhysics& ph, uint32_t e, double frame_time, float gravity) {
    // A gravity factor of 0 counts as unset and means normal gravity, so a program cannot use 0 to
    // switch it off.
    float g = 1.0f;
    if (ph.f().gravity.present) {
        float own = ph.num(e, ph.f().gravity.offset);
        if (own != 0.0f) g = own;
    }
    Vec3 v = ph.vec(e, ph.f().velocity);
    double z = static_cast<double>(v.z) - frame_time * (static_cast<double>(g) * gravity);
    // A program may set any gravity factor; past the float range the result is infinite, as single
    // precision arithmetic would give, and the velocity check clamps it later.
    constexpr double kMax = std::numeric_limits<float>::max();
    v.z = z > kMax ? std::numeric_limits<float>::infinity()
                   : (z < -kMax ? -std::numeric_limits<float>::infinity() : static_cast<float>(z));
    ph.set_vec(e, ph.f().velocity, v);
}

// The limit holds per axis, so a diagonal velocity can be faster than max_velocity. The origin is
// only cleared of NaN and not limited.
void sv_check_velocity(SvPhysics& ph, uint32_t e, float max_velocity) {
    Vec3 v = ph.vec(e, ph.f().velocity);
    Vec3 o = ph.vec(e, ph.f().origin);
    for (int i = 0; i < 3; ++i) {
        // NaN must go first, since it compares false with both limits and would slip through the
        // clamp.
        if (std::isnan(v[i])) v[i] = 0.0f;
        if (v[i] > max_velocity)
            v[i] = max_velocity;
        else if (v[i] < -max_velocity)
            v[i] = -max_velocity;
        if (std::isnan(o[i])) o[i] = 0.0f;
    }
    ph.set_vec(e, ph.f().velocity, v);
    ph.set_vec(e, ph.f().origin, o);
}

// Runs both touch functions, a's first. The fields of b are read after that, so a touch function
// that makes b non-solid or clears its touch keeps b's from running.
void sv_impact(SvPhysics& ph, uint32_t a, uint32_t b) {
    ph.set_global_float(ph.g().time, static_cast<float>(ph.vm().vm_time));
    if (ph.word(a, ph.f().touch) != 0 && ph.integer(a, ph.f().solid) != zworld::kSolidNot)
        sv_run_touch(ph, a, b);
    if (ph.word(b, ph.f().touch) != 0 && ph.integer(b, ph.f().solid) != zworld::kSolidNot)
        sv_run_touch(ph, b, a);
}

// Moves for the given time in up to four traces, turning the velocity along what it hits. The
// result combines floor and step bits, or is the trapped or stuck value alone. step_trace, if
// given, receives the last hit on a vertical surface.
int32_t sv_fly_move(SvPhysics& ph, uint32_t e, float time, zworld::Trace* step_trace) {
    const EntityFieldOffsets& f = ph.f();
    Vec3 primal = ph.vec(e, f.velocity);
    // slide is the velocity at the last point where progress was made. Planes met since then clip
    // this one and not an already clipped result, so errors do not pile up.
    Vec3 slide = primal;
    float time_left = time;
    int32_t blocked = 0;
    std::array<Vec3, 4> planes{};
    size_t num_planes = 0;

    for (int bump = 0; bump < 4; ++bump) {
        Vec3 vel = ph.vec(e, f.velocity);
        if (vel.x == 0.0f && vel.y == 0.0f && vel.z == 0.0f) return blocked;
        Vec3 origin = ph.vec(e, f.origin);
        zworld::Trace trace = ph.move(origin, ph.vec(e, f.mins), ph.vec(e, f.maxs),
                                      vma(origin, time_left, vel), zworld::kMoveNormal, e);
        // Inside solid the velocity is cleared, or gravity would keep building it up while the
        // entity cannot move.
        if (trace.allsolid) {
            ph.set_vec(e, f.velocity, {});
            return kMoveResultTrapped;
        }
        // After real progress the earlier planes are behind the entity and no longer limit it.
        if (trace.fraction > 0.0f) {
            ph.set_vec(e, f.origin, trace.endpos);
            slide = vel;
            num_planes = 0;
        }
        if (trace.fraction == 1.0f) return blocked;

        uint32_t hit = trace.entity.value_or(0);
        // A normal z above 0.7 is a slope of up to about 45 degrees. Only a brush-solid entity
        // becomes ground; landing on another kind still sets the floor bit.
        if (trace.plane_normal.z > 0.7f) {
            blocked |= kMoveResultFloor;
            if (ph.integer(hit, f.solid) == zworld::kSolidBsp) {
                ph.set_flags(e, ph.flags(e) | kEdictFlagOnGround);
                ph.set_word(e, f.groundentity, hit);
            }
        }
        if (trace.plane_normal.z == 0.0f) {
            blocked |= kMoveResultStep;
            if (step_trace) *step_trace = trace;
        }
        sv_impact(ph, e, hit);
        if (!ph.in_use(e)) return blocked;

        // With 0.1 seconds left and a hit at fraction 0.25, 0.075 remain.
        time_left -= time_left * trace.fraction;
        if (num_planes < planes.size()) planes[num_planes++] = trace.plane_normal;

        bool accepted = false;
        Vec3 new_velocity;
        // Looks for one plane whose clipped velocity does not run into any of the others. With a
        // single plane the first try is accepted.
        for (size_t i = 0; i < num_planes && !accepted; ++i) {
            new_velocity = sv_clip_velocity(slide, planes[i], 1.0f);
            accepted = true;
            for (size_t j = 0; j < num_planes; ++j)
                if (j != i && vdot(new_velocity, planes[j]) < 0.0f) {
                    accepted = false;
                    break;
                }
        }
        if (accepted) {
            ph.set_vec(e, f.velocity, new_velocity);
        } else if (num_planes == 2) {
            // Two planes that both block leave only the line where they meet, and the cross
            // product gives its direction.
            Vec3 dir = vcross(planes[0], planes[1]);
            ph.set_vec(e, f.velocity, vscale(dir, vdot(dir, ph.vec(e, f.velocity))));
        } else {
            // Three or more planes with no way along them form a corner, so the entity stops.
            ph.set_vec(e, f.velocity, {});
            return kMoveResultStuck;
        }
        // A velocity turned against or square to the starting one ends the move, which avoids
        // jitter in sloping corners.
        if (vdot(ph.vec(e, f.velocity), primal) <= 0.0f) {
            ph.set_vec(e, f.velocity, {});
            return blocked;
        }
    }
    return blocked;
}

// One straight push with no sliding. The touch functions have already run on return, so check that
// the entity is still in use before touching it again.
zworld::Trace sv_push_entity(SvPhysics& ph, uint32_t e, Vec3 push) {
    zworld::Trace trace = push_trace(ph, e, push);
    finish_push(ph, e, trace);
    return trace;
}

void sv_physics_toss(SvPhysics& ph, uint32_t e, const PhysicsSettings& s) {
    const EntityFieldOffsets& f = ph.f();
    sv_think_if_due(ph, e, s);
    if (!ph.in_use(e)) return;
    // A resting entity still thinks but skips the rest of the frame until something clears its
    // on-ground flag.
    if (ph.flags(e) & kEdictFlagOnGround) return;

    // Read after the think, which may have changed it. The same value decides the bounce below,
    // even if a touch function changes the field.
    int32_t type = ph.integer(e, f.movetype);
    sv_check_velocity(ph, e, s.max_velocity);
    // Gravity comes after the clamp, so the fall speed can pass the limit by one frame's worth
    // until the next check.
    if (type != kMoveTypeFly && type != kMoveTypeFlyMissile) sv_add_gravity(ph, e, s.frame_time, s.gravity);

    auto dt = static_cast<float>(s.frame_time);
    ph.set_vec(e, f.angles, vma(ph.vec(e, f.angles), dt, ph.vec(e, f.avelocity)));

    Vec3 move = vscale(ph.vec(e, f.velocity), dt);
    zworld::Trace trace;
    // Up to four portal crossings are followed in a frame; what is left then goes as a plain push.
    // Without the cap, portals facing each other could keep the loop going.
    for (int crossings = 0;; ++crossings) {
        if (crossings == 4) {
            trace = sv_push_entity(ph, e, move);
            break;
        }
        Vec3 start = ph.vec(e, f.origin);
        trace = push_trace(ph, e, move);
        std::optional<Vec3> rest = sv_cross_portal(ph, e, start, move, trace);
        if (!rest) {
            finish_push(ph, e, trace);
            break;
        }
        // The entity already stands at the exit, so the next trace starts there with the remaining
        // move.
        move = *rest;
    }

    if (trace.fraction == 1.0f || !ph.in_use(e)) return;
    // A bouncing entity returns half its speed into the surface; others keep only the motion along
    // it.
    float overbounce = type == kMoveTypeBounce ? 1.5f : 1.0f;
    Vec3 v = sv_clip_velocity(ph.vec(e, f.velocity), trace.plane_normal, overbounce);
    ph.set_vec(e, f.velocity, v);
    // A bounce comes to rest once it would rise slower than 60: landing at 100 rises at 50 and
    // stops, landing at 200 rises at 100 and goes on.
    if (trace.plane_normal.z > 0.7f && (type != kMoveTypeBounce || v.z < 60.0f)) {
        ph.set_flags(e, ph.flags(e) | kEdictFlagOnGround);
        ph.set_word(e, f.groundentity, trace.entity.value_or(0));
        ph.set_vec(e, f.velocity, {});
        ph.set_vec(e, f.avelocity, {});
    }
    // Reached only after a hit that the entity survived, since free flight has returned above.
    sv_check_water_transition(ph, e);
}

void sv_check_water_transition(SvPhysics& ph, uint32_t e) {
    const EntityFieldOffsets& f = ph.f();
    int32_t cont = zworld::world_point_contents(ph.world(), ph.vec(e, f.origin));
    int32_t old_type = ph.integer(e, f.watertype);
    auto splash = [&] { SV_StartSound(ph.sv, e, 0, "misc/h2ohit1.wav", 255, 1.0f); };
    // A watertype of 0 means none has been recorded, so the first check stores one without a
    // splash.
    if (old_type == 0) {
        ph.set_num(e, f.watertype, static_cast<float>(cont));
        ph.set_num(e, f.waterlevel, 1.0f);
    } else if (cont <= zworld::kContentsWater) {
        // The splash marks only the change from air to liquid; going from one liquid to another is
        // silent.
        if (old_type == zworld::kContentsEmpty) splash();
        ph.set_num(e, f.watertype, static_cast<float>(cont));
        ph.set_num(e, f.waterlevel, 1.0f);
    } else {
        if (old_type != zworld::kContentsEmpty) splash();
        ph.set_num(e, f.watertype, static_cast<float>(zworld::kContentsEmpty));
        ph.set_num(e, f.waterlevel, static_cast<float>(cont));
    }
}

// On a crossing the entity is moved, turned and linked at the exit, and the rest of its move comes
// back, already turned. With no result it stands at start, so the caller can finish its ordinary
// push. The trace is used only to judge which comes first, the portal or the obstacle.
std::optional<Vec3> sv_cross_portal(SvPhysics& ph, uint32_t e, Vec3 start, Vec3 move,
                                    const zworld::Trace& trace) {
    if (ph.sv.active_portals.empty() || !addons_allowed(ph.sv)) return std::nullopt;
    const EntityFieldOffsets& f = ph.f();
    Vec3 mins = ph.vec(e, f.mins), maxs = ph.vec(e, f.maxs);
    bool point = mins == Vec3{} && maxs == Vec3{};
    Vec3 half_sum = vscale(vadd(mins, maxs), 0.5f);
    // The sweep follows the middle of the box and not the origin: a box from -24 to 32 in height
    // has its middle 4 units above the origin.
    Vec3 centre = vadd(start, half_sum);

    PortalTrace pt{trace.entity.has_value(), trace.entity.value_or(0), trace.fraction};
    std::optional<std::array<Vec3, 2>> box;
    if (!point) box = std::array<Vec3, 2>{mins, maxs};
    std::optional<PortalCrossing> hit = portal_sweep_test(ph.sv.active_portals, centre, move, pt, box);
    if (!hit) return std::nullopt;

    const PortalFrame& in = hit->link.entry;
    const PortalFrame& out = hit->link.exit;
    float z = 1.0f;
    // The distance that holds the box clear of the exit surface, plus one unit: a box 32 wide and
    // 56 high is set 17 out from a wall and 29 from a floor.
    if (!point)
        z = std::fabs(out.normal.x) * (maxs.x - mins.x) / 2 +
            std::fabs(out.normal.y) * (maxs.y - mins.y) / 2 +
            std::fabs(out.normal.z) * (maxs.z - mins.z) / 2 + 1;

    // Puts the middle of the box at the matching spot of the exit and reports whether it fits.
    // Offsets are limited, so 60 along axis1 becomes 48. The minus on b matches the flipped axis2
    // in carry.
    auto place = [&](float a, float b) {
        Vec3 c = vma(vma(vma(out.origin, std::clamp(a, -48.0f, 48.0f), out.axis1),
                         std::clamp(-b, -28.0f, 28.0f), out.axis2),
                     z, out.normal);
        ph.set_vec(e, f.origin, vsub(c, half_sum));
        if (point)
            return zworld::world_point_contents(ph.world(), ph.vec(e, f.origin)) != zworld::kContentsSolid;
        return !ph.test_position(e).stuck;
    };
    // If the matching spot is blocked, the middle of the exit is tried. A failed try has already
    // overwritten the origin, so it must be restored.
    if (!place(hit->along_axis1, hit->along_axis2) && !place(0, 0)) {
        ph.set_vec(e, f.origin, start);
        return std::nullopt;
    }

    // Turns a vector from entry to exit: motion into the entry at 300 leaves the exit at 300
    // outward. Flipping both axis2 and the normal makes this a rotation, where flipping only one
    // would mirror it.
    auto carry = [&](Vec3 v) {
        return vsub(vsub(vscale(out.axis1, vdot(v, in.axis1)), vscale(out.axis2, vdot(v, in.axis2))),
                    vscale(out.normal, vdot(v, in.normal)));
    };
    ph.set_vec(e, f.velocity, carry(ph.vec(e, f.velocity)));

    Vec3 angles = ph.vec(e, f.angles);
    double pitch = angles.x * std::numbers::pi / 180.0, yaw = angles.y * std::numbers::pi / 180.0;
    Vec3 fwd =
        carry({static_cast<float>(std::cos(yaw) * std::cos(pitch)),
               static_cast<float>(std::sin(yaw) * std::cos(pitch)), static_cast<float>(-std::sin(pitch))});
    Vec3 new_angles;
    // Straight up or down has no yaw, so it is set to 0. Roll is lost in both cases, because only
    // the forward direction is carried over.
    if (fwd.x == 0.0f && fwd.y == 0.0f) {
        new_angles = {fwd.z > 0 ? 90.0f : 270.0f, 0.0f, 0.0f};
    } else {
        new_angles.y = trunc_degrees(std::atan2(fwd.y, fwd.x));
        new_angles.x = trunc_degrees(std::atan2(fwd.z, std::sqrt(fwd.x * fwd.x + fwd.y * fwd.y)));
    }
    ph.set_vec(e, f.angles, new_angles);

    // The old ground is on the other side; with the flag left set, the next toss frame would treat
    // the entity as resting.
    ph.set_flags(e, ph.flags(e) & ~kEdictFlagOnGround);
    ph.set_word(e, f.groundentity, 0);
    ph.link(e, true);
    auto& moved = ph.sv.portal_moved_this_frame;
    // Listed once, even after several crossings in one frame.
    if (std::find(moved.begin(), moved.end(), e) == moved.end()) moved.push_back(e);
    // A 40-unit move that meets the portal at fraction 0.25 has 30 left. The max keeps a fraction
    // above 1 from sending the entity backwards.
    return carry(vscale(move, std::max(1.0f - hit->fraction, 0.0f)));
}

} // namespace zserver
