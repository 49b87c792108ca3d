// The ZorvaWorld server-message parser: one packet payload into the ZwClientState, the standard-protocol
// message blocks that carry it on to CL_ParseServerMessage, and the events only the connection handles.
//
//   ZwEvent (zwev::*)               send a command, precache stage, download block, packet, reconnect,
//                                   disconnect, print
//   ZwParseResult                   message blocks in parse order, then events in the order they arose
//   zw_parse_server_message(...)    one payload (without the 8-byte sequence header)
//   zw_normalise_address(text)      "a.b.c.d:port" (default port 27500) for the packet-line check
//
// Entity, player and nail messages are in zw_entities.cpp; the emitted blocks are built by zw_emit.h.
// Failures name the routine in the game's old style; what earlier messages changed stays applied.
#pragma once

#include "zclient/zw_state.h"
#include "zcore/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zclient {

namespace zwev {
struct SendCommand {
    std::string text;
};
struct ModelListComplete {};
struct Download {
    std::vector<uint8_t> data;
    int32_t size = 0;
    uint8_t percent = 0;
};
struct Packet {
    std::string address;
    std::string data;
};
struct Reconnect {};
struct Disconnect {
    std::string text;
};
// Notes for the console; `developer` ones show only with developer output on.
struct Print {
    std::string text;
    bool developer = false;
};
} // namespace zwev

using ZwEvent = std::variant<zwev::SendCommand, zwev::ModelListComplete, zwev::Download, zwev::Packet,
                             zwev::Reconnect, zwev::Disconnect, zwev::Print>;

struct ZwParseResult {
    std::vector<std::vector<uint8_t>> messages;
    std::vector<ZwEvent> events;
};

inline constexpr size_t kZwConvertedMax = 64000;
// A server that never ends its command line must not grow the pending text without end.
inline constexpr size_t kZwStuffPendingMax = 64 * 1024;

zcore::Result<ZwParseResult> zw_parse_server_message(ZwClientState& state, std::span<const uint8_t> payload,
                                                     int32_t acknowledged, double received_time);

std::optional<std::string> zw_normalise_address(std::string_view text);

} // namespace zclient
