// ZorvaWorld (protocol 28) packets: the sequenced channel, out-of-band packets, the sequence checksum
// of movement messages and the MD4 block checksum of the map check.
//
//   ZwNetchan, zw_netchan_new(peer, qport, now)
//   zw_netchan_transmit(chan, unreliable) -> packet     outgoing half: header words, qport, reliable, data
//   zw_netchan_process(chan, from, packet, now)         incoming half: the message bytes, or absent
//   net_out_of_band(data)                               FF FF FF FF, then the data
//   zw_sequence_checksum(bytes, sequence)               CRC-16 over 60 bytes and 4 check-table bytes
//   md4_block_checksum(bytes)                           XOR of the four MD4 digest words
//
// Reliable messages are kept to kZwMaxReliable bytes so that every packet keeps its 10-byte header.
#pragma once

#include "znet/msg.h"
#include "znet/udp.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace znet {

inline constexpr size_t kZwMaxPacket = 1458;
inline constexpr size_t kZwMaxReliable = 1448; // kZwMaxPacket less the 10 header bytes

struct ZwNetchan {
    NetAddress peer; // packets from anywhere else are not the channel's
    MsgWriter message{kZwMaxReliable};
    std::vector<uint8_t> reliable_buffer;
    double last_received = 0;
    uint32_t incoming_sequence = 0;
    uint32_t incoming_acknowledged = 0;
    uint32_t incoming_reliable_acknowledged = 0;
    uint32_t incoming_reliable_sequence = 0;
    uint32_t outgoing_sequence = 0;
    uint32_t reliable_sequence = 0;
    uint32_t last_reliable_sequence = 0;
    uint32_t dropped = 0;
    uint16_t qport = 0;
};

ZwNetchan zw_netchan_new(const NetAddress& peer, uint16_t qport, double now);

std::vector<uint8_t> zw_netchan_transmit(ZwNetchan& chan, std::span<const uint8_t> unreliable);

// The bytes after the 8 header bytes of an accepted packet; absent for out-of-band, short, stale or
// duplicate packets and for packets from any address but the channel's peer.
std::optional<std::span<const uint8_t>> zw_netchan_process(ZwNetchan& chan, const NetAddress& from,
                                                           std::span<const uint8_t> packet, double now);

bool zw_is_out_of_band(std::span<const uint8_t> packet);
std::vector<uint8_t> net_out_of_band(std::span<const uint8_t> data);

// The protocol's check table: 1024 entries, the last 512 zero.
extern const std::array<uint8_t, 1024> kZwCheckTable;

uint8_t zw_sequence_checksum(std::span<const uint8_t> bytes, int32_t sequence);

uint32_t md4_block_checksum(std::span<const uint8_t> bytes);

} // namespace znet
