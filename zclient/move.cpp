// Movement commands, the standard move message and player prediction.
#include "zclient/move.h"

#include "zclient/relink.h"
#include "zcore/model_name.h"
#include "znet/protocol.h"
#include "zworld/pmove.h"

#include <algorithm>
#include <cmath>

namespace zclient {

// Turns input into movement commands, encodes them for the server and replays the unacknowledged
// ones to predict the player. The view angles are updated first and copied into the command, which
// cl_build_move writes out and keeps in move_ring under its sequence number. cl_predict_player
// starts from the last state the server sent and runs the ring entries after ack_move_sequence
// through the mover. A command not yet built is missing from the ring, so the caller can pass it
// as this_frame.
MoveCommand cl_apply_input_angles(ClientState& s, const InputFrame& f, const MoveSettings& m,
                                  float frame_time) {
    float speed = frame_time;
    if (f.speed) speed *= m.anglespeedkey;
    Vec3& va = s.view_angles;
    // While strafing, left and right leave the yaw alone and add to side_move further down.
    // yaw_delta applies either way and is added after the quantising.
    if (!f.strafe) {
        float yaw = va.y + speed * m.yawspeed * f.left - speed * m.yawspeed * f.right;
        va.y = quantise_angle(yaw);
    }
    va.y += f.yaw_delta;
    float pitch = va.x + speed * m.pitchspeed * f.lookdown - speed * m.pitchspeed * f.lookup + f.pitch_delta;
    // The limits are applied as given, without ordering them (a minimum above the maximum wins).
    if (pitch > m.maxpitch) pitch = m.maxpitch;
    // With a maximum of 10 and a minimum of 20, a pitch of 15 first drops to 10 and then rises to
    // 20.
    if (pitch < m.minpitch) pitch = m.minpitch;
    va.x = pitch;
    va.z = std::clamp(va.z, -50.0f, 50.0f);

    MoveCommand cmd;
    cmd.angles = va;
    cmd.forward_move = m.forwardspeed * f.forward - m.backspeed * f.back;
    cmd.side_move = m.sidespeed * (f.moveright - f.moveleft);
    if (f.strafe) cmd.side_move += m.sidespeed * (f.right - f.left);
    cmd.up_move = m.upspeed * (f.moveup - f.movedown);
    if (f.speed) {
        cmd.forward_move *= m.movespeedkey;
        cmd.side_move *= m.movespeedkey;
        cmd.up_move *= m.movespeedkey;
    }
    // Attack is bit 0 and jump bit 1, so both together give 3.
    cmd.buttons = static_cast<uint16_t>(f.attack + 2 * f.jump);
    cmd.impulse = f.impulse;
    return cmd;
}

// Returns nothing before sign-on stage 4, for the first two commands, and when the message
// overflows. In the last two cases the sequence number has still moved on.
std::optional<std::vector<uint8_t>> cl_build_move(ClientState& s, const MoveCommand& cmd, float frame_time) {
    if (s.signon < 4) return std::nullopt;
    const bool seq16 = s.pext2 & znet::PXF2_PREDICTION_INFO;
    znet::MsgWriter w(kMoveMessageMax);
    znet::msg_write_byte(w, znet::proto::clc_move);
    if (seq16) znet::msg_write_short(w, static_cast<uint16_t>(s.move_sequence));
    znet::msg_write_float(w, static_cast<float>(s.mtime[0]));
    for (int a = 0; a < 3; ++a) {
        if (seq16 || s.protocol != 15)
            znet::msg_write_angle16(w, cmd.angles[a], s.protocol_flags);
        else
            znet::msg_write_angle(w, cmd.angles[a], s.protocol_flags);
    }
    // Negative speeds travel as two's complement: -200 is written as 65336.
    for (float v : {cmd.forward_move, cmd.side_move, cmd.up_move})
        znet::msg_write_short(w, static_cast<uint16_t>(zcore::float_to_int(v)));
    znet::msg_write_byte(w, static_cast<uint8_t>(cmd.buttons));
    znet::msg_write_byte(w, cmd.impulse);

    const uint32_t sequence = s.move_sequence++;
    // Sequences 0 and 1 are neither sent nor stored, which is why prediction never starts below 2.
    // Waiting acknowledgements stay queued.
    if (s.move_sequence == 1 || s.move_sequence == 2) return std::nullopt;

    float ms = std::round(frame_time * 1000.0f);
    // The negated test also catches NaN. 0.0004 s rounds to 0 and becomes 1, and 0.3 s becomes
    // 255, so a stored command never has a duration of 0.
    uint8_t msec = !(ms >= 1.0f) ? 1 : (ms >= 255.0f ? 255 : static_cast<uint8_t>(ms));
    s.move_ring[sequence % kMoveRing] = MoveRingEntry{cmd, msec};

    for (uint32_t ack : s.frame_acks) {
        znet::msg_write_byte(w, znet::proto::clc_ackframe);
        znet::msg_write_long(w, ack);
    }
    // Cleared even if the message overflowed, so that the next one carries a single entry instead
    // of the same long list.
    s.frame_acks.clear();
    // A cut message is never sent: the acknowledgements go again with the full-resend request.
    if (w.overflowed) {
        s.frame_acks.push_back(UINT32_MAX);
        return std::nullopt;
    }
    return std::move(w.data);
}

namespace {

// Angles that are all exactly zero count as not set and are replaced by the fallback.
zworld::PmoveCommand pmove_command(const MoveCommand& c, uint8_t msec, Vec3 fallback_angles) {
    zworld::PmoveCommand p;
    p.angles = (c.angles.x == 0 && c.angles.y == 0 && c.angles.z == 0) ? fallback_angles : c.angles;
    p.forwardmove = c.forward_move;
    p.sidemove = c.side_move;
    p.upmove = c.up_move;
    p.msec = msec;
    p.buttons = static_cast<uint8_t>(c.buttons);
    return p;
}

} // namespace

namespace {
class WorldMover final : public PlayerMover {
public:
    zworld::PlayerMoveState move(std::span<const zworld::PhysEnt> physents,
                                 const zworld::MoveSettings& settings, const zworld::PlayerMoveState& state,
                                 const zworld::PmoveCommand& cmd, bool dead, bool special) override {
        return zworld::pmove_split_command(physents, settings, state, cmd, dead, special);
    }
};
} // namespace

PlayerMover& world_player_mover() {
    static WorldMover mover; // stateless
    return mover;
}

bool cl_predict_player(ClientState& s, std::span<const zworld::ModelEntry> models, bool skip,
                       std::optional<FrameCommand> this_frame, PlayerMover& mover) {
    // Cleared first so that every early return leaves the prediction marked invalid.
    s.prediction_valid = false;
    if (!(s.pext2 & znet::PXF2_PREDICTION_INFO) || s.demo_playback || s.paused || s.intermission != 0 ||
        s.signon <= 3 || skip)
        return false;
    if (s.view_entity >= s.entities.size() || !s.entities[s.view_entity].active) return false;
    const ClientEntity& view = s.entities[s.view_entity];
    const uint8_t m = view.state.movetype;
    // The mask ignores bit 3 and the two top bits, which are read as flags below, so both 7 and 15
    // stop here.
    if ((m & 0x37) == 7) return false;
    // With ack 10 and move_sequence 14, first is 11 and count 3: commands 11, 12 and 13 are
    // replayed, and 14 is not built yet. The modulo allows for an acknowledgement that holds only
    // the low 16 bits: ack 4 with move_sequence 65543 gives 65538 % 65536 = 2.
    const int64_t first = std::max<int64_t>(int64_t{s.ack_move_sequence} + 1, 2);
    const int64_t count = s.move_sequence < first ? 0 : (int64_t{s.move_sequence} - first) % 65536;
    if (count > 63) return false;
    if (models.empty() || !models[0].model) return false;

    std::vector<zworld::PhysEnt> ents;
    zworld::PhysEnt world;
    world.kind = zworld::kPhysEntBrush;
    world.model = models[0].model;
    world.submodel = models[0].submodel;
    ents.push_back(world);
    // The subtraction cannot wrap, because the view entity check above proves that the list is not
    // empty.
    const uint64_t players = std::min<uint64_t>(s.max_clients, s.entities.size() - 1);
    for (size_t k = 1; k < s.entities.size(); ++k) {
        const ClientEntity& e = s.entities[k];
        // The player must not collide with itself, and an entity absent from the newest message
        // may have left its old place.
        if (k == s.view_entity || e.model == 0 || e.msg_time != s.mtime[0]) continue;
        zworld::PhysEnt pe;
        pe.origin = e.origin;
        if (k <= players) {
            pe.kind = zworld::kPhysEntBox;
            pe.box_mins = {-16, -16, -24};
            pe.box_maxs = {16, 16, 32};
        } else {
            if (e.model >= s.model_precache.size()) continue;
            auto n = zcore::inline_model_number(s.model_precache[e.model]);
            if (!n || *n >= models.size() || !models[*n].model) continue;
            pe.kind = zworld::kPhysEntBrush;
            pe.model = models[*n].model;
            pe.submodel = models[*n].submodel;
        }
        ents.push_back(std::move(pe));
    }

    // Only gravity comes from the client state; the prediction agrees with a server that uses
    // these same constants for the rest.
    zworld::MoveSettings settings;
    settings.gravity = s.gravity;
    settings.stopspeed = 100;
    settings.maxspeed = 320;
    settings.spectator_maxspeed = 500;
    settings.accelerate = 10;
    settings.air_accelerate = 0.7f;
    settings.water_accelerate = 10;
    settings.friction = 4;
    settings.water_friction = 1;
    settings.entity_gravity = 1;

    zworld::PlayerMoveState st;
    st.origin = to_vec3(view.state.origin);
    for (int a = 0; a < 3; ++a) st.velocity[a] = static_cast<float>(view.state.velocity[a]) * 0.125f;
    st.waterjumptime = 0;
    // Tells the first replayed command whether jump was already held, so that a held key is not a
    // new press. Below 2 there is no stored command to ask.
    if (m & 0x40)
        st.oldbuttons = zworld::kButtonJump;
    else if (s.ack_move_sequence < 2)
        st.oldbuttons = 0;
    else
        st.oldbuttons = s.move_ring[s.ack_move_sequence % kMoveRing].cmd.buttons & zworld::kButtonJump;
    st.onground = ((m & 0x80) || (view.state.eflags & kStateFlagOnGround)) ? 1 : 0;
    const bool dead = s.stats[0] < 1;
    const bool fly = (m & 0x3F) == 8;

    // Oldest first, since each result is the start of the next move.
    for (int64_t k = 0; k < count; ++k) {
        const MoveRingEntry& entry = s.move_ring[static_cast<size_t>((first + k) % kMoveRing)];
        if (entry.msec == 0) continue;
        st = mover.move(ents, settings, st, pmove_command(entry.cmd, entry.msec, s.view_angles), dead, fly);
    }
    if (this_frame && this_frame->msec != 0)
        st = mover.move(ents, settings, st, pmove_command(this_frame->cmd, this_frame->msec, s.view_angles),
                        dead, fly);

    // view.state stays untouched, so the next call starts again from what the server sent.
    s.predicted_origin = st.origin;
    s.predicted_velocity = st.velocity;
    s.velocity = st.velocity;
    s.on_ground = st.onground != 0;
    s.prediction_valid = true;
    s.entities[s.view_entity].origin = st.origin;
    return true;
}

} // namespace zclient
