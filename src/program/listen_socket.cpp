#include "src/program/listen_socket.h"

#include "zcore/ascii.h"
#include "zcore/lang.h"
#include "znet/msg.h"
#include "zserver/binding.h"
#include "zserver/commands.h"
#include "zserver/connect.h"
#include "zserver/delta.h"
#include "zserver/messages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::program {

namespace {

constexpr uint8_t kClcNop = 1;
constexpr uint8_t kClcMove = 3;
constexpr uint8_t kClcStringCmd = 4;
constexpr uint8_t kClcDeltaAck = 50;
constexpr uint32_t kMoveSequenceFlag = 0x20; // the slot's extension bit: moves carry a sequence
constexpr size_t kReceiveBufferSize = 65536;

bool map_running(const zserver::Server& sv) {
    return sv.loaded_map.has_value() && sv.level.active;
}

double server_time(const zserver::Server& sv) {
    return sv.loaded_map ? sv.loaded_map->vm->vm_time : 0.0;
}

int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

void drop_client(zserver::Server& sv, ListenPeer& peer) {
    zserver::sv_drop_client(sv, peer.slot, false);
}

// The 16-bit sequence widened against the last one; false for an old or repeated move.
bool accept_move_sequence(ListenPeer& peer, uint16_t s) {
    const uint32_t last = peer.last_move_sequence;
    uint64_t n = (last & 0xFFFF0000u) | s;
    if (n + 256 < last) n += 0x10000;
    if (last != 0 && n <= last) return false;
    peer.last_move_sequence = static_cast<uint32_t>(n);
    return true;
}

bool read_move(zserver::Server& sv, ListenPeer& peer, znet::MsgReader& r) {
    const bool slot_ok = peer.slot < sv.clients.size();
    const bool sequenced = slot_ok && (sv.clients[peer.slot].pext2 & kMoveSequenceFlag) != 0;
    const uint32_t protocol = sv.level.protocol;
    const znet::ProtocolFlags flags = sv.level.protocol_flags;
    int32_t sequence = sequenced ? msg_read_short(r) : 0;
    const float client_time = znet::msg_read_float(r);
    std::array<float, 3> angles{};
    for (float& a : angles)
        a = (sequenced || protocol != 15) ? znet::msg_read_angle16(r, flags) : znet::msg_read_angle(r, flags);
    const int32_t forward = znet::msg_read_short(r);
    const int32_t side = znet::msg_read_short(r);
    const int32_t up = znet::msg_read_short(r);
    const int32_t buttons = znet::msg_read_byte(r);
    const int32_t impulse = znet::msg_read_byte(r);
    if (r.bad_read) return false;
    if (!slot_ok) return true;
    zserver::Client& c = sv.clients[peer.slot];

    // A client time that is not a number or infinite says nothing about the round trip: no sample.
    const float sample = static_cast<float>(server_time(sv) - static_cast<double>(client_time));
    if (std::isfinite(sample)) {
        c.ping_times[c.ping_count % c.ping_times.size()] = std::max(sample, 0.0f);
        ++c.ping_count;
    }
    if (sequenced && !accept_move_sequence(peer, static_cast<uint16_t>(sequence))) return true;
    c.cmd.angles = angles;
    c.cmd.forward = static_cast<float>(forward);
    c.cmd.side = static_cast<float>(side);
    c.cmd.up = static_cast<float>(up);
    c.cmd.buttons = static_cast<uint16_t>(buttons);
    c.cmd.impulse = static_cast<uint8_t>(impulse);
    c.new_move = true;
    return true;
}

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
    if (req.game_name != znet::kNetGameName) return std::nullopt;
    if (req.protocol_version != znet::kNetProtocolVersion) return znet::CtrlReject{"Incompatible version.\n"};
    if (!map_running(sv)) return znet::CtrlReject{"Server is not running.\n"};

