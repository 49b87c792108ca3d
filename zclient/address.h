// Server address texts: what a player types after `connect` or `zwconnect`, turned into an IPv4 socket
// address through a name resolver.
//
//   NameResolver, SystemResolver, TableResolver   the resolver seam: the system's, and a fixed table
//   net_parse_ipv4(text)                          a dotted IPv4 address, or none
//   address_has_port(text)                        whether the text ends in ":port" (1..5 digits, "+" allowed)
//   net_prepare_address(text, port)               trimmed, port appended when missing, "localhost" host
//                                                 part written as 127.0.0.1
//   net_resolve_prepared(resolver, text)          the first IPv4 address of a prepared text
//   net_resolve_server_address(resolver, text, port)   also drops "zw://" and trailing "/"
//   net_normalize_server_address(resolver, text)  the same with the ZorvaWorld port 27500
//   connect_player_color / zw_connect_userinfo    the name and colour a connect announces
#pragma once

#include "zcore/cvar.h"
#include "znet/udp.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zclient {

inline constexpr uint16_t kDefaultServerPort = 26000;
inline constexpr uint16_t kZwDefaultPort = 27500;
// A host text longer than any DNS name is not worth asking the resolver about.
inline constexpr size_t kMaxAddressText = 512;

class NameResolver {
public:
    virtual ~NameResolver() = default;
    // Every address the host name stands for, IPv4 and IPv6 alike, each with `port`; empty when none.
    virtual std::vector<znet::NetAddress> resolve(const std::string& host, uint16_t port) = 0;
};

// The operating system's resolver (blocking).
class SystemResolver final : public NameResolver {
public:
    std::vector<znet::NetAddress> resolve(const std::string& host, uint16_t port) override;
};

// A fixed table of names for tests and tools; dotted IPv4 addresses resolve to themselves.
class TableResolver final : public NameResolver {
public:
    std::map<std::string, std::vector<znet::NetAddress>> names;
    std::vector<std::string> asked; // every host name looked up, in order
    std::vector<znet::NetAddress> resolve(const std::string& host, uint16_t port) override;
};

std::optional<znet::NetAddress> net_parse_ipv4(std::string_view text, uint16_t port);
bool address_has_port(std::string_view text);
std::string net_prepare_address(std::string_view text, uint16_t default_port);
std::optional<znet::NetAddress> net_resolve_prepared(NameResolver& resolver, std::string_view prepared);
std::optional<znet::NetAddress> net_resolve_server_address(NameResolver& resolver, std::string_view text,
                                                           uint16_t default_port);
std::optional<znet::NetAddress> net_normalize_server_address(NameResolver& resolver, std::string_view text);

// `_cl_color` as an integer: towards zero, saturating, 0 when missing or not a number.
int32_t connect_player_color(const zcore::CvarRegistry& cvars);
// The ZorvaWorld user info a connect starts with: name, topcolor, bottomcolor, rate, msg.
std::string zw_connect_userinfo(std::string_view name, int32_t color);

} // namespace zclient
