// Coordinate and angle writes and reads against memcpy of the same bytes, and entity delta write plus read.
#include "znet/entity_delta.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace znet;

constexpr size_t kItems = 16000; // a full 64000-byte message of 4-byte items, or half of one of 2-byte items

std::vector<float> values() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(-4000.0f, 4000.0f);
    std::vector<float> v(kItems);
    for (auto& x : v) x = d(rng);
    return v;
}

size_t item_size(int kind) {
    switch (kind) {
    case 0:
        return 2; // 16-bit coord
    case 1:
        return 3; // 24-bit coord
    case 2:
        return 4; // int32 coord
    case 3:
        return 4; // float coord
    case 4:
        return 1; // byte angle
    default:
        return 2; // short angle
    }
}
const ProtocolFlags kFlags[] = {0, PROTOCOL_24BIT_COORDS, PROTOCOL_INT32_COORDS, PROTOCOL_FLOAT_COORDS,
                                0, PROTOCOL_SHORT_ANGLES};

void BM_Write(benchmark::State& state) {
    int kind = static_cast<int>(state.range(0));
    auto v = values();
    MsgWriter w(kMaxMessage);
    w.data.reserve(kMaxMessage);
    ProtocolFlags f = kFlags[kind];
    for (auto _ : state) {
        w.clear();
        if (kind < 4)
            for (float x : v) msg_write_coord(w, x, f);
        else
            for (float x : v) msg_write_angle(w, x, f);
        benchmark::DoNotOptimize(w.data.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kItems * item_size(kind)));
}

void BM_Read(benchmark::State& state) {
    int kind = static_cast<int>(state.range(0));
    auto v = values();
    MsgWriter w(kMaxMessage);
    ProtocolFlags f = kFlags[kind];
    for (float x : v) kind < 4 ? msg_write_coord(w, x, f) : msg_write_angle(w, x, f);
    std::vector<float> out(kItems);
    for (auto _ : state) {
        MsgReader r(w.data);
        if (kind < 4)
            for (size_t i = 0; i < kItems; ++i) out[i] = msg_read_coord(r, f);
        else
            for (size_t i = 0; i < kItems; ++i) out[i] = msg_read_angle(r, f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w.data.size()));
}

void BM_Memcpy(benchmark::State& state) {
    size_t n = kItems * static_cast<size_t>(state.range(0));
    std::vector<uint8_t> src(n, 1), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_EntityDeltaWriteRead(benchmark::State& state) {
    std::mt19937 rng(7);
    std::vector<EntityState> states(256, entity_state_neutral());
    for (auto& s : states) {
        s.origin = {static_cast<float>(rng() % 4000), static_cast<float>(rng() % 4000), 24.0f};
        s.angles = {0, static_cast<float>(rng() % 360), 0};
        s.frame = rng() % 20;
        s.modelindex = rng() % 300;
        if (rng() % 4 == 0) s.velocity = {static_cast<int16_t>(rng() % 300), 0, 0};
        if (rng() % 4 == 0) s.movetype = 4;
    }
    MsgWriter w(kMaxMessage);
    w.data.reserve(4096);
    size_t i = 0;
    const EntityState base = entity_state_neutral();
    for (auto _ : state) {
        const EntityState& from = states[i & 255];
        const EntityState& to = states[(i + 1) & 255];
        ++i;
        w.clear();
        sv_write_entity_delta(entity_delta_bits(from, to), to, w, PROTOCOL_SHORT_ANGLES, 0);
        MsgReader r(w.data);
        EntityState got = from;
        auto res = msg_read_entity_delta(r, got, base, PROTOCOL_SHORT_ANGLES, 0);
        benchmark::DoNotOptimize(res);
        benchmark::DoNotOptimize(got);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

} // namespace

BENCHMARK(BM_Write)->DenseRange(0, 5)->ArgName("kind");
BENCHMARK(BM_Read)->DenseRange(0, 5)->ArgName("kind");
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->ArgName("bytes_per_item");
BENCHMARK(BM_EntityDeltaWriteRead);
