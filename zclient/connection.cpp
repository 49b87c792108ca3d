/*
 * Connects to a server over UDP and then exchanges game datagrams with it. Repeated calls to
 * cl_net_poll drive everything from the caller's clock: while conn.link is empty it sends requests
 * and reads control replies, and once a server accepts, the same loop feeds the link. Outgoing
 * datagrams collect in the link until cl_send_datagram sends them.
 */
#include "zclient/connection.h"

#include "znet/control.h"
#include "znet/protocol.h"

#include <algorithm>
#include <variant>

namespace zclient {

ClientConnection client_connection_new(znet::UdpSocket socket, const znet::NetAddress& server, double now) {
    ClientConnection c;
    c.recv_buffer.resize(kClientRecvBuffer);
    c.server_address = server;
    c.socket = std::move(socket);
    // Ten seconds back, so the first poll sends the first request at once.
    c.request_time = now - 10.0;
    return c;
}

zcore::Result<std::vector<ReceivedMessage>> cl_net_poll(ClientConnection& conn, double now) {
    if (!conn.link && now - conn.request_time >= kConnectRetry) {
        // Tested before counting, so the last request also gets a full retry interval before the
        // connect fails.
        if (conn.attempts >= kConnectAttempts) return zcore::Error{"No response\n"};
        ++conn.attempts;
        conn.request_time = now;
        (void)znet::udp_send_to(
            conn.socket,
            znet::net_build_control_request(znet::CtrlConnect{znet::kNetGameName, znet::kNetProtocolVersion}),
            conn.server_address);
    }
    if (conn.recv_buffer.size() < kClientRecvBuffer) conn.recv_buffer.resize(kClientRecvBuffer);
    std::vector<ReceivedMessage> out;
    // The bound keeps a flood of datagrams from holding the caller here; what is left waits for
    // the next poll.
    for (size_t n = 0; n < kMaxPollDatagrams; ++n) {
        auto got = znet::udp_recv_from(conn.socket, conn.recv_buffer);
        if (!got) return zcore::Error{got.error() + "\n"};
        if (!*got) break;
        // Strangers' datagrams are skipped but still count towards the bound.
        if ((*got)->from != conn.server_address) continue;
        std::span<const uint8_t> bytes(conn.recv_buffer.data(),
                                       std::min((*got)->length, conn.recv_buffer.size()));
        if (!conn.link) {
            auto reply = znet::net_parse_control_reply(bytes);
            if (!reply) continue;
            if (const auto* acc = std::get_if<znet::CtrlAccept>(&*reply)) {
                // The accept names the port for the game traffic. It must be stored before the
                // link is made from this address, and from then on the sender check above expects
                // it.
                conn.server_address.port = static_cast<uint16_t>(acc->port);
                conn.link = znet::dgram_connection_new(conn.server_address, now);
                conn.link->max_payload = kClientFragmentMax;
            } else if (const auto* rej = std::get_if<znet::CtrlReject>(&*reply)) {
                return zcore::Error{rej->reason};
            }
            // Control replies end here, so the accept itself is never fed to the new link as game
            // data.
            continue;
        }
        auto r = znet::dgram_receive(*conn.link, (*got)->from, bytes, now);
        if (r.kind == znet::DgramReceived::Kind::Reliable) {
            out.push_back(ReceivedMessage{std::move(r.message), 0, 0});
        } else if (r.kind == znet::DgramReceived::Kind::Unreliable) {
            // The sequence is one less than the link's counter after the receive: a counter of 8
            // tags the message 7. Reliable messages carry 0 instead.
            out.push_back(
                ReceivedMessage{std::move(r.message), 1, conn.link->unreliable_receive_sequence - 1});
        }
    }
    // Checked after the loop, so datagrams already waiting are read before the silence is judged.
    if (conn.link && now - conn.link->last_receive_time > kServerTimeout)
        return zcore::Error{"Server timed out\n"};
    if (conn.link) cl_send_datagram(conn, now);
    return out;
}

void cl_send_datagram(ClientConnection& conn, double now) {
    if (!conn.link) return;
    // Ticking first lets whatever it queues leave in this same call.
    znet::dgram_tick(*conn.link, now);
    for (const auto& d : conn.link->outgoing) (void)znet::udp_send_to(conn.socket, d, conn.server_address);
    // Cleared whatever the send results were; otherwise the next call would send the same
    // datagrams again.
    conn.link->outgoing.clear();
}

// Does not touch the socket: cl_send_datagram must run afterwards, before the connection is
// dropped, for the goodbye to leave.
void cl_queue_goodbye(ClientConnection& conn) {
    if (!conn.link) return;
    const uint8_t bye = znet::proto::clc_disconnect;
    znet::dgram_send_unreliable(*conn.link, std::span<const uint8_t>(&bye, 1));
}

} // namespace zclient
