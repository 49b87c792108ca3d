/*
 * Runs one movement command for a player against a list of physical entities. player_move copies
 * the inputs into a PmoveState, which each step then changes in place: free the position, classify
 * it, handle jumping, apply friction, then swim, walk or fall. The order matters, because friction
 * and the choice of move depend on the ground and water values set before them. Flying skips all
 * of this and moves without traces. Long commands are first cut into shorter ones by
 * pmove_split_command.
 */
#include "zworld/pmove.h"

#include "zworld/vec.h"

#include <algorithm>
#include <cmath>

namespace zworld {

namespace {

// The highest ledge ground_move climbs without a jump; the same distance is traced back down
// afterwards.
constexpr float kStepHeight = 18;

// The product is formed in double and rounded to float once.
float rad(float deg) {
    return static_cast<float>(static_cast<double>(deg) * (3.14159265358979323846 / 180.0));
}
float fsin(float r) {
    return static_cast<float>(std::sin(static_cast<double>(r)));
}
float fcos(float r) {
    return static_cast<float>(std::cos(static_cast<double>(r)));
}

// Angles are pitch, yaw and roll in degrees, and a positive pitch points forward down. All zero
// gives forward (1, 0, 0) and right (0, -1, 0).
void forward_right(Vec3 angles, Vec3& forward, Vec3& right) {
    float p = rad(angles.x), y = rad(angles.y), r = rad(angles.z);
    float sp = fsin(p), cp = fcos(p), sy = fsin(y), cy = fcos(y), sr = fsin(r), cr = fcos(r);
    forward = {cp * cy, cp * sy, -sp};
    right = {-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp};
}

// A zero wish keeps its zero direction, which avoids dividing by zero.
void wish(Vec3 wishvel, Vec3& wishdir, float& wishspeed) {
    wishspeed = vlength(wishvel);
    wishdir = wishspeed != 0 ? vscale(wishvel, 1.0f / wishspeed) : wishvel;
}

// Limits only the speed along wishdir to cap, so velocity in other directions is untouched. With
// ws 320, rate 10, a 0.01 s frame, cap 30 and 10 already along wishdir, the step would be 32 but
// only 20 is added.
void accelerate(PmoveState& s, Vec3 wishdir, float ws, float cap, float rate) {
    float add = cap - vdot(s.velocity, wishdir);
    if (add > 0) s.velocity = vma(s.velocity, std::min(ws * rate * s.frametime, add), wishdir);
}

PmoveTrace trace(const PmoveState& s, Vec3 a, Vec3 b) {
    return pmove_player_trace(s.physents, a, b);
}

void fly_no_clip(PmoveState& s, const PlayerMoveState& in, PlayerMoveState& out) {
    const MoveSettings& set = *s.settings;
    float speed = vlength(s.velocity);
    if (speed < 1) {
        s.velocity = {};
    } else {
        // Below stopspeed the drop no longer shrinks with speed, so the player comes to a full
        // stop instead of creeping.
        float drop = s.frametime * std::max(set.stopspeed, speed) * set.friction * 1.5f;
        s.velocity = vscale(s.velocity, std::max(speed - drop, 0.0f) / speed);
    }
    Vec3 f = vnormalize(s.forward), r = vnormalize(s.right);
    Vec3 wishvel = vadd(vscale(f, s.cmd.forwardmove), vscale(r, s.cmd.sidemove));
    wishvel.z += s.cmd.upmove;
    Vec3 wishdir;
    float wishspeed;
    wish(wishvel, wishdir, wishspeed);
    float ws = std::min(set.spectator_maxspeed, wishspeed);
    accelerate(s, wishdir, ws, ws, set.accelerate);
    s.origin = vma(s.origin, s.frametime, s.velocity);
    out.origin = s.origin;
    out.velocity = s.velocity;
    out.waterjumptime = in.waterjumptime;
    out.oldbuttons = s.cmd.buttons;
    // No ground or water check runs while flying, so these values pass through from the input.
    out.onground = in.onground;
}

// If the origin does not fit, tries shifts of an eighth of a unit on each axis. Height varies
// slowest, so sideways shifts at the same height win over vertical ones. If none fits, the origin
// stays as it was.
void nudge(PmoveState& s) {
    if (pmove_test_position(s.physents, s.origin)) return;
    const float offs[3] = {0, -0.125f, 0.125f};
    for (float dz : offs)
        for (float dx : offs)
            for (float dy : offs) {
                Vec3 p{s.origin.x + dx, s.origin.y + dy, s.origin.z + dz};
                if (pmove_test_position(s.physents, p)) {
                    s.origin = p;
                    return;
                }
            }
}

// Launches the player out of water at a ledge: a point 24 units ahead and 8 up must be solid, and
// one 24 above that must be empty. It needs a brush model as the first entity, since both points
// are tested in that model's hull 0.
bool check_water_jump(PmoveState& s) {
    if (s.waterlevel != 2 || s.waterjumptime != 0 || s.velocity.z < -180) return false;
    if (s.physents.empty() || s.physents[0].kind != kPhysEntBrush || !s.physents[0].model) return false;
    Hull h0 = model_hull(*s.physents[0].model, 0, 0);
    Vec3 flat = vnormalize({s.forward.x, s.forward.y, 0});
    Vec3 spot = vma(s.origin, 24, flat);
    spot.z = s.origin.z + 8;
    if (hull_point_contents(h0, 0, spot) != kContentsSolid) return false;
    spot.z += 24;
    // A damaged node reads as solid here, and solid above means no jump.
    if (hull_point_contents(h0, 0, spot) != kContentsEmpty) return false;
    s.velocity = {flat.x * 50, flat.y * 50, 310};
    // Blocks friction and steering until it runs out or player_move clears it once the player
    // falls.
    s.waterjumptime = 2;
    s.jump_held = true;
    return true;
}

void jump_button(PmoveState& s) {
    if (s.cmd.buttons != kButtonJump) {
        s.jump_held = false;
        return;
    }
    if (s.dead) {
        s.jump_held = true;
    } else if (s.waterjumptime != 0) {
        // Counts down only while jump is held.
        s.waterjumptime = std::max(s.waterjumptime - s.frametime, 0.0f);
    } else if (s.waterlevel >= 2) {
        s.onground = -1;
        s.velocity.z =
            s.watertype == kContentsWater ? 100.0f : (s.watertype == kContentsSlime ? 80.0f : 50.0f);
    } else if (s.onground != -1 && !s.jump_held) {
        // Adds to the vertical speed instead of replacing it. Clearing onground in the same step
        // matters: otherwise friction would treat the player as walking and air_move would zero
        // the jump speed. jump_held then demands a release before the next jump.
        s.velocity.z += 270;
        s.onground = -1;
        s.jump_held = true;
    }
}

void friction(PmoveState& s) {
    if (s.waterjumptime != 0) return;
    const MoveSettings& set = *s.settings;
    float speed = vlength(s.velocity);
    // Only the horizontal speed is stopped, so a slow fall or rise goes on.
    if (speed < 1) {
        s.velocity.x = s.velocity.y = 0;
        return;
    }
    float fric = set.friction;
    if (s.onground != -1) {
        // Looks 16 units ahead in the direction of travel, from 24 below the origin to 34 further
        // down. Finding nothing means a drop-off, and friction doubles to help the player stop at
        // the edge.
        Vec3 start{s.origin.x + s.velocity.x / speed * 16, s.origin.y + s.velocity.y / speed * 16,
                   s.origin.z - 24};
        Vec3 stop{start.x, start.y, start.z - 34};
        if (trace(s, start, stop).fraction == 1.0f) fric *= 2;
    }
    float drop = 0;
    if (s.waterlevel >= 2)
        drop = set.water_friction * speed * static_cast<float>(s.waterlevel) * s.frametime;
    else if (s.onground != -1)
        drop = std::max(set.stopspeed, speed) * fric * s.frametime;
    // With stopspeed 100, friction 4 and a 0.01 s frame, speed 50 drops by 4 to 46.
    s.velocity = vscale(s.velocity, std::max(speed - drop, 0.0f) / speed);
}

void water_move(PmoveState& s) {
    const MoveSettings& set = *s.settings;
    Vec3 wishvel = vadd(vscale(s.forward, s.cmd.forwardmove), vscale(s.right, s.cmd.sidemove));
    // With no movement input the player slowly sinks.
    if (s.cmd.forwardmove == 0 && s.cmd.sidemove == 0 && s.cmd.upmove == 0)
        wishvel.z -= 60;
    else
        wishvel.z += s.cmd.upmove;
    Vec3 wishdir;
    float wishspeed;
    wish(wishvel, wishdir, wishspeed);
    if (!s.dead && s.waterjumptime == 0) {
        float ws = std::min(set.maxspeed, wishspeed) * 0.7f;
        accelerate(s, wishdir, ws, ws, set.water_accelerate);
    }
    Vec3 dest = vma(s.origin, s.frametime, s.velocity);
    // Tracing down onto the destination from 19 units above lets a swimmer rise over low
    // obstacles. If that start is blocked, the ordinary slide takes over.
    PmoveTrace tr = trace(s, vadd(dest, {0, 0, 19}), dest);
    if (!tr.startsolid && !tr.allsolid)
        s.origin = tr.endpos;
    else
        pmove_fly_move(s);
}

// Tries the straight path first. If blocked, it slides once at floor level and once raised by a
// step, then keeps whichever got farther horizontally.
void ground_move(PmoveState& s) {
    s.velocity.z = 0;
    if (s.velocity.x == 0 && s.velocity.y == 0) return;
    Vec3 dest{s.origin.x + s.velocity.x * s.frametime, s.origin.y + s.velocity.y * s.frametime, s.origin.z};
    PmoveTrace tr = trace(s, s.origin, dest);
    if (tr.fraction == 1.0f) {
        s.origin = tr.endpos;
        return;
    }
    Vec3 start_o = s.origin, start_v = s.velocity;
    pmove_fly_move(s);
    Vec3 down_o = s.origin, down_v = s.velocity;
    // Both attempts must begin from the same origin and velocity to be comparable.
    s.origin = start_o;
    s.velocity = start_v;
    tr = trace(s, s.origin, vadd(s.origin, {0, 0, kStepHeight}));
    if (!tr.startsolid && !tr.allsolid) s.origin = tr.endpos;
    pmove_fly_move(s);
    tr = trace(s, s.origin, vsub(s.origin, {0, 0, kStepHeight}));
    // Ground steeper than about 45 degrees cannot be stepped onto, so the floor-level slide is
    // used.
    if (tr.plane_normal.z < 0.7f) {
        s.origin = down_o;
        s.velocity = down_v;
        return;
    }
    if (!tr.startsolid && !tr.allsolid) s.origin = tr.endpos;
    // Squared distances suffice for comparing, and a tie keeps the step.
    float dx = down_o.x - start_o.x, dy = down_o.y - start_o.y;
    float ux = s.origin.x - start_o.x, uy = s.origin.y - start_o.y;
    if (dx * dx + dy * dy > ux * ux + uy * uy) {
        s.origin = down_o;
        s.velocity = down_v;
    } else {
        // The climb should not add vertical speed, so that part comes from the floor-level slide.
        s.velocity.z = down_v.z;
    }
}

void air_move(PmoveState& s) {
    const MoveSettings& set = *s.settings;
    // Height is removed before normalizing so that looking up or down does not slow the player.
    Vec3 f = vnormalize({s.forward.x, s.forward.y, 0});
    Vec3 r = vnormalize({s.right.x, s.right.y, 0});
    Vec3 wishvel = vadd(vscale(f, s.cmd.forwardmove), vscale(r, s.cmd.sidemove));
    wishvel.z = 0;
    Vec3 wishdir;
    float wishspeed;
    wish(wishvel, wishdir, wishspeed);
    float ws = std::min(set.maxspeed, wishspeed);
    if (s.onground != -1) {
        s.velocity.z = 0;
        if (!s.dead && s.waterjumptime == 0) accelerate(s, wishdir, ws, ws, set.accelerate);
        ground_move(s);
        return;
    }
    // In the air the speed gained along wishdir stops at 30, while the full ws still sets how
    // quickly it is reached.
    if (!s.dead && s.waterjumptime == 0) accelerate(s, wishdir, ws, std::min(ws, 30.0f), set.accelerate);
    s.velocity.z -= set.entity_gravity * set.gravity * s.frametime;
    pmove_fly_move(s);
}

} // namespace

PlayerMoveState player_move(std::span<const PhysEnt> physents, const MoveSettings& settings,
                            const PlayerMoveState& in, const PmoveCommand& cmd, bool dead, bool fly) {
    PmoveState s;
    s.physents = physents;
    s.settings = &settings;
    s.cmd = cmd;
    s.frametime = static_cast<float>(cmd.msec) * 0.001f;
    forward_right(cmd.angles, s.forward, s.right);
    s.onground = -1;
    s.waterlevel = 0;
    s.watertype = kContentsEmpty;
    s.origin = in.origin;
    s.velocity = in.velocity;
    s.waterjumptime = in.waterjumptime;
    // The previous command's buttons carry the held state over, so one long press gives one ground
    // jump.
    s.jump_held = in.oldbuttons == kButtonJump;
    s.dead = dead;

    PlayerMoveState out;
    if (fly) {
        fly_no_clip(s, in, out);
        return out;
    }
    // Freeing the position comes first so the ground and water checks start from a spot that fits
    // where possible.
    nudge(s);
    pmove_categorize_position(s);
    if (!check_water_jump(s) && s.velocity.z < 0) s.waterjumptime = 0;
    jump_button(s);
    friction(s);
    if (s.waterlevel >= 2)
        water_move(s);
    else
        air_move(s);
    // The move changed the origin, so ground contact is worked out again before it is reported.
    pmove_categorize_position(s);

    out.origin = s.origin;
    out.velocity = s.velocity;
    out.waterjumptime = s.waterjumptime;
    out.oldbuttons = cmd.buttons;
    out.onground = s.onground != -1 ? 1 : 0;
    return out;
}

// Halves commands of 51 ms or more until each piece is shorter, feeding each result into the next.
// Integer division drops odd remainders: 101 runs as two moves of 50.
PlayerMoveState pmove_split_command(std::span<const PhysEnt> physents, const MoveSettings& settings,
                                    const PlayerMoveState& state, const PmoveCommand& cmd, bool dead,
                                    bool fly) {
    if (cmd.msec < 51) return player_move(physents, settings, state, cmd, dead, fly);
    PmoveCommand half = cmd;
    half.msec = static_cast<uint8_t>(cmd.msec / 2);
    PlayerMoveState mid = pmove_split_command(physents, settings, state, half, dead, fly);
    return pmove_split_command(physents, settings, mid, half, dead, fly);
}

// Roll grows with sideways speed up to rollspeed, then holds. With rollangle 2 and rollspeed 200,
// a side speed of 100 gives 1 and -300 gives -2. A zero rollspeed never reaches the division.
float view_calc_roll(Vec3 angles, Vec3 velocity, float rollangle, float rollspeed) {
    Vec3 forward, right;
    forward_right(angles, forward, right);
    float side = vdot(velocity, right);
    float mag = std::fabs(side);
    float value = mag < rollspeed ? rollangle * mag / rollspeed : rollangle;
    return side < 0 ? -value : value;
}

} // namespace zworld
