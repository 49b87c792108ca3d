// The server-message parser on 1400-byte messages of entity frames, sounds and temporary entities, beside
// memcpy of the same bytes.
#include "tests/support/std_msg_builder.h"
#include "zclient/parse.h"

#include "bench/alloc_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

using namespace zclient;
using zsupport::StdMsgBuilder;

constexpr size_t kMessage = 1400;

// Sets up the state by running a real serverinfo message through the parser. The 0x08 set here is
// the same value the frame and sound builders below are given, so change them together.
ClientState connected() {
    ClientState s = client_state_new();
    zsupport::ServerInfoMsg si;
    si.pxf2 = 0x08;
    si.protocol = 999;
    si.protocol_flags = 0;
    si.max_clients = 8;
    si.models = {"maps/a.bsp", "progs/a.mdl", "progs/b.mdl"};
    StdMsgBuilder b;
    b.serverinfo(si);
    (void)CL_ParseServerMessage(s, b.bytes());
    s.signon = 4;
    // Drops what the setup message queued, so the first measured message starts with an empty
    // event list.
    s.events.clear();
    s.effect_names = {"te_gunshot"};
    return s;
}

// One entity frame of 100 deltas (origin and angle changes), topped up with nops to the message size.
std::vector<uint8_t> frame_message() {
    StdMsgBuilder b;
    zsupport::EntityFrameMsg f;
    f.time = 1.0f;
    for (uint32_t n = 1; n <= 100; ++n) {
        zsupport::EntityFrameEntry e;
        // Entity numbers rise from 3 to 300 in steps of 3, so entity 0 is not touched and no
        // number repeats within the frame.
        e.number = n * 3;
        e.delta.origin_xy = std::array<float, 2>{float(n), float(n) * 2};
        e.delta.origin_z = float(n);
        e.delta.angle_y = 90;
        e.delta.frame = n & 7;
        e.delta.model = 2;
        f.entries.push_back(e);
    }
    // The padding after this only adds bytes: a frame already past kMessage is left at its own
    // length.
    b.entity_frame(f, 0x08);
    while (b.size() < kMessage) b.nop();
    return b.take();
}

std::vector<uint8_t> sound_message() {
    StdMsgBuilder b;
    uint32_t n = 0;
    // The last sound starts at byte 1383 at the latest, so one of up to 17 bytes still ends within
    // 1400; nops fill the rest.
    while (b.size() + 16 < kMessage) {
        ++n;
        b.sound({.volume = 200, .entity = n % 500, .channel = n & 7, .sound = n & 63, .origin = {1, 2, 3}},
                0x08);
    }
    while (b.size() < kMessage) b.nop();
    return b.take();
}

std::vector<uint8_t> temp_entity_message() {
    StdMsgBuilder b;
    // Stepped before each use, so the points lie at x = 1, 2, 3 and so on, and no two are equal.
    float x = 0;
    while (b.size() + 8 < kMessage) b.temp_entity_point(2, {x += 1, 0, 0});
    while (b.size() < kMessage) b.nop();
    return b.take();
}

// Any kind other than 0 or 1 gives temporary entities; the label in BM_Parse follows the same
// mapping.
std::vector<uint8_t> message(int kind) {
    return kind == 0 ? frame_message() : (kind == 1 ? sound_message() : temp_entity_message());
}

// The client frame drains these lists once per frame; here once per message, keeping their capacity.
void drain(ClientState& s) {
    s.events.clear();
    s.effect_requests.clear();
    s.impacts.clear();
    s.temp_entity_points.clear();
    s.frame_acks.clear();
}

void BM_Parse(benchmark::State& state) {
    const std::vector<uint8_t> msg = message(static_cast<int>(state.range(0)));
    ClientState s = connected();
    // Unmeasured passes let the lists grow to the size this message needs. Without them, the first
    // allocations would be counted in allocs_per_msg.
    for (int warm = 0; warm < 4; ++warm) {
        if (!CL_ParseServerMessage(s, msg)) state.SkipWithError("parse failed");
        drain(s);
    }
    // The counter covers the whole program, so it is read only after the message, the state and
    // the warm-up have made their allocations.
    const uint64_t before = bench_allocations();
    for (auto _ : state) {
        auto r = CL_ParseServerMessage(s, msg);
        benchmark::DoNotOptimize(r);
        drain(s);
    }
    state.counters["allocs_per_msg"] =
        static_cast<double>(bench_allocations() - before) / static_cast<double>(state.iterations());
    // Uses the real message length rather than kMessage, so the rate stays right for a frame
    // longer than 1400 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * msg.size()));
    state.SetLabel(state.range(0) == 0 ? "entity frame" : (state.range(0) == 1 ? "sounds" : "temp entities"));
}
BENCHMARK(BM_Parse)->Arg(0)->Arg(1)->Arg(2);

void BM_Memcpy(benchmark::State& state) {
    const std::vector<uint8_t> msg = frame_message();
    std::vector<uint8_t> out(msg.size());
    for (auto _ : state) {
        std::memcpy(out.data(), msg.data(), msg.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so it can't drop the memcpy as a dead
        // store.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * msg.size()));
}
BENCHMARK(BM_Memcpy);

} // namespace
