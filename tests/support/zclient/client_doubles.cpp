/*
 * Feeds built server messages to the client parser and stands in for the movement step.
 * connected_state starts from a new state, parses one serverinfo message into it and hands the
 * result back by value.
 */
#include "tests/support/zclient/client_doubles.h"

namespace zsupport {

zworld::PlayerMoveState RecordingMover::move(std::span<const zworld::PhysEnt> physents,
                                             const zworld::MoveSettings& settings,
                                             const zworld::PlayerMoveState& state,
                                             const zworld::PmoveCommand& cmd, bool dead, bool special) {
    calls.push_back(RecordedMove{{physents.begin(), physents.end()}, settings, state, cmd, dead, special});
    // Starting from the given state makes steps add up: two commands of 16 msec move x by 32 when
    // the first result is passed to the second call.
    zworld::PlayerMoveState next = state;
    next.origin.x += static_cast<float>(cmd.msec);
    next.oldbuttons = cmd.buttons;
    next.onground = 1;
    return next;
}

zcore::Result<void> parse(zclient::ClientState& s, const StdMsgBuilder& b) {
    return zclient::CL_ParseServerMessage(s, b.bytes());
}

zcore::Result<void> parse(zclient::ClientState& s, const std::vector<uint8_t>& bytes) {
    return zclient::CL_ParseServerMessage(s, bytes);
}

zclient::ClientState connected_state(int32_t protocol, uint32_t pxf2, uint32_t protocol_flags,
                                     uint8_t max_clients) {
    zclient::ClientState s = zclient::client_state_new();
    ServerInfoMsg si;
    si.protocol = protocol;
    si.protocol_flags = protocol_flags;
    if (pxf2) si.pxf2 = pxf2;
    si.max_clients = max_clients;
    si.level_name = "Test";
    si.models = {"maps/e1m1.bsp", "*1", "progs/player.mdl"};
    si.sounds = {"weapons/r_exp3.wav"};
    // Coordinate flags are passed on for protocol 999 alone, the one protocol whose serverinfo
    // carries them.
    StdMsgBuilder b(protocol == 999 ? protocol_flags : 0);
    b.serverinfo(si);
    (void)zclient::CL_ParseServerMessage(s, b.bytes());
    s.events.clear();
    s.frame_acks.clear();
    return s;
}

} // namespace zsupport