    if (auto existing = peer_by_address(ls, from)) {
        ListenPeer& p = **existing;
        if (ctx.realtime - p.connect_time < kReconnectGrace && !p.closed) return accept_reply(ls);
        if (!p.closed) zserver::sv_drop_client(sv, p.slot, true);
        std::erase_if(ls.peers, [&](const ListenPeer& q) { return q.address == from; });
    }

    auto free = std::find_if(sv.clients.begin(), sv.clients.end(), [](const auto& c) { return !c.active; });
    if (free == sv.clients.end()) return znet::CtrlReject{"Server is full.\n"};
    const auto slot = static_cast<uint64_t>(free - sv.clients.begin());
    // A peer left over from a slot the server dropped on its own must not share the new player's slot.
    std::erase_if(ls.peers, [&](const ListenPeer& q) { return q.slot == slot; });

    zserver::sv_new_client(sv, slot, false);
    sv.clients[slot].datagram_max = kRemoteDatagramMax;
    zserver::sv_print(
        sv, zcore::lang_format(zcore::lang_translate(zcore::lang_current(), "Client {} connected\n"),
                               {znet::net_address_text(from)}));

    ListenPeer peer;
    peer.conn = znet::dgram_connection_new(from, ctx.realtime);
    peer.conn.max_payload = kRemoteFragmentMax;
    peer.address = from;
    peer.slot = slot;
    peer.connect_time = ctx.realtime;
    peer.last_send_time = ctx.realtime;
    ls.peers.push_back(std::move(peer));
    return accept_reply(ls);
}

znet::ControlReply server_info_reply(const ListenSocket& ls, const zserver::Server& sv,
                                     const ListenContext& ctx) {
    znet::CtrlServerInfoReply r;
    r.address = znet::net_address_text(znet::udp_local_address(ls.socket));
    r.host_name = ctx.hostname;
    r.map_name = sv.level.map_name;
    auto active = std::count_if(sv.clients.begin(), sv.clients.end(), [](const auto& c) { return c.active; });
    r.players = static_cast<uint8_t>(std::min<std::ptrdiff_t>(active, 255));
    r.max_players = static_cast<uint8_t>(std::min<size_t>(sv.clients.size(), 255));
    r.protocol_version = znet::kNetProtocolVersion;
    return r;
}

