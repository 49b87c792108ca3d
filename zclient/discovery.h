// Server discovery: the local-network search and the internet search through the master servers of both
// protocols, with the favourite and recent servers queried too.
//
//   DiscoveryTarget, DiscoveryTargets   one server to query; what the resolver thread hands back
//   ServerDiscovery                     one running search: socket, queue, queried table, found entries
//   master_list_resolve(r, text, port)  the addresses of the blank-separated names of a master list
//   saved_server_targets(r, saved)      the favourites, then the recents, as query targets
//   discovery_start_local(bcast, listen_port, now)       the four local datagrams sent; deadline now + 1 s
//   discovery_start_internet(masters, zwmasters, saved, resolver, now)   the resolver thread started
//   discovery_step(d, now)              one frame: resolver answer, queries, replies; true when it ended
//   discovery_console_text(d, command)  the lines a finished search prints, with the count line
//
// Replies are untrusted: a master list counts only from a master's address, the internet search takes a
// server's reply only from an address it queried, the queue and the found list are capped, and texts
// are cleaned and capped before they are kept.
#pragma once

#include "zclient/address.h"
#include "zclient/server_list.h"
#include "zcore/result.h"
#include "znet/udp.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zclient {

inline constexpr uint16_t kStandardMasterPort = 27950;
inline constexpr uint16_t kZwMasterPort = 27000;
inline constexpr size_t kDiscoveryQueueMax = 8192;
inline constexpr size_t kDiscoveryEntriesMax = 4096;
inline constexpr size_t kQueriesPerStep = 24;
inline constexpr size_t kDiscoveryRecvBuffer = 4096;
inline constexpr size_t kDiscoveryDatagramsPerStep = 4096;

struct DiscoveryTarget {
    znet::NetAddress address;
    uint8_t kind = 0; // 0 standard, 1 ZorvaWorld, 2 PXF
};

struct DiscoveryTargets {
    std::vector<znet::NetAddress> standard_masters;
    std::vector<znet::NetAddress> zw_masters;
    std::vector<DiscoveryTarget> saved;
};

// The one message from the resolver thread to the main thread.
struct DiscoveryChannel {
    std::mutex lock;
    std::optional<DiscoveryTargets> targets;
};

struct AddressLess {
    bool operator()(const znet::NetAddress& a, const znet::NetAddress& b) const;
};

struct ServerDiscovery {
    ServerDiscovery() = default;
    ServerDiscovery(ServerDiscovery&&) = default;
    ServerDiscovery& operator=(ServerDiscovery&&) = default;
    ~ServerDiscovery();

    bool internet = false;
    double broadcast_time = 0;
    std::shared_ptr<DiscoveryChannel> channel; // while the resolver's answer is awaited
    std::thread resolver;
    znet::UdpSocket socket;
    std::vector<uint8_t> recv_buffer;
    std::deque<DiscoveryTarget> queue;
    std::set<znet::NetAddress, AddressLess> queued; // the addresses in `queue`, for the duplicate check
    std::map<znet::NetAddress, double, AddressLess> queried;
    std::vector<znet::NetAddress> standard_masters, zw_masters;
    std::vector<ServerListEntry> found;
    double deadline = 0;
    bool changed = false; // entries were added in the last step
};

std::vector<znet::NetAddress> master_list_resolve(NameResolver& resolver, std::string_view text,
                                                  uint16_t port);
std::vector<DiscoveryTarget> saved_server_targets(NameResolver& resolver, const FavouriteServers& saved);

zcore::Result<ServerDiscovery> discovery_start_local(const znet::NetAddress& broadcast, uint16_t listen_port,
                                                     double now);
// The resolver runs on its own thread with copies of the texts and lists; `resolver` is used there only.
zcore::Result<ServerDiscovery> discovery_start_internet(std::string masters, std::string zw_masters,
                                                        FavouriteServers saved,
                                                        std::shared_ptr<NameResolver> resolver, double now);
bool discovery_step(ServerDiscovery& d, double now);
std::string discovery_console_text(const ServerDiscovery& d, std::string_view command);

// A reply datagram handled as the step does; exposed for the fuzz harness.
void discovery_handle_datagram(ServerDiscovery& d, const znet::NetAddress& from,
                               std::span<const uint8_t> bytes, double now);

} // namespace zclient
