// The demo bar's hot paths on a host playing a three-level demo (60 s a level, 20 blocks a second, 16
// entities): one frame's model and drawing (target 0.2 ms), a seek to a random place (p95 target 100 ms)
// and a frame of scrubbing back at 5 x (target 8 ms).
#include "src/program/demo_bar.h"
#include "src/program/demo_play.h"
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/zui/font_fakes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace zorva::program;

// Starts a real host, has it play a generated demo and holds it paused, so that each benchmark
// begins from a loaded demo. The constructor queues the play command and runs host frames until a
// position is reported. The benchmarks then draw the bar, seek, or step host frames backwards on
// that host, each with a rig of its own.
struct Rig {
    zorva::program::testing::GameFolder folder{768, zorva::program::testing::playable_files()};
    std::unique_ptr<Host> host = zorva::program::testing::make_host(folder);
    zorva::program::testing::RecordingSink out;
    Rig() {
        host->console.error_sink = &out;
        (void)zcore::cvar_set(host->cvars, "cl_autodemo", "0");
        zsupport::DemoFileBuilder d;
        // 1,201 blocks 0.05 s apart span 1,200 x 0.05 = 60 s, so three levels give 180 s, the
        // range the random seek draws from.
        for (int lvl = 0; lvl < 3; ++lvl)
            zsupport::demo_level(d, {.blocks = 1201, .start = 100, .step = 0.05f, .entities = 16});
        (void)zcore::write_file_mkdirs(demo_game_folder(*host) / "bench.dem", d.close().bytes());
        zcore::cbuf_add_text(host->command_buffer, "playdemo bench\n", zcore::CmdOrigin::console);
        host_frame(*host, 0.05, {});
        // The position appears some frames after the command, so frames are run with 5 ms sleeps
        // between them, at most 2,000 times or about 10 s of sleeping.
        for (int i = 0; i < 2000 && !demo_position(*host); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            host_frame(*host, 0.05, {});
        }
        host->demo.paused = true;
        host->menu_page = zorva::menu::kPageClosed; // the start-up's main menu
        demobar_pointer_state(*host, 320, 330, 640, 360);
    }
    ~Rig() { host->console.error_sink = &zui::stderr_sink(); }
};

void BM_DemoBarViewAndDraw(benchmark::State& state) {
    Rig rig;
    Host& host = *rig.host;
    host.demo.mark_in = 30;
    zui::DrawContext ctx;
    ctx.width = 1280;
    ctx.height = 720;
    ctx.font = zsupport::atlas_with_fakes();
    zui::draw_update_scale(ctx);
    for (auto _ : state) {
        demo_bar_frame(host, 1280, 720);
        // Without this the command list would grow with every iteration, and the counter below
        // would not be one frame's count.
        ctx.commands.clear();
        zorva::view::demobar_draw(ctx, host.screens.demo_bar, {});
        benchmark::DoNotOptimize(ctx.commands.data());
    }
    state.counters["commands"] = static_cast<double>(ctx.commands.size());
}
BENCHMARK(BM_DemoBarViewAndDraw)->Unit(benchmark::kMicrosecond);

void BM_DemoSeekRandom(benchmark::State& state) {
    Rig rig;
    Host& host = *rig.host;
    // A fixed seed gives the same sequence of targets on every run, so results can be compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> where(0, 180);
    std::vector<double> ms;
    for (auto _ : state) {
        const double target = where(random);
        const auto t0 = std::chrono::steady_clock::now();
        demo_seek_absolute(host, target);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // With the 200 iterations set below, the index is 200 * 95 / 100 = 190, the 191st smallest
    // time. The min keeps the index inside the vector.
    if (!ms.empty()) state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}
BENCHMARK(BM_DemoSeekRandom)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_DemoScrubBackFrame(benchmark::State& state) {
    Rig rig;
    Host& host = *rig.host;
    demo_seek_absolute(host, 170);
    host.demo.step = -1;
    double travelled = 0;
    for (auto _ : state) {
        const double before = demo_position(host).value_or(0);
        host_frame(host, 1.0 / 60, {});
        // Positive while moving back. The jump to 170 below comes after this sum and before the
        // next reading, so it never counts as travel.
        travelled += before - demo_position(host).value_or(0);
        // Back at the start: from the end again, outside the timing.
        if (demo_position(host).value_or(0) < 2) {
            // At 5/60 s a frame, the 168 s from 170 down to 2 last about 2,016 frames, so the
            // paused part is rarely reached.
            state.PauseTiming();
            demo_seek_absolute(host, 170);
            state.ResumeTiming();
        }
    }
    // 5 x 1/60 s a frame when the scrub really runs.
    state.counters["s_per_frame"] = travelled / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_DemoScrubBackFrame)->Unit(benchmark::kMillisecond);

} // namespace
