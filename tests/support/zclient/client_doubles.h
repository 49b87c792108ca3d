// Test helpers for the client: a recording movement step and small state and event helpers.
//
//   RecordingMover                    records every call of the movement step, answers a scripted step
//   events_of<T>(state)               the events of one kind, in order
//   parse(state, builder)             CL_ParseServerMessage over the builder's bytes
//   connected_state(protocol, pext2)  a state after a serverinfo with the given protocol and extensions
#pragma once

#include "tests/support/std_msg_builder.h"
#include "zclient/move.h"
#include "zclient/parse.h"

#include <vector>

namespace zsupport {

struct RecordedMove {
    std::vector<zworld::PhysEnt> physents;
    zworld::MoveSettings settings;
    zworld::PlayerMoveState state;
    zworld::PmoveCommand cmd;
    bool dead = false;
    bool special = false;
};

// Each call moves the origin by (msec, 0, 0) and sets the previous buttons to the command's.
class RecordingMover final : public zclient::PlayerMover {
public:
    zworld::PlayerMoveState move(std::span<const zworld::PhysEnt> physents,
                                 const zworld::MoveSettings& settings, const zworld::PlayerMoveState& state,
                                 const zworld::PmoveCommand& cmd, bool dead, bool special) override;
    std::vector<RecordedMove> calls;
};

template <typename T> std::vector<T> events_of(const zclient::ClientState& s) {
    std::vector<T> out;
    for (const zclient::ClientEvent& e : s.events)
        if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
    return out;
}

zcore::Result<void> parse(zclient::ClientState& s, const StdMsgBuilder& b);
zcore::Result<void> parse(zclient::ClientState& s, const std::vector<uint8_t>& bytes);

// A state after a serverinfo (with the models "maps/e1m1.bsp", "*1", "progs/player.mdl"), events dropped.
zclient::ClientState connected_state(int32_t protocol = 15, uint32_t pxf2 = 0, uint32_t protocol_flags = 0,
                                     uint8_t max_clients = 4);

} // namespace zsupport
