// ZorvaWorld demo records written by the client, and the sign-on block that lets a recording started in
// the middle of a game play from its first record.
//
//   zw_demo_message_record(time, packet)          f32 time, 1, i32 length, the packet as received
//   zw_demo_end_record(time)                      the closing record (a disconnect, "EndOfDemo")
//   zw_demo_write_signon(state, time, incoming)   server data, precaches, statics, baselines, players,
//                                                 light styles, stats and the sign-on commands
//   zw_demo_write_precache_list(out, time, seq, msg, names)   one precache list as sign-on records
#pragma once

#include "zclient/zw_state.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zclient {

inline constexpr size_t kZwDemoMessageMax = 1450;
inline constexpr size_t kZwDemoRoom = 725;

std::vector<uint8_t> zw_demo_message_record(float time, std::span<const uint8_t> packet);
std::vector<uint8_t> zw_demo_end_record(float time);
std::vector<uint8_t> zw_demo_write_signon(const ZwClientState& state, float time, int32_t incoming_sequence);
// `sequence` is the sign-on record counter, advanced once per record written. The protocol's start index
// is one byte, so at most 255 names are written: a longer list could not be read back.
void zw_demo_write_precache_list(std::vector<uint8_t>& out, float time, int32_t& sequence, uint8_t message,
                                 const std::vector<std::string>& names);

} // namespace zclient
