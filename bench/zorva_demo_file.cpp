// Demo hot paths: the writer's append against a plain copy, playback's block reading against the parser
// alone, the index of a 30-minute demo, and a seek point of a 2048-entity state.
#include "src/demo/file.h"
#include "src/demo/index.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/std_msg_builder.h"
#include "zclient/parse.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>

namespace {

using namespace zorva::demo;

// Sized so that header and message together make a 1,400-byte block, the figure the two throughput
// benchmarks count per step.
const std::vector<uint8_t> kMessage(1400 - kDemoBlockHeader, 7);

std::filesystem::path bench_file() {
    return std::filesystem::temp_directory_path() / "zorva_bench_demo.dem";
}

// The file is started again every 64 MiB so the run stays small on disk; that pause is not timed.
void BM_WriterAppend1400(benchmark::State& state) {
    auto w = demo_writer_create(bench_file(), -1);
    if (!w) {
        state.SkipWithError(w.error().c_str());
        return;
    }
    uint64_t written = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(demo_writer_write(*w, {1, 2, 3}, kMessage));
        // 64 MiB is 67,108,864 bytes, so the writer is replaced after 47,935 appends of 1,400.
        // Counting restarts with the new file.
        if ((written += 1400) >= (64u << 20)) {
            state.PauseTiming();
            *w = std::move(*demo_writer_create(bench_file(), -1));
            written = 0;
            state.ResumeTiming();
        }
    }
    // The writer object is replaced at each restart, so this is the count held by the current one,
    // not the run's total.
    state.counters["appends"] = static_cast<double>(w->appends);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1400);
    w->path.clear();
    std::error_code ec;
    std::filesystem::remove(bench_file(), ec);
}
BENCHMARK(BM_WriterAppend1400);

void BM_MemcpyBaseline1400(benchmark::State& state) {
    // Offsets run 0, 1400 and so on up to 64400, then back to 0. A copy at 64400 can pass 65536,
    // which is what the extra 1,400 bytes are for.
    std::vector<uint8_t> buffer(65536 + 1400);
    size_t at = 0;
    for (auto _ : state) {
        std::memcpy(buffer.data() + at, kMessage.data(), kMessage.size());
        at = at + 1400 > 65536 ? 0 : at + 1400;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1400);
}
BENCHMARK(BM_MemcpyBaseline1400);

// A level of `seconds` at 10 blocks a second, each with 20 entity updates.
std::vector<uint8_t> level_demo(int seconds) {
    zsupport::DemoFileBuilder d;
    zsupport::demo_level(d,
                         {.map = "start", .blocks = seconds * 10, .start = 0, .step = 0.1f, .entities = 20});
    return d.close().bytes();
}

// Walks the demo block by block: each one gives the offset of the next, until a read returns
// nothing. Every pass starts from a new client state, since the level begins again at its first
// block.
void BM_PlaybackBlocks(benchmark::State& state) {
    const auto bytes = level_demo(60);
    for (auto _ : state) {
        zclient::ClientState cs = zclient::client_state_new();
        size_t pos = demo_first_block_offset(bytes);
        while (auto b = demo_read_block(bytes, pos)) {
            (void)zclient::CL_ParseServerMessage(cs, b->message);
            // Nothing here consumes the events, so they are dropped per message rather than left
            // to pile up over 600 blocks.
            cs.events.clear();
            pos = b->next;
        }
        benchmark::DoNotOptimize(cs.entities.data());
    }
}
BENCHMARK(BM_PlaybackBlocks)->Unit(benchmark::kMillisecond);

// The same 600 messages, copied out of the file before timing starts. What BM_PlaybackBlocks takes
// beyond this is the cost of reading blocks.
void BM_ParserAlone(benchmark::State& state) {
    const auto bytes = level_demo(60);
    std::vector<std::vector<uint8_t>> messages;
    size_t pos = demo_first_block_offset(bytes);
    while (auto b = demo_read_block(bytes, pos)) {
        messages.emplace_back(b->message.begin(), b->message.end());
        pos = b->next;
    }
    for (auto _ : state) {
        zclient::ClientState cs = zclient::client_state_new();
        for (const auto& m : messages) {
            (void)zclient::CL_ParseServerMessage(cs, m);
            cs.events.clear();
        }
        benchmark::DoNotOptimize(cs.entities.data());
    }
}
BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMillisecond);

// 30 minutes of demo: the counter is how many times faster than real time the index is built.
void BM_Index30Minutes(benchmark::State& state) {
    // 1,800 s at 10 blocks a second: 18,000 blocks and 360,000 entity updates.
    const auto bytes = level_demo(1800);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DemoIndex index = demo_index_build(bytes);
        // Only the build lies between the two clock reads; freeing the index falls outside. Two
        // builds of 0.5 s each would give 1800 * 2 / 1 = 3,600 times real time.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(index.total);
    }
    state.counters["x_real_time"] = 1800.0 * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_Index30Minutes)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SeekPoint2048Entities(benchmark::State& state) {
    zclient::ClientState cs = zclient::client_state_new();
    cs.signon = 4;
    cs.entities.resize(2048);
    double t = 0;
    SeekPoints sp;
    for (auto _ : state) {
        cs.mtime[0] = t += 1;
        seek_points_add(sp, cs, 0, 0);
        // Checked after the add, so the list is thrown away once it passes 64 points. That keeps
        // memory bounded, and freeing it is not timed.
        if (sp.points.size() > 64) {
            state.PauseTiming();
            sp = {};
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SeekPoint2048Entities)->Unit(benchmark::kMicrosecond);

} // namespace
