// The ZorvaWorld client on 1,450-byte packets of 64 entities and 8 players: the protocol-28 parse with its
// re-emitted standard block, the standard parse of that block alone, and the two together.
#include "tests/support/zw_packet_builder.h"
#include "zclient/parse.h"
#include "zclient/zw_emit.h"
#include "zclient/zw_parse.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace zclient;
using zsupport::ZwPacketBuilder;

constexpr size_t kPacket = 1450;

// A client that has already joined: the protocol-28 state and the standard state fed from its
// output. Each benchmark builds its own, so none inherits another's state.
struct Joined {
    ZwClientState zw = zw_client_state_new();
    ClientState cl = client_state_new();

    // The order matters: the server data, lists and user infos fill zw, the serverinfo emitted
    // from zw then sets up cl, and only after that can cl take the messages of the spawn step. Any
    // failure aborts, since timings from a half-joined client would mean nothing.
    Joined() {
        ZwPacketBuilder b;
        std::vector<std::string> models{"maps/e1m1.bsp", "progs/player.mdl", "progs/spike.mdl"};
        for (int i = 0; i < 20; ++i) models.push_back("progs/m" + std::to_string(i) + ".mdl");
        b.serverdata({}).soundlist(0, {"weapons/r_exp3.wav"}, 0).modellist(0, models, 0);
        for (uint8_t s = 0; s < 8; ++s) b.userinfo(s, s, "\\name\\player" + std::to_string(s));
        if (!zw_parse_server_message(zw, b.bytes(), 0, 0)) std::abort();
        auto info = zw_emit_serverinfo(zw, 0);
        if (!info || !CL_ParseServerMessage(cl, info->message)) std::abort();
        ZwPacketBuilder s;
        s.stufftext("cmd spawn 1\nskins\n");
        auto r = zw_parse_server_message(zw, s.bytes(), 0, 0);
        if (!r) std::abort();
        // One packet can yield several standard messages; they are parsed in the order they were
        // returned.
        for (auto& m : r->messages)
            if (!CL_ParseServerMessage(cl, m)) std::abort();
    }
};

std::vector<uint8_t> packet() {
    ZwPacketBuilder b;
    for (uint8_t s = 0; s < 8; ++s)
        b.player_info({.slot = s,
                       .origin = {s * 64.0f, 32, 24},
                       .frame = 3,
                       .command = zsupport::ZwCmdMsg{.pitch = 5, .yaw = 90, .forward = 320, .msec = 13},
                       .velocity = std::array<int16_t, 3>{300, -20, 0}});
    std::vector<zsupport::ZwDeltaMsg> ents;
    // Numbers rise from 40 to 355 in steps of 5. Models run from 4 to 23, which counted from one
    // are the twenty progs/m names of Joined's 23-entry list. The cast comes before the minus sign
    // because n is unsigned and negating it directly would wrap.
    for (uint32_t n = 0; n < 64; ++n)
        ents.push_back({.number = 40 + n * 5,
                        .origin = zsupport::ZwV3{n * 8.0f, -float(n) * 4.0f, 64},
                        .yaw = float(n * 5),
                        .model = static_cast<uint8_t>(4 + n % 20),
                        .frame = static_cast<uint8_t>(n)});
    b.packet_entities(ents);
    b.nails({{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}});
    // Adds a sound only while 11 more bytes fit, so the last one starts at byte 1439 at the
    // latest; single bytes then fill the packet to 1450.
    while (b.bytes().size() + 11 <= kPacket)
        b.sound({.channel_word = 9 << 3, .sound = 1, .origin = {1, 2, 3}});
    while (b.bytes().size() < kPacket) b.u8(1);
    return b.bytes();
}

void BM_ZwParseAndEmit(benchmark::State& st) {
    Joined j;
    const auto bytes = packet();
    // The bytes are the same each time, but the clock passed in moves on by 0.01 per packet: 1.01,
    // 1.02 and so on.
    double t = 1;
    for (auto _ : st) {
        auto r = zw_parse_server_message(j.zw, bytes, 1, t += 0.01);
        benchmark::DoNotOptimize(r);
    }
    st.SetItemsProcessed(st.iterations());
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes.size()));
}
BENCHMARK(BM_ZwParseAndEmit);

void BM_StdParseOfEmittedBlock(benchmark::State& st) {
    Joined j;
    auto r = zw_parse_server_message(j.zw, packet(), 1, 1);
    // Only one block is timed, so the packet must have produced exactly one message; with more,
    // part of the output would go unmeasured.
    if (!r || r->messages.size() != 1) std::abort();
    const auto block = r->messages[0];
    for (auto _ : st) {
        auto p = CL_ParseServerMessage(j.cl, block);
        benchmark::DoNotOptimize(p);
        // Emptied each round, or the event list would keep growing and the time would include its
        // reallocations.
        j.cl.events.clear();
    }
    st.SetItemsProcessed(st.iterations());
    // The emitted block's size differs from the packet's, so it is reported on its own to make the
    // two benchmarks comparable.
    st.counters["block_bytes"] = static_cast<double>(block.size());
}
BENCHMARK(BM_StdParseOfEmittedBlock);

// Clearing the events is part of the timed work here, as it is in the standard parse above.
void BM_ZwPacketToClientState(benchmark::State& st) {
    Joined j;
    const auto bytes = packet();
    double t = 1;
    for (auto _ : st) {
        auto r = zw_parse_server_message(j.zw, bytes, 1, t += 0.01);
        for (auto& m : r->messages) benchmark::DoNotOptimize(CL_ParseServerMessage(j.cl, m));
        j.cl.events.clear();
    }
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_ZwPacketToClientState);

} // namespace
