/*
 * Runs a real server against simulated clients in one process, with a clock that moves only when
 * frame() is called. Remote clients talk through a pair of datagram connections joined by two
 * lossy links, while local ones hand over commands and moves directly. In each frame client input
 * is read, the server runs once, and its output is delivered and parsed. Parsing queues sign-on
 * replies and acknowledgements, which a remote client sends at the end of the same frame for the
 * server to read in the next.
 */
#include "tests/support/zserver/host_harness.h"

#include "znet/entity_delta.h"
#include "znet/msg.h"
#include "znet/protocol.h"
#include "zserver/client_commands.h"
#include "zserver/client_read.h"
#include "zserver/connect.h"
#include "zserver/entity_send.h"
#include "zserver/frame.h"
#include "zserver/local_game.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace zsupport {

namespace {

namespace proto = znet::proto;

// Once this many acknowledgements are waiting, further ones are not queued, so those entity frames
// go unacknowledged.
constexpr size_t kMaxPendingAcks = 8;
constexpr uint32_t kPxf2Key = 0x32465850u; // "PXF2", lowest byte first

const znet::NetAddress kServerAddress = znet::net_address_v4_loopback(26000);

// Each slot gets its own loopback port, so slot 2 is 27002.
znet::NetAddress client_address(uint64_t slot) {
    return znet::net_address_v4_loopback(static_cast<uint16_t>(27000 + slot));
}

} // namespace

HostHarness::HostHarness(zserver::Server server, double frame_time_)
    : sv(std::move(server)), frame_time(frame_time_) {}

// Takes the first inactive server slot and throws when there is none. The return value indexes the
// harness's own client list, which is what command() and move() expect; it can differ from the
// server slot.
size_t HostHarness::connect_remote(const HarnessClientOptions& options) {
    uint64_t slot = 0;
    while (slot < sv.clients.size() && sv.clients[slot].active) ++slot;
    if (slot == sv.clients.size()) throw std::runtime_error("host harness: no free client slot");
    HarnessClient& c = clients_.emplace_back();
    c.slot = slot;
    c.options = options;
    c.server_end = znet::dgram_connection_new(client_address(slot), now);
    c.client_end = znet::dgram_connection_new(kServerAddress, now);
    c.down = LossyLink({.loss = options.loss, .seed = options.seed});
    // The upward link gets a seed derived from the downward one, so the two directions do not lose
    // the same pattern of datagrams: seed 1 below gives 32 above.
    c.up = LossyLink({.loss = options.loss, .seed = options.seed * 31 + 1});
    zserver::sv_new_client(sv, slot, false);
    sv.clients[slot].datagram_max = options.datagram_max;
    return clients_.size() - 1;
}

// The server picks the slot here. No connections or links are set up, so loss and acknowledgement
// delay do not apply.
size_t HostHarness::connect_local(std::string_view name) {
    auto [ok, slot] = zserver::sv_connect_client(sv, name, 0);
    if (!ok) throw std::runtime_error("host harness: local player not connected");
    HarnessClient& c = clients_.emplace_back();
    c.slot = slot;
    c.local = true;
    return clients_.size() - 1;
}

void HostHarness::command(size_t i, std::string text) {
    clients_.at(i).commands.push_back(std::move(text));
}

void HostHarness::move(size_t i, const zserver::ClientMove& m) {
    clients_.at(i).move = m;
}

void HostHarness::frame() {
    for (HarnessClient& c : clients_) {
        if (c.dropped) continue;
        if (c.local) {
            while (!c.commands.empty()) {
                zserver::client_queue_message(sv, c.slot, c.commands.front());
                c.commands.pop_front();
            }
            zserver::Client& slot = sv.clients[c.slot];
            slot.cmd = c.move;
            // The stored move is handed over again in each frame, so it stays in force until
            // move() replaces it.
            slot.new_move = true;
        } else {
            read_from_client(c);
        }
    }
    // The server runs once after all clients' input is in, so the order of the clients does not
    // decide whose input this frame sees.
    zserver::sv_frame(sv, frame_time, false);
    for (HarnessClient& c : clients_) {
        if (c.dropped) continue;
        send_to_client(c);
        client_receive(c);
        if (!c.local) client_send(c);
        // A slot the server let go (overflow, kick) takes no more traffic.
        if (!sv.clients[c.slot].active) c.dropped = true;
    }
    // Time advances last, so all sending and receiving within a frame carries the same timestamp.
    now += frame_time;
}

