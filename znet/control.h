// Connection-control packets of the standard protocol, sent before a datagram connection exists.
//
//   ControlRequest (CTRL_CONNECT .. CTRL_RULE_INFO)      client to server
//   ControlReply (CTRL_ACCEPT .. CTRL_RULE_INFO_REPLY)   server to client
//   net_build_control_request / net_parse_control_request
//   net_build_control_reply / net_parse_control_reply
//   net_finish_control(body)                            header word 0x80000000 | length, big-endian
//   net_accept_peer(asked, from, accept)                the address the connection's datagrams go to
//
// Parsers give none for anything malformed; builders never fail (an overlong body follows the
// message-buffer overflow rule).
#pragma once

#include "znet/msg.h"
#include "znet/udp.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace znet {

inline constexpr uint8_t CTRL_CONNECT = 1;
inline constexpr uint8_t CTRL_SERVER_INFO = 2;
inline constexpr uint8_t CTRL_PLAYER_INFO = 3;
inline constexpr uint8_t CTRL_RULE_INFO = 4;
inline constexpr uint8_t CTRL_ACCEPT = 0x81;
inline constexpr uint8_t CTRL_REJECT = 0x82;
inline constexpr uint8_t CTRL_SERVER_INFO_REPLY = 0x83;
inline constexpr uint8_t CTRL_PLAYER_INFO_REPLY = 0x84;
inline constexpr uint8_t CTRL_RULE_INFO_REPLY = 0x85;

inline constexpr size_t kControlBodyMax = 1024;
inline constexpr const char* kNetGameName = "ZORVA";
inline constexpr uint8_t kNetProtocolVersion = 3;

struct CtrlConnect {
    std::string game_name;
    uint8_t protocol_version = 0;
    friend bool operator==(const CtrlConnect&, const CtrlConnect&) = default;
};
struct CtrlServerInfo {
    std::string game_name;
    uint8_t protocol_version = 0;
    friend bool operator==(const CtrlServerInfo&, const CtrlServerInfo&) = default;
};
struct CtrlPlayerInfo {
    uint8_t player = 0;
    friend bool operator==(const CtrlPlayerInfo&, const CtrlPlayerInfo&) = default;
};
struct CtrlRuleInfo {
    std::string after; // empty: the first rule
    friend bool operator==(const CtrlRuleInfo&, const CtrlRuleInfo&) = default;
};
using ControlRequest = std::variant<CtrlConnect, CtrlServerInfo, CtrlPlayerInfo, CtrlRuleInfo>;

struct CtrlAccept {
    uint32_t port = 0;
    friend bool operator==(const CtrlAccept&, const CtrlAccept&) = default;
};
struct CtrlReject {
    std::string reason;
    friend bool operator==(const CtrlReject&, const CtrlReject&) = default;
};
struct CtrlServerInfoReply {
    std::string address, host_name, map_name;
    uint8_t players = 0, max_players = 0, protocol_version = 0;
    friend bool operator==(const CtrlServerInfoReply&, const CtrlServerInfoReply&) = default;
};
struct CtrlPlayerInfoReply {
    uint8_t player = 0;
    std::string name;
    int32_t colors = 0, frags = 0, connect_time = 0;
    std::string address;
    friend bool operator==(const CtrlPlayerInfoReply&, const CtrlPlayerInfoReply&) = default;
};
struct CtrlRuleInfoReply {
    std::string name, value; // both empty: no more rules
    friend bool operator==(const CtrlRuleInfoReply&, const CtrlRuleInfoReply&) = default;
};
using ControlReply =
    std::variant<CtrlAccept, CtrlReject, CtrlServerInfoReply, CtrlPlayerInfoReply, CtrlRuleInfoReply>;

std::vector<uint8_t> net_finish_control(const MsgWriter& body);
std::vector<uint8_t> net_build_control_request(const ControlRequest& req);
std::optional<ControlRequest> net_parse_control_request(std::span<const uint8_t> packet);
std::vector<uint8_t> net_build_control_reply(const ControlReply& reply);
// An accept whose port is outside 1..65535 parses as none.
std::optional<ControlReply> net_parse_control_reply(std::span<const uint8_t> packet);

// The peer address of a new connection: the asked server's address with the accepted port, and only when
// the accept came from the server that was asked (same address and port).
std::optional<NetAddress> net_accept_peer(const NetAddress& asked, const NetAddress& from,
                                          const CtrlAccept& accept);

} // namespace znet
