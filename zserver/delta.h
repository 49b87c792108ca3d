// Delta state of the extended entity protocol: per-client frames, stats and entity flags that make entity
// and stat updates survive lost datagrams.
//
//   DeltaEntity, DeltaSent, DeltaFrame, ClientDelta      the state (a ring of 64 frames by sequence & 63)
//   ENTFLAG_*                                            pending-work bits beside the delta field bits
//   sv_delta_new()                                       every entity resent, nothing acknowledged
//   sv_delta_stats(delta, w, stats)                      stat messages for what changed or was lost
//   sv_delta_grow_entities(delta, states, edict_count)   compares a frame's states with the last ones
//   sv_delta_write_entities(...)                         one message 86 within a room
//   sv_delta_pending(delta)                              whether an entity still has work beyond 0x80
//   sv_delta_ack / sv_delta_frame_lost                   acknowledgements and the frames they prove lost
//   sv_delta_skip_frame(delta)                           a datagram goes out without an entity frame
//   sv_delta_resequence(delta, next)                     the next frame's sequence set from outside
//   entity_state_from_record(records, n)                 an edict's baseline as a delta state
//
// Sequences and acknowledgements come from clients: all arithmetic on them is done in 64 bits so no value
// a client sends can overflow.
#pragma once

#include "znet/entity_delta.h"
#include "znet/msg.h"
#include "zserver/baselines.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace zserver {

struct ClientStats;

inline constexpr uint32_t ENTFLAG_RESEND = 0x80;
inline constexpr uint32_t ENTFLAG_NEW = 0x100;
inline constexpr uint32_t ENTFLAG_REMOVE = 0x200;
inline constexpr int32_t kSequenceUnused = INT32_MIN;
inline constexpr size_t kDeltaFrames = 64;

struct DeltaEntity {
    uint32_t number = 0;
    znet::EntityState state;
};

struct DeltaSent {
    uint32_t entity = 0;
    uint32_t bits = 0;
};

struct DeltaFrame {
    std::vector<DeltaSent> entities;
    std::bitset<256> stats;
    std::bitset<256> strings;
    int32_t sequence = kSequenceUnused;
};

struct ClientDelta {
    std::array<DeltaFrame, kDeltaFrames> frames;
    std::vector<uint32_t> entity_flags{ENTFLAG_REMOVE};
    std::vector<DeltaEntity> previous;
    std::array<std::string, 256> last_strings;
    size_t scan_start = 0;
    std::array<int32_t, 256> last_ints{};
    std::array<float, 256> last_floats{};
    std::bitset<256> changed;
    std::bitset<256> strings_changed;
    int32_t last_ack = kSequenceUnused;
    int32_t next_sequence = 0;
};

ClientDelta sv_delta_new();
void sv_delta_stats(ClientDelta& d, znet::MsgWriter& w, const ClientStats& stats);
// Takes the states by swap: `states` holds the replaced list afterwards, ready for reuse.
void sv_delta_grow_entities(ClientDelta& d, std::vector<DeltaEntity>& states, uint32_t edict_count);
void sv_delta_write_entities(ClientDelta& d, znet::MsgWriter& w, size_t room, float time,
                             znet::ProtocolFlags pflags, uint32_t pext2, uint16_t value16,
                             const std::vector<EdictLeafs>& baselines);
bool sv_delta_pending(const ClientDelta& d);
void sv_delta_ack(ClientDelta& d, int32_t sequence);
void sv_delta_frame_lost(ClientDelta& d, int64_t sequence);
// A frame is known by the sequence of the datagram that carried it. A datagram that carries no entity
// frame still takes a sequence: its frame record keeps what the datagram holds (the stats) and, as the
// client acknowledges only entity frames, is counted lost in time, so that content goes out again.
void sv_delta_skip_frame(ClientDelta& d);
// The next frame's sequence becomes `next`. Sequences skipped forward went out in datagrams of others
// (nothing of this state is in them); a step back means frames went out under other numbers than they
// were written with, or not at all, so every frame still waiting in the ring is counted lost.
void sv_delta_resequence(ClientDelta& d, int32_t next);
znet::EntityState entity_state_from_record(const std::vector<EdictLeafs>& records, uint32_t n);

} // namespace zserver
