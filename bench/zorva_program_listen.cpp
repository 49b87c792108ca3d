// The listen socket's per-datagram work beyond the socket: a remote player's move and a nop read into
// its slot.
#include "src/program/listen_socket.h"
#include "tests/support/zserver/game_folder.h"

#include "zserver/connect.h"

#include <benchmark/benchmark.h>

#include <bit>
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

} // namespace
