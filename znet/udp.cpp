#include "znet/udp.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace znet {

namespace {

// The few socket calls whose spelling differs between Winsock and POSIX.
#ifdef _WIN32
using SockLen = int;
using SockSize = int;
enum class SockErr { would_block, reset, other };

void sockets_start() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SOCKET sock_of(intptr_t handle) {
    return static_cast<SOCKET>(handle);
}
void sock_close(intptr_t handle) {
    ::closesocket(sock_of(handle));
}

SockErr last_error_kind() {
    switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK:
    case WSAENOBUFS:
        return SockErr::would_block;
    // A send to a closed port makes the next receive report a reset; it says nothing about the next peer.
    case WSAECONNRESET:
    case WSAECONNREFUSED:
    case WSAEINTR:
        return SockErr::reset;
    default:
        return SockErr::other;
    }
}

zcore::Error os_error() {
    int code = WSAGetLastError();
    char text[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = 0;
    if (n == 0) return zcore::Error{"socket error " + std::to_string(code)};
    return zcore::Error{text};
}

bool set_non_blocking(intptr_t handle) {
    u_long on = 1;
    return ::ioctlsocket(sock_of(handle), FIONBIO, &on) == 0;
}
#else
using SockLen = socklen_t;
using SockSize = size_t;
enum class SockErr { would_block, reset, other };

void sockets_start() {}
int sock_of(intptr_t handle) {
    return static_cast<int>(handle);
}
void sock_close(intptr_t handle) {
    ::close(sock_of(handle));
}

SockErr last_error_kind() {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return SockErr::would_block;
    if (errno == ECONNRESET || errno == ECONNREFUSED || errno == EINTR) return SockErr::reset;
    return SockErr::other;
}

zcore::Error os_error() {
    return zcore::Error{std::strerror(errno)};
}

bool set_non_blocking(intptr_t handle) {
    int fl = ::fcntl(sock_of(handle), F_GETFL, 0);
    return fl >= 0 && ::fcntl(sock_of(handle), F_SETFL, fl | O_NONBLOCK) == 0;
}
#endif

SockLen to_sockaddr(const NetAddress& a, sockaddr_storage& ss) {
    std::memset(&ss, 0, sizeof ss);
    if (a.family == NetAddress::Family::V4) {
        auto* s = reinterpret_cast<sockaddr_in*>(&ss);
        s->sin_family = AF_INET;
        s->sin_port = htons(a.port);
        std::memcpy(&s->sin_addr, a.ip.data(), 4);
        return sizeof(sockaddr_in);
    }
    auto* s = reinterpret_cast<sockaddr_in6*>(&ss);
    s->sin6_family = AF_INET6;
    s->sin6_port = htons(a.port);
    s->sin6_scope_id = a.scope_id;
    std::memcpy(&s->sin6_addr, a.ip.data(), 16);
    return sizeof(sockaddr_in6);
}

NetAddress from_sockaddr(const sockaddr_storage& ss) {
    NetAddress a;
    if (ss.ss_family == AF_INET) {
        const auto* s = reinterpret_cast<const sockaddr_in*>(&ss);
        std::memcpy(a.ip.data(), &s->sin_addr, 4);
        a.port = ntohs(s->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto* s = reinterpret_cast<const sockaddr_in6*>(&ss);
        a.family = NetAddress::Family::V6;
        std::memcpy(a.ip.data(), &s->sin6_addr, 16);
        a.port = ntohs(s->sin6_port);
        a.scope_id = s->sin6_scope_id;
    }
    return a;
}

auto fd_of(const UdpSocket& s) {
    return sock_of(s.handle());
}

} // namespace

NetAddress net_address_v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
    NetAddress n;
    n.ip[0] = a, n.ip[1] = b, n.ip[2] = c, n.ip[3] = d;
    n.port = port;
    return n;
}

NetAddress net_address_v4_loopback(uint16_t port) {
    return net_address_v4(127, 0, 0, 1, port);
}

NetAddress net_address_v6_loopback(uint16_t port) {
    NetAddress n;
    n.family = NetAddress::Family::V6;
    n.ip[15] = 1;
    n.port = port;
    return n;
}

std::string net_address_text(const NetAddress& a) {
    char buf[INET6_ADDRSTRLEN] = {};
    bool v4 = a.family == NetAddress::Family::V4;
    inet_ntop(v4 ? AF_INET : AF_INET6, a.ip.data(), buf, sizeof buf);
    std::string out;
    if (!v4) out.push_back('[');
    out.append(buf);
    if (!v4) out.push_back(']');
    out.push_back(':');
    out.append(std::to_string(a.port));
    return out;
}

UdpSocket& UdpSocket::operator=(UdpSocket&& o) noexcept {
    if (this != &o) {
        if (handle_ >= 0) sock_close(handle_);
        handle_ = o.handle_;
        o.handle_ = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket() {
    if (handle_ >= 0) sock_close(handle_);
}

zcore::Result<UdpSocket> udp_socket_open(const NetAddress& local) {
    sockets_start();
    int family = local.family == NetAddress::Family::V4 ? AF_INET : AF_INET6;
    auto fd = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (static_cast<intptr_t>(fd) < 0) return os_error();
    UdpSocket sock(static_cast<intptr_t>(fd)); // closes the descriptor on every failure below
    if (family == AF_INET6) {
        // Keep the families apart so a peer's address always compares as the family it was given in.
        int one = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&one), sizeof one);
    }
    sockaddr_storage ss;
    SockLen len = to_sockaddr(local, ss);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) return os_error();
    if (!set_non_blocking(sock.handle())) return os_error();
    return sock;
}

NetAddress udp_local_address(const UdpSocket& sock) {
    sockaddr_storage ss;
    std::memset(&ss, 0, sizeof ss);
    SockLen len = sizeof ss;
    if (!sock.is_open() || ::getsockname(fd_of(sock), reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return NetAddress{};
    return from_sockaddr(ss);
}

zcore::Result<void> udp_send_to(const UdpSocket& sock, std::span<const uint8_t> bytes, const NetAddress& to) {
    sockaddr_storage ss;
    SockLen len = to_sockaddr(to, ss);
    auto n = ::sendto(fd_of(sock), reinterpret_cast<const char*>(bytes.data()),
                      static_cast<SockSize>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&ss), len);
    if (n < 0) {
        if (last_error_kind() == SockErr::would_block) return zcore::ok();
        return os_error();
    }
    return zcore::ok();
}

zcore::Result<std::optional<UdpDatagram>> udp_recv_from(const UdpSocket& sock, std::span<uint8_t> buffer) {
    // Bounded so that a socket reporting resets without end cannot hold up the frame.
    for (int attempt = 0; attempt < 64; ++attempt) {
        sockaddr_storage ss;
        std::memset(&ss, 0, sizeof ss);
        SockLen len = sizeof ss;
        auto n = ::recvfrom(fd_of(sock), reinterpret_cast<char*>(buffer.data()),
                            static_cast<SockSize>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&ss), &len);
        if (n >= 0) return std::optional<UdpDatagram>(UdpDatagram{static_cast<size_t>(n), from_sockaddr(ss)});
        SockErr kind = last_error_kind();
        if (kind == SockErr::would_block) return std::optional<UdpDatagram>();
        // A reset or refusal left by an earlier send to a closed port says nothing about the next peer.
        if (kind == SockErr::reset) continue;
        return os_error();
    }
    return std::optional<UdpDatagram>();
}

} // namespace znet
