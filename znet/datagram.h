// The datagram connection of the standard protocol: stop-and-wait reliable messages cut into fragments,
// and sequenced unreliable datagrams.
//
//   DatagramHeader words, NET_FLAG_*     big-endian length-and-flags word and sequence
//   DatagramConnection                   one peer; owns no socket and no clock
//   dgram_connection_new(peer, now)      a fresh connection that accepts datagrams from `peer` only
//   dgram_send_reliable / dgram_send_unreliable / dgram_tick / dgram_send_fragment
//   dgram_receive(conn, from, bytes, now) -> DgramReceived; dgram_receive_into the same into a kept buffer
//
// A peer that never acknowledges or an owner that never sends fills the caps below; the connection then
// sets `failure` and builds nothing more, and dgram_send_reliable returns that text.
//
// The owner sends every datagram left in `outgoing` to the peer, in order, and clears the list.
#pragma once

#include "zcore/result.h"
#include "znet/udp.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace znet {

inline constexpr uint32_t NET_FLAG_DATA = 0x00010000;
inline constexpr uint32_t NET_FLAG_ACK = 0x00020000;
inline constexpr uint32_t NET_FLAG_EOM = 0x00080000;
inline constexpr uint32_t NET_FLAG_UNRELIABLE = 0x00100000;
inline constexpr uint32_t NET_FLAG_CTL = 0x80000000;

inline constexpr size_t kDatagramHeaderSize = 8;
inline constexpr size_t kMaxReliableMessage = 64000;
// Caps for a peer that stops acknowledging or an owner that stops sending: past them the connection
// fails with a message in `failure` instead of holding ever more memory (32 merged messages is 2 MB).
inline constexpr size_t kMaxQueuedMessages = 32;
inline constexpr size_t kMaxOutgoingDatagrams = 1024;
// How far ahead of the expected sequence an unreliable datagram may be and still be taken. A peer sends
// at most one a network tick (72 a second), so the window spans more than the 300 s after which a silent
// peer is dropped; a datagram beyond it is forged or damaged, and taking it would make every later
// datagram of the peer look late.
inline constexpr uint32_t kUnreliableWindow = 32768;

struct DatagramHeader {
    uint32_t length_and_flags = 0;
    uint32_t sequence = 0;
};

struct DatagramConnection {
    NetAddress peer; // datagrams from anywhere else are ignored
    std::vector<uint8_t> sending;
    std::vector<uint8_t> receive_buffer;
    std::deque<std::vector<uint8_t>> send_queue;
    std::vector<std::vector<uint8_t>> outgoing;
    double last_send_time = 0;
    size_t max_payload = 1024;
    double last_receive_time = 0;
    uint32_t send_sequence = 0;
    uint32_t ack_sequence = 0;
    uint32_t unreliable_send_sequence = 0;
    uint32_t receive_sequence = 0;
    uint32_t unreliable_receive_sequence = 0;
    uint32_t dropped_count = 0;
    uint32_t resend_count = 0;
    bool idle = true;
    bool send_next = false;
    bool discarding = false; // an overflowed message's fragments are dropped up to its end mark
    std::string failure;     // why the connection gave up; empty while it works. The owner ends it.
};

DatagramConnection dgram_connection_new(const NetAddress& peer, double now);

struct DgramReceived {
    enum class Kind : uint8_t { Nothing, Reliable, Unreliable };
    Kind kind = Kind::Nothing;
    std::vector<uint8_t> message;
};

// Both header words of a datagram, or absent when it is shorter than the header.
std::optional<DatagramHeader> dgram_read_header(std::span<const uint8_t> bytes);

DgramReceived dgram_receive(DatagramConnection& c, const NetAddress& from, std::span<const uint8_t> bytes,
                            double now);
// The same into a buffer the caller keeps (emptied for anything but a message), so that a warm receive
// allocates nothing.
DgramReceived::Kind dgram_receive_into(DatagramConnection& c, const NetAddress& from,
                                       std::span<const uint8_t> bytes, double now,
                                       std::vector<uint8_t>& message);
zcore::Result<void> dgram_send_reliable(DatagramConnection& c, std::span<const uint8_t> message, double now);
void dgram_send_unreliable(DatagramConnection& c, std::span<const uint8_t> message);
void dgram_tick(DatagramConnection& c, double now);
void dgram_send_fragment(DatagramConnection& c, uint32_t sequence, double now);

} // namespace znet
