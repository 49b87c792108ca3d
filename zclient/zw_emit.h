// The ZorvaWorld-to-standard emitter: standard-protocol messages (protocol 999, float coordinates and
// angles) made from the ZwClientState, for CL_ParseServerMessage.
//
//   zw_emit_serverinfo(state, checksum)        the server-info block and the "prespawn" command text
//   zw_gametype_from_serverinfo(state)         1 when "deathmatch" is a non-zero number
//   zw_emit_player_info(state, slot, w)        name, colours and spectator flag from the user info
//   zw_emit_player_name_colors(state, slot, w) messages 13 and 17 once the stream has started
//   zw_choose_view_player(state, w)            the automatic point of view of multi-view playback
//   zw_frame_output(state, converted, time)    a packet's final block, or none
//
// Player slot s is standard entity s + 1, packet entities keep their numbers, nail i is entity 512 + i.
// Texts are written as the bytes the server sent: the standard parser converts them once.
#pragma once

#include "zclient/zw_state.h"
#include "zcore/result.h"
#include "znet/msg.h"

#include <optional>
#include <string>
#include <vector>

namespace zclient {

struct ZwServerInfoBlock {
    std::vector<uint8_t> message;
    std::string command;
};

// An error when the block outgrew the converted stream's limit: a cut block must not reach the parser.
zcore::Result<ZwServerInfoBlock> zw_emit_serverinfo(ZwClientState& state, int32_t map_checksum);
uint8_t zw_gametype_from_serverinfo(const ZwClientState& state);
void zw_emit_player_info(ZwClientState& state, uint64_t slot, znet::MsgWriter& w);
void zw_emit_player_name_colors(const ZwClientState& state, uint64_t slot, znet::MsgWriter& w);
void zw_choose_view_player(ZwClientState& state, znet::MsgWriter& w);
// `carried_frame`: the packet held an entity list (or, in multi-view playback, player states).
zcore::Result<std::optional<std::vector<uint8_t>>> zw_frame_output(ZwClientState& state,
                                                                   const znet::MsgWriter& converted,
                                                                   bool carried_frame, double received_time);

} // namespace zclient
