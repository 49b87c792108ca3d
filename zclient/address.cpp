/*
 * Turns the text given for a server into an IPv4 address and port, and builds the name and colour
 * info a connect starts with. The text is trimmed, loses its scheme and trailing slashes, gains a
 * port if it has none, and only then has its host part handed to a NameResolver. Both the
 * preparing and the resolving step split at the last ':' and rely on port_of, so they agree on
 * where the host ends. Bad input yields an empty optional or list, not an exception.
 */
#include "zclient/address.h"

#include "znet/info_string.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace zclient {

namespace {

// Compares against fixed characters, so the answer does not vary with the locale and a negative
// char is no problem, as it would be for std::isspace.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The port after the last ':' of a text that has one, "+" allowed before the digits.
std::optional<uint16_t> port_of(std::string_view text) {
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view digits = text.substr(colon + 1);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    // Five digits at most keep v at or below 99999, so the sum cannot overflow. "host:" and
    // "host:+" count as having no port, and so does "host:000080" with its six digits.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    uint32_t v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    // Five digits can still be too large: 65535 passes, 65536 does not. Port 0 is accepted.
    if (v > 65535) return std::nullopt;
    return static_cast<uint16_t>(v);
}

std::string without_control(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise compare as
    // negative and be dropped.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

} // namespace

std::vector<znet::NetAddress> SystemResolver::resolve(const std::string& host, uint16_t port) {
    std::vector<znet::NetAddress> out;
    // An embedded NUL would end the name early in c_str(), and a different, shorter host would be
    // looked up.
    if (host.empty() || host.size() > kMaxAddressText || host.find('\0') != std::string::npos) return out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        znet::NetAddress addr;
        // No service is passed to getaddrinfo, so the port has to come from the caller.
        addr.port = port;
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in sin;
            // Copying into a local of the right type avoids reading the generic sockaddr through a
            // cast pointer. The address bytes stay in network order, so ip[0] is the first octet.
            std::memcpy(&sin, a->ai_addr, sizeof sin);
            addr.family = znet::NetAddress::Family::V4;
            std::memcpy(addr.ip.data(), &sin.sin_addr, 4);
        } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
            sockaddr_in6 sin6;
            std::memcpy(&sin6, a->ai_addr, sizeof sin6);
            addr.family = znet::NetAddress::Family::V6;
            std::memcpy(addr.ip.data(), &sin6.sin6_addr, 16);
            addr.scope_id = sin6.sin6_scope_id;
        } else {
            continue;
        }
        out.push_back(addr);
    }
    // The entries were copied into `out`, so the list can go; every path that got a list reaches
    // this call.
    freeaddrinfo(list);
    return out;
}

std::vector<znet::NetAddress> TableResolver::resolve(const std::string& host, uint16_t port) {
    // Recorded before any lookup, so dotted addresses and unknown names appear in `asked` too.
    asked.push_back(host);
    if (auto v4 = net_parse_ipv4(host, port)) return {*v4};
    auto it = names.find(host);
    if (it == names.end()) return {};
    std::vector<znet::NetAddress> out = it->second;
    // Changes the copy only; the ports stored in the table stay as they were.
    for (auto& a : out) a.port = port;
    return out;
}

std::optional<znet::NetAddress> net_parse_ipv4(std::string_view text, uint16_t port) {
    std::array<uint8_t, 4> parts{};
    size_t part = 0;
    size_t i = 0;
    while (part < 4) {
        size_t start = i;
        uint32_t v = 0;
        // Reads at most three digits, so v stays below 1000. In "1234.0.0.1" the fourth digit then
        // stands where a '.' is required, and the text is refused.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            v = v * 10 + static_cast<uint32_t>(text[i++] - '0');
        // No digit read means an empty part, as in "1..2.3". Leading zeros are read as decimal, so
        // "010" is 10.
        if (i == start || v > 255) return std::nullopt;
        parts[part++] = static_cast<uint8_t>(v);
        if (part < 4) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i != text.size()) return std::nullopt;
    return znet::net_address_v4(parts[0], parts[1], parts[2], parts[3], port);
}

bool address_has_port(std::string_view text) {
    return port_of(text).has_value();
}

std::string net_prepare_address(std::string_view text, uint16_t default_port) {
    std::string out(trim(text));
    if (!address_has_port(out)) out += fmt::format(":{}", default_port);
    // Only a host part that is exactly "localhost": a name such as "mylocalhost.net" is someone else's.
    size_t colon = out.rfind(':');
    if (std::string_view(out).substr(0, colon) == "localhost") out.replace(0, colon, "127.0.0.1");
    return out;
}

std::optional<znet::NetAddress> net_resolve_prepared(NameResolver& resolver, std::string_view prepared) {
    auto port = port_of(prepared);
    // No default is applied at this stage: a text that did not go through net_prepare_address and
    // lacks a port is refused.
    if (!port) return std::nullopt;
    std::string host(prepared.substr(0, prepared.rfind(':')));
    if (host.empty() || host.size() > kMaxAddressText) return std::nullopt;
    // The resolver's order decides which IPv4 address wins; IPv6 entries are passed over, and a
    // host with nothing else gives no result.
    for (const auto& a : resolver.resolve(host, *port))
        if (a.family == znet::NetAddress::Family::V4) {
            znet::NetAddress v4 = a;
            v4.port = *port;
            return v4;
        }
    return std::nullopt;
}

std::optional<znet::NetAddress> net_resolve_server_address(NameResolver& resolver, std::string_view text,
                                                           uint16_t default_port) {
    std::string_view t = trim(text);
    if (t.starts_with("zw://")) t.remove_prefix(5);
    while (!t.empty() && t.back() == '/') t.remove_suffix(1);
    if (t.empty()) return std::nullopt;
    return net_resolve_prepared(resolver, net_prepare_address(t, default_port));
}

std::optional<znet::NetAddress> net_normalize_server_address(NameResolver& resolver, std::string_view text) {
    return net_resolve_server_address(resolver, text, kZwDefaultPort);
}

int32_t connect_player_color(const zcore::CvarRegistry& cvars) {
    const zcore::Cvar* cv = zcore::cvar_get(cvars, "_cl_color");
    if (!cv) return 0;
    double v = cv->value;
    // NaN compares false with everything, so it would slip past both limits below and reach a cast
    // that is undefined for it.
    if (std::isnan(v)) return 0;
    // Casting a double outside the int32_t range is undefined, so large values and infinities are
    // clamped first. In range the cast drops the fraction: 13.9 gives 13.
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// The colour packs two values, the top one above the low four bits: 77 is 4 * 16 + 13, giving
// topcolor 4 and bottomcolor 13.
std::string zw_connect_userinfo(std::string_view name, int32_t color) {
    std::string info;
    // Control bytes would end the connect packet's line or the server's log line early.
    (void)znet::info_set_value(info, "name", without_control(name));
    (void)znet::info_set_value(info, "topcolor", fmt::format("{}", color >> 4));
    (void)znet::info_set_value(info, "bottomcolor", fmt::format("{}", color & 15));
    (void)znet::info_set_value(info, "rate", "25000");
    (void)znet::info_set_value(info, "msg", "1");
    return info;
}

} // namespace zclient
