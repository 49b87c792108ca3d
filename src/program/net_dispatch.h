// The first half of a network tick: every player's movement command and string commands to its server.
//
//   kNoWheelSelection                 the equipment wheel has nothing picked
//   local_button_word(pending, wheel) the button word of a local player's command
//   to_server_move(cmd)               a client command as the server slot stores it
//   kZwDemoMoveRecord, zw_demo_move_record(time, cmd)   the 41-byte move record of a ZorvaWorld demo
//   ZwDemoRecording                   the ZorvaWorld demo being written: its file and its write buffer
//   zw_demo_flush(host)               the connection's frame demo bytes into the recording
//   local_text_dropped / zw_text_dropped / split_text_dropped   string commands not passed on
//   network_tick_dispatch(host, t)    the whole step, in its order: the main local player, the split
//                                     players, the ZorvaWorld connection, the remote standard connection,
//                                     the main player's string commands
#pragma once

#include "zclient/client_state.h"
#include "zclient/zw_state.h"
#include "zserver/records.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace zorva::program {

struct Host;

inline constexpr uint8_t kNoWheelSelection = 0xFF;
// Demo bytes are written to the file in blocks of at least this size.
inline constexpr size_t kZwDemoWriteBlock = 65536;
inline constexpr size_t kZwDemoMoveRecord = 41;

// pending: attack, second attack, jump, dodge press.
uint16_t local_button_word(const std::array<uint8_t, 4>& pending, uint8_t wheel);
zserver::ClientMove to_server_move(const zclient::MoveCommand& cmd);
std::array<uint8_t, kZwDemoMoveRecord> zw_demo_move_record(float time, const zclient::ZwUserCmd& cmd);

struct ZwDemoRecording {
    std::filesystem::path path;
    std::vector<uint8_t> buffer;
};
void zw_demo_flush(Host& host);

// The main player's commands to the local server: the sign-on is the host's, the name and colour are the
// server's own settings for it.
bool local_text_dropped(std::string_view text);
// A ZorvaWorld server is told the name and colours by the user info; its first word decides.
bool zw_text_dropped(std::string_view text);
// A split player's commands: only the sign-on is the host's.
bool split_text_dropped(std::string_view text);

void network_tick_dispatch(Host& host, double tick_time);

} // namespace zorva::program
