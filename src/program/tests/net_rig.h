// The client's side of the listen socket for tests, written from the message tables: control requests,
// client messages, and a remote player's socket with its datagram connection.
//
//   control_connect / control_server_info / control_player_info / control_rule_info   request bytes
//   MessageWriter                  little-endian bytes of a control request body
//   client_messages(sv, slot)      a builder of client messages as the server reads them for that slot
//   ClientWire                     a loopback UDP socket; with connect_to() a datagram connection
//   ListenRig                      a running server (local player "one" in slot 0) with its listen socket
//   RemotePlayer                   a network player: connects, signs on as a client does (answering "cmd
//                                  pext" with its extension bits), moves and acknowledges entity frames
//                                  every pump, and reads all it gets with the independent decoder;
//                                  it can also send bytes of its own making
#pragma once

#include "src/program/listen_socket.h"

#include "tests/support/client_msg_builder.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zserver/server_probe.h"
#include "znet/control.h"
#include "znet/datagram.h"
#include "znet/entity_delta.h"
#include "znet/msg.h"
#include "znet/protocol.h"
#include "znet/udp.h"
#include "zserver/local_game.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace zorva::program::testing {

struct MessageWriter {
    std::vector<uint8_t> bytes;
    MessageWriter& byte(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    MessageWriter& i16(int32_t v) {
        auto u = static_cast<uint16_t>(v);
        bytes.push_back(static_cast<uint8_t>(u));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
        return *this;
    }
    MessageWriter& i32(int32_t v) {
        auto u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return *this;
    }
    MessageWriter& f32(float v) { return i32(std::bit_cast<int32_t>(v)); }
    MessageWriter& text(std::string_view t) {
        bytes.insert(bytes.end(), t.begin(), t.end());
        bytes.push_back(0);
        return *this;
    }
};

// A control request: the big-endian word 0x80000000 | length, then the body.
inline std::vector<uint8_t> control(const MessageWriter& body) {
    // Sized once and filled in place: GCC's bounds warning misreads an insert after a four-byte start.
    const size_t n = body.bytes.size() + 4;
    std::vector<uint8_t> out(n);
    out[0] = 0x80;
    out[1] = 0x00;
    out[2] = static_cast<uint8_t>(n >> 8);
    out[3] = static_cast<uint8_t>(n);
    std::copy(body.bytes.begin(), body.bytes.end(), out.begin() + 4);
    return out;
}
inline std::vector<uint8_t> control_connect(std::string_view game, uint8_t version) {
    return control(MessageWriter{}.byte(1).text(game).byte(version));
}
inline std::vector<uint8_t> control_server_info(std::string_view game, uint8_t version) {
    return control(MessageWriter{}.byte(2).text(game).byte(version));
}
inline std::vector<uint8_t> control_player_info(uint8_t n) {
    return control(MessageWriter{}.byte(3).byte(n));
}
inline std::vector<uint8_t> control_rule_info(std::string_view after) {
    return control(MessageWriter{}.byte(4).text(after));
}

// Client messages for a slot as the server reads them: its protocol, and sequenced moves when the slot
// agreed on them.
inline zsupport::ClientMsgBuilder client_messages(zserver::Server& sv, uint64_t slot) {
    const bool sequenced = slot < zserver::sv_slot_count(sv) &&
                           (zsupport::probe_slot(sv, slot).pext2 & znet::PXF2_PREDICTION_INFO) != 0;
    const zserver::ServerLevel& level = zsupport::probe_level(sv);
    return zsupport::ClientMsgBuilder(level.protocol, level.protocol_flags, sequenced);
}

class ClientWire {
public:
    ClientWire() {
        auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
        EXPECT_TRUE(s) << (s ? "" : s.error());
        if (s) socket_ = std::move(*s);
    }
    znet::NetAddress address() const { return znet::udp_local_address(socket_); }
    void send(const std::vector<uint8_t>& bytes, const znet::NetAddress& to) {
        EXPECT_TRUE(znet::udp_send_to(socket_, bytes, to));
    }
    // One datagram within the wait, or none.
    std::optional<std::vector<uint8_t>> receive(std::chrono::milliseconds wait) {
        auto until = std::chrono::steady_clock::now() + wait;
        std::vector<uint8_t> buf(65536);
        for (;;) {
            auto got = znet::udp_recv_from(socket_, buf);
            if (got && *got) {
                buf.resize((*got)->length);
                return buf;
            }
            if (std::chrono::steady_clock::now() >= until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void connect_to(const znet::NetAddress& server) { conn_ = znet::dgram_connection_new(server, 0); }
    void send_reliable(const std::vector<uint8_t>& message, double now) {
        ASSERT_TRUE(conn_);
        ASSERT_TRUE(znet::dgram_send_reliable(*conn_, message, now));
        flush();
    }
    // The next whole message of the connection, reliable or not; acknowledgements go back on the way.
    std::optional<std::vector<uint8_t>> receive_message(double now) {
        for (int i = 0; i < 64; ++i) {
            auto d = receive(std::chrono::milliseconds(500));
            if (!d) return std::nullopt;
            auto r = znet::dgram_receive(*conn_, conn_->peer, *d, now);
            flush();
            if (r.kind != znet::DgramReceived::Kind::Nothing) return r.message;
        }
        return std::nullopt;
    }

    // Takes what the server sent (acknowledgements among it) and lets the connection send what it may.
    void settle(double now) {
        while (auto d = receive(std::chrono::milliseconds(20)))
            (void)znet::dgram_receive(*conn_, conn_->peer, *d, now);
        znet::dgram_tick(*conn_, now);
        flush();
    }

private:
    void flush() {
        for (const auto& d : conn_->outgoing) send(d, conn_->peer);
        conn_->outgoing.clear();
    }
    znet::UdpSocket socket_;
    std::optional<znet::DatagramConnection> conn_;
};

struct ListenRig {
    zsupport::RunningServer rs;
    ListenSocket ls;
    ListenContext ctx;
    ClientWire client;

    explicit ListenRig(uint64_t slots) : rs(slots) {
        auto opened = listen_socket_open(znet::net_address_v4_loopback(0));
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        if (opened) ls = std::move(*opened);
        ctx.realtime = 1;
    }
    znet::NetAddress server_address() const { return znet::udp_local_address(ls.socket); }

    // Lets the socket take what was sent to it: loopback delivers at once, but not within the same call.
    void pump() {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        listen_receive(ls, rs.sv, ctx);
    }

    std::optional<znet::ControlReply> ask(const std::vector<uint8_t>& packet) { return ask(packet, client); }
    std::optional<znet::ControlReply> ask(const std::vector<uint8_t>& packet, ClientWire& from) {
        from.send(packet, server_address());
        pump();
        auto bytes = from.receive(std::chrono::milliseconds(50));
        if (!bytes) return std::nullopt;
        auto reply = znet::net_parse_control_reply(*bytes);
        EXPECT_TRUE(reply) << "unreadable reply";
        return reply;
    }
};

class RemotePlayer {
public:
    explicit RemotePlayer(uint32_t pext2) : pext2_(pext2) {
        auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
        EXPECT_TRUE(s) << (s ? "" : s.error());
        if (s) socket_ = std::move(*s);
    }

    void start(const znet::NetAddress& server) { server_ = server; }

    // One client frame at `now`: what arrived, the answers it asks for, then the move.
    void pump(double now) {
        if (!conn_) {
            if (now >= next_ask_) {
                (void)znet::udp_send_to(socket_, control_connect("ZORVA", 3), server_);
                next_ask_ = now + 0.5;
            }
            while (auto d = receive())
                if (auto reply = znet::net_parse_control_reply(d->first))
                    if (auto* accept = std::get_if<znet::CtrlAccept>(&*reply))
                        if (auto peer = znet::net_accept_peer(server_, d->second, *accept))
                            conn_ = znet::dgram_connection_new(*peer, now);
            if (!conn_) return;
        }
        while (auto d = receive()) {
            auto got = znet::dgram_receive(*conn_, d->second, d->first, now);
            if (got.kind == znet::DgramReceived::Kind::Nothing) continue;
            const bool datagram = got.kind == znet::DgramReceived::Kind::Unreliable;
            parse(got.message, datagram, static_cast<int64_t>(conn_->unreliable_receive_sequence) - 1);
        }
        const bool sequenced = (context.pxf2 & znet::PXF2_PREDICTION_INFO) != 0;
        for (const auto& text : std::exchange(commands_, {})) {
            zsupport::ClientMsgBuilder b(context.protocol, context.protocol_flags, sequenced);
            b.stringcmd(text);
            if (auto r = znet::dgram_send_reliable(*conn_, b.bytes(), now); !r) errors.push_back(r.error());
        }
        if (signon >= 3) {
            zsupport::ClientMsgBuilder b(context.protocol, context.protocol_flags, sequenced);
            move.sequence = ++move_sequence;
            move.time = last_server_time;
            b.move(move);
            for (int32_t n : std::exchange(acks_, {})) b.ack(n);
            znet::dgram_send_unreliable(*conn_, b.bytes());
        }
        znet::dgram_tick(*conn_, now);
        for (const auto& d : conn_->outgoing) (void)znet::udp_send_to(socket_, d, conn_->peer);
        conn_->outgoing.clear();
    }

    bool connected() const { return conn_.has_value(); }
    // Bytes of the client's own making as one unreliable datagram, sent with the next pump.
    void send_unreliable(std::span<const uint8_t> message) {
        if (conn_) znet::dgram_send_unreliable(*conn_, message);
    }

    zsupport::DecoderContext context;
    int signon = 0;
    zsupport::MoveMsg move;
    uint16_t move_sequence = 0;                  // the last move sent
    std::optional<uint16_t> frame_move_sequence; // the move the last entity frame says the server took
    std::vector<double> server_times;            // each new server time, in arrival order
    double last_server_time = 0;
    uint64_t datagrams = 0;
    bool disconnected = false; // the server sent its disconnect message
    std::vector<std::string> errors;

private:
    std::optional<std::pair<std::vector<uint8_t>, znet::NetAddress>> receive() {
        buffer_.resize(65536);
        auto got = znet::udp_recv_from(socket_, buffer_);
        if (!got || !*got) return std::nullopt;
        return std::make_pair(
            std::vector<uint8_t>(buffer_.begin(), buffer_.begin() + static_cast<long>((*got)->length)),
            (*got)->from);
    }

    void parse(std::span<const uint8_t> bytes, bool datagram, int64_t sequence) {
        auto r = zsupport::decode_server_messages(bytes, context);
        context = r.context;
        if (r.error) errors.push_back(*r.error);
        if (datagram) ++datagrams;
        for (const auto& m : r.messages) {
            // The classic form sends the server time on its own, the entity frame carries it.
            if (m.id == znet::proto::svc_time || m.id == znet::proto::svcpxf_updateentities) {
                const double t = m.real("time");
                if (server_times.empty() || t != server_times.back()) server_times.push_back(t);
                last_server_time = t;
            }
            if (m.id == znet::proto::svc_disconnect) disconnected = true;
            if (m.id == znet::proto::svcpxf_updateentities) {
                if (m.has("sequence")) frame_move_sequence = static_cast<uint16_t>(m.num("sequence"));
                if (datagram && acks_.size() < 8) acks_.push_back(static_cast<int32_t>(sequence));
            }
            if (datagram) continue;
            if (m.id == znet::proto::svc_serverinfo && (context.pxf2 & znet::PXF2_REPLACEMENT_DELTAS) &&
                acks_.size() < 8)
                acks_.push_back(-1);
            if (m.id == znet::proto::svc_stufftext && m.text("text") == "cmd pext\n")
                commands_.push_back(fmt::format("pext 0x{:x} 0x{:x}", 0x32465850u, pext2_));
            if (m.id == znet::proto::svc_signonnum) {
                signon = static_cast<int>(m.num("stage"));
                if (signon == 1) commands_.push_back("prespawn");
                if (signon == 2) commands_.push_back("spawn");
                if (signon == 3) commands_.push_back("begin");
            }
        }
    }

    uint32_t pext2_;
    znet::UdpSocket socket_;
    znet::NetAddress server_;
    std::optional<znet::DatagramConnection> conn_;
    std::vector<uint8_t> buffer_;
    std::vector<std::string> commands_;
    std::vector<int32_t> acks_;
    double next_ask_ = 0;
};

} // namespace zorva::program::testing
