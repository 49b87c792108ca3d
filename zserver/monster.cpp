/*
 * Steers walking, flying and swimming monsters one step at a time. sv_move_to_goal picks a
 * direction, sv_step_direction turns toward it and tries the step, and sv_move_step traces the
 * step and accepts or undoes it, asking sv_check_bottom about the footing. The state between calls
 * lives in the entity: ideal_yaw carries the chosen direction, and the partial-ground flag relaxes
 * the footing rules until a full footing is found. Random choices advance the program's own
 * generator, so an added or dropped draw changes its later random numbers.
 */
#include "zserver/monster.h"

#include "zserver/server.h"
#include "zworld/vec.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace zserver {

using zcore::Vec3;
using zworld::vadd;

namespace {

// The program's random generator, shared with its random builtin.
uint32_t draw(SvPhysics& ph) {
    uint32_t& state = ph.vm().random_state;
    // Unsigned arithmetic wraps at 32 bits. The result is taken from bits 16 to 30, giving
    // 0..32767, because the low bits of such a generator repeat in short cycles.
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 32767u;
}

float yaw_of(SvPhysics& ph, uint32_t e) {
    return ph.vec(e, ph.f().angles).y;
}

void set_yaw(SvPhysics& ph, uint32_t e, float yaw) {
    Vec3 a = ph.vec(e, ph.f().angles);
    a.y = yaw;
    ph.set_vec(e, ph.f().angles, a);
}

} // namespace

// The mask does the wrapping, for negative angles too: -90 becomes -16384 steps, masked to 49152,
// which is 270. A full 360 becomes 0.
float sv_anglemod(float a) {
    auto steps = static_cast<uint32_t>(zcore::float_to_int(a * 182.04445f)) & 65535u;
    return 0.0054931640625f * static_cast<float>(steps);
}

// Turns the short way round. From 350 to 10 the plain difference is -340, which becomes 20; with a
// yaw_speed of 15 the new yaw is 365, reduced to about 5.
void sv_change_yaw(SvPhysics& ph, uint32_t e) {
    float current = sv_anglemod(yaw_of(ph, e));
    float ideal = ph.num(e, ph.f().ideal_yaw);
    float speed = ph.num(e, ph.f().yaw_speed);
    if (current == ideal) return;
    float move = ideal - current;
    if (ideal > current) {
        if (move >= 180) move -= 360;
    } else if (move <= -180) {
        move += 360;
    }
    if (move > 0)
        move = std::min(move, speed);
    else
        move = std::max(move, -speed);
    set_yaw(ph, e, sv_anglemod(current + move));
}

