#include "zserver/client_read.h"

#include "znet/entity_delta.h"
#include "znet/msg.h"
#include "znet/protocol.h"
#include "zserver/connect.h"
#include "zserver/delta.h"
#include "zserver/server.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zserver {

namespace {

namespace proto = znet::proto;

struct ReadMove {
    ClientMove cmd;
    float client_time = 0;
    uint16_t sequence = 0;
};

// The move as the server's protocol reads it: [u16 sequence] f32 time, three angles, i16 forward, side and
// up, u8 buttons, u8 impulse. False when the message ended inside it.
bool read_move(const Server& sv, bool sequenced, znet::MsgReader& r, ReadMove& m) {
    const znet::ProtocolFlags flags = sv.level.protocol_flags;
    const bool wide_angles = sequenced || sv.level.protocol != 15;
    if (sequenced) m.sequence = static_cast<uint16_t>(znet::msg_read_short(r));
    m.client_time = znet::msg_read_float(r);
    for (float& a : m.cmd.angles)
        a = wide_angles ? znet::msg_read_angle16(r, flags) : znet::msg_read_angle(r, flags);
    m.cmd.forward = static_cast<float>(znet::msg_read_short(r));
    m.cmd.side = static_cast<float>(znet::msg_read_short(r));
    m.cmd.up = static_cast<float>(znet::msg_read_short(r));
    m.cmd.buttons = static_cast<uint16_t>(znet::msg_read_byte(r));
    m.cmd.impulse = static_cast<uint8_t>(znet::msg_read_byte(r));
    return !r.bad_read;
}

void store_move(Server& sv, Client& c, const ReadMove& m, bool sequenced) {
    // A client time that is not a number or is infinite says nothing about the round trip: no sample.
    const double now = sv.loaded_map ? sv.loaded_map->vm->vm_time : 0.0;
    const float sample = static_cast<float>(now - static_cast<double>(m.client_time));
    if (std::isfinite(sample)) {
        c.ping_times[c.ping_count % c.ping_times.size()] = std::max(sample, 0.0f);
        ++c.ping_count;
    }
    if (sequenced) {
        auto n = sv_move_sequence_accept(c.entity_send_value, m.sequence);
        if (!n) return; // old or repeated: the newer move already stands
        c.entity_send_value = *n;
    }
    // Field by field: a copy of the whole record would read back with wide loads what was just written
    // narrow, which stalls the store buffer on every move.
    c.cmd.angles[0] = m.cmd.angles[0];
    c.cmd.angles[1] = m.cmd.angles[1];
    c.cmd.angles[2] = m.cmd.angles[2];
    c.cmd.forward = m.cmd.forward;
    c.cmd.side = m.cmd.side;
    c.cmd.up = m.cmd.up;
    c.cmd.buttons = m.cmd.buttons;
    c.cmd.impulse = m.cmd.impulse;
    c.new_move = true;
}

// Out of the reading loop, so that the texts of the failures cost the moves nothing.
[[gnu::cold, gnu::noinline]] zcore::Result<void> drop(Server& sv, uint64_t slot, const char* why) {
    sv_drop_client(sv, slot, false);
    return zcore::Error{why};
}

[[gnu::cold, gnu::noinline]] zcore::Result<void> drop_unknown(Server& sv, uint64_t slot, int32_t id) {
    sv_drop_client(sv, slot, false);
    return zcore::Error{fmt::format("bad client message {}", id)};
}

} // namespace

std::optional<uint32_t> sv_move_sequence_accept(uint32_t last, uint16_t sequence) {
    uint64_t n = (last & 0xFFFF0000u) | sequence;
    if (n + 256 < last) n += 0x10000;
    if (last != 0 && n <= last) return std::nullopt;
    return static_cast<uint32_t>(n);
}

zcore::Result<void> sv_read_client_message(Server& sv, uint64_t slot, std::span<const uint8_t> bytes) {
    Client* c = slot < sv.clients.size() ? &sv.clients[slot] : nullptr;
    znet::MsgReader r(bytes);
    while (r.remaining() > 0) {
        const int32_t id = znet::msg_read_byte(r);
        switch (id) {
        case proto::clc_nop:
            break;
        case proto::clc_move: {
            const bool sequenced = c && (c->pext2 & znet::PXF2_PREDICTION_INFO);
            ReadMove m;
            if (!read_move(sv, sequenced, r, m)) return drop(sv, slot, "move cut short");
            if (c) store_move(sv, *c, m, sequenced);
            break;
        }
        case proto::clc_stringcmd: {
            auto raw = znet::msg_read_string_raw(r);
            if (r.bad_read) return drop(sv, slot, "string command cut short");
            std::string_view text(reinterpret_cast<const char*>(raw.data()), raw.size());
            while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            if (c && c->incoming.size() < kMaxQueuedClientCommands) client_queue_message(sv, slot, text);
            break;
        }
        case proto::clc_ackframe: {
            const int32_t frame = znet::msg_read_long(r);
            if (r.bad_read) return drop(sv, slot, "frame acknowledgement cut short");
            if (c && c->delta) sv_delta_ack(*c->delta, frame);
            break;
        }
        case proto::clc_disconnect:
            return drop(sv, slot, "disconnect");
        default:
            return drop_unknown(sv, slot, id);
        }
    }
    return zcore::ok();
}

} // namespace zserver
