// The listen server's socket: remote players' datagrams into the server's client slots, the connection
// control requests, and the remote players' outgoing datagrams.
//
//   ListenPeer, ListenSocket              one remote player's connection; the socket with its peers
//   listen_socket_open(local)             a bound, non-blocking socket (port 0: any free port)
//   ListenContext                         what a pass needs of the host: real time, host name, printing
//   listen_receive(ls, sv, ctx)           drains the socket once per network tick
//   listen_read_client_messages(...)      one message of a peer's connection, read into its slot by the
//                                         server's reader (zserver/client_read.h)
//   listen_control_reply(ls, sv, ...)     the answer to one control request (none: no reply)
//   sv_send_client_datagrams(ls, sv, now) sends each remote slot's reliable messages and newest datagram,
//                                         keep-alives; drops silent peers, lets closing ones linger
//   listen_drop_all(ls, sv, now)          drops every remote player and tells each before the socket goes
//
// Everything a peer sends is untrusted: a bad message drops that client, and nothing it sends can make
// the server allocate without bound or read past the message.
#pragma once

#include "znet/control.h"
#include "znet/datagram.h"
#include "znet/udp.h"
#include "zserver/records.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::program {

// A repeated connect from an address within this time is answered again instead of starting over.
inline constexpr double kReconnectGrace = 2.0;
// Remote clients get datagrams of this size and reliable fragments of this size.
inline constexpr uint64_t kRemoteDatagramMax = 1400;
inline constexpr size_t kRemoteFragmentMax = 1024;
// A peer that sends nothing for this long is dropped; one that is sent nothing unreliable for five seconds
// gets a nop so its side of the connection knows the server is there. A peer whose slot ended keeps its
// connection this long for the disconnect message to be acknowledged.
inline constexpr double kClientTimeout = 300.0;
inline constexpr double kKeepAliveInterval = 5.0;
inline constexpr double kClosingLinger = 3.0;
// The receive loop takes at most this many datagrams per tick, so a flood cannot hold the frame.
inline constexpr size_t kMaxDatagramsPerTick = 4096;

struct ListenPeer {
    bool closed = false; // the slot ended; the link lingers for its last reliable messages
    double closed_since = 0;
    znet::DatagramConnection conn;
    znet::NetAddress address;
    uint64_t slot = 0;
    double connect_time = 0;
    double last_send_time = 0;   // of the last unreliable datagram
    double last_packet_time = 0; // of the last datagram from the peer's address
};

struct ListenSocket {
    znet::UdpSocket socket;
    std::vector<uint8_t> receive_buffer;
    std::vector<uint8_t> message; // the last complete message of a peer's connection
    std::vector<ListenPeer> peers;
};

zcore::Result<ListenSocket> listen_socket_open(const znet::NetAddress& local);

struct ListenContext {
    double realtime = 0;
    std::string hostname;
};

void listen_receive(ListenSocket& ls, zserver::Server& sv, const ListenContext& ctx);

// Reads one complete message of `peer` as client messages for its slot. False when the client was dropped
// (the peer is then closed by the caller).
bool listen_read_client_messages(zserver::Server& sv, ListenPeer& peer, std::span<const uint8_t> message);

std::optional<znet::ControlReply> listen_control_reply(ListenSocket& ls, zserver::Server& sv,
                                                       const ListenContext& ctx, const znet::NetAddress& from,
                                                       const znet::ControlRequest& req);

void sv_send_client_datagrams(ListenSocket& ls, zserver::Server& sv, double now);
void listen_drop_all(ListenSocket& ls, zserver::Server& sv, double now);

} // namespace zorva::program