// Tests cheaply first and traces only if that fails. The first pass looks one unit under the four
// corners, and solid under them all settles it.
bool sv_check_bottom(SvPhysics& ph, uint32_t e) {
    const EntityFieldOffsets& f = ph.f();
    Vec3 origin = ph.vec(e, f.origin);
    Vec3 lo = vadd(origin, ph.vec(e, f.mins)), hi = vadd(origin, ph.vec(e, f.maxs));
    const std::array<std::pair<float, float>, 4> corners{
        {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, lo.y}, {hi.x, hi.y}}};

    bool all_solid = true;
    for (const auto& [x, y] : corners)
        if (zworld::world_point_contents(ph.world(), {x, y, lo.z - 1}) != zworld::kContentsSolid) {
            all_solid = false;
            break;
        }
    if (all_solid) return true;

    // A zero-size trace from the box's underside, 36 units down, which is two step heights of 18.
    // Other monsters are left out, so standing on one is no footing.
    auto down = [&](float x, float y) {
        return ph.move({x, y, lo.z}, {}, {}, {x, y, lo.z - 36}, zworld::kMoveNoMonsters, e);
    };
    zworld::Trace mid = down((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
    if (mid.fraction == 1.0f) return false;
    float mid_z = mid.endpos.z;
    for (const auto& [x, y] : corners) {
        zworld::Trace t = down(x, y);
        // With the floor at 100 under the middle, a corner floor at 82 passes and one at 81 fails.
        // A corner higher than the middle passes.
        if (t.fraction == 1.0f || mid_z - t.endpos.z > 18) return false;
    }
    return true;
}

// When this returns false the origin is where it was. When it returns true with relink false, the
// caller must link the entity, as sv_step_direction does.
bool sv_move_step(SvPhysics& ph, uint32_t e, Vec3 move, bool relink) {
    const EntityFieldOffsets& f = ph.f();
    Vec3 oldorg = ph.vec(e, f.origin);
    Vec3 mins = ph.vec(e, f.mins), maxs = ph.vec(e, f.maxs);
    int32_t flags = ph.flags(e);
    auto finish = [&] {
        if (relink) ph.link(e, true);
        return true;
    };

    if (flags & (kEdictFlagFly | kEdictFlagSwim)) {
        uint32_t enemy = ph.entity(e, f.enemy);
        // The first attempt adjusts height toward the enemy; if that is blocked, the second tries
        // the plain move.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Vec3 origin = ph.vec(e, f.origin);
            Vec3 neworg = vadd(origin, move);
            if (attempt == 0 && enemy != 0) {
                // Keeps the monster 30 to 40 units above its enemy's origin: at 50 above it sinks
                // by 8, at 20 it rises by 8.
                float dz = origin.z - ph.vec(enemy, f.origin).z;
                if (dz > 40) neworg.z -= 8;
                if (dz < 30) neworg.z += 8;
            }
            zworld::Trace t = ph.move(origin, mins, maxs, neworg, zworld::kMoveNormal, e);
            if (t.fraction == 1.0f) {
                // A swimmer may not end in open air, and this refusal skips the second attempt.
                if ((flags & kEdictFlagSwim) &&
                    zworld::world_point_contents(ph.world(), t.endpos) == zworld::kContentsEmpty)
                    return false;
                ph.set_vec(e, f.origin, t.endpos);
                return finish();
            }
            // Without an enemy the second attempt would repeat the same trace.
            if (enemy == 0) return false;
        }
        return false;
    }

    Vec3 neworg = vadd(oldorg, move);
    // The trace starts 18 up and runs 36 down, so one step can climb or descend up to 18 units.
    neworg.z += 18;
    Vec3 end = neworg;
    end.z -= 36;
    zworld::Trace t = ph.move(neworg, mins, maxs, end, zworld::kMoveNormal, e);
    if (t.allsolid) return false;
    // The raised start is blocked, perhaps by a low ceiling, so the trace is retried from the
    // unraised height to the same end.
    if (t.startsolid) {
        neworg.z -= 18;
        t = ph.move(neworg, mins, maxs, end, zworld::kMoveNormal, e);
        if (t.allsolid || t.startsolid) return false;
    }
    // No floor within reach means a ledge. Only a monster already on partial ground may go over
    // it, and it is then no longer on the ground.
    if (t.fraction == 1.0f) {
        if (!(flags & kEdictFlagPartialGround)) return false;
        ph.set_vec(e, f.origin, vadd(oldorg, move));
        if (relink) ph.link(e, true);
        ph.set_flags(e, ph.flags(e) & ~kEdictFlagOnGround);
        return true;
    }
    // The new origin must be stored before the footing check, which reads it from the entity; a
    // refusal puts the old one back.
    ph.set_vec(e, f.origin, t.endpos);
    if (!sv_check_bottom(ph, e)) {
        if (flags & kEdictFlagPartialGround) return finish();
        ph.set_vec(e, f.origin, oldorg);
        return false;
    }
    if (flags & kEdictFlagPartialGround) ph.set_flags(e, ph.flags(e) & ~kEdictFlagPartialGround);
    ph.set_word(e, f.groundentity, t.entity.value_or(0));
    return finish();
}

bool sv_step_direction(SvPhysics& ph, uint32_t e, float yaw, float dist) {
    const EntityFieldOffsets& f = ph.f();
    ph.set_num(e, f.ideal_yaw, yaw);
    sv_change_yaw(ph, e);
    auto a = static_cast<float>(static_cast<double>(yaw) * std::numbers::pi * 2 / 360);
    Vec3 move{std::cos(a) * dist, std::sin(a) * dist, 0};
    Vec3 oldorigin = ph.vec(e, f.origin);
    // Linking is put off because the step may still be undone; the link below then covers success,
    // undo and failure alike.
    bool ok = sv_move_step(ph, e, move, false);
    if (ok) {
        float delta = yaw_of(ph, e) - ph.num(e, f.ideal_yaw);
        // Still facing too far from the wanted yaw, the monster only turns this time. The result
        // stays true, so sv_move_to_goal stops looking for another direction.
        if (delta > 45 && delta < 315) ph.set_vec(e, f.origin, oldorigin);
    }
    ph.link(e, true);
    return ok;
}

