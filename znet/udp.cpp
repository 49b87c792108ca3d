/*
 * Runs UDP over POSIX sockets. udp_socket_open hands out a bound, non-blocking socket whose
 * UdpSocket owns the descriptor; the send and receive calls borrow it and convert addresses
 * through to_sockaddr and from_sockaddr. The ip bytes stay in network order throughout, while
 * ports are in host order in NetAddress and swapped at that boundary. A send that would block and
 * an empty receive queue are normal results, not errors.
 */
#include "znet/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace znet {

namespace {

// Call it straight after the failing call, before anything else can change errno.
zcore::Error os_error() {
    return zcore::Error{std::strerror(errno)};
}

// Clearing the whole storage hands unused fields to the kernel as zero. The returned length is
// that of the family filled in, not of the storage.
socklen_t to_sockaddr(const NetAddress& a, sockaddr_storage& ss) {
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

// V4 fills just the first 4 ip bytes and an unknown family fills nothing. The rest stays zero,
// which matters because equality compares all 16 bytes.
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

int fd_of(const UdpSocket& s) {
    return static_cast<int>(s.handle());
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
        // Closes the socket held so far before taking over the new handle. Setting the source to
        // -1 keeps its destructor from closing the same descriptor.
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = o.handle_;
        o.handle_ = -1;
    }
    return *this;
}

UdpSocket::~UdpSocket() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

zcore::Result<UdpSocket> udp_socket_open(const NetAddress& local) {
    int family = local.family == NetAddress::Family::V4 ? AF_INET : AF_INET6;
    int fd = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) return os_error();
    UdpSocket sock(fd); // closes the descriptor on every failure below
    if (family == AF_INET6) {
        // Keep the families apart so a peer's address always compares as the family it was given in.
        int one = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    }
    sockaddr_storage ss;
    socklen_t len = to_sockaddr(local, ss);
    // The error is built before sock is destroyed, so closing the descriptor cannot overwrite
    // errno first.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) return os_error();
    int fl = ::fcntl(fd, F_GETFL, 0);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0) return os_error();
    return sock;
}

NetAddress udp_local_address(const UdpSocket& sock) {
    sockaddr_storage ss;
    std::memset(&ss, 0, sizeof ss);
    socklen_t len = sizeof ss;
    if (!sock.is_open() || ::getsockname(fd_of(sock), reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return NetAddress{};
    return from_sockaddr(ss);
}

zcore::Result<void> udp_send_to(const UdpSocket& sock, std::span<const uint8_t> bytes, const NetAddress& to) {
    sockaddr_storage ss;
    socklen_t len = to_sockaddr(to, ss);
    ssize_t n = ::sendto(fd_of(sock), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&ss), len);
    if (n < 0) {
        // The datagram is gone and the caller is not told, as with loss on the network. Other
        // failures, such as a datagram too long to send, come back as errors.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return zcore::ok();
        return os_error();
    }
    return zcore::ok();
}

zcore::Result<std::optional<UdpDatagram>> udp_recv_from(const UdpSocket& sock, std::span<uint8_t> buffer) {
    // Bounded so that a socket reporting resets without end cannot hold up the frame.
    for (int attempt = 0; attempt < 64; ++attempt) {
        sockaddr_storage ss;
        std::memset(&ss, 0, sizeof ss);
        // recvfrom overwrites len with the size of the sender's address, so it is set afresh for
        // each attempt.
        socklen_t len = sizeof ss;
        ssize_t n =
            ::recvfrom(fd_of(sock), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&ss), &len);
        // n == 0 is an empty datagram, a real arrival with a sender, unlike the empty optional for
        // nothing waiting. A datagram longer than the buffer is cut, and length counts just the
        // bytes kept.
        if (n >= 0) return std::optional<UdpDatagram>(UdpDatagram{static_cast<size_t>(n), from_sockaddr(ss)});
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::optional<UdpDatagram>();
        // A reset or refusal left by an earlier send to a closed port says nothing about the next peer.
        if (errno == ECONNRESET || errno == ECONNREFUSED || errno == EINTR) continue;
        return os_error();
    }
    // After 64 interrupted or refused attempts the answer is the same as for an empty queue; the
    // caller can try again later.
    return std::optional<UdpDatagram>();
}

} // namespace znet