// The host's network read: the client's datagrams into its slot.
void HostHarness::read_from_client(HarnessClient& c) {
    for (const std::vector<uint8_t>& d : c.up.deliver()) {
        znet::DgramReceived got = znet::dgram_receive(c.server_end, client_address(c.slot), d, now);
        if (got.kind != znet::DgramReceived::Kind::Nothing) read_client_message(c, got.message);
        // A failed read drops the client, and the datagrams left in this delivery are discarded
        // with it.
        if (c.dropped) return;
    }
}

// The server's own reader, as the program's listen socket uses it.
void HostHarness::read_client_message(HarnessClient& c, std::span<const uint8_t> bytes) {
    if (auto read = zserver::sv_read_client_message(sv, c.slot, bytes); !read) {
        c.errors.push_back(read.error());
        c.dropped = true;
    }
}

// Flushed reliable messages go out before the frame's datagrams, whose buffers go back to the server as
// the program's listen socket gives them back.
void HostHarness::send_to_client(HarnessClient& c) {
    std::vector<std::vector<uint8_t>> reliable = zserver::sv_client_take_flushed(sv, c.slot);
    // Local clients parse the server's bytes directly. Sequence -1 marks data that has no datagram
    // number, so entity updates in it queue no acknowledgement.
    if (c.local) {
        for (const auto& m : reliable) client_parse(c, m, false, -1);
        while (auto d = zserver::sv_client_take_datagram(sv, c.slot)) {
            client_parse(c, *d, true, -1);
            zserver::sv_client_recycle(sv, c.slot, std::move(*d));
        }
        return;
    }
    for (const auto& m : reliable)
        if (auto r = znet::dgram_send_reliable(c.server_end, m, now); !r) c.errors.push_back(r.error());
    while (auto d = zserver::sv_client_take_datagram(sv, c.slot)) {
        znet::dgram_send_unreliable(c.server_end, *d);
        // The buffer is moved away here, so it must be sent or parsed first.
        zserver::sv_client_recycle(sv, c.slot, std::move(*d));
    }
    znet::dgram_tick(c.server_end, now);
    for (const auto& d : c.server_end.outgoing) c.down.send(d);
    // The link now has the datagrams; without the clear they would be sent again in the next
    // frame.
    c.server_end.outgoing.clear();
}

void HostHarness::client_receive(HarnessClient& c) {
    if (c.local) return;
    for (const std::vector<uint8_t>& d : c.down.deliver()) {
        znet::DgramReceived got = znet::dgram_receive(c.client_end, kServerAddress, d, now);
        if (got.kind == znet::DgramReceived::Kind::Reliable) client_parse(c, got.message, false, -1);
        // The connection's counter is one past the datagram just received: at 5, the
        // acknowledgement names 4.
        if (got.kind == znet::DgramReceived::Kind::Unreliable)
            client_parse(c, got.message, true,
                         static_cast<int64_t>(c.client_end.unreliable_receive_sequence) - 1);
    }
}

