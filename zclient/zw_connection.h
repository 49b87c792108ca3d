// The client's link to a ZorvaWorld server: challenge, connect, the sequenced channel, the precache
// stage with downloads, and the user info.
//
//   ZwFiles                          the game files the stage looks up, loads and writes (downloads)
//   ZwConnection                     one connection: state, user info, pending files, download, link
//   zw_connection_new(...)           the challenge state, first request at once
//   zw_connection_step(c, now, files, out)   one frame: requests, receive, parse, downloads, time-out
//   zw_send_connect(c, challenge)    the connect packet (quotes removed from the user info)
//   zw_precache_stage(c, files, out) looks up the next missing file or finishes with the map checksum
//   zw_setinfo_line(c, key, value)   sets a user-info key and tells a connected server
//   zw_string_command(c, text)       a string command into the channel's reliable message
//   zw_download_name_allowed(name)   the names a server may make the client download
//   zw_game_folder(name)             the server's game folder if it is one safe folder name, else "zw"
//   zw_map_checksum(bytes)           XOR of the block checksums of the map's checked lumps
//   crc16_ccitt(bytes)               the player-model check (start 0xFFFF, polynomial 0x1021)
//
// Everything the server sends is untrusted: a download goes only to an allowed relative name inside the
// download folder, is capped, and never replaces a file that exists.
#pragma once

#include "zclient/zw_parse.h"
#include "zclient/zw_state.h"
#include "zcore/result.h"
#include "znet/udp.h"
#include "znet/zw_channel.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zclient {

inline constexpr double kZwRetry = 2.5;
inline constexpr uint32_t kZwMaxAttempts = 4;
inline constexpr double kZwTimeout = 60.0;
inline constexpr size_t kZwRecvBuffer = 8192;
inline constexpr size_t kZwDownloadMax = 64u << 20;
inline constexpr size_t kZwDownloadNameMax = 128;
inline constexpr size_t kZwMaxPacketsPerStep = 4096;

class ZwFiles {
public:
    virtual ~ZwFiles() = default;
    virtual bool exists(std::string_view game_path) = 0;
    virtual std::optional<std::vector<uint8_t>> load(std::string_view game_path) = 0;
    // Writes a finished download under the download folder; a file there already is an error.
    virtual zcore::Result<void> write_download(std::string_view game_path,
                                               std::span<const uint8_t> bytes) = 0;
};

struct ZwChallenging {
    double time = 0;
    uint32_t attempts = 0;
};
struct ZwConnecting {
    double time = 0;
    int32_t challenge = 0;
    uint32_t attempts = 0;
};
struct ZwConnected {
    znet::ZwNetchan chan;
};

struct ZwDownload {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct ZwConnection {
    ZwClientState state = zw_client_state_new();
    std::string userinfo;
    std::optional<std::vector<std::string>> pending_files;
    std::optional<ZwDownload> download;
    std::vector<uint8_t> recv_buffer;
    std::vector<uint8_t> demo_buffer;
    std::variant<ZwChallenging, ZwConnecting, ZwConnected> link;
    znet::NetAddress server_address;
    znet::UdpSocket socket;
    double last_move_time = 0;
    uint16_t client_port = 0;
    bool demo_flag = false;
    std::optional<std::string> download_folder; // the game folder the server named
    std::optional<int32_t> map_checksum;
};

struct ZwStepOutput {
    std::vector<std::vector<uint8_t>> messages; // standard-protocol messages for the receive path
    std::vector<std::string> lines;             // console lines
    std::vector<std::string> developer_lines;   // shown only with developer output on
};

ZwConnection zw_connection_new(znet::UdpSocket socket, const znet::NetAddress& server, std::string userinfo,
                               uint16_t client_port, double now);
zcore::Result<void> zw_connection_step(ZwConnection& c, double now, ZwFiles& files, ZwStepOutput& out);
void zw_send_connect(ZwConnection& c, int32_t challenge);
zcore::Result<void> zw_precache_stage(ZwConnection& c, ZwFiles& files, ZwStepOutput& out);
void zw_setinfo_line(ZwConnection& c, std::string_view key, std::string_view value);
void zw_string_command(ZwConnection& c, std::string_view text);
bool zw_connected(const ZwConnection& c);
// Three packets whose unreliable part is the string command "drop".
void zw_send_drop(ZwConnection& c);

bool zw_download_name_allowed(std::string_view name);
std::string zw_game_folder(std::string_view name);
zcore::Result<int32_t> zw_map_checksum(std::span<const uint8_t> bytes);
uint16_t crc16_ccitt(std::span<const uint8_t> bytes);
// The signed 32-bit decimal number of a challenge text; 0 when it is not one.
int32_t zw_parse_challenge(std::string_view text);

} // namespace zclient
