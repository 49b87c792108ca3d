// The standard connection's poll against an in-test server on loopback UDP, with a simulated clock.
#include "zclient/connection.h"

#include "znet/control.h"
#include "znet/protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace zclient;

// Port 0 lets the system pick a free port, so tests never compete for a fixed one. A failure is
// recorded with EXPECT, since ASSERT cannot be used in a function that returns a value, and the
// caller then gets an empty socket.
znet::UdpSocket open_loopback() {
    auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    EXPECT_TRUE(s) << (s ? "" : s.error());
    return s ? std::move(*s) : znet::UdpSocket{};
}

// Collects datagrams until 20 receives in a row bring nothing, with a millisecond of sleep after
// each. An arrival resets the count, so the wait is measured from the last datagram. A failed
// receive counts as idle too, which keeps the loop finite. The senders, if wanted, are appended in
// the same order as the results.
std::vector<std::vector<uint8_t>> drain(const znet::UdpSocket& s,
                                        std::vector<znet::NetAddress>* from = nullptr) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> buf(65536);
    for (int idle = 0; idle < 20;) {
        auto got = znet::udp_recv_from(s, buf);
        if (got && *got) {
            out.emplace_back(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>((*got)->length));
            if (from) from->push_back((*got)->from);
            idle = 0;
            continue;
        }
        ++idle;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

// Gives the loopback real time to deliver. The simulated clock is passed to each call and does not
// move here.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The members are initialised in the order they are declared, and each needs the ones before it:
// the connection takes the server's address, and the client's address is read from the
// connection's socket. Reordering them would read members not yet set up.
struct Rig {
    znet::UdpSocket server = open_loopback();
    znet::NetAddress server_address = znet::udp_local_address(server);
    ClientConnection conn = client_connection_new(open_loopback(), server_address, 0.0);
    znet::NetAddress client_address = znet::udp_local_address(conn.socket);
};

TEST(ClientConnection, ThreeRequestsThenNoResponse) {
    Rig rig;
    std::vector<double> sent_at;
    std::optional<std::string> error;
    double failed_at = -1;
    // Steps of 0.25 are exact in binary, so the send times can be compared as plain doubles. The
    // loop runs on to 10 so that a failure that came late would still be seen and reported with
    // its time.
    for (double t = 0; t <= 10.0 && !error; t += 0.25) {
        auto r = cl_net_poll(rig.conn, t);
        if (!r) {
            error = r.error();
            failed_at = t;
            break;
        }
        settle();
        for (const auto& d : drain(rig.server)) {
            auto req = znet::net_parse_control_request(d);
            ASSERT_TRUE(req);
            auto* c = std::get_if<znet::CtrlConnect>(&*req);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->game_name, "ZORVA");
            EXPECT_EQ(c->protocol_version, 3);
            sent_at.push_back(t);
        }
    }
    // Requests go out 2.5 seconds apart, and the third gets the same wait as the others before the
    // poll gives up: 5.0 + 2.5 = 7.5.
    EXPECT_EQ(sent_at, (std::vector<double>{0, 2.5, 5.0}));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "No response\n");
    EXPECT_DOUBLE_EQ(failed_at, 7.5);
}

