// Pieces of the ZorvaWorld parser shared by its source files; not for use outside zclient.
#pragma once

#include "zclient/zw_parse.h"
#include "znet/msg.h"

namespace zclient::zwdetail {

// Coordinates and angles of the converted stream: floats, as the emitted server info announces.
inline constexpr uint32_t kStdFlags = znet::PROTOCOL_FLOAT_COORDS | znet::PROTOCOL_FLOAT_ANGLES;

struct ParseContext {
    ParseContext(ZwClientState& state, std::span<const uint8_t> payload) : s(state), r(payload) {
        conv.data.reserve(2 * payload.size() + 64); // converted messages run up to about twice the size
    }
    ZwClientState& s;
    znet::MsgReader r;
    znet::MsgWriter conv{kZwConvertedMax};
    ZwParseResult out;
    bool carried_frame = false;
};

inline float read_coord(znet::MsgReader& r) {
    return znet::msg_read_zw_coord(r);
}
inline float read_angle(znet::MsgReader& r) {
    return znet::msg_read_angle(r, 0);
}
inline float read_angle16(znet::MsgReader& r) {
    return znet::msg_read_angle16(r, 0);
}

inline bool relevant(const ZwClientState& s) {
    if (!s.mvd) return true;
    if (s.player_num >= kZwMaxClients) return false;
    return (static_cast<uint32_t>(s.mvd_targets) >> s.player_num) & 1u;
}

inline uint32_t map_effects(int32_t e) {
    uint32_t u = static_cast<uint32_t>(e);
    return (u & 0x0F) | ((u & 0xC0) >> 2);
}

zcore::Result<void> parse_packet_entities(ParseContext& c, bool delta);
zcore::Result<void> parse_player_info(ParseContext& c);
void parse_nails(ParseContext& c, bool numbered);
void parse_muzzle_flash(ParseContext& c);

} // namespace zclient::zwdetail
