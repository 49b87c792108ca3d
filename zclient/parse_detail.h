// Pieces of the server-message parser shared by its source files; not for use outside zclient.
#pragma once

#include "zclient/client_state.h"
#include "zcore/result.h"
#include "znet/msg.h"

#include <string_view>

namespace zclient::detail {

// The raw bytes up to the next 0 byte (consumed). Without one, the rest of the message is taken and the
// reader is marked bad. A view into the message: no allocation.
inline std::string_view read_raw_string(znet::MsgReader& r) {
    auto raw = znet::msg_read_string_raw(r);
    return {reinterpret_cast<const char*>(raw.data()), raw.size()};
}

inline uint32_t read_u16(znet::MsgReader& r) {
    return static_cast<uint32_t>(znet::msg_read_short(r)) & 0xFFFF;
}
inline uint32_t read_u8(znet::MsgReader& r) {
    return static_cast<uint32_t>(znet::msg_read_byte(r)) & 0xFF;
}

inline Vec3 read_vec3(znet::MsgReader& r, uint32_t pflags) {
    return znet::msg_read_vec3(r, pflags);
}

// The sign-on reply, refused when it no longer fits the reliable buffer: a reply cut by the overflow rule
// must not go out, so the connection ends with this text instead.
inline zcore::Result<void> signon_reply_checked(ClientState& state) {
    cl_signon_reply(state);
    if (state.reliable.overflowed) return zcore::Error{"CL_SignonReply: reliable client message overflowed"};
    return zcore::ok();
}

// Entity messages
zcore::Result<void> parse_entity_update(ClientState& state, znet::MsgReader& r, uint32_t command);
zcore::Result<void> parse_baseline(ClientState& state, znet::MsgReader& r, uint32_t command);
zcore::Result<void> parse_static_entity(ClientState& state, znet::MsgReader& r, uint32_t command);
zcore::Result<void> parse_entity_frame(ClientState& state, znet::MsgReader& r);

// Temporary entities and particle messages
zcore::Result<void> parse_temp_entity(ClientState& state, znet::MsgReader& r);
void parse_particle(ClientState& state, znet::MsgReader& r);
void parse_trail_particles(ClientState& state, znet::MsgReader& r);
void parse_point_particles(ClientState& state, znet::MsgReader& r, bool with_velocity);

} // namespace zclient::detail
