// Server discovery against in-test masters and servers on 127.0.0.1, with a simulated clock.
#include "zclient/discovery.h"

#include "znet/control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace zclient;

znet::UdpSocket open_loopback() {
    auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    EXPECT_TRUE(s) << (s ? "" : s.error());
    return s ? std::move(*s) : znet::UdpSocket{};
}

// The socket is declared before the address because the address is read from it during
// initialisation. Received datagrams are kept with their sender, which is how a test learns where
// to send its answers.
struct Peer {
    znet::UdpSocket socket = open_loopback();
    znet::NetAddress address = znet::udp_local_address(socket);
    std::vector<std::pair<std::vector<uint8_t>, znet::NetAddress>> got;
    // Stops after ten empty receives in a row, about ten milliseconds of silence. The list is
    // never cleared, so its size counts everything since the peer was opened, not just this call.
    void drain() {
        std::vector<uint8_t> buf(65536);
        for (int idle = 0; idle < 10;) {
            auto r = znet::udp_recv_from(socket, buf);
            if (r && *r) {
                got.emplace_back(std::vector<uint8_t>(
                                     buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>((*r)->length)),
                                 (*r)->from);
                idle = 0;
            } else {
                ++idle;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    void send(std::span<const uint8_t> bytes, const znet::NetAddress& to) {
        (void)znet::udp_send_to(socket, bytes, to);
    }
};

// Runs the search until the resolver has answered (a real thread) and then on the simulated clock.
double run_until_resolved(ServerDiscovery& d, double now) {
    // At most 500 rounds of 2 ms, so a resolver that never answers fails the check below after
    // about a second instead of hanging. Each step gets the same simulated time, so the wait for
    // the real thread uses up none of the search's own time.
    for (int i = 0; i < 500 && d.channel; ++i) {
        (void)discovery_step(d, now);
        if (d.channel) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(d.channel);
    return now;
}

TEST(Discovery, EmptyListsEndTwoAndAHalfSecondsAfterTheResolver) {
    auto resolver = std::make_shared<TableResolver>();
    auto d = discovery_start_internet("", "", FavouriteServers{}, resolver, 0.0);
    ASSERT_TRUE(d) << d.error();
    run_until_resolved(*d, 0.0);
    // The limit is inclusive: at 2.4 the search still runs, and at exactly 2.5 it is over.
    EXPECT_FALSE(discovery_step(*d, 2.4));
    EXPECT_TRUE(discovery_step(*d, 2.5));
    EXPECT_EQ(discovery_console_text(*d, "slist_internet"), "slist_internet: 0 server(s) found\n");
}

// Builds a master's answer: the header, then for each server a backslash, four address bytes and
// the port with its high byte first, then the end mark. Port 26000, for example, is 0x6590 and
// goes out as 0x65 0x90. The port is passed apart from the address so that a test can write a
// record with port 0.
std::vector<uint8_t> getservers_response(const std::vector<std::pair<znet::NetAddress, uint16_t>>& records) {
    std::string s = "\xff\xff\xff\xffgetserversResponse";
    for (const auto& [a, port] : records) {
        s += '\\';
        for (int i = 0; i < 4; ++i) s += static_cast<char>(a.ip[static_cast<size_t>(i)]);
        s += static_cast<char>(port >> 8);
        s += static_cast<char>(port & 0xFF);
    }
    s += "\\EOT";
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(Discovery, MastersListServersThatAreQueriedOnceAndPrinted) {
    Peer m1, m2, zwm, game, zwgame, stranger;
    auto resolver = std::make_shared<TableResolver>();
    // The two spaces between the masters check that a run of separators does not count as an empty
    // name.
    const std::string masters =
        znet::net_address_text(m1.address) + "  " + znet::net_address_text(m2.address);
    auto d = discovery_start_internet(masters, znet::net_address_text(zwm.address), FavouriteServers{},
                                      resolver, 0.0);
    ASSERT_TRUE(d) << d.error();
    double now = run_until_resolved(*d, 0.0);
    m1.drain();
    // A standard master is sent three requests, of which the first is compared in full; the
    // ZorvaWorld master gets a single one.
    ASSERT_EQ(m1.got.size(), 3u);
    EXPECT_EQ(std::string(m1.got[0].first.begin(), m1.got[0].first.end()),
              "\xff\xff\xff\xffgetservers Zorva 3 empty full\n");
    zwm.drain();
    ASSERT_EQ(zwm.got.size(), 1u);
    // The closing zero byte is part of the request.
    EXPECT_EQ(zwm.got[0].first, (std::vector<uint8_t>{'c', '\n', 0}));
    // The search opens its own socket, so its address is learned from the first request a master
    // received.
    const znet::NetAddress client = m1.got[0].second;

    // Both standard masters list the game server; one record has port 0. The ZorvaWorld master lists one.
    const auto list = getservers_response({{game.address, game.address.port}, {game.address, 0}});
    m1.send(list, client);
    m2.send(list, client);
    std::vector<uint8_t> zwlist{0xFF,
                                0xFF,
                                0xFF,
                                0xFF,
                                'd',
                                '\n',
                                127,
                                0,
                                0,
                                1,
                                static_cast<uint8_t>(zwgame.address.port >> 8),
                                static_cast<uint8_t>(zwgame.address.port & 0xFF),
                                0,
                                0,
                                0,
                                0,
                                0,
                                9};
    zwm.send(zwlist, client);
    // A list from a stranger is no master's: ignored.
    stranger.send(getservers_response({{stranger.address, 1234}}), client);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    (void)discovery_step(*d, now += 0.1); // the lists
    (void)discovery_step(*d, now += 0.1); // the queries
    game.drain();
    // Queried once, as a getinfo server: "getinfo", then the standard control request.
    ASSERT_EQ(game.got.size(), 2u);
    EXPECT_EQ(std::string(game.got[0].first.begin(), game.got[0].first.end()), "\xff\xff\xff\xffgetinfo\n");
    EXPECT_EQ(game.got[1].first[0], 0x80);
    zwgame.drain();
    ASSERT_EQ(zwgame.got.size(), 1u);
    EXPECT_EQ(std::string(zwgame.got[0].first.begin(), zwgame.got[0].first.end()),
              "\xff\xff\xff\xffstatus 23\n");
    // Just the two real servers remain. The second listing of the game server, the record with
    // port 0, the zero address and the stranger's entry have all been left out.
    EXPECT_EQ(d->queried.size(), 2u);

    // The host name ends in a control byte and a space; the printed row shows "Box" followed by
    // nothing but column padding.
    const std::string info =
        "\xff\xff\xff\xffinfoResponse\n\\hostname\\Box\x01 \\mapname\\e1m1\\clients\\3\\maxclients\\8\n";
    game.send(std::span(reinterpret_cast<const uint8_t*>(info.data()), info.size()), client);
    // This answer names neither a player count nor a limit. The two lines after the settings are
    // counted as two players, and the limit is printed as 8.
    const std::string status = "\xff\xff\xff\xffn\\hostname\\World\\map\\dm2\r\n1 2 3 \"a\"\n4 5 6 \"b\"\n";
    zwgame.send(std::span(reinterpret_cast<const uint8_t*>(status.data()), status.size()), client);
    // Not queried: ignored.
    stranger.send(std::span(reinterpret_cast<const uint8_t*>(info.data()), info.size()), client);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The queries went out in the step at 0.2 and the answers are read at 0.25, which gives the 50
    // ms printed in both rows.
    EXPECT_FALSE(discovery_step(*d, now += 0.05));
    ASSERT_EQ(d->found.size(), 2u);
    EXPECT_TRUE(d->changed);
    // Moves the simulated clock on until the search reports its end, with no real waiting.
    while (!discovery_step(*d, now += 0.25)) {
    }
    const std::string text = discovery_console_text(*d, "slist_internet");
    EXPECT_EQ(text, "Box             e1m1       PXF   3/ 8  50ms " + znet::net_address_text(game.address) +
                        "\n" + "World           dm2        ZW    2/ 8  50ms zw://" +
                        znet::net_address_text(zwgame.address) + "\nslist_internet: 2 server(s) found\n");
}

TEST(Discovery, LocalSearchTakesRepliesFromAnyoneUntilOneSecond) {
    Peer server;
    // The broadcast point is the caller's: here, the loopback address.
    auto d = discovery_start_local(znet::net_address_v4_loopback(0), server.address.port, 10.0);
    ASSERT_TRUE(d) << d.error();
    // No step has run yet, so the first request must have been sent by the start call itself.
    server.drain();
    ASSERT_GE(server.got.size(), 1u);
    auto req = znet::net_parse_control_request(server.got[0].first);
    ASSERT_TRUE(req && std::holds_alternative<znet::CtrlServerInfo>(*req));
    znet::CtrlServerInfoReply reply;
    reply.host_name = "Lan";
    reply.map_name = "start";
    reply.players = 1;
    reply.max_players = 4;
    reply.protocol_version = 3;
    server.send(znet::net_build_control_reply(reply), server.got[0].second);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(discovery_step(*d, 10.2));
    ASSERT_EQ(d->found.size(), 1u);
    // The ping runs from the start of the search: 10.2 - 10.0 = 200 ms.
    EXPECT_EQ(d->found[0].ping, 200u);
    EXPECT_TRUE(d->found[0].on_local_network);
    // This is not the protocol version from the reply, which was 3.
    EXPECT_EQ(d->found[0].protocol, 0);
    // Exactly one second after the start at 10.0 the search is over.
    EXPECT_TRUE(discovery_step(*d, 11.0));
}

TEST(Discovery, AStandardServerIsNotReplacedByItsGetinfoAnswer) {
    // The datagrams go straight to the handler, so this test needs no socket, resolver or waiting.
    // Both answers carry the same sender address, and the entry made first has to survive.
    ServerDiscovery d;
    const auto from = znet::net_address_v4(127, 0, 0, 1, 5000);
    znet::CtrlServerInfoReply reply;
    reply.host_name = "Std";
    discovery_handle_datagram(d, from, znet::net_build_control_reply(reply), 0.1);
    const std::string info = "\xff\xff\xff\xffinfoResponse\n\\hostname\\Other\n";
    discovery_handle_datagram(d, from, std::span(reinterpret_cast<const uint8_t*>(info.data()), info.size()),
                              0.2);
    ASSERT_EQ(d.found.size(), 1u);
    EXPECT_EQ(d.found[0].name, "Std");
    // Sent from another port, so that it cannot be dropped merely as a second answer from a server
    // already found. Without a backslash there are no settings to read, and no entry is added.
    const std::string bad = "\xff\xff\xff\xffinfoResponse\nno backslash\n";
    discovery_handle_datagram(d, znet::net_address_v4(127, 0, 0, 1, 5001),
                              std::span(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()), 0.2);
    EXPECT_EQ(d.found.size(), 1u);
}

} // namespace