std::optional<znet::ControlReply> player_info_reply(const ListenSocket& ls, const zserver::Server& sv,
                                                    const ListenContext& ctx, uint8_t n) {
    uint32_t seen = 0;
    for (uint64_t slot = 0; slot < sv.clients.size(); ++slot) {
        const zserver::Client& c = sv.clients[slot];
        if (!c.active || seen++ != n) continue;
        znet::CtrlPlayerInfoReply r;
        r.player = n;
        r.name = c.name;
        r.colors = static_cast<int32_t>(c.color);
        if (sv.loaded_map)
            r.frags = saturate_i32(zserver::edict_float(
                sv.loaded_map->vm->edicts, static_cast<uint32_t>(slot + 1), sv.level.fields.frags));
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

znet::ControlReply rule_info_reply(const zserver::Server& sv, std::string_view after) {
    std::vector<const zcore::Cvar*> rules;
    for (const auto& cv : sv.cvars.cvars)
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
    if (peer.conn.outgoing.empty()) return;
    for (const auto& d : peer.conn.outgoing) (void)znet::udp_send_to(ls.socket, d, peer.address);
    peer.conn.outgoing.clear();
    peer.last_send_time = now;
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
    znet::MsgReader r(message);
    while (r.remaining() > 0) {
        const int32_t cmd = znet::msg_read_byte(r);
        bool ok = true;
        switch (cmd) {
        case kClcNop:
            break;
        case kClcDeltaAck: {
            const int32_t frame = znet::msg_read_long(r);
            if (r.bad_read) {
                ok = false;
                break;
            }
            if (peer.slot < sv.clients.size() && sv.clients[peer.slot].delta)
                zserver::sv_delta_ack(*sv.clients[peer.slot].delta, frame);
            break;
        }
        case kClcStringCmd: {
            auto raw = znet::msg_read_string_raw(r);
            if (r.bad_read) {
                ok = false;
                break;
            }
            std::string_view text(reinterpret_cast<const char*>(raw.data()), raw.size());
            while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            if (peer.slot < sv.clients.size() &&
                sv.clients[peer.slot].incoming.size() < kMaxQueuedClientCommands)
                zserver::client_queue_message(sv, peer.slot, text);
            break;
        }
        case kClcMove:
            ok = read_move(sv, peer, r);
            break;
        default: // disconnect (2), an unknown command and a failed read all end the client
            ok = false;
            break;
        }
        if (!ok) {
            drop_client(sv, peer);
            return false;
        }
    }
    return true;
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
        auto received = znet::dgram_receive(p.conn, from, bytes, ctx.realtime);
        // An acknowledgement may have freed the next fragment to go out.
        send_outgoing(ls, p, ctx.realtime);
        if (p.closed || received.kind == znet::DgramReceived::Kind::Nothing) continue;
        if (!listen_read_client_messages(sv, p, received.message)) p.closed = true;
    }
    for (auto& p : ls.peers)
        if (p.slot < sv.clients.size() && sv.clients[p.slot].delta)
            sv.clients[p.slot].delta->next_sequence = static_cast<int32_t>(p.conn.unreliable_send_sequence);
}

void sv_send_client_datagrams(ListenSocket& ls, zserver::Server& sv, double now) {
    for (auto& p : ls.peers) {
        if (p.slot >= sv.clients.size()) {
            p.closed = true;
            continue;
        }
        zserver::Client& c = sv.clients[p.slot];
        if (!p.closed && c.active && now - p.conn.last_receive_time > kClientTimeout) {
            zserver::sv_print(sv, fmt::format("Client {} timed out\n", c.name));
            zserver::sv_drop_client(sv, p.slot, false);
        }
        // What the server left for the slot goes out, the disconnect message of a dropped client too.
        for (auto& m : std::exchange(c.flushed_messages, {}))
            if (!m.empty() && !p.conn.failure.size()) (void)znet::dgram_send_reliable(p.conn, m, now);
        for (auto& d : zserver::sv_client_take_outgoing(sv, p.slot)) znet::dgram_send_unreliable(p.conn, d);
        znet::dgram_tick(p.conn, now);
        if (p.conn.outgoing.empty() && now - p.last_send_time >= kKeepAliveInterval) {
            const uint8_t nop = zserver::svc_nop;
            znet::dgram_send_unreliable(p.conn, std::span<const uint8_t>(&nop, 1));
        }
        send_outgoing(ls, p, now);
        if (!p.conn.failure.empty() && c.active) {
            zserver::sv_print(sv, fmt::format("Client {} dropped: {}\n", c.name, p.conn.failure));
            zserver::sv_drop_client(sv, p.slot, true);
        }
        if (!c.active) p.closed = true;
    }
    std::erase_if(ls.peers, [](const ListenPeer& p) { return p.closed; });
}

void listen_drop_all(ListenSocket& ls, zserver::Server& sv, double now) {
    // The reliable channel may still wait for an acknowledgement that will never be read, so the goodbye
    // goes out as a datagram of its own.
    const uint8_t bye = zserver::svc_disconnect;
    for (auto& p : ls.peers) {
        if (p.closed || p.slot >= sv.clients.size()) continue;
        zserver::sv_drop_client(sv, p.slot, false);
        sv.clients[p.slot].flushed_messages.clear();
        znet::dgram_send_unreliable(p.conn, std::span<const uint8_t>(&bye, 1));
        send_outgoing(ls, p, now);
        p.closed = true;
    }
    ls.peers.clear();
}

} // namespace zorva::program
