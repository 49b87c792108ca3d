// The per-frame sends of entity updates: which entities a client sees, and its frame datagrams in the
// classic and the delta form.
//
//   sv_add_to_fat_pvs(vis, point, node, bitmap, depth)   ORs the rows of the leaves near a point
//   sv_visible_entities(sv, slot, out)                   the player first, then every visible edict
//   sv_delta_entity_state(sv, e, own, pext2, out)         an edict's state for the delta form (false: skip)
//   sv_write_classic_entities(sv, player, visible, w)     classic updates while 40 bytes of room remain
//   sv_build_frame_datagram(sv, slot)                     the slot's datagrams of this frame, queued
//   sv_queue_datagram(clients, slot, bytes)               the outgoing ring (64 at most, the oldest dropped)
//   sv_broadcast_reliable_datagram(sv)                    the level's reliable datagram to every active one
//   sv_client_take_datagram(sv, slot)                     the oldest queued datagram, for the host to send
//   sv_client_recycle(client, bytes)                      gives a delivered buffer back for reuse
//   sv_client_datagram_sequence(sv, slot, next)           the host's hand-over of its connection's count
//
// The server counts every datagram it queues (`next_datagram_sequence`), and each delta frame takes the
// sequence of the datagram it goes out in, since that is the number the client acknowledges it by. The host
// sends the queued datagrams in order; it hands over its connection's count once a tick, which changes
// something only when it sent datagrams of its own (a keep-alive) between frames.
//
// Overflowed buffers are never sent: a frame datagram whose writer overflowed is not queued, an overflowed
// level datagram is left out, and an overflowed reliable datagram is dropped with a print.
#pragma once

#include "zcore/mathlib.h"
#include "znet/msg.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zserver {

struct Server;
struct Client;
struct VisData;
struct DeltaEntity;

inline constexpr uint32_t kFatPvsMaxDepth = 512;
inline constexpr size_t kClassicEntityRoom = 40;
inline constexpr size_t kDeltaMinRoom = 64;

void sv_add_to_fat_pvs(const VisData& vis, zcore::Vec3 point, int32_t node, std::span<uint8_t> bitmap,
                       uint32_t depth);
void sv_visible_entities(Server& sv, size_t slot, std::vector<uint32_t>& out);
bool sv_delta_entity_state(Server& sv, uint32_t e, bool own, uint32_t pext2, DeltaEntity& out);
void sv_write_classic_entities(Server& sv, const std::vector<uint32_t>& visible, znet::MsgWriter& w);
void sv_build_frame_datagram(Server& sv, size_t slot);
void sv_queue_datagram(std::vector<Client>& clients, size_t slot, std::vector<uint8_t> bytes);
void sv_broadcast_reliable_datagram(Server& sv);
std::optional<std::vector<uint8_t>> sv_client_take_datagram(Server& sv, size_t slot);
void sv_client_recycle(Client& client, std::vector<uint8_t> bytes);
void sv_client_recycle(Server& sv, size_t slot, std::vector<uint8_t> bytes);
void sv_client_datagram_sequence(Server& sv, size_t slot, uint32_t next);

} // namespace zserver
