// The listen server's send pass to 16 remote players, one 1,000-byte frame datagram each, against the
// same 16 datagrams handed to the socket directly: the pass's own work is the difference.
#include "src/program/listen_socket.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zserver/server_probe.h"

#include "zserver/connect.h"
#include "zserver/entity_send.h"
#include "zserver/local_game.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Measures a send pass over connected peers and, as its floor, plain socket sends of the same
// number of datagrams. All peers share the address of one local sink socket, which is emptied
// while timing is paused. The pass needs its frames queued again before each iteration.
constexpr uint64_t kPlayers = 16;

// Port 0 lets the system pick a free port, so the callers read the address back from the socket.
znet::UdpSocket sink_socket() {
    auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    return s ? std::move(*s) : znet::UdpSocket{};
}

// Empties the sink now and then so the loopback buffer never fills and drops.
void drain(const znet::UdpSocket& s) {
    std::vector<uint8_t> buf(2048);
    // Reads until the socket reports an error or has nothing waiting.
    for (;;) {
        auto got = znet::udp_recv_from(s, buf);
        if (!got || !*got) return;
    }
}

void BM_SendPass16(benchmark::State& state) {
    // One slot more than the players, because they take slots 1 to 16 and leave slot 0 alone.
    zsupport::RunningServer rs(kPlayers + 1);
    auto ls = zorva::program::listen_socket_open(znet::net_address_v4_loopback(0));
    if (!ls) {
        state.SkipWithError("no socket");
        return;
    }
    znet::UdpSocket sink = sink_socket();
    const znet::NetAddress to = znet::udp_local_address(sink);
    for (uint64_t slot = 1; slot <= kPlayers; ++slot) {
        zserver::sv_new_client(rs.sv, slot, false);
        zorva::program::ListenPeer p;
        p.conn = znet::dgram_connection_new(to, 0);
        p.address = to;
        p.slot = slot;
        ls->peers.push_back(std::move(p));
        (void)zserver::sv_client_take_flushed(rs.sv, slot);
    }
    const std::vector<uint8_t> frame(1000, 1);
    double now = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Queued while timing is paused, so the cost of copying in the frames is not charged to
        // the pass.
        for (uint64_t slot = 1; slot <= kPlayers; ++slot)
            zserver::sv_queue_datagram(zsupport::probe_slots(rs.sv), slot, frame);
        // Marks each peer as just heard from, so none looks silent as now moves on by 1/72 s an
        // iteration.
        for (auto& p : ls->peers) p.last_packet_time = now;
        drain(sink);
        state.ResumeTiming();
        zorva::program::sv_send_client_datagrams(*ls, rs.sv, now);
        now += 1.0 / 72;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPlayers));
}
BENCHMARK(BM_SendPass16);

void BM_RawSendto16(benchmark::State& state) {
    auto ls = zorva::program::listen_socket_open(znet::net_address_v4_loopback(0));
    znet::UdpSocket sink = sink_socket();
    const znet::NetAddress to = znet::udp_local_address(sink);
    // Eight bytes longer than the 1,000-byte frame queued in the other benchmark.
    std::vector<uint8_t> datagram(1008, 1);
    for (auto _ : state) {
        state.PauseTiming();
        drain(sink);
        state.ResumeTiming();
        for (uint64_t i = 0; i < kPlayers; ++i) (void)znet::udp_send_to(ls->socket, datagram, to);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPlayers));
}
BENCHMARK(BM_RawSendto16);

} // namespace
