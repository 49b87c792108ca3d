// The client's link to a remote standard-protocol server.
//
//   ReceivedMessage                        one server message handed to the receive path
//   ClientConnection                       the socket, the server's address and, once accepted, the link
//   client_connection_new(socket, server, now)   a connection whose first poll asks at once
//   cl_net_poll(conn, now)                 connect requests, receive, time-out; the messages received
//   cl_send_datagram(conn, now)            advances the link and sends what it built
//   cl_queue_goodbye(conn)                 the 9-byte unreliable "I leave" datagram, queued on the link
//
// The poll trusts nothing from the network: only datagrams from the server's exact address are read, and
// every message is bounded by the datagram connection's own caps.
#pragma once

#include "zcore/result.h"
#include "znet/datagram.h"
#include "znet/udp.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zclient {

inline constexpr size_t kClientRecvBuffer = 64008;
inline constexpr double kConnectRetry = 2.5;
inline constexpr uint32_t kConnectAttempts = 3;
inline constexpr double kServerTimeout = 300.0;
inline constexpr size_t kClientFragmentMax = 1024;
// A poll reads at most this many datagrams, so a flood cannot hold the frame.
inline constexpr size_t kMaxPollDatagrams = 4096;

struct ReceivedMessage {
    std::vector<uint8_t> bytes;
    uint32_t delivery = 0; // 0 reliable, 1 unreliable
    uint32_t sequence = 0; // the carrying datagram's sequence, for an unreliable message
};

struct ClientConnection {
    std::vector<uint8_t> recv_buffer;
    std::optional<znet::DatagramConnection> link;
    double request_time = 0;
    uint32_t attempts = 0;
    znet::NetAddress server_address;
    znet::UdpSocket socket;
};

ClientConnection client_connection_new(znet::UdpSocket socket, const znet::NetAddress& server, double now);
zcore::Result<std::vector<ReceivedMessage>> cl_net_poll(ClientConnection& conn, double now);
void cl_send_datagram(ClientConnection& conn, double now);
void cl_queue_goodbye(ClientConnection& conn);

} // namespace zclient
