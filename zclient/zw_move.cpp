/*
 * Builds the outgoing move messages and predicts where the local player is before the server has
 * answered. The two halves meet in the frame ring: zw_send_move stores each command and its send
 * time under the outgoing sequence, and zw_predict_move replays those commands on top of the
 * player state in the frame numbered `parse_count`. `valid_sequence`, kept by the entity parser,
 * decides both whether a delta is requested and whether prediction runs at all. Nothing is sent
 * from here; the caller gets the message bytes.
 */
#include "zclient/zw_move.h"

#include "zcore/model_name.h"
#include "znet/protocol.h"
#include "znet/zw_channel.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zclient {

namespace {

// The unsigned conversion keeps the index in range for negative sequences, such as q - 2 when q is
// 1.
ZwFrame& ring(ZwClientState& s, int64_t sequence) {
    return s.frames[static_cast<uint64_t>(sequence) % kZwFrameRing];
}

zworld::PmoveCommand pmove_command(const ZwUserCmd& c) {
    zworld::PmoveCommand p;
    p.angles = {c.angles[0], c.angles[1], c.angles[2]};
    p.forwardmove = c.forwardmove;
    p.sidemove = c.sidemove;
    p.upmove = c.upmove;
    p.msec = c.msec;
    p.buttons = c.buttons;
    return p;
}

zworld::MoveSettings settings_of(const ZwMoveVars& m) {
    zworld::MoveSettings s;
    s.gravity = m.gravity;
    s.stopspeed = m.stop_speed;
    s.maxspeed = m.max_speed;
    s.spectator_maxspeed = m.spectator_max_speed;
    s.accelerate = m.accelerate;
    s.air_accelerate = m.air_accelerate;
    s.water_accelerate = m.water_accelerate;
    s.friction = m.friction;
    s.water_friction = m.water_friction;
    s.entity_gravity = m.entity_gravity;
    return s;
}

} // namespace

std::vector<uint8_t> zw_send_move(ZwClientState& s, const ZwUserCmd& cmd, uint8_t loss, double time) {
    const int32_t q = s.outgoing_sequence;
    ZwFrame& slot = ring(s, q);
    slot.command = cmd;
    slot.sent_time = time;
    slot.received_time = -1;

    znet::MsgWriter w(kZwMoveMessageMax);
    znet::msg_write_byte(w, znet::proto::zwclc_move);
    znet::msg_write_byte(w, 0); // the checksum, filled in below
    znet::msg_write_byte(w, loss);
    // The two previous commands travel again with the new one, so a command survives the loss of
    // two packets in a row. They form a chain from a blank command, and must be written oldest
    // first because each is the base of the next.
    const ZwUserCmd& two_back = ring(s, int64_t{q} - 2).command;
    const ZwUserCmd& one_back = ring(s, int64_t{q} - 1).command;
    znet::zw_write_delta_usercmd(w, ZwUserCmd{}, two_back);
    znet::zw_write_delta_usercmd(w, two_back, one_back);
    znet::zw_write_delta_usercmd(w, one_back, cmd);
    // The checksum covers the loss byte and the three commands, and depends on the sequence. It is
    // computed before the delta request is appended, so that request is not part of it.
    if (w.data.size() >= 3)
        w.data[1] = znet::zw_sequence_checksum(std::span<const uint8_t>(w.data).subspan(2), q);

    // Too old a base would be refused by parse_packet_entities, so it is forgotten and no delta is
    // requested. At q = 100 a valid sequence of 37 is dropped, while 38 can still be used.
    if (static_cast<uint32_t>(q) - static_cast<uint32_t>(s.valid_sequence) >= 63) {
        s.valid_sequence = 0;
        slot.delta_sequence = -1;
    } else if (s.valid_sequence != 0 && s.state == 3) {
        slot.delta_sequence = s.valid_sequence;
        znet::msg_write_byte(w, znet::proto::zwclc_delta);
        znet::msg_write_byte(w, static_cast<uint8_t>(s.valid_sequence));
    } else {
        slot.delta_sequence = -1;
    }
    s.outgoing_sequence = static_cast<int32_t>(static_cast<uint32_t>(q) + 1);
    return std::move(w.data);
}

