/*
 * Runs the UDP calls against real loopback sockets. Sockets are opened on port 0, and
 * udp_local_address tells the sending side which port the system chose, so tests need no fixed
 * ports. The sockets do not block, so receive_within polls where a test expects a datagram. The
 * last test runs two datagram connections over the same calls, moving bytes by hand between their
 * outgoing queues and the sockets.
 */
#include "znet/udp.h"

#include "tests/support/net_link.h"
#include "znet/datagram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

using namespace znet;
using Bytes = std::vector<uint8_t>;

UdpSocket open_loopback() {
    auto s = udp_socket_open(net_address_v4_loopback(0));
    // EXPECT, not ASSERT, because the helper returns a value; after a failure the test goes on
    // with an unopened socket.
    EXPECT_TRUE(s) << (s ? "" : s.error());
    return s ? std::move(*s) : UdpSocket{};
}

// Loopback delivery is quick but not instant: poll for a bounded time.
std::optional<std::pair<Bytes, NetAddress>> receive_within(const UdpSocket& s, int ms = 2000) {
    Bytes buf(65536);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        auto r = udp_recv_from(s, buf);
        // A failed Result is a socket error and fails the test at once; a good Result holding an
        // empty optional means nothing has arrived yet. The caller gets nullopt both for an error
        // and for a timeout.
        if (!r) {
            ADD_FAILURE() << r.error();
            return std::nullopt;
        }
        if (*r)
            return std::pair{Bytes(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>((*r)->length)),
                             (*r)->from};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

TEST(Udp, FreshSocketHasNothingWaiting) {
    UdpSocket s = open_loopback();
    NetAddress local = udp_local_address(s);
    EXPECT_EQ(local.family, NetAddress::Family::V4);
    EXPECT_NE(local.port, 0);
    Bytes buf(16);
    auto r = udp_recv_from(s, buf);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_EQ(udp_local_address(UdpSocket{}), NetAddress{});
}

TEST(Udp, SendAndReceiveWithSender) {
    UdpSocket a = open_loopback(), b = open_loopback();
    Bytes msg{1, 2, 3, 4};
    ASSERT_TRUE(udp_send_to(a, msg, udp_local_address(b)));
    auto got = receive_within(b);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, msg);
    EXPECT_EQ(got->second, udp_local_address(a));
}

TEST(Udp, ClosedPortDoesNotStopOtherPeers) {
    UdpSocket a = open_loopback(), b = open_loopback();
    uint16_t closed_port;
    {
        // Closed again at the end of this scope, which leaves a port number with no listener.
        UdpSocket gone = open_loopback();
        closed_port = udp_local_address(gone).port;
    }
    Bytes ping{9};
    ASSERT_TRUE(udp_send_to(a, ping, net_address_v4_loopback(closed_port)));
    // Gives a possible refusal time to reach a before the valid datagram does, so that receiving
    // has to get past it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(udp_send_to(b, Bytes{7, 7}, udp_local_address(a)));
    auto got = receive_within(a);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, (Bytes{7, 7}));
}

TEST(Udp, PortInUseGivesTheBindError) {
    UdpSocket a = open_loopback();
    auto again = udp_socket_open(udp_local_address(a));
    ASSERT_FALSE(again);
    EXPECT_FALSE(again.error().empty());
}

TEST(Udp, Ipv6Loopback) {
    auto s = udp_socket_open(net_address_v6_loopback(0));
    // Just the first open may skip: once one IPv6 socket works, a second failure is a real one.
    if (!s) GTEST_SKIP() << "no IPv6 here: " << s.error();
    auto t = udp_socket_open(net_address_v6_loopback(0));
    ASSERT_TRUE(t);
    NetAddress to = udp_local_address(*t);
    EXPECT_EQ(to.family, NetAddress::Family::V6);
    EXPECT_EQ(net_address_text(net_address_v6_loopback(26000)), "[::1]:26000");
    ASSERT_TRUE(udp_send_to(*s, Bytes{5}, to));
    auto got = receive_within(*t);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, Bytes{5});
    EXPECT_EQ(got->second, udp_local_address(*s));
}

// Reliable messages between two datagram connections over real loopback sockets, with loss and
// duplication added on the way out. Bounded in message count and in wall time.
TEST(Udp, DatagramConnectionSoakOverLoopback) {
    UdpSocket sa = open_loopback(), sb = open_loopback();
    NetAddress addr_a = udp_local_address(sa), addr_b = udp_local_address(sb);
    auto a = dgram_connection_new(addr_b, 0);
    auto b = dgram_connection_new(addr_a, 0);
    // Loss and duplication apply from a to b; b's answers go straight to the socket.
    zsupport::LossyLink lossy({.loss = 0.1, .duplicate = 0.05, .reorder = 0.0, .seed = 3});

    std::mt19937 rng(99);
    std::vector<Bytes> sent;
    for (int i = 0; i < 100; ++i) {
        Bytes m(1 + rng() % 64000);
        for (auto& x : m) x = static_cast<uint8_t>(rng());
        sent.push_back(std::move(m));
    }
    size_t next = 0, got = 0;
    double now = 0;
    Bytes buf(65536);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (got < sent.size() && std::chrono::steady_clock::now() < deadline) {
        // The connections run on this simulated clock, 0.25 further per pass, while the deadline
        // uses real time.
        now += 0.25;
        // One message at a time so that message boundaries are kept.
        if (next == got && next < sent.size()) {
            ASSERT_TRUE(dgram_send_reliable(a, sent[next++], now));
        }
        dgram_tick(a, now);
        for (auto& d : std::exchange(a.outgoing, {})) lossy.send(d);
        for (auto& d : lossy.deliver()) ASSERT_TRUE(udp_send_to(sa, d, addr_b));
        for (int spin = 0; spin < 200; ++spin) {
            auto r = udp_recv_from(sb, buf);
            ASSERT_TRUE(r);
            // An empty read may mean that datagrams are still on their way, so early ones are
            // retried: with nothing arriving, the loop ends at spin 21. From there on the first
            // empty read ends it.
            if (!*r) {
                if (b.outgoing.empty()) std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (spin > 20) break;
                continue;
            }
            auto in = dgram_receive(b, (*r)->from, std::span(buf).first((*r)->length), now);
            if (in.kind == DgramReceived::Kind::Reliable) {
                // Checks order and content together, since got counts the messages delivered so
                // far.
                ASSERT_EQ(in.message, sent[got]) << "message " << got;
                ++got;
            }
        }
        // std::exchange leaves the queue empty, so the next pass does not send these datagrams
        // again.
        for (auto& d : std::exchange(b.outgoing, {})) ASSERT_TRUE(udp_send_to(sb, d, addr_a));
        for (;;) {
            auto r = udp_recv_from(sa, buf);
            ASSERT_TRUE(r);
            if (!*r) break;
            dgram_receive(a, (*r)->from, std::span(buf).first((*r)->length), now);
        }
    }
    EXPECT_EQ(got, sent.size());
}

} // namespace
