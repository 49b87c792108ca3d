/*
 * Runs one search for game servers over a single UDP socket and gathers the replies into a list
 * with one entry per address. A local search sends its queries at once and then only listens; an
 * internet search first resolves names on a thread, whose result reaches discovery_step through a
 * mutex-guarded channel. The step then asks the masters, and their replies feed a queue that is
 * drained a few addresses at a time. Asking an address moves it from queued to queried, which
 * blocks a second query and supplies the ping base.
 */
#include "zclient/discovery.h"

#include "zcore/game_text.h"
#include "zcore/lang.h"
#include "znet/control.h"
#include "znet/zw_channel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <system_error>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif
#if defined(__linux__)
#include <pthread.h>
#endif

namespace zclient {

namespace {

const std::string_view kStatusQuery = "\xff\xff\xff\xffstatus 23\n";
const std::string_view kGetInfo = "\xff\xff\xff\xffgetinfo\n";
const std::string_view kGetServers[] = {
    "\xff\xff\xff\xffgetservers Zorva 3 empty full\n",
    "\xff\xff\xff\xffgetservers PXF-Zorva 28 empty full\n",
    "\xff\xff\xff\xffgetservers Vellisbard-Zorva 3 empty full\n",
};

std::span<const uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A standard server is asked both ways, its own control request first; a server a standard master listed
// gets the same two the other way round; a ZorvaWorld server its status request.
void send_query(ServerDiscovery& d, const DiscoveryTarget& t) {
    const auto control =
        znet::net_build_control_request(znet::CtrlServerInfo{znet::kNetGameName, znet::kNetProtocolVersion});
    if (t.kind == 1) {
        (void)znet::udp_send_to(d.socket, as_bytes(kStatusQuery), t.address);
    } else if (t.kind == 0) {
        (void)znet::udp_send_to(d.socket, control, t.address);
        (void)znet::udp_send_to(d.socket, as_bytes(kGetInfo), t.address);
    } else {
        (void)znet::udp_send_to(d.socket, as_bytes(kGetInfo), t.address);
        (void)znet::udp_send_to(d.socket, control, t.address);
    }
}

// The port and size checks come before the insert into queued, so the set never holds an address
// that the queue lacks. Without the two lookups, a server named by several masters, or both saved
// and listed, would be asked again and its ping base overwritten.
void enqueue(ServerDiscovery& d, const DiscoveryTarget& t) {
    if (t.address.port == 0 || d.queue.size() >= kDiscoveryQueueMax) return;
    if (d.queried.count(t.address) || !d.queued.insert(t.address).second) return;
    d.queue.push_back(t);
}

// The negated test sends NaN and a clock that went backwards to 0, and the upper bound keeps the
// cast within range. For example, now 10.0 and since 9.955 give 45.
uint32_t ping_ms(double now, double since) {
    const double ms = std::round(1000.0 * (now - since));
    if (!(ms > 0)) return 0;
    return ms > 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(ms);
}

// The latest reply for an address replaces the earlier one, except that a protocol 2 entry does
// not displace a protocol 0 entry. The cap is tested after the search, so a full list still takes
// updates for the servers it holds.
void add_entry(ServerDiscovery& d, ServerListEntry e) {
    for (auto& f : d.found)
        if (f.address == e.address) {
            if (!(e.protocol == 2 && f.protocol == 0)) f = std::move(e);
            d.changed = true;
            return;
        }
    if (d.found.size() >= kDiscoveryEntriesMax) return;
    d.found.push_back(std::move(e));
    d.changed = true;
}

// The ping base of a reply, or none when the reply is not taken.
std::optional<double> reply_time(const ServerDiscovery& d, const znet::NetAddress& from) {
    // Local queries go to a broadcast address, so any sender is accepted and timed from the one
    // common send time.
    if (!d.internet) return d.broadcast_time;
    auto it = d.queried.find(from);
    if (it == d.queried.end()) return std::nullopt;
    return it->second;
}

bool from_one_of(const std::vector<znet::NetAddress>& list, const znet::NetAddress& a) {
    return std::find(list.begin(), list.end(), a) != list.end();
}

void status_text(ServerDiscovery& d, const znet::NetAddress& from, std::string_view text, bool zw,
                 double since, double now) {
    // The first line holds the keys; with zw set, each later non-empty line counts as one player.
    // The loop admits at == size, so a text ending in a newline yields a last empty line, which
    // the count skips: a key line and two player lines, each closed by a newline, split into four
    // lines and give 2 players.
    std::vector<std::string_view> lines;
    for (size_t at = 0; at <= text.size();) {
        size_t nl = text.find('\n', at);
        std::string_view line = text.substr(at, nl == std::string_view::npos ? nl : nl - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    if (lines.empty() || !lines[0].starts_with("\\")) return;
    std::optional<uint32_t> players;
    if (zw) {
        uint32_t n = 0;
        for (size_t i = 1; i < lines.size(); ++i) n += !lines[i].empty();
        players = n;
    }
    add_entry(d, browser_server_info_from_keys(lines[0], zw, players, znet::net_address_text(from),
                                               ping_ms(now, since), !d.internet));
}

// Without SO_BROADCAST the system refuses a send to a broadcast address, so this has to run before
// discovery_start_local sends.
void allow_broadcast(const znet::UdpSocket& s) {
    int on = 1;
#if defined(_WIN32)
    (void)setsockopt(static_cast<SOCKET>(s.handle()), SOL_SOCKET, SO_BROADCAST,
                     reinterpret_cast<const char*>(&on), sizeof on);
#else
    (void)setsockopt(static_cast<int>(s.handle()), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
#endif
}

} // namespace

// A strict order, as std::set and std::map need. Two servers on one host differ by port and stay
// separate keys.
bool AddressLess::operator()(const znet::NetAddress& a, const znet::NetAddress& b) const {
    if (a.family != b.family) return a.family < b.family;
    if (a.ip != b.ip) return a.ip < b.ip;
    if (a.port != b.port) return a.port < b.port;
    return a.scope_id < b.scope_id;
}

// Destroying a joinable std::thread ends the program, so the search waits here until the resolver
// thread is through its names.
ServerDiscovery::~ServerDiscovery() {
    if (resolver.joinable()) resolver.join();
}

// Splits on any run of whitespace; a name that does not resolve is left out and the rest still
// count. The cast to unsigned char is needed because std::isspace is undefined for negative
// values.
std::vector<znet::NetAddress> master_list_resolve(NameResolver& resolver, std::string_view text,
                                                  uint16_t port) {
    std::vector<znet::NetAddress> out;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end > at)
            if (auto a = net_resolve_server_address(resolver, text.substr(at, end - at), port))
                out.push_back(*a);
        at = end;
    }
    return out;
}

// The saved protocol doubles as the query kind. A server in both lists comes out twice here;
// enqueue drops the second one.
std::vector<DiscoveryTarget> saved_server_targets(NameResolver& resolver, const FavouriteServers& saved) {
    std::vector<DiscoveryTarget> out;
    for (const auto* list : {&saved.favourites, &saved.recents})
        for (const auto& e : *list) {
            const uint16_t port = e.protocol == 1 ? kZwDefaultPort : kDefaultServerPort;
            if (auto a = net_resolve_server_address(resolver, e.address, port))
                out.push_back({*a, e.protocol});
        }
    return out;
}

zcore::Result<ServerDiscovery> discovery_start_local(const znet::NetAddress& broadcast, uint16_t listen_port,
                                                     double now) {
    auto sock = znet::udp_socket_open(znet::net_address_v4(0, 0, 0, 0, 0));
    if (!sock) return zcore::Error{sock.error()};
    ServerDiscovery d;
    d.socket = std::move(*sock);
    allow_broadcast(d.socket);
    d.recv_buffer.resize(kDiscoveryRecvBuffer);
    d.broadcast_time = now;
    d.deadline = now + 1.0;
    const auto info =
        znet::net_build_control_request(znet::CtrlServerInfo{znet::kNetGameName, znet::kNetProtocolVersion});
    for (const auto& base : {broadcast, znet::net_address_v4_loopback(0)}) {
        znet::NetAddress a = base;
        a.port = listen_port;
        (void)znet::udp_send_to(d.socket, info, a);
        a.port = kZwDefaultPort;
        (void)znet::udp_send_to(d.socket, as_bytes(kStatusQuery), a);
    }
    return d;
}

zcore::Result<ServerDiscovery> discovery_start_internet(std::string masters, std::string zw_masters,
                                                        FavouriteServers saved,
                                                        std::shared_ptr<NameResolver> resolver, double now) {
    auto sock = znet::udp_socket_open(znet::net_address_v4(0, 0, 0, 0, 0));
    if (!sock) return zcore::Error{sock.error()};
    ServerDiscovery d;
    d.internet = true;
    d.socket = std::move(*sock);
    d.recv_buffer.resize(kDiscoveryRecvBuffer);
    d.deadline = now + 1.0;
    d.channel = std::make_shared<DiscoveryChannel>();
    try {
        // The thread holds its own shared_ptr to the channel, so the mutex outlives whichever side
        // finishes first. All names are resolved before the lock is taken, so a slow lookup does
        // not hold up discovery_step.
        d.resolver =
            std::thread([channel = d.channel, resolver = std::move(resolver), masters = std::move(masters),
                         zw_masters = std::move(zw_masters), saved = std::move(saved)] {
#if defined(__linux__)
                pthread_setname_np(pthread_self(), "server-discove"); // the system keeps 15 bytes of a name
#endif
                DiscoveryTargets t;
                t.standard_masters = master_list_resolve(*resolver, masters, kStandardMasterPort);
                t.zw_masters = master_list_resolve(*resolver, zw_masters, kZwMasterPort);
                t.saved = saved_server_targets(*resolver, saved);
                std::lock_guard<std::mutex> g(channel->lock);
                channel->targets = std::move(t);
            });
    } catch (const std::system_error& e) {
        return zcore::Error{e.what()};
    }
    return d;
}

void discovery_handle_datagram(ServerDiscovery& d, const znet::NetAddress& from, std::span<const uint8_t> b,
                               double now) {
    const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
    // The literal is split because a hex escape takes every hex digit that follows, and d is one.
    if (text.starts_with("\xff\xff\xff\xff"
                         "d") &&
        d.internet) {
        if (!from_one_of(d.zw_masters, from)) return;
        size_t at = 5;
        if (at < b.size() && b[at] == '\n') ++at;
        // Six-byte records: four address bytes, then the port with its high byte first, so 0x69
        // 0x87 gives 105 * 256 + 135 = 27015. A tail shorter than six bytes is ignored.
        for (; at + 6 <= b.size(); at += 6) {
            const auto a = znet::net_address_v4(b[at], b[at + 1], b[at + 2], b[at + 3],
                                                static_cast<uint16_t>(b[at + 4] << 8 | b[at + 5]));
            if (a.port == 0 || (b[at] | b[at + 1] | b[at + 2] | b[at + 3]) == 0) continue;
            enqueue(d, {a, 1});
        }
        return;
    }
    if (text.starts_with("\xff\xff\xff\xffgetserversResponse") && d.internet) {
        if (!from_one_of(d.standard_masters, from)) return;
        // 22 is the four 0xff bytes plus the 18 letters of the head. The end mark is tested first,
        // since a backslash followed by EOT could otherwise be read as an address record. A byte
        // that starts no full seven-byte record is stepped over singly, so the scan finds the next
        // backslash.
        for (size_t at = 22; at < b.size();) {
            if (text.substr(at).starts_with("\\EOT") || text.substr(at).starts_with("EOT")) break;
            if (b[at] == '\\' && at + 7 <= b.size()) {
                const auto a = znet::net_address_v4(b[at + 1], b[at + 2], b[at + 3], b[at + 4],
                                                    static_cast<uint16_t>(b[at + 5] << 8 | b[at + 6]));
                if (a.port != 0 && (b[at + 1] | b[at + 2] | b[at + 3] | b[at + 4]) != 0) enqueue(d, {a, 2});
                at += 7;
                continue;
            }
            ++at;
        }
        return;
    }
    auto since = reply_time(d, from);
    if (!since) return;
    if (b.size() >= 2 && b[0] == 0x80 && b[1] == 0x00) {
        auto reply = znet::net_parse_control_reply(b);
        if (!reply) return;
        const auto* info = std::get_if<znet::CtrlServerInfoReply>(&*reply);
        if (!info) return;
        ServerListEntry e;
        e.address = znet::net_address_text(from);
        e.name = server_text_clean(info->host_name);
        e.map = server_text_clean(info->map_name);
        e.players = info->players;
        e.max_players = info->max_players;
        e.game = "kx1";
        e.protocol = 0;
        e.answered = true;
        e.ping = ping_ms(now, *since);
        e.on_local_network = !d.internet;
        add_entry(d, std::move(e));
        return;
    }
    for (std::string_view head : {std::string_view("\xff\xff\xff\xffinfoResponse\n"),
                                  std::string_view("\xff\xff\xff\xffstatusResponse\n")})
        if (text.starts_with(head)) {
            status_text(d, from, zcore::utf8_lossy(text.substr(head.size())), false, *since, now);
            return;
        }
    if (text.starts_with("\xff\xff\xff\xffn"))
        status_text(d, from, zcore::utf8_lossy(text.substr(5)), true, *since, now);
}

bool discovery_step(ServerDiscovery& d, double now) {
    d.changed = false;
    if (d.channel) {
        std::optional<DiscoveryTargets> t;
        {
            // The inner scope releases the lock before channel.reset(), which may destroy the
            // mutex.
            std::lock_guard<std::mutex> g(d.channel->lock);
            t = std::move(d.channel->targets);
        }
        if (t) {
            // Dropping the channel makes this block run once and lets the search end. The resolver
            // has already stored its result, so the join is short.
            d.channel.reset();
            if (d.resolver.joinable()) d.resolver.join();
            // The masters get 2.5 seconds to answer. After a slow lookup the first deadline may
            // have passed, and the step could report the end before a list arrived.
            d.deadline = now + 2.5;
            d.standard_masters = std::move(t->standard_masters);
            d.zw_masters = std::move(t->zw_masters);
            for (const auto& m : d.standard_masters)
                for (auto q : kGetServers) (void)znet::udp_send_to(d.socket, as_bytes(q), m);
            static constexpr uint8_t kZwList[] = {'c', '\n', 0};
            for (const auto& m : d.zw_masters) (void)znet::udp_send_to(d.socket, kZwList, m);
            for (const auto& s : t->saved) enqueue(d, s);
        }
    }
    // The cap spreads the queries: a full queue of 8192 takes 342 steps at 24 each. Each query
    // extends the deadline to at least one second from now, and std::max keeps the longer wait for
    // the masters.
    for (size_t n = 0; n < kQueriesPerStep && !d.queue.empty(); ++n) {
        DiscoveryTarget t = d.queue.front();
        d.queue.pop_front();
        d.queued.erase(t.address);
        // A reply is taken only if this entry exists, and its ping is counted from here.
        d.queried[t.address] = now;
        send_query(d, t);
        d.deadline = std::max(d.deadline, now + 1.0);
    }
    if (d.recv_buffer.size() < kDiscoveryRecvBuffer) d.recv_buffer.resize(kDiscoveryRecvBuffer);
    for (size_t n = 0; n < kDiscoveryDatagramsPerStep; ++n) {
        auto got = znet::udp_recv_from(d.socket, d.recv_buffer);
        if (!got || !*got) break;
        discovery_handle_datagram(
            d, (*got)->from,
            std::span<const uint8_t>(d.recv_buffer.data(), std::min((*got)->length, d.recv_buffer.size())),
            now);
    }
    // A local search has no channel and an empty queue, so the deadline alone ends it.
    return !d.channel && d.queue.empty() && now >= d.deadline;
}

std::string discovery_console_text(const ServerDiscovery& d, std::string_view command) {
    std::string out;
    for (const auto& e : d.found) out += server_entry_console_line(e);
    const std::string count = fmt::format("{}", d.found.size());
    const std::string_view args[] = {command, count};
    out += zcore::lang_format(zcore::lang_translate(zcore::lang_current(), "{}: {} server(s) found\n"), args);
    return out;
}

} // namespace zclient
