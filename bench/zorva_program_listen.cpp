// The listen socket's per-datagram work beyond the socket: a remote player's move and a nop read into
// its slot; and one network tick's receive of sixteen remote players' moves over loopback, beside the bare
// receive of the same sixteen datagrams, with the receive's allocations counted once warm.
#include "bench/alloc_counter.h"
#include "src/program/listen_socket.h"
#include "tests/support/zserver/game_folder.h"

#include "zserver/connect.h"

#include "znet/datagram.h"
#include "znet/udp.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> move_message() {
    // move: f32 time, three 16-bit angles, i16 forward, side, up, buttons, impulse; then an acknowledgement
    std::vector<uint8_t> m = {3};
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) m.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(std::bit_cast<uint32_t>(1.0f), 4);
    for (int i = 0; i < 3; ++i) put(1000, 2);
    put(200, 2);
    put(0, 2);
    put(0, 2);
    m.push_back(1);
    m.push_back(0);
    m.push_back(1); // nop
    return m;
}

void BM_ClientMessagesDecode(benchmark::State& state) {
    zsupport::RunningServer rs(2);
    zserver::sv_new_client(rs.sv, 1, false);
    zorva::program::ListenPeer peer;
    peer.slot = 1;
    const auto m = move_message();
    for (auto _ : state) {
        bool ok = zorva::program::listen_read_client_messages(rs.sv, peer, m);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.size()));
}
BENCHMARK(BM_ClientMessagesDecode);

constexpr int kPeers = 16;

znet::UdpSocket loopback() {
    auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    if (!s) std::abort();
    return std::move(*s);
}

znet::NetAddress address_of(const znet::UdpSocket& s) {
    return znet::net_address_v4_loopback(znet::udp_local_address(s).port);
}

struct Peer {
    znet::UdpSocket socket = loopback();
    znet::DatagramConnection conn;
};

// Sixteen remote players on a running server, each with its own socket and connection.
struct SixteenPeers {
    zsupport::RunningServer rs{kPeers + 1};
    zorva::program::ListenSocket ls;
    zorva::program::ListenContext ctx;
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<uint8_t> move = move_message();

    SixteenPeers() {
        auto opened = zorva::program::listen_socket_open(znet::net_address_v4_loopback(0));
        if (!opened) std::abort();
        ls = std::move(*opened);
        ctx.realtime = 1;
        const auto server = address_of(ls.socket);
        for (int i = 0; i < kPeers; ++i) {
            auto p = std::make_unique<Peer>();
            p->conn = znet::dgram_connection_new(server, 0);
            const uint64_t slot = static_cast<uint64_t>(i) + 1;
            zserver::sv_new_client(rs.sv, slot, false);
            zorva::program::ListenPeer lp;
            lp.address = address_of(p->socket);
            lp.conn = znet::dgram_connection_new(lp.address, 0);
            lp.slot = slot;
            ls.peers.push_back(std::move(lp));
            peers.push_back(std::move(p));
        }
    }
    // Each player sends one move datagram.
    void send_moves() {
        for (auto& p : peers) {
            znet::dgram_send_unreliable(p->conn, move);
            for (const auto& d : p->conn.outgoing) (void)znet::udp_send_to(p->socket, d, p->conn.peer);
            p->conn.outgoing.clear();
        }
    }
};

void BM_ListenReceiveSixteenPeers(benchmark::State& state) {
    SixteenPeers rig;
    for (int i = 0; i < 64; ++i) {
        rig.send_moves();
        zorva::program::listen_receive(rig.ls, rig.rs.sv, rig.ctx);
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.send_moves();
        state.ResumeTiming();
        const uint64_t before = bench_allocations();
        zorva::program::listen_receive(rig.ls, rig.rs.sv, rig.ctx);
        allocations += bench_allocations() - before;
    }
    state.counters["allocs_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPeers);
}
BENCHMARK(BM_ListenReceiveSixteenPeers);

// The floor: the same sixteen datagrams read with nothing done to them.
void BM_BareRecvfromSixteenPeers(benchmark::State& state) {
    SixteenPeers rig;
    std::vector<uint8_t> buf(65536);
    for (auto _ : state) {
        state.PauseTiming();
        rig.send_moves();
        state.ResumeTiming();
        for (;;) {
            auto got = znet::udp_recv_from(rig.ls.socket, buf);
            if (!got || !*got) break;
            benchmark::DoNotOptimize(buf.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPeers);
}
BENCHMARK(BM_BareRecvfromSixteenPeers);

} // namespace
