// What masters and servers can answer an internet server search: fuzzed datagrams from a master of each
// protocol and from a stranger, through the discovery step of the host frame. Nothing crashes; the probe
// queue holds each address once; at most 24 probes leave in a step; the found list stays within its cap.
// The listed addresses are whatever the input says: before each step the ones it probes are pointed at
// the rig's own sockets, so the probes never leave for anyone else's.
#include "tests/support/fuzz.h"
#include "zclient/discovery.h"
#include "znet/udp.h"

#include <memory>
#include <set>
#include <vector>

namespace {

using namespace zclient;

zsupport::FuzzSeeds seeds([] {
    std::vector<uint8_t> list = {0, 60};
    const std::string head = "\xff\xff\xff\xffgetserversResponse";
    list.insert(list.end(), head.begin(), head.end());
    for (int i = 0; i < 5; ++i) {
        for (uint8_t b : {uint8_t('\\'), uint8_t(127), uint8_t(0), uint8_t(0), uint8_t(1), uint8_t(0x4e)})
            list.push_back(b);
        list.push_back(static_cast<uint8_t>(0x20 + i % 2)); // one address twice
    }
    std::vector<uint8_t> zw = {1, 14, 0xFF, 0xFF, 0xFF, 0xFF, 'd', '\n', 127, 0, 0, 1, 0x6b, 0x6c, 0, 0};
    return zsupport::FuzzInputs{list, zw};
});

znet::UdpSocket open() {
    auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    if (!s) zsupport::fuzz_fail("no loopback socket");
    return std::move(*s);
}

constexpr size_t kSinks = 8;

struct Rig {
    znet::UdpSocket master = open(), zw_master = open(), stranger = open();
    std::vector<znet::UdpSocket> sinks;
    Rig() {
        for (size_t i = 0; i < kSinks; ++i) sinks.push_back(open());
    }
    size_t drain_sinks() {
        std::vector<uint8_t> buf(65536);
        size_t n = 0;
        for (auto& s : sinks)
            for (;;) {
                auto got = znet::udp_recv_from(s, buf);
                if (!got || !*got) break;
                ++n;
            }
        return n;
    }
};

Rig& rig() {
    static auto r = std::make_unique<Rig>();
    return *r;
}

znet::NetAddress address_of(const znet::UdpSocket& s) {
    return znet::net_address_v4_loopback(znet::udp_local_address(s).port);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig& r = rig();
    ServerDiscovery d;
    d.internet = true;
    d.socket = open();
    d.recv_buffer.resize(kDiscoveryRecvBuffer);
    d.standard_masters = {address_of(r.master)};
    d.zw_masters = {address_of(r.zw_master)};
    d.deadline = 1e9;
    const auto to = address_of(d.socket);
    double now = 1;
    size_t at = 0;
    // Each datagram: a sender byte (master, ZorvaWorld master, stranger), a length byte, the bytes.
    while (at + 2 <= size) {
        const uint8_t who = data[at] % 3;
        const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
        const znet::UdpSocket& from = who == 0 ? r.master : who == 1 ? r.zw_master : r.stranger;
        (void)znet::udp_send_to(from, std::span(data + at + 2, n), to);
        at += 2 + n;
        std::set<znet::NetAddress, AddressLess> seen;
        for (const auto& t : d.queue) {
            ZORVA_FUZZ_CHECK(seen.insert(t.address).second);
            ZORVA_FUZZ_CHECK(!d.queried.count(t.address));
        }
        // Only the probes this step sends are pointed at the sinks: a target left in the queue keeps
        // the address the input gave it, so the checks above still see the discovery's own addresses.
        for (size_t i = 0; i < d.queue.size() && i < kQueriesPerStep; ++i)
            d.queue[i].address = address_of(r.sinks[i % kSinks]);
        (void)discovery_step(d, now += 0.01);
        // Two datagrams at most per probe.
        ZORVA_FUZZ_CHECK(r.drain_sinks() <= 2 * kQueriesPerStep);
        ZORVA_FUZZ_CHECK(d.queue.size() <= kDiscoveryQueueMax);
        ZORVA_FUZZ_CHECK(d.found.size() <= kDiscoveryEntriesMax);
    }
    return 0;
}