void zw_predict_move(ZwClientState& s, std::span<const zworld::ModelEntry> models, double now,
                     bool prediction_off, PlayerMover& mover) {
    // Cleared first, so the early returns below leave no stale prediction marked as usable.
    s.predicted = false;
    if (s.paused || s.intermission != 0 || s.valid_sequence == 0 || s.state != 3) return;
    const int32_t a = s.parse_count;
    const int32_t o = s.outgoing_sequence;
    if (static_cast<uint32_t>(o) - static_cast<uint32_t>(a) > 62) return;
    const uint64_t me = s.player_num % kZwMaxClients;
    ZwFrame& from = ring(s, a);
    const ZwPlayerState& start = from.player_states[me];
    if (prediction_off) {
        s.predicted_origin = start.origin;
        s.predicted_velocity = start.velocity;
        s.predicted = true;
        return;
    }
    if (models.empty() || !models[0].model) return;

    std::vector<zworld::PhysEnt> ents;
    zworld::PhysEnt world;
    world.kind = zworld::kPhysEntBrush;
    world.model = models[0].model;
    world.submodel = models[0].submodel;
    ents.push_back(world);
    // Only inline brush models such as "*3" become obstacles here; other entities are skipped.
    for (const ZwEntityState& e : from.packet_entities) {
        if (e.model_index >= s.model_names.size()) continue;
        auto n = zcore::inline_model_number(s.model_names[e.model_index]);
        if (!n || *n >= models.size() || !models[*n].model) continue;
        zworld::PhysEnt pe;
        pe.kind = zworld::kPhysEntBrush;
        pe.model = models[*n].model;
        pe.submodel = models[*n].submodel;
        pe.origin = {e.origin[0], e.origin[1], e.origin[2]};
        ents.push_back(std::move(pe));
    }
    for (uint64_t k = 0; k < kZwMaxClients; ++k) {
        const ZwPlayerState& p = from.player_states[k];
        // The message_num test drops states left in this ring slot by an older packet.
        if (k == me || p.message_num != a || !p.valid || p.model_index == 0 || (p.flags & kZwPlayerDead))
            continue;
        zworld::PhysEnt pe;
        pe.kind = zworld::kPhysEntBox;
        pe.box_mins = {-16, -16, -24};
        pe.box_maxs = {16, 16, 32};
        pe.origin = {p.origin[0], p.origin[1], p.origin[2]};
        ents.push_back(std::move(pe));
    }

    const double t = s.latency > 0 ? now - s.latency : now;
    const zworld::MoveSettings settings = settings_of(s.move_vars);
    const bool dead = s.stats[0] <= 0;
    zworld::PlayerMoveState carried;
    carried.origin = {start.origin[0], start.origin[1], start.origin[2]};
    carried.velocity = {start.velocity[0], start.velocity[1], start.velocity[2]};
    carried.waterjumptime = start.waterjump_time;
    carried.oldbuttons = start.old_buttons;
    carried.onground = start.on_ground ? 1 : 0;
    zworld::PlayerMoveState first = carried, second = carried;
    double e_time = from.sent_time, l_time = e_time;
    bool ran = false, stopped = false;
    bool on_ground = start.on_ground;
    int steps = 0;
    // Comparing as 32-bit values lets the loop end correctly when the sequence wraps.
    for (int64_t seq = int64_t{a} + 1; static_cast<int32_t>(seq) != o && steps < 62; ++seq, ++steps) {
        ZwFrame& f = ring(s, seq);
        zworld::PlayerMoveState next =
            mover.move(ents, settings, carried, pmove_command(f.command), dead, s.spectator);
        // Player messages don't carry these three values, so they are kept in the slot and serve
        // as the start once that sequence is answered.
        ZwPlayerState& kept = f.player_states[me];
        kept.waterjump_time = next.waterjumptime;
        kept.old_buttons = next.oldbuttons;
        kept.on_ground = next.onground != 0;
        on_ground = next.onground != 0;
        ran = true;
        l_time = f.sent_time;
        // The replay stops at the first command sent at or after t, so `first` and `second` lie on
        // either side of it.
        if (t <= l_time) {
            first = carried;
            second = next;
            stopped = true;
            break;
        }
        carried = next;
        e_time = l_time;
    }
    // With no command late enough, the last replayed state is used as it is, without
    // extrapolation.
    if (!stopped) first = second = carried;
    double frac = 0;
    // With steps at 10.00 and 10.05 and t = 10.02, the fraction is 0.4. Equal times are left at 0
    // to avoid dividing by zero.
    if (ran && stopped && l_time != e_time) frac = std::clamp((t - e_time) / (l_time - e_time), 0.0, 1.0);
    bool teleport = false;
    // A jump of more than 128 units on one axis in a single step is taken as a teleport: the new
    // position is used at once instead of sliding across the gap.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(first.origin[i] - second.origin[i]) > 128) teleport = true;
    for (int i = 0; i < 3; ++i) {
        if (teleport) {
            s.predicted_origin[i] = second.origin[i];
            s.predicted_velocity[i] = second.velocity[i];
        } else {
            s.predicted_origin[i] =
                first.origin[i] + static_cast<float>(frac) * (second.origin[i] - first.origin[i]);
            s.predicted_velocity[i] =
                first.velocity[i] + static_cast<float>(frac) * (second.velocity[i] - first.velocity[i]);
        }
    }
    s.predicted_on_ground = on_ground;
    s.predicted = true;
}

} // namespace zclient
