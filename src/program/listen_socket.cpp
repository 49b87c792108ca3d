/*
 * Carries remote players over one UDP socket. listen_receive splits what arrives into control
 * requests, answered at once, and datagrams of known peers, whose completed messages go to the
 * server's reader. sv_send_client_datagrams does the other direction and also decides when a peer
 * times out, closes or is removed. A ListenPeer ties an address to a server slot, but the server
 * can end that slot by itself, so slots are checked again before use. A closed peer stays in the
 * list for a while without owning its slot, only to get its last reliable messages through.
 */
#include "src/program/listen_socket.h"

#include "zcore/ascii.h"
#include "zcore/lang.h"
#include "znet/protocol.h"
#include "zserver/client_read.h"
#include "zserver/commands.h"
#include "zserver/connect.h"
#include "zserver/entity_send.h"
#include "zserver/local_game.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::program {

namespace {

// A UDP length field has 16 bits, so a datagram of any size fits whole.
constexpr size_t kReceiveBufferSize = 65536;

int32_t saturate_i32(double v) {
    // NaN needs its own test because it fails both comparisons below, and casting it or an
    // out-of-range double to an integer is undefined. A value of 3e9 comes out as 2147483647.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The pointer goes into the peers vector: adding or erasing a peer makes it invalid.
std::optional<ListenPeer*> peer_by_address(ListenSocket& ls, const znet::NetAddress& from) {
    for (auto& p : ls.peers)
        if (p.address == from) return &p;
    return std::nullopt;
}

znet::ControlReply accept_reply(const ListenSocket& ls) {
    return znet::CtrlAccept{znet::udp_local_address(ls.socket).port};
}

std::optional<znet::ControlReply> connect_reply(ListenSocket& ls, zserver::Server& sv,
                                                const ListenContext& ctx, const znet::NetAddress& from,
                                                const znet::CtrlConnect& req) {
    // A request for another game gets no answer at all, while the later failures are told to the
    // sender with a reason.
    if (req.game_name != znet::kNetGameName) return std::nullopt;
    if (req.protocol_version != znet::kNetProtocolVersion) return znet::CtrlReject{"Incompatible version.\n"};
    if (!zserver::sv_map_running(sv)) return znet::CtrlReject{"Server is not running.\n"};

    if (auto existing = peer_by_address(ls, from)) {
        ListenPeer& p = **existing;
        // Covers a client that repeats its request because the accept was lost. After a connect at
        // 100.0, a repeat at 101.5 gets the same answer and keeps its slot; one at 102.5 drops the
        // old client and starts over.
        if (ctx.realtime - p.connect_time < kReconnectGrace && !p.closed) return accept_reply(ls);
        // A closed peer no longer owns its slot, and dropping it again could hit whoever has it
        // now. The drop comes before the erase, which destroys the peer that `p` refers to.
        if (!p.closed) zserver::sv_drop_client(sv, p.slot, true);
        std::erase_if(ls.peers, [&](const ListenPeer& q) { return q.address == from; });
    }

    // Looked up after the old client's drop, so a returning player can be given the slot that was
    // just released.
    auto free = zserver::sv_first_free_slot(sv);
    if (!free) return znet::CtrlReject{"Server is full.\n"};
    const uint64_t slot = *free;
    // A peer left over from a slot the server dropped on its own must not share the new player's slot.
    std::erase_if(ls.peers, [&](const ListenPeer& q) { return q.slot == slot; });

    zserver::sv_new_client(sv, slot, false);
    zserver::sv_client_set_datagram_max(sv, slot, kRemoteDatagramMax);
    zserver::sv_print(
        sv, zcore::lang_format(zcore::lang_translate(zcore::lang_current(), "Client {} connected\n"),
                               {znet::net_address_text(from)}));

    ListenPeer peer;
    peer.conn = znet::dgram_connection_new(from, ctx.realtime);
    peer.conn.max_payload = kRemoteFragmentMax;
    peer.address = from;
    peer.slot = slot;
    // The clocks start at the current time; left at 0 they would put the peer past the reconnect
    // grace and make a keep-alive due at once.
    peer.connect_time = ctx.realtime;
    peer.last_send_time = ctx.realtime;
    peer.last_packet_time = ctx.realtime;
    ls.peers.push_back(std::move(peer));
    return accept_reply(ls);
}

znet::ControlReply server_info_reply(const ListenSocket& ls, const zserver::Server& sv,
                                     const ListenContext& ctx) {
    znet::CtrlServerInfoReply r;
    r.address = znet::net_address_text(znet::udp_local_address(ls.socket));
    r.host_name = ctx.hostname;
    r.map_name = zserver::sv_map_name(sv);
    // Capped before narrowing to a byte: 300 slots read as 255 instead of wrapping to 44.
    r.players = static_cast<uint8_t>(std::min<size_t>(zserver::sv_active_slot_count(sv), 255));
    r.max_players = static_cast<uint8_t>(std::min<size_t>(zserver::sv_slot_count(sv), 255));
    r.protocol_version = znet::kNetProtocolVersion;
    return r;
}

std::optional<znet::ControlReply> player_info_reply(const ListenSocket& ls, const zserver::Server& sv,
                                                    const ListenContext& ctx, uint8_t n) {
    uint32_t seen = 0;
    for (uint64_t slot = 0; slot < zserver::sv_slot_count(sv); ++slot) {
        auto player = zserver::sv_slot_player(sv, slot);
        // `n` counts occupied slots, not slot numbers, and `seen` advances only for a slot with a
        // player. With players in slots 0 and 2, n = 1 gives slot 2.
        if (!player || seen++ != n) continue;
        znet::CtrlPlayerInfoReply r;
        r.player = n;
        r.name = std::move(player->name);
        r.colors = static_cast<int32_t>(player->color);
        r.frags = player->frags;
        // Stays "local" with the default connect time when no peer holds the slot, as for a player
        // on this machine.
        r.address = "local";
        for (const auto& p : ls.peers)
            if (p.slot == slot) {
                r.connect_time = saturate_i32(ctx.realtime - p.connect_time);
                r.address = znet::net_address_text(p.address);
                break;
            }
        return r;
    }
    return std::nullopt;
}

// Lets a client walk the rules one by one: it starts with an empty name, then sends back each name
// it received. An empty reply marks the end, and an unknown name gets the same reply. The walk
// follows the order of the server's cvar list.
znet::ControlReply rule_info_reply(const zserver::Server& sv, std::string_view after) {
    std::vector<const zcore::Cvar*> rules;
    for (const auto& cv : zserver::sv_cvars(sv).cvars)
        if (cv.flags & zcore::CVAR_RULE) rules.push_back(&cv);
    size_t next = 0;
    if (!after.empty()) {
        auto it = std::find_if(rules.begin(), rules.end(),
                               [&](const zcore::Cvar* cv) { return zcore::ascii_iequals(cv->name, after); });
        next = it == rules.end() ? rules.size() : static_cast<size_t>(it - rules.begin()) + 1;
    }
    if (next >= rules.size()) return znet::CtrlRuleInfoReply{};
    return znet::CtrlRuleInfoReply{rules[next]->name, rules[next]->text};
}

void send_control_reply(const ListenSocket& ls, const znet::NetAddress& to, const znet::ControlReply& reply) {
    (void)znet::udp_send_to(ls.socket, znet::net_build_control_reply(reply), to);
}

void send_outgoing(ListenSocket& ls, ListenPeer& peer, double now) {
    // Returning here leaves last_send_time alone, so the keep-alive interval is not restarted when
    // nothing was sent.
    if (peer.conn.outgoing.empty()) return;
    for (const auto& d : peer.conn.outgoing) (void)znet::udp_send_to(ls.socket, d, peer.address);
    peer.conn.outgoing.clear();
    peer.last_send_time = now;
}

// The slot's finished reliable messages onto the peer's connection, in order.
void queue_flushed(zserver::Server& sv, ListenPeer& p, double now) {
    if (p.slot >= zserver::sv_slot_count(sv)) return;
    // The messages are taken from the server even when the connection has failed; they are then
    // discarded rather than left to pile up.
    for (auto& m : zserver::sv_client_take_flushed(sv, p.slot))
        if (!m.empty() && p.conn.failure.empty()) (void)znet::dgram_send_reliable(p.conn, m, now);
}

} // namespace

zcore::Result<ListenSocket> listen_socket_open(const znet::NetAddress& local) {
    auto sock = znet::udp_socket_open(local);
    if (!sock) return zcore::Error{sock.error()};
    ListenSocket ls;
    ls.socket = std::move(*sock);
    ls.receive_buffer.resize(kReceiveBufferSize);
    return ls;
}

bool listen_read_client_messages(zserver::Server& sv, ListenPeer& peer, std::span<const uint8_t> message) {
    return zserver::sv_read_client_message(sv, peer.slot, message).ok();
}

std::optional<znet::ControlReply> listen_control_reply(ListenSocket& ls, zserver::Server& sv,
                                                       const ListenContext& ctx, const znet::NetAddress& from,
                                                       const znet::ControlRequest& req) {
    if (const auto* c = std::get_if<znet::CtrlConnect>(&req)) return connect_reply(ls, sv, ctx, from, *c);
    if (const auto* s = std::get_if<znet::CtrlServerInfo>(&req)) {
        if (s->game_name != znet::kNetGameName || s->protocol_version != znet::kNetProtocolVersion)
            return std::nullopt;
        return server_info_reply(ls, sv, ctx);
    }
    if (const auto* p = std::get_if<znet::CtrlPlayerInfo>(&req))
        return player_info_reply(ls, sv, ctx, p->player);
    // The last request type is assumed, and std::get throws on any other, so a new kind of request
    // needs its own branch above.
    return rule_info_reply(sv, std::get<znet::CtrlRuleInfo>(req).after);
}

void listen_receive(ListenSocket& ls, zserver::Server& sv, const ListenContext& ctx) {
    if (ls.receive_buffer.size() < kReceiveBufferSize) ls.receive_buffer.resize(kReceiveBufferSize);
    for (size_t n = 0; n < kMaxDatagramsPerTick; ++n) {
        auto got = znet::udp_recv_from(ls.socket, ls.receive_buffer);
        if (!got || !*got) break;
        const znet::NetAddress from = (*got)->from;
        std::span<const uint8_t> bytes(ls.receive_buffer.data(),
                                       std::min((*got)->length, ls.receive_buffer.size()));
        // The size is tested before the bytes are read. A datagram with this prefix is handled as
        // control even when it fails to parse, and never reaches a peer's connection.
        if (bytes.size() >= 4 && bytes[0] == 0x80 && bytes[1] == 0x00) {
            auto req = znet::net_parse_control_request(bytes);
            if (!req) continue;
            if (auto reply = listen_control_reply(ls, sv, ctx, from, *req))
                send_control_reply(ls, from, *reply);
            continue;
        }
        auto peer = peer_by_address(ls, from);
        if (!peer) continue;
        ListenPeer& p = **peer;
        // Counts any datagram from the address, even one that yields no message, so it holds off
        // the timeout. Closed peers are read too, since the acknowledgement of their last message
        // arrives this way.
        p.last_packet_time = ctx.realtime;
        // Into the socket's one message buffer, so a warm tick allocates nothing for what it reads.
        const auto kind = znet::dgram_receive_into(p.conn, from, bytes, ctx.realtime, ls.message);
        // An acknowledgement may have freed the next fragment to go out.
        send_outgoing(ls, p, ctx.realtime);
        if (p.closed || kind == znet::DgramReceived::Kind::Nothing) continue;
        if (!listen_read_client_messages(sv, p, ls.message)) {
            // The drop told the client why: that message leaves before the peer closes, and the closing
            // peer's link keeps it going until it is acknowledged or the linger ends.
            queue_flushed(sv, p, ctx.realtime);
            send_outgoing(ls, p, ctx.realtime);
            p.closed = true;
            p.closed_since = ctx.realtime;
        }
    }
    // The server numbers the datagrams it queues itself; keep-alives are the connection's own.
    for (auto& p : ls.peers)
        if (!p.closed) zserver::sv_client_datagram_sequence(sv, p.slot, p.conn.unreliable_send_sequence);
}

void sv_send_client_datagrams(ListenSocket& ls, zserver::Server& sv, double now) {
    // The index moves on only at the end of the body; after an erase the next peer already stands
    // at `i`.
    for (size_t i = 0; i < ls.peers.size();) {
        ListenPeer& p = ls.peers[i];
        if (!p.closed) {
            // NaN never counts as the later time.
            double last = p.conn.last_receive_time;
            if (!std::isnan(p.last_packet_time) && p.last_packet_time > last) last = p.last_packet_time;
            // With the last sign of life at 100, the peer goes once `now` passes 400. It is erased
            // without the closing linger.
            if (now - last > kClientTimeout) {
                zserver::sv_print(sv, zcore::lang_format(zcore::lang_translate(zcore::lang_current(),
                                                                               "Client {} timed out\n"),
                                                         {znet::net_address_text(p.address)}));
                // Silent: the client is gone, so there is no one to tell and nothing more to send.
                if (p.slot < zserver::sv_slot_count(sv) && zserver::sv_slot_active(sv, p.slot))
                    zserver::sv_drop_client(sv, p.slot, true);
                ls.peers.erase(ls.peers.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (p.slot < zserver::sv_slot_count(sv)) {
                queue_flushed(sv, p, now);
                // Only the newest datagram goes out: a client that cannot keep up gets fresh state, not a
                // backlog. The skipped ones keep their sequence numbers, so the server's record of which
                // numbered datagram held which entity frame stays true.
                std::optional<std::vector<uint8_t>> newest;
                // With three datagrams waiting and the sequence at 10, the first two use up 10 and
                // 11 unsent, and the third goes out as 12, the number the server gave it.
                while (auto d = zserver::sv_client_take_datagram(sv, p.slot)) {
                    if (newest) {
                        ++p.conn.unreliable_send_sequence;
                        zserver::sv_client_recycle(sv, p.slot, std::move(*newest));
                    }
                    newest = std::move(d);
                }
                if (newest) {
                    znet::dgram_send_unreliable(p.conn, *newest);
                    zserver::sv_client_recycle(sv, p.slot, std::move(*newest));
                    p.last_send_time = now;
                } else if (now - p.last_send_time > kKeepAliveInterval) {
                    const uint8_t nop = znet::proto::svc_nop;
                    znet::dgram_send_unreliable(p.conn, std::span<const uint8_t>(&nop, 1));
                    p.last_send_time = now;
                }
            }
            // The drop makes the slot inactive for the check below, so a failed connection is
            // closed in this pass, and the failure text then removes it without lingering.
            if (!p.conn.failure.empty() && p.slot < zserver::sv_slot_count(sv) &&
                zserver::sv_slot_active(sv, p.slot)) {
                zserver::sv_print(sv, fmt::format("Client {} dropped: {}\n",
                                                  znet::net_address_text(p.address), p.conn.failure));
                zserver::sv_drop_client(sv, p.slot, true);
            }
            // Also catches clients the server dropped itself. This comes after queue_flushed on
            // purpose: a closed peer skips that step in later passes, so its final message must
            // already be on the connection.
            if (p.slot >= zserver::sv_slot_count(sv) || !zserver::sv_slot_active(sv, p.slot)) {
                p.closed = true;
                p.closed_since = now;
            }
        }
        // Runs for closed peers as well, as the resending of an unacknowledged disconnect message
        // depends on it.
        znet::dgram_tick(p.conn, now);
        for (const auto& d : p.conn.outgoing) (void)znet::udp_send_to(ls.socket, d, p.address);
        p.conn.outgoing.clear();
        // A closing client keeps its disconnect message going until it is acknowledged, for a few seconds.
        const bool delivered = p.conn.idle && p.conn.send_queue.empty();
        // A peer closed at 50.0 is removed after 53.0 at the latest, or earlier once nothing is
        // left to deliver or the connection fails.
        if (p.closed && (now - p.closed_since > kClosingLinger || delivered || !p.conn.failure.empty())) {
            ls.peers.erase(ls.peers.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

void listen_drop_all(ListenSocket& ls, zserver::Server& sv, double now) {
    // Each remote player is told through its own connection, in one last send pass. A reliable message
    // still waiting for its acknowledgement holds the goodbye back, and the peer will not be read again,
    // so the goodbye also goes out as a datagram of its own.
    for (auto& p : ls.peers)
        if (!p.closed && p.slot < zserver::sv_slot_count(sv)) zserver::sv_drop_client(sv, p.slot, false);
    // Runs after the drops, so it finds the ended slots, moves their last messages onto the
    // connections and sends them.
    sv_send_client_datagrams(ls, sv, now);
    const uint8_t bye = znet::proto::svc_disconnect;
    for (auto& p : ls.peers) {
        // Everything reliable has been acknowledged here, so the extra goodbye is needed only for
        // the others.
        if (p.conn.idle && p.conn.send_queue.empty()) continue;
        znet::dgram_send_unreliable(p.conn, std::span<const uint8_t>(&bye, 1));
        send_outgoing(ls, p, now);
    }
    // No linger this time: the caller is about to let the socket go, so acknowledgements could not
    // be read.
    ls.peers.clear();
}

} // namespace zorva::program
