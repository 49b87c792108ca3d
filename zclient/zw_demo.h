// ZorvaWorld demo records written by the client, and the sign-on block that lets a recording started in
// the middle of a game play from its first record.
//
//   zw_demo_message_record(time, packet)          f32 time, 1, i32 length, the packet as received
//   zw_demo_end_record(time)                      the closing record (a disconnect, "EndOfDemo")
//   zw_demo_write_signon(state, time, incoming)   server data, precaches, statics, baselines, players,
//                                                 light styles, stats and the sign-on commands
//   zw_demo_write_precache_list(out, time, seq, msg, names)   one precache list as sign-on records
//
// Every sign-on message is built in a buffer of kZwDemoMessageMax bytes. A single item that does not fit
// (a server info, a name or a light style of more than about 700 bytes) would leave a message with its
// start missing; no such message is ever recorded: the block fails with a text naming the part.
#pragma once

#include "zclient/zw_state.h"
#include "zcore/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zclient {

inline constexpr size_t kZwDemoMessageMax = 1450;
inline constexpr size_t kZwDemoRoom = 725;

std::vector<uint8_t> zw_demo_message_record(float time, std::span<const uint8_t> packet);
std::vector<uint8_t> zw_demo_end_record(float time);
zcore::Result<std::vector<uint8_t>> zw_demo_write_signon(const ZwClientState& state, float time,
                                                         int32_t incoming_sequence);
// `sequence` is the sign-on record counter, advanced once per record written. The protocol's start index
// is one byte, so at most 255 names are written: a longer list could not be read back. On failure `out`
// holds the records written before the name that did not fit.
zcore::Result<void> zw_demo_write_precache_list(std::vector<uint8_t>& out, float time, int32_t& sequence,
                                                uint8_t message, const std::vector<std::string>& names);

} // namespace zclient
