// Non-blocking UDP sockets and the socket addresses they use.
//
//   NetAddress                     IPv4 or IPv6 address with a port; net_address_v4/v6, net_address_text
//   UdpSocket                      an open socket, closed when dropped (move-only)
//   udp_socket_open(addr)          bound, non-blocking; port 0 picks any free port
//   udp_local_address(sock)        where it is bound (0.0.0.0:0 when the system cannot tell)
//   udp_send_to(sock, bytes, to)   a send that would block counts as sent (the datagram is lost)
//   udp_recv_from(sock, buf)       one datagram, or nothing when none is waiting
//
// Errors are the operating system's own texts; callers add what they were doing.
#pragma once

#include "zcore/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace znet {

struct NetAddress {
    enum class Family : uint8_t { V4, V6 };
    Family family = Family::V4;
    std::array<uint8_t, 16> ip{}; // V4 uses the first 4 bytes, network order
    uint16_t port = 0;
    uint32_t scope_id = 0; // V6 link-local scope

    friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

NetAddress net_address_v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
NetAddress net_address_v4_loopback(uint16_t port);
NetAddress net_address_v6_loopback(uint16_t port);
// "1.2.3.4:26000" or "[::1]:26000".
std::string net_address_text(const NetAddress& addr);

class UdpSocket {
public:
    UdpSocket() = default;
    explicit UdpSocket(intptr_t handle) : handle_(handle) {}
    UdpSocket(UdpSocket&& o) noexcept : handle_(o.handle_) { o.handle_ = -1; }
    UdpSocket& operator=(UdpSocket&& o) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    bool is_open() const { return handle_ >= 0; }
    intptr_t handle() const { return handle_; }

private:
    intptr_t handle_ = -1;
};

struct UdpDatagram {
    size_t length = 0; // bytes placed in the receive buffer
    NetAddress from;
};

zcore::Result<UdpSocket> udp_socket_open(const NetAddress& local);
NetAddress udp_local_address(const UdpSocket& sock);
zcore::Result<void> udp_send_to(const UdpSocket& sock, std::span<const uint8_t> bytes, const NetAddress& to);
zcore::Result<std::optional<UdpDatagram>> udp_recv_from(const UdpSocket& sock, std::span<uint8_t> buffer);

} // namespace znet