TEST(ClientConnection, RejectEndsWithTheServersReason) {
    Rig rig;
    ASSERT_TRUE(cl_net_poll(rig.conn, 0));
    settle();
    ASSERT_EQ(drain(rig.server).size(), 1u);
    (void)znet::udp_send_to(rig.server, znet::net_build_control_reply(znet::CtrlReject{"Server is full.\n"}),
                            rig.client_address);
    settle();
    // At 0.1 neither the next request nor the time limit is due, so the error can only come from
    // the reject.
    auto r = cl_net_poll(rig.conn, 0.1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Server is full.\n");
}

TEST(ClientConnection, OnlyTheServersExactAddressIsHeard) {
    Rig rig;
    ASSERT_TRUE(cl_net_poll(rig.conn, 0));
    settle();
    (void)drain(rig.server);
    // The same IP on another port: a reject from there must not end the connection.
    znet::UdpSocket other = open_loopback();
    (void)znet::udp_send_to(other, znet::net_build_control_reply(znet::CtrlReject{"spoofed\n"}),
                            rig.client_address);
    (void)znet::udp_send_to(other, znet::net_build_control_reply(znet::CtrlAccept{1234}), rig.client_address);
    settle();
    auto r = cl_net_poll(rig.conn, 0.1);
    ASSERT_TRUE(r) << r.error();
    // The accept from the wrong port was ignored as well, or there would be a link to port 1234 by
    // now.
    EXPECT_FALSE(rig.conn.link);
}

TEST(ClientConnection, AcceptMovesToTheNewPortAndMessagesArrive) {
    Rig rig;
    ASSERT_TRUE(cl_net_poll(rig.conn, 0));
    settle();
    (void)drain(rig.server);
    // A second socket plays the port that the server hands out for the game. The accept carries
    // just the port number, and the client keeps the IP address it already had.
    znet::UdpSocket game = open_loopback();
    const znet::NetAddress game_address = znet::udp_local_address(game);
    (void)znet::udp_send_to(rig.server, znet::net_build_control_reply(znet::CtrlAccept{game_address.port}),
                            rig.client_address);
    settle();
    auto r = cl_net_poll(rig.conn, 0.2);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(rig.conn.link);
    EXPECT_EQ(rig.conn.server_address, game_address);

    // The server side: a reliable message and an unreliable one with their sequence.
    znet::DatagramConnection server = znet::dgram_connection_new(rig.client_address, 0.2);
    const std::vector<uint8_t> reliable{znet::proto::svc_print, 'h', 'i', 0};
    ASSERT_TRUE(znet::dgram_send_reliable(server, reliable, 0.2));
    znet::dgram_tick(server, 0.2);
    // A number other than zero shows that the sequence reported below was read from the packet.
    server.unreliable_send_sequence = 7;
    znet::dgram_send_unreliable(server, std::vector<uint8_t>{znet::proto::svc_nop});
    for (const auto& d : server.outgoing) (void)znet::udp_send_to(game, d, rig.client_address);
    server.outgoing.clear();
    settle();
    auto got = cl_net_poll(rig.conn, 0.3);
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].bytes, reliable);
    // Delivery 0 marks the reliable message and 1 the unreliable one.
    EXPECT_EQ((*got)[0].delivery, 0u);
    EXPECT_EQ((*got)[1].delivery, 1u);
    EXPECT_EQ((*got)[1].sequence, 7u);
    // The poll acknowledged the reliable message on its way out.
    settle();
    auto acks = drain(game);
    ASSERT_FALSE(acks.empty());
    // The flags share a word with the packet length, so the flag is masked out before the
    // comparison.
    EXPECT_EQ(znet::dgram_read_header(acks[0])->length_and_flags & znet::NET_FLAG_ACK, znet::NET_FLAG_ACK);

    // A goodbye is nine bytes: unreliable flag and length, the sequence, the byte 2.
    cl_queue_goodbye(rig.conn);
    // Queueing sends nothing by itself; this call puts the goodbye on the wire without a poll.
    cl_send_datagram(rig.conn, 0.4);
    settle();
    auto bye = drain(game);
    ASSERT_EQ(bye.size(), 1u);
    ASSERT_EQ(bye[0].size(), 9u);
    // The low half is the full length, 4 bytes for this word + 4 for the sequence + 1 for the
    // message = 9, so the message byte is at index 8.
    EXPECT_EQ(znet::dgram_read_header(bye[0])->length_and_flags, 0x00100009u);
    EXPECT_EQ(bye[0][8], znet::proto::clc_disconnect);

    // Silence for more than five minutes ends it.
    auto late = cl_net_poll(rig.conn, 0.3 + 300.5);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "Server timed out\n");
}

} // namespace
