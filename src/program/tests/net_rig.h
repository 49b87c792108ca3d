// The client's side of the listen socket for tests, written from the message tables: control requests,
// client messages, and a remote player's socket with its datagram connection.
//
//   control_connect / control_server_info / control_player_info / control_rule_info   request bytes
//   MessageWriter                  little-endian client-message bytes
//   MoveWriter                     the move message as the server's protocol reads it
//   ClientWire                     a loopback UDP socket; with connect_to() a datagram connection
//   ListenRig                      a running server (local player "one" in slot 0) with its listen socket
#pragma once

#include "src/program/listen_socket.h"

#include "tests/support/zserver/game_folder.h"
#include "znet/control.h"
#include "znet/datagram.h"
#include "znet/msg.h"
#include "znet/udp.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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
    const size_t n = body.bytes.size() + 4;
    std::vector<uint8_t> out = {0x80, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    out.insert(out.end(), body.bytes.begin(), body.bytes.end());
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

// The move: [u16 sequence] f32 client time, three angles, i16 forward, side, up, u8 buttons, impulse.
class MoveWriter {
public:
    MoveWriter(uint32_t protocol, uint32_t flags, bool sequenced)
        : wide_(sequenced || protocol != 15), float_angles_(flags & 0x04), short_angles_(flags & 0x02),
          sequenced_(sequenced) {}
    MoveWriter& sequence(uint16_t s) {
        sequence_ = s;
        return *this;
    }
    size_t angle_size() const { return float_angles_ ? 4 : (wide_ || short_angles_) ? 2 : 1; }
    void move(float time, std::array<float, 3> angles, int16_t forward, int16_t side, int16_t up,
              uint8_t buttons, uint8_t impulse) {
        MessageWriter w;
        w.byte(3);
        if (sequenced_) w.i16(sequence_);
        w.f32(time);
        for (float a : angles) {
            if (float_angles_)
                w.f32(a);
            else if (angle_size() == 2)
                w.i16(static_cast<int32_t>(std::lround(a * 65536.0f / 360.0f)));
            else
                w.byte(static_cast<uint8_t>(std::lround(a * 256.0f / 360.0f)));
        }
        w.i16(forward).i16(side).i16(up).byte(buttons).byte(impulse);
        bytes = std::move(w.bytes);
    }
    std::vector<uint8_t> bytes;

private:
    bool wide_, float_angles_, short_angles_, sequenced_;
    uint16_t sequence_ = 0;
};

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

} // namespace zorva::program::testing
