// Server messages of the standard protocol: message numbers and the writers that sit beside them.
//
//   (message numbers and bits: znet/protocol.h)
//   sv_msg_write_short(w, v)            the low 16 bits, little-endian, under the overflow rule
//   sv_write_precache_msg(w, i, name)   54, short index | 0x4000, name
//   SV_StartSound(sv, e, ch, name, vol, att)   one svc_sound into the level's datagram, or nothing
//   ClassicUpdate, sv_write_classic_update   one classic entity update (command byte with bit 7)
//   sv_write_baseline(w, e, b, bits, pf)     message 22 (bits 0) or 42
//   signon_buffer_with_room(sv, n)      the sign-on buffer to write n bytes into, or none once all are full
//                                       (or when n is more than a buffer holds)
//   sv_write_serverinfo(sv, slot, pxf2, w)   the first reply of a connection: banner, serverinfo, precaches,
//                                       cd track, view entity, sign-on stage 1
#pragma once

#include "zcore/mathlib.h"
#include "znet/msg.h"
#include "znet/protocol.h"
#include "zserver/baselines.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zserver {

struct Server;

// The message numbers and bits live in znet; the server writes them by these names.
using namespace znet::proto;

// The longest text of a print that standard-protocol clients read whole: they read a string into a
// 2048-byte buffer, and the rest of a longer one would be read as messages.
inline constexpr size_t kMaxPrintText = 2047;

void sv_msg_write_short(znet::MsgWriter& w, int32_t value);
void sv_write_precache_msg(znet::MsgWriter& w, int32_t index, std::string_view name);
void SV_StartSound(Server& sv, uint32_t entity, int32_t channel, std::string_view sample, int32_t volume,
                   float attenuation);

struct ClassicUpdate {
    uint32_t bits = 0; // without U_SIGNAL, U_MOREBITS, U_EXTEND1 and U_LONGENTITY: the writer adds them
    uint32_t entity = 0;
    int32_t modelindex = 0, frame = 0, colormap = 0, skin = 0;
    uint32_t effects = 0;
    zcore::Vec3 origin, angles;
    uint8_t alpha = 0, scale = 16, lerp_finish = 0;
};

void sv_write_classic_update(znet::MsgWriter& w, const ClassicUpdate& u, znet::ProtocolFlags pflags);
void sv_write_baseline(znet::MsgWriter& w, uint32_t entity, const EntityBaseline& b, uint8_t bits,
                       znet::ProtocolFlags pflags);
znet::MsgWriter* signon_buffer_with_room(Server& sv, size_t needed);
void sv_write_serverinfo(Server& sv, size_t slot, uint32_t pxf2_in_use, znet::MsgWriter& w);

} // namespace zserver
