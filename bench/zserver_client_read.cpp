// The server's reader of client messages: one datagram's worth as a predicting player sends it every frame
// (a sequenced move with two frame acknowledgements), and a burst of string commands. Counters: bytes per
// second, and heap allocations per message of moves (counted by the global operator new of this program).
#include "tests/support/client_msg_builder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zserver/client_read.h"

#include "bench/alloc_counter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

zsupport::ServerOptions two_slots() {
    zsupport::ServerOptions o;
    o.slots = 2;
    return o;
}

void BM_ClientReadMove(benchmark::State& state) {
    zsupport::ServerFixture f(two_slots());
    f.connect(1, 0x28);
    uint16_t sequence = 2;
    std::vector<std::vector<uint8_t>> messages;
    for (int i = 0; i < 256; ++i) {
        zsupport::ClientMsgBuilder b(999, 0x82, true);
        b.move({.sequence = sequence++, .time = 1.0f, .angles = {10, 90, 0}, .forward = 200, .buttons = 1});
        b.ack(100 + i).ack(101 + i);
        messages.push_back(b.bytes());
    }
    size_t bytes = 0, n = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const auto& m = messages[n++ % messages.size()];
        // Every pass through the list starts the sequence over, as a reconnect would.
        if (n % messages.size() == 1) f.sv.clients[1].entity_send_value = 0;
        uint64_t before = bench_allocations();
        auto r = zserver::sv_read_client_message(f.sv, 1, m);
        allocations += bench_allocations() - before;
        benchmark::DoNotOptimize(r);
        bytes += m.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["allocs_per_message"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<size_t>(n, 1));
}
BENCHMARK(BM_ClientReadMove);

void BM_ClientReadCommands(benchmark::State& state) {
    zsupport::ServerFixture f(two_slots());
    f.connect(1, 0);
    zsupport::ClientMsgBuilder b(999, 0x82, false);
    for (int i = 0; i < 32; ++i) b.stringcmd("say hello there\n");
    const std::vector<uint8_t> m = b.bytes();
    for (auto _ : state) {
        auto r = zserver::sv_read_client_message(f.sv, 1, m);
        benchmark::DoNotOptimize(r);
        f.sv.clients[1].incoming.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.size()));
}
BENCHMARK(BM_ClientReadCommands);

} // namespace
