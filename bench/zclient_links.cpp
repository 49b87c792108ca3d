// The client's links on their hot paths: the receive path over 10,000 loopback messages of 1,400 bytes
// (the figure to read is the time per message beyond the parse itself: the nop messages parse in next to
// no time), the event step over 1,000 events, and master lists: record parsing and de-duplication.
#include "zclient/discovery.h"
#include "zclient/parse.h"
#include "zclient/receive.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace zclient;

class NullHost final : public ReceiveHost {};

void BM_LoopbackReceive(benchmark::State& state) {
    NullHost host;
    ReceivePath path;
    ClientState cs = client_state_new();
    cs.signon = 4;
    const std::vector<uint8_t> nops(1400, 1); // svc_nop throughout
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<uint8_t>> messages(10000, nops);
        state.ResumeTiming();
        cl_receive_local_messages(path, cs, host, std::move(messages));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 10000));
}
BENCHMARK(BM_LoopbackReceive)->Unit(benchmark::kMillisecond);

// The same messages through the parser alone: the receive path's own cost is the difference.
void BM_LoopbackParseOnly(benchmark::State& state) {
    ClientState cs = client_state_new();
    cs.signon = 4;
    const std::vector<uint8_t> nops(1400, 1);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<uint8_t>> messages(10000, nops);
        state.ResumeTiming();
        for (auto& m : messages) benchmark::DoNotOptimize(CL_ParseServerMessage(cs, m).ok());
        cs.events.clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 10000));
}
BENCHMARK(BM_LoopbackParseOnly)->Unit(benchmark::kMillisecond);

void BM_EventStep(benchmark::State& state) {
    NullHost host;
    EventStepState step;
    ClientState cs = client_state_new();
    cs.sound_precache = {"", "weapons/guncock.wav"};
    cs.max_clients = 8;
    std::vector<ClientEvent> events;
    for (int i = 0; i < 1000; ++i) {
        switch (i % 4) {
        case 0:
            events.push_back(ev::Print{"a line of text\n"});
            break;
        case 1: {
            ev::StartSound s;
            s.sound = 1;
            s.entity = 2;
            events.push_back(s);
            break;
        }
        case 2:
            events.push_back(ev::StuffText{"echo x\n", zcore::CmdOrigin::server});
            break;
        default:
            events.push_back(ev::HitMarker{false});
            break;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        cs.events = events;
        state.ResumeTiming();
        cl_process_events(step, cs, host);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1000));
}
BENCHMARK(BM_EventStep)->Unit(benchmark::kMicrosecond);

void BM_MasterRecords(benchmark::State& state) {
    // 100,000 records, every one listed twice: the queue keeps each address once.
    std::string list = "\xff\xff\xff\xffgetserversResponse";
    for (uint32_t i = 0; i < 100000; ++i) {
        list += '\\';
        list += static_cast<char>(10);
        list += static_cast<char>((i >> 16) & 0xFF);
        list += static_cast<char>((i >> 8) & 0xFF);
        list += static_cast<char>(i & 0xFF);
        list += static_cast<char>(0x69);
        list += static_cast<char>(0x78);
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(list.data()), list.size());
    const auto master = znet::net_address_v4(127, 0, 0, 1, 27950);
    for (auto _ : state) {
        ServerDiscovery d;
        d.internet = true;
        d.standard_masters = {master};
        discovery_handle_datagram(d, master, bytes, 0);
        discovery_handle_datagram(d, master, bytes, 0);
        benchmark::DoNotOptimize(d.queue.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * list.size()));
}
BENCHMARK(BM_MasterRecords)->Unit(benchmark::kMillisecond);

} // namespace
