// timedemo of a deathmatch-like demo on the real-sized map, as a player runs it: the program's host on a
// game folder holding the hall, the player and missile models and the demo of tests/support/zorva_program/
// dm_demo.h (eight players, rockets with trails and lights, explosions, muzzle flashes, the HUD), a 640 x
// 360 headless renderer on the CPU device, `prof_start`, `timedemo dm`, host frames until the demo ends,
// `prof_stop`. One iteration is the whole demo. BM_TimedemoDeathmatchLarge plays the same match on the
// large arena of tests/support/zrender/large_map.h (nearly four times the hall's faces, lit), its players
// running wider rings across the courtyard; BM_TimedemoDeathmatchLargeNoVis on the same arena compiled
// without visibility rows.
//
// Counters: fps (what timedemo printed), frame_us_p50 / p99 / max and each phase's p99 from the frame
// profile, so the slowest frames are named by the phase that took the time. With VEM_GPUTIMES set the
// profile also has the GPU time of every pass; ZORVA_TIMEDEMO_PROFILE=<file> keeps the profile's JSON, and
// ZORVA_TIMEDEMO_EXEC=<commands> runs console commands before the demo (e.g. "r_msaa 1"), to price a
// setting. cpu_ms_per_frame is the CPU time of the whole process (the CPU device's threads among it) per
// frame: the work of a frame, which a busy machine inflates less than it does the wall-clock rate.
// ZORVA_BENCH_BLOCKS=<n> shortens the demo (ZORVA_BENCH_SMOKE: 40 blocks).
#include "src/program/frame.h"
#include "src/program/host.h"

#include "tests/support/zorva_program/box_room.h"
#include "tests/support/zorva_program/dm_demo.h"
#include "tests/support/zrender/large_map.h"
#include "tests/support/zrender/real_map.h"

#include "zcore/cmd.h"
#include "zui/console.h"

#include <benchmark/benchmark.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace zorva::program;

class Collect final : public zui::TextSink {
public:
    void write(std::string_view text) override { all += text; }
    std::string all;
};

// The number after the first `key` at or after `from`'s first occurrence in `text`.
std::optional<double> number_after(const std::string& text, std::string_view from, std::string_view key) {
    size_t at = text.find(from);
    if (at == std::string::npos) return std::nullopt;
    at = text.find(key, at);
    if (at == std::string::npos) return std::nullopt;
    const char* p = text.c_str() + at + key.size();
    while (*p == ' ' || *p == ':' || *p == '"') ++p;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) return std::nullopt;
    return v;
}

void run(Host& host, std::string_view text) {
    zcore::cbuf_add_text(host.command_buffer, std::string(text), zcore::CmdOrigin::console);
}

// The CPU time of the whole process, every thread's (the CPU device's among them).
double process_cpu_seconds() {
#ifdef _WIN32
    return 0;
#else
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
#endif
}

int demo_blocks() {
    if (const char* b = std::getenv("ZORVA_BENCH_BLOCKS"))
        if (const int n = std::atoi(b); n > 0) return n;
    return std::getenv("ZORVA_BENCH_SMOKE") ? 40 : 600;
}

void timedemo(benchmark::State& state, const zsupport::DmDemo& demo, std::vector<uint8_t> map) {
    zorva::program::testing::BoxRoomGame game(std::pair<uint32_t, uint32_t>{640, 360},
                                              zsupport::dm_demo_files(demo, std::move(map)));
    if (!game.host || !game.host->renderer) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    if (!game.ok) {
        state.SkipWithError("the game did not start");
        return;
    }
    Host& host = *game.host;
    Collect out;
    host.console.error_sink = &out;
    std::optional<double> fps;
    double cpu_seconds = 0;
    int frames = 0;
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        out.all.clear();
        if (const char* extra = std::getenv("ZORVA_TIMEDEMO_EXEC")) run(host, std::string(extra) + "\n");
        run(host, "prof_start\ntimedemo " + demo.map + "\n");
        host_frame(host, 1.0 / 72, {});
        for (int i = 0; i < demo.blocks * 4 && host.timedemo.running; ++i, ++frames)
            host_frame(host, 1.0 / 72, {});
        cpu_seconds += process_cpu_seconds() - cpu_before;
        run(host, "prof_stop\n");
        host_frame(host, 1.0 / 72, {});
        fps = number_after(out.all, " seconds ", "seconds");
        if (!fps || host.timedemo.running) {
            state.SkipWithError(("timedemo did not finish: " + out.all.substr(0, 400)).c_str());
            break;
        }
    }
    host.console.error_sink = &zui::stderr_sink();
    if (!fps) return;
    state.counters["fps"] = *fps;
    if (frames > 0 && cpu_seconds > 0) state.counters["cpu_ms_per_frame"] = cpu_seconds * 1e3 / frames;
    for (const char* p : {"p50", "p99", "max"})
        if (auto v = number_after(out.all, "\"frame_us\"", p))
            state.counters[std::string("frame_us_") + p] = *v;
    for (const char* phase : {"pre", "input", "server", "client", "view+sound", "render"})
        if (auto v = number_after(out.all, std::string("\"") + phase + "\": {", "p99"))
            state.counters[std::string(phase) + "_p99_us"] = *v;
    if (auto v = number_after(out.all, "\"fence_wait_us\"", "p99")) state.counters["fence_wait_p99_us"] = *v;
    if (const char* file = std::getenv("ZORVA_TIMEDEMO_PROFILE")) std::ofstream(file) << out.all;
}

void BM_TimedemoDeathmatch(benchmark::State& state) {
    timedemo(state, zsupport::DmDemo{.blocks = demo_blocks()}, zsupport::real_map().builder.build());
}
BENCHMARK(BM_TimedemoDeathmatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void timedemo_large(benchmark::State& state, bool visibility) {
    const zsupport::DmDemo demo{.blocks = demo_blocks(), .half_extent = 0.88f * zsupport::kLargeMapHalf};
    zsupport::LargeMapSpec spec;
    for (int p = 0; p < demo.players; ++p) spec.clear_rings.push_back(zsupport::dm_demo_ring(demo, p));
    spec.visibility = visibility;
    zsupport::LargeMap map = zsupport::large_dm_map(spec);
    state.counters["map_faces"] = double(map.map.faces.size());
    state.counters["map_leaves"] = double(map.map.leafs.size());
    state.counters["map_vis_bytes"] = double(map.map.visibility.size());
    timedemo(state, demo, std::move(map.bytes));
}

void BM_TimedemoDeathmatchLarge(benchmark::State& state) {
    // The short run only proves that the match plays; the visibility of every leaf pair takes seconds.
    timedemo_large(state, !std::getenv("ZORVA_BENCH_SMOKE"));
}
BENCHMARK(BM_TimedemoDeathmatchLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same arena without visibility rows, as many community maps come: every leaf sees every other, and
// what the view draws is what its frustum and the walls in front leave.
void BM_TimedemoDeathmatchLargeNoVis(benchmark::State& state) {
    timedemo_large(state, false);
}
BENCHMARK(BM_TimedemoDeathmatchLargeNoVis)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