void sv_move_to_goal(SvPhysics& ph, uint32_t e, float dist) {
    const EntityFieldOffsets& f = ph.f();
    if (!(ph.flags(e) & (kEdictFlagFly | kEdictFlagSwim | kEdictFlagOnGround))) return;
    uint32_t goal = ph.entity(e, f.goalentity);
    // With an enemy set, no step is taken once the goal's box is within dist on all three axes.
    if (ph.entity(e, f.enemy) != 0) {
        Vec3 gmin = ph.vec(goal, f.absmin), gmax = ph.vec(goal, f.absmax);
        Vec3 omin = ph.vec(e, f.absmin), omax = ph.vec(e, f.absmax);
        bool close = true;
        for (int i = 0; i < 3; ++i)
            if (!(gmin[i] <= omax[i] + dist && gmax[i] >= omin[i] - dist)) close = false;
        if (close) return;
    }
    // Three draws out of four keep the current direction. The fourth, or a blocked step, leads to
    // a new choice.
    if ((draw(ph) & 3) != 1 && sv_step_direction(ph, e, ph.num(e, f.ideal_yaw), dist)) return;

    // A new chase direction.
    float olddir = sv_anglemod(static_cast<float>(zcore::float_to_int(ph.num(e, f.ideal_yaw) / 45)) * 45);
    // An ideal_yaw of 100 gives olddir 90 and turnaround 270. Multiples of 45 fall exactly on the
    // sv_anglemod grid, so the comparisons with turnaround below can be exact.
    float turnaround = sv_anglemod(olddir - 180);
    Vec3 goal_origin = ph.vec(goal, f.origin), own = ph.vec(e, f.origin);
    float dx = goal_origin.x - own.x, dy = goal_origin.y - own.y;
    // A negative direction stands for "none" (every real one is 0..315).
    constexpr float kNone = -1;
    float d1 = kNone, d2 = kNone;
    // Within 10 units an axis counts as level and offers no direction.
    if (dx > 10)
        d1 = 0;
    else if (dx < -10)
        d1 = 180;
    if (dy < -10)
        d2 = 270;
    else if (dy > 10)
        d2 = 90;
    auto step = [&](float dir) { return sv_step_direction(ph, e, dir, dist); };

    if (d1 != kNone && d2 != kNone) {
        // A goal to the west (180) and north (90) gives 135.
        float tdir = d1 == 0 ? (d2 == 90 ? 45.0f : 315.0f) : (d2 == 90 ? 135.0f : 225.0f);
        if (tdir != turnaround && step(tdir)) return;
    }
    // The longer axis is tried first, except that half the draws swap regardless. The 64-bit type
    // keeps abs defined for the lowest int.
    if ((draw(ph) & 1) == 1 ||
        std::abs(int64_t{zcore::float_to_int(dy)}) > std::abs(int64_t{zcore::float_to_int(dx)}))
        std::swap(d1, d2);
    if (d1 != kNone && d1 != turnaround && step(d1)) return;
    if (d2 != kNone && d2 != turnaround && step(d2)) return;
    if (step(olddir)) return;
    // A random sweep direction keeps blocked monsters from always favouring the same side.
    if ((draw(ph) & 1) == 1) {
        for (int dir = 0; dir <= 315; dir += 45)
            if (static_cast<float>(dir) != turnaround && step(static_cast<float>(dir))) return;
    } else {
        for (int dir = 315; dir >= 0; dir -= 45)
            if (static_cast<float>(dir) != turnaround && step(static_cast<float>(dir))) return;
    }
    // Turning back was skipped in the tries above and is the last resort.
    if (step(turnaround)) return;
    // The failed tries overwrote ideal_yaw, so the old direction is put back for the next call.
    ph.set_num(e, f.ideal_yaw, olddir);
    if (!sv_check_bottom(ph, e)) ph.set_flags(e, ph.flags(e) | kEdictFlagPartialGround);
}

} // namespace zserver
