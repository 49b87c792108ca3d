/*
 * Runs one server tick: console commands, then each client's queued commands and movement, then
 * world physics, then the outgoing messages. Movement reads the client's last command and the
 * fields of its edict, whose number is the slot plus one, and writes the new velocity and angles
 * back for the physics step to use. Commands can drop a client or unload the map, so the tick
 * checks both again before going on. Messages are built after physics, so that clients are sent
 * the state this tick produced.
 */
#include "zserver/frame.h"

#include "zserver/addons.h"
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/connect.h"
#include "zserver/entity_send.h"
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zworld/pmove.h"
#include "zworld/vec.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace zserver {

namespace {

using zcore::Vec3;

Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 scale(Vec3 a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float length(Vec3 a) {
    return std::sqrt(dot(a, a));
}

// Only the speed along dir counts, so the gain stops at wish_speed in that direction. Moving at
// 300 with a wish of 320 adds at most 20, however large the acceleration. dir must be a unit
// vector or zero.
void accelerate(Vec3& vel, Vec3 dir, float wish_speed, float accel, float dt) {
    float add_speed = wish_speed - dot(vel, dir);
    if (add_speed <= 0) return;
    vel = add(vel, scale(dir, std::min(accel * dt * wish_speed, add_speed)));
}

// The cap of 30 limits the speed along dir, while the step still uses the full wish_speed. With a
// wish of 320, acceleration 10 and dt 0.0125 the step would be 40, but from rest only 30 is added.
// Speed across dir is not limited, so turning in the air can raise the total.
void air_accelerate(Vec3& vel, Vec3 wish_vel, float wish_speed, float accel, float dt) {
    float len = length(wish_vel);
    Vec3 dir = len > 0 ? scale(wish_vel, 1.0f / len) : Vec3{};
    float capped = std::min(len, 30.0f);
    float add_speed = capped - dot(vel, dir);
    if (add_speed <= 0) return;
    vel = add(vel, scale(dir, std::min(accel * wish_speed * dt, add_speed)));
}

// Traces from 16 units ahead at foot height to 34 below. A fraction of 1 means nothing was hit, so
// the player is nearing a drop and edge_friction applies.
void ground_friction(SvPhysics& ph, uint32_t e, Vec3& vel, const PhysicsSettings& s, float friction) {
    float speed = std::sqrt(vel.x * vel.x + vel.y * vel.y);
    // Also guards the divisions by speed below.
    if (speed == 0) return;
    Vec3 origin = ph.vec(e, ph.f().origin);
    Vec3 mins = ph.vec(e, ph.f().mins);
    Vec3 start{origin.x + vel.x / speed * 16, origin.y + vel.y / speed * 16, origin.z + mins.z};
    Vec3 stop{start.x, start.y, start.z - 34};
    zworld::Trace t = ph.move(start, {}, {}, stop, 1, e);
    float f = t.fraction == 1.0f ? friction * s.edge_friction : friction;
    // Below stop_speed the loss no longer shrinks with speed, so a slow player comes to a full
    // stop. At speed 50, stop_speed 100, friction 4 and dt 0.05, the loss is 20 and the velocity
    // is scaled by 0.6.
    float control = std::max(speed, s.stop_speed);
    float new_speed = std::max(0.0f, speed - static_cast<float>(s.frame_time) * control * f);
    vel = scale(vel, new_speed / speed);
}

// Sends a count only when it differs from the last one sent, to the active clients. old_frags is
// updated after the inner loop, so they all get the same change.
void write_frags(Server& sv) {
    zvm::Vm& vm = *sv.loaded_map->vm;
    for (size_t n = 0; n < sv.clients.size(); ++n) {
        int32_t frags = edict_int(vm.edicts, static_cast<uint32_t>(n + 1), sv.level.fields.frags);
        if (frags == sv.clients[n].old_frags) continue;
        for (Client& c : sv.clients) {
            if (!c.active) continue;
            znet::msg_write_byte(c.message, svc_updatefrags);
            znet::msg_write_byte(c.message, static_cast<uint8_t>(n));
            znet::msg_write_short(c.message, static_cast<uint16_t>(frags));
        }
        sv.clients[n].old_frags = frags;
    }
}

// Speed-up gel under the player's feet, unless a bouncing splat is touched too.
bool gel_boost(SvPhysics& ph, uint32_t e) {
    if (!ph.sv.loaded_map || ph.sv.loaded_map->addons.gel.splats.empty() || !addons_allowed(ph.sv))
        return false;
    const EntityFieldOffsets& f = ph.f();
    Vec3 origin = ph.vec(e, f.origin);
    Vec3 lo = zworld::vadd(origin, ph.vec(e, f.mins)), hi = zworld::vadd(origin, ph.vec(e, f.maxs));
    // The box is lowered by 2 so that it reaches into the surface the player stands on.
    lo.z -= 2.0f;
    bool boost = false;
    for (const GelSplat& splat : ph.sv.loaded_map->addons.gel.splats) {
        // Only splats on floor-like surfaces count; the negated test also skips a normal that is
        // not a number.
        if (!(splat.normal_z > 0.7f) || !portal_box_touches(splat.surface, lo, hi)) continue;
        // Returning at once makes the result independent of the splats' order, even when a
        // boosting one was already found.
        if (splat.kind == 0) return false;
        if (splat.kind == 1) boost = true;
    }
    return boost;
}

} // namespace

// Turns the client's command into a velocity; it does not move the edict. After the view kick and
// body angles, exactly one branch applies: water jump, alternate noclip, ground or air (plain
// noclip included), or swimming.
void sv_player_move(SvPhysics& ph, uint64_t slot, const PhysicsSettings& s) {
    auto e = static_cast<uint32_t>(slot + 1);
    const EntityFieldOffsets& f = ph.f();
    int32_t movetype = ph.integer(e, f.movetype);
    if (movetype == 0) return;
    const ClientMove& cmd = ph.sv.clients[slot].cmd;
    float dt = static_cast<float>(s.frame_time);
    float max_speed = s.max_speed, forward_move = cmd.forward, side_move = cmd.side, friction = s.friction;
    // The factors go on local copies. The stored command is used again when no new one arrives, so
    // scaling it in place would compound from frame to frame.
    if (gel_boost(ph, e)) {
        max_speed *= 2.6f;
        forward_move *= 2.6f;
        side_move *= 2.6f;
        friction *= 0.1f;
    }

    Vec3 punch = ph.vec(e, f.punchangle);
    float plen = length(punch);
    if (plen > 0) {
        // The kick fades by 10 units a second: length 2 with dt 0.1 shrinks to 1, so the vector is
        // halved. This comes before the health test, so it fades for dead players as well.
        float shrunk = std::max(0.0f, plen - 10.0f * dt);
        ph.set_vec(e, f.punchangle, scale(punch, shrunk / plen));
        punch = ph.vec(e, f.punchangle);
    }
    if (!(ph.num(e, f.health) > 0)) return;

    Vec3 angles = ph.vec(e, f.angles);
    Vec3 vel = ph.vec(e, f.velocity);
    Vec3 v_angle = ph.vec(e, f.v_angle);
    float roll = zworld::view_calc_roll(angles, vel, s.roll_angle, s.roll_speed);
    // The body pitches by a third of the view, the other way: a view pitch of 30 gives -10. While
    // fixangle is set, the pitch and yaw already in the edict are left alone.
    if (ph.num(e, f.fixangle) == 0) {
        angles.x = -(v_angle.x + punch.x) / 3;
        angles.y = v_angle.y + punch.y;
    }
    angles.z = roll * 4;
    ph.set_vec(e, f.angles, angles);

    int32_t flags = ph.flags(e);
    if (flags & kEdictFlagWaterJump) {
        // Even on the frame that clears the flag, movedir still sets the horizontal velocity and
        // the player's input is skipped. The vertical speed is kept.
        if (s.time > ph.num(e, f.teleport_time) || ph.num(e, f.waterlevel) == 0) {
            ph.set_flags(e, flags & ~kEdictFlagWaterJump);
            ph.set_num(e, f.teleport_time, 0);
        }
        Vec3 movedir = ph.vec(e, f.movedir);
        vel.x = movedir.x;
        vel.y = movedir.y;
        ph.set_vec(e, f.velocity, vel);
        return;
    }
    if (movetype == kMoveTypeNoclip && s.alt_noclip) {
        // Flies along the full view direction, and the vertical input counts double before the
        // length is capped.
        zcore::AngleVectors av = zcore::angle_vectors(v_angle.x, v_angle.y, v_angle.z);
        Vec3 wish = add(scale(av.forward, forward_move), scale(av.right, side_move));
        wish.z += 2 * cmd.up;
        float len = length(wish);
        if (len > max_speed) wish = scale(wish, max_speed / len);
        ph.set_vec(e, f.velocity, wish);
        return;
    }
    if (movetype == kMoveTypeNoclip || ph.num(e, f.waterlevel) < 2) {
        zcore::AngleVectors av = zcore::angle_vectors(angles.x, angles.y, angles.z);
        // Backward input is ignored until teleport_time passes, so a held back key does not carry
        // the player straight back.
        if (s.time < ph.num(e, f.teleport_time) && forward_move < 0) forward_move = 0;
        // A walking player gets no vertical wish, so looking up or down cannot lift him; other
        // move types take it from cmd.up.
        Vec3 wish{av.forward.x * forward_move + av.right.x * side_move,
                  av.forward.y * forward_move + av.right.y * side_move,
                  movetype == kMoveTypeWalk ? 0 : cmd.up};
        float wish_speed = length(wish);
        if (wish_speed > max_speed) {
            wish = scale(wish, max_speed / wish_speed);
            wish_speed = max_speed;
        }
        if (movetype == kMoveTypeNoclip) {
            vel = wish;
        } else if (flags & kEdictFlagOnGround) {
            // Friction comes first, so the acceleration sees the reduced speed and can make up the
            // loss within the same frame.
            ground_friction(ph, e, vel, s, friction);
            Vec3 dir = wish_speed > 0 ? scale(wish, 1.0f / wish_speed) : Vec3{};
            accelerate(vel, dir, wish_speed, s.accelerate, dt);
        } else {
            air_accelerate(vel, wish, wish_speed, s.accelerate, dt);
        }
        ph.set_vec(e, f.velocity, vel);
        return;
    }
    zcore::AngleVectors av = zcore::angle_vectors(v_angle.x, v_angle.y, v_angle.z);
    Vec3 wish = add(scale(av.forward, forward_move), scale(av.right, side_move));
    // With no input at all the swimmer drifts down.
    if (forward_move == 0 && side_move == 0 && cmd.up == 0)
        wish.z -= 60;
    else
        wish.z += cmd.up;
    // Swimming tops out at 0.7 of the limit: with max_speed 320, that is 224.
    float wish_speed = std::min(length(wish), max_speed) * 0.7f;
    float speed = length(vel);
    float new_speed = std::max(0.0f, speed - dt * speed * friction);
    if (speed > 0) vel = scale(vel, new_speed / speed);
    if (wish_speed != 0 && wish_speed > new_speed) {
        float len = length(wish);
        Vec3 dir = len > 0 ? scale(wish, 1.0f / len) : Vec3{};
        // Unlike accelerate, this compares with the total speed, not the part along dir, so a
        // swimmer already faster than the wish gets no push even when turning.
        float add_speed = wish_speed - new_speed;
        vel = add(vel, scale(dir, std::min(s.accelerate * wish_speed * dt, add_speed)));
    }
    ph.set_vec(e, f.velocity, vel);
}

// Needs sv.dodges to cover the slot, which sv_frame sees to. It runs after sv_player_move, so the
// dodge velocity replaces the one just computed. Switching the addon off or dying clears the
// record, and with it the wait between dodges.
void sv_player_dodge(SvPhysics& ph, uint64_t slot, const PhysicsSettings& s) {
    Server& sv = ph.sv;
    DodgeRecord& rec = sv.dodges[slot];
    ClientMove& cmd = sv.clients[slot].cmd;
    auto e = static_cast<uint32_t>(slot + 1);
    const EntityFieldOffsets& f = ph.f();
    bool on = addons_allowed(sv) && zcore::cvar_value(sv.cvars, "addon_dodge").value_or(0.0f) != 0.0f;
    if (!on || !(ph.num(e, f.health) > 0)) {
        rec = DodgeRecord{};
    } else if ((cmd.buttons & 0x100) && (rec.state != 1 || s.time - rec.time >= kDodgeInterval) &&
               ph.integer(e, f.movetype) == kMoveTypeWalk && ph.num(e, f.waterlevel) < 2) {
        float dx = cmd.forward, dy = cmd.side;
        float len = std::sqrt(dx * dx + dy * dy);
        // Without a real direction nothing happens and no wait begins.
        if (std::isfinite(len) && len > 1) {
            dx /= len;
            dy /= len;
            // Only the yaw is used, so looking up or down does not change the push. Input of 200
            // forward and 0 sideways gives 550 ahead and 190 up; a purely sideways one gives 250
            // up.
            zcore::AngleVectors av = zcore::angle_vectors(0, ph.vec(e, f.v_angle).y, 0);
            Vec3 h = add(scale(av.forward, dx), scale(av.right, dy));
            ph.set_vec(e, f.velocity, {h.x * 550, h.y * 550, dx > 0.5f ? 190.0f : 250.0f});
            ph.set_flags(e, ph.flags(e) & ~kEdictFlagOnGround);
            rec = DodgeRecord{1, s.time, dx, dy};
        }
    }
    // Cleared whether or not a dodge happened, so a command reused on the next frame does not
    // trigger another.
    cmd.buttons &= static_cast<uint16_t>(~0x100u);
}

void sv_frame(Server& sv, double frame_time, bool freeze_physics) {
    // Runs before the checks because a console command may change or unload the map.
    sv_cbuf_run(sv);
    if (!sv.loaded_map || sv.level.pending_error || !sv.level.active) return;
    // A stall of 0.25 s is simulated as 0.1, so one long frame cannot become one huge step.
    frame_time = std::clamp(frame_time, 0.001, 0.1);
    zvm::vm_set_gfloat(*sv.loaded_map->vm, static_cast<uint32_t>(sv.level.globals.frametime),
                       static_cast<float>(frame_time));
    sv.level.datagram.clear();
    if (sv.dodges.size() < sv.clients.size()) sv.dodges.resize(sv.clients.size());

    for (uint64_t slot = 0; slot < sv.clients.size(); ++slot) {
        if (!sv.clients[slot].active) continue;
        // The cap keeps one client from holding up the tick; commands beyond it stay queued for
        // the next frame.
        for (size_t n = 0; n < kMaxClientCommandsPerFrame && !sv.clients[slot].incoming.empty(); ++n) {
            std::string text = std::move(sv.clients[slot].incoming.front());
            sv.clients[slot].incoming.pop_front();
            sv_client_command(sv, slot, text);
            if (!sv.clients[slot].active) break;
        }
        if (!sv.loaded_map || !sv.clients[slot].active) continue;
        PhysicsSettings s = sv_physics_settings(sv, frame_time);
        // Built anew for each client, since the commands just run may have replaced the map it
        // refers to.
        ServerVmHost host(sv, sv.loaded_map->world);
        SvPhysics ph(sv, host);
        Client& c = sv.clients[slot];
        auto e = static_cast<uint32_t>(slot + 1);
        const EntityFieldOffsets& f = sv.level.fields;
        if (c.new_move) {
            ph.set_vec(e, f.v_angle, {c.cmd.angles[0], c.cmd.angles[1], c.cmd.angles[2]});
            ph.set_num(e, f.button0, (c.cmd.buttons & 1) ? 1.0f : 0.0f);
            ph.set_num(e, f.button2, (c.cmd.buttons & 2) ? 1.0f : 0.0f);
            // Written only when set, so an impulse the program has not handled yet is not wiped by
            // a later command without one. Zeroing it in the command delivers it once.
            if (c.cmd.impulse != 0) ph.set_num(e, f.impulse, c.cmd.impulse);
            c.new_move = false;
            c.cmd.impulse = 0;
        }
        if (!c.spawned) {
            // Input sent before spawning is discarded, so it cannot move the player on the first
            // frame in the game.
            c.cmd = ClientMove{};
            continue;
        }
        if (sv.level.paused) continue;
        sv_player_move(ph, slot, s);
        sv_player_dodge(ph, slot, s);
    }

    if (!freeze_physics && !sv.level.paused && sv.loaded_map) {
        ServerVmHost host(sv, sv.loaded_map->world);
        sv_physics(sv, host, frame_time);
    }
    if (sv.level.pending_error || !sv.loaded_map) return;

    // Score changes and the level's reliable datagram go into the clients' messages before those
    // are sent below, so they leave in this tick.
    write_frags(sv);
    sv_broadcast_reliable_datagram(sv);
    std::vector<uint64_t> overflowed;
    for (uint64_t slot = 0; slot < sv.clients.size(); ++slot) {
        if (!sv.clients[slot].active) continue;
        if (sv.clients[slot].spawned) sv_build_frame_datagram(sv, slot);
        if (sv_send_client_message(sv, slot)) overflowed.push_back(slot);
    }
    zpool::EdictStore& store = sv.loaded_map->vm->edicts;
    // Bit 2 is cleared only after the datagrams are built, so the effect lasts for one frame's
    // updates: effects 10 becomes 8. The loop starts at 1, leaving edict 0 alone.
    for (uint32_t e = 1; e < store.slot_count(); ++e) {
        int32_t fx = edict_int(store, e, sv.level.fields.effects);
        if (fx & 2)
            edict_set_word(store, e, sv.level.fields.effects,
                           std::bit_cast<uint32_t>(static_cast<float>(fx & ~2)));
    }
    // Overflowed clients are closed after the send loop, so the others have already been handled
    // with the client list unchanged.
    for (uint64_t slot : overflowed) {
        sv_print(sv, fmt::format("client {} overflowed\n", slot));
        Client& c = sv.clients[slot];
        if (!c.active) continue;
        c.active = false;
        c.spawned = false;
        c.name.clear();
        // A value no normal score has, so write_frags sends this slot's count to the remaining
        // clients on the next tick.
        c.old_frags = -999999;
    }
}

} // namespace zserver