void HostHarness::client_parse(HarnessClient& c, std::span<const uint8_t> bytes, bool datagram,
                               int64_t sequence) {
    DecodeResult r = decode_server_messages(bytes, c.context);
    // The decoder's context is kept from call to call, because later messages are read under the
    // protocol and flags that earlier ones set. It is stored before the loop, so the checks below
    // see this batch's flags.
    c.context = r.context;
    if (r.error) c.errors.push_back(*r.error);
    c.entities.apply(r.messages);
    for (const DecodedMessage& m : r.messages) {
        if (m.id == proto::svcpxf_updateentities) {
            ++c.entity_frames;
            if (m.has("sequence")) c.frame_move_sequence = static_cast<uint16_t>(m.num("sequence"));
            if (sequence >= 0 && c.acks.size() < kMaxPendingAcks)
                c.acks.emplace_back(c.options.ack_delay, static_cast<int32_t>(sequence));
        }
        // From here on only reliable data counts: sign-on steps are not taken from datagrams, and
        // their messages are not recorded.
        if (datagram) continue;
        // With replacement deltas on, a new serverinfo queues an acknowledgement of -1 without
        // delay. It still waits for the first move, as acknowledgements travel only with moves.
        if (m.id == proto::svc_serverinfo && (c.context.pxf2 & znet::PXF2_REPLACEMENT_DELTAS) &&
            c.acks.size() < kMaxPendingAcks)
            c.acks.emplace_back(0, -1);
        if (m.id == proto::svc_stufftext && m.text("text") == "cmd pext\n")
            c.commands.push_back(fmt::format("pext 0x{:x} 0x{:x}", kPxf2Key, c.options.pext2));
        // Each sign-on stage is answered with the command that leads to the next. A remote client
        // sends it later in this frame, a local one at the start of the next frame.
        if (m.id == proto::svc_signonnum) {
            c.signon = static_cast<int>(m.num("stage"));
            if (c.signon == 1) c.commands.push_back("prespawn");
            if (c.signon == 2) c.commands.push_back("spawn");
            if (c.signon == 3) c.commands.push_back("begin");
        }
        c.reliable.push_back(m);
    }
}

// The client's frame: string commands reliably, then the move with the acknowledgements now due.
void HostHarness::client_send(HarnessClient& c) {
    while (!c.commands.empty()) {
        znet::MsgWriter w(znet::kMaxMessage);
        znet::msg_write_byte(w, proto::clc_stringcmd);
        znet::msg_write_string(w, c.commands.front());
        c.commands.pop_front();
        if (auto r = znet::dgram_send_reliable(c.client_end, w.data, now); !r) c.errors.push_back(r.error());
    }
    // Moves start at stage 3. The "begin" queued by that stage has already been handed to the
    // connection by the loop above.
    if (c.signon >= 3) {
        const znet::ProtocolFlags pf = c.context.protocol_flags;
        const bool sequenced = c.context.pxf2 & znet::PXF2_PREDICTION_INFO;
        znet::MsgWriter w(1400);
        znet::msg_write_byte(w, proto::clc_move);
        if (sequenced) znet::msg_write_short(w, ++c.move_sequence);
        znet::msg_write_float(w, static_cast<float>(now));
        for (float a : c.move.angles) {
            // Angles take 16 bits unless the protocol is 15 without prediction info. The server
            // reads by the same rule, so a mismatch would shift every field after them.
            if (sequenced || c.context.protocol != 15)
                znet::msg_write_angle16(w, a, pf);
            else
                znet::msg_write_angle(w, a, pf);
        }
        // Speeds go through a signed 16-bit value so that negative ones keep their two's
        // complement form: -200 is written as 65336.
        znet::msg_write_short(w, static_cast<uint16_t>(static_cast<int16_t>(c.move.forward)));
        znet::msg_write_short(w, static_cast<uint16_t>(static_cast<int16_t>(c.move.side)));
        znet::msg_write_short(w, static_cast<uint16_t>(static_cast<int16_t>(c.move.up)));
        znet::msg_write_byte(w, static_cast<uint8_t>(c.move.buttons));
        znet::msg_write_byte(w, c.move.impulse);
        std::vector<std::pair<int, int32_t>> waiting;
        // The delay counts moves, not seconds. An entry with delay 2 is kept at 1, then at 0, and
        // leaves with the third move; delay 0 leaves with the first.
        for (auto& [left, n] : c.acks) {
            if (left > 0) {
                waiting.emplace_back(left - 1, n);
                continue;
            }
            znet::msg_write_byte(w, proto::clc_ackframe);
            znet::msg_write_long(w, static_cast<uint32_t>(n));
        }
        c.acks = std::move(waiting);
        znet::dgram_send_unreliable(c.client_end, w.data);
    }
    znet::dgram_tick(c.client_end, now);
    for (const auto& d : c.client_end.outgoing) c.up.send(d);
    c.client_end.outgoing.clear();
}

} // namespace zsupport
