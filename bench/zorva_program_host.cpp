// The program's own overhead: host frames with nothing loaded, start-up to the first frame, and the
// main loop's pacing at 72 frames a second.
#include "src/program/run.h"
#include "tests/support/pack_writer.h"

#include "zcore/fs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs the whole program in-process through its run entry point, against one small game directory,
// and measures it from the callback made after each frame. Every benchmark reports its own
// measured time through manual timing, so it can leave start-up or shutdown out. The callbacks
// write to locals of the iteration by reference, which works because the run ends before those
// locals do.
struct BenchGame {
    std::filesystem::path root;
    BenchGame() {
        root = std::filesystem::temp_directory_path() /
               ("zorva_bench_game_" + std::to_string(Clock::now().time_since_epoch().count()));
        std::vector<uint8_t> palette(768, 128);
        zsupport::PackWriter pak;
        pak.file("gfx/palette.lmp", palette);
        (void)zcore::write_file_mkdirs(root / "kx1" / "pak0.pak", pak.build());
    }
    ~BenchGame() {
        // The error_code overload reports failure instead of throwing, which a destructor must not
        // do.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The user directory lies under root, so whatever a run writes there is removed with it.
    std::vector<std::string> args(std::vector<std::string> more) const {
        std::vector<std::string> a{"-basedir", root.string(), "-userdir", (root / "user").string()};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
};

// Built on the first call and shared by every benchmark in the process; the directory is deleted
// at program exit.
const BenchGame& game() {
    static BenchGame g;
    return g;
}

zorva::program::RunHooks quiet_hooks() {
    zorva::program::RunHooks hooks;
    hooks.error_out = [](std::string_view) {};
    return hooks;
}

// 10 000 frames of -headless -fixedstep 1000 -autoquit 10, timed from the first frame to the last (100
// under the tests' smoke run, which only shows that it runs).
void BM_HostFrameOverhead(benchmark::State& state) {
    const char* seconds_of_frames = std::getenv("ZORVA_BENCH_SMOKE") ? "0.1" : "10";
    uint64_t frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto hooks = quiet_hooks();
        Clock::time_point first, last;
        uint64_t n = 0;
        hooks.after_frame = [&](zorva::program::Host&) {
            // Stamped at the end of the first frame, so start-up and that frame's own work stay
            // out of the measured span.
            if (n++ == 0) first = Clock::now();
            // Overwritten each frame, so the span ends at the last frame and leaves shutdown out.
            last = Clock::now();
        };
        zorva::program::host_run(
            game().args({"-headless", "-fixedstep", "1000", "-autoquit", seconds_of_frames}), hooks);
        double s = std::chrono::duration<double>(last - first).count();
        state.SetIterationTime(s);
        // The span between n stamps covers n - 1 frames: 10,000 callbacks count as 9,999.
        frames += n - 1;
        seconds += s;
    }
    state.counters["frames_per_s"] = static_cast<double>(frames) / seconds;
}
BENCHMARK(BM_HostFrameOverhead)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupToFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto hooks = quiet_hooks();
        auto start = Clock::now();
        double s = 0;
        hooks.after_frame = [&](zorva::program::Host&) {
            // Zero means not yet set, so only the first frame is recorded and later ones leave it
            // alone.
            if (s == 0) s = std::chrono::duration<double>(Clock::now() - start).count();
        };
        zorva::program::host_run(game().args({"-headless", "-autoquit", "0"}), hooks);
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// Real-time pacing at 72 frames a second: the mean frame period, its spread and the share of one core
// the whole process used.
void pace(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        auto hooks = quiet_hooks();
        std::vector<Clock::time_point> stamps;
        // Reserved so that recording a stamp does not reallocate during the run: 4 s at 72 frames
        // a second needs about 288.
        stamps.reserve(1024);
        hooks.after_frame = [&](zorva::program::Host&) { stamps.push_back(Clock::now()); };
        // CPU time and wall time are both taken around the whole run, start-up and shutdown
        // included, unlike the frame periods.
        std::clock_t cpu0 = std::clock();
        auto wall0 = Clock::now();
        zorva::program::host_run(game().args(args), hooks);
        double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        // The first frames include start-up and the command line taking effect.
        std::size_t from = std::min<std::size_t>(stamps.size(), 10);
        // With 144 stamps and 10 skipped, the mean divides the span from stamp 10 to stamp 143 by
        // 133 periods. Too few stamps give 0 instead of a division by zero.
        double mean = stamps.size() > from + 1
                          ? std::chrono::duration<double>(stamps.back() - stamps[from]).count() /
                                static_cast<double>(stamps.size() - from - 1)
                          : 0;
        std::vector<double> periods;
        for (std::size_t i = from + 1; i < stamps.size(); ++i)
            periods.push_back(std::chrono::duration<double>(stamps[i] - stamps[i - 1]).count());
        // Sorting serves both the percentile index and the maximum, read from the back.
        std::sort(periods.begin(), periods.end());
        state.SetIterationTime(wall);
        state.counters["mean_period_ms"] = mean * 1000;
        // Positive means slower than 72 a second: a 14 ms mean gives 0.014 * 72 - 1, or +0.8 %.
        state.counters["period_error_pct"] = (mean * 72 - 1) * 100;
        if (!periods.empty()) {
            // For 133 periods the index is 131, the second longest.
            state.counters["p99_period_ms"] = periods[periods.size() * 99 / 100] * 1000;
            state.counters["max_period_ms"] = periods.back() * 1000;
        }
        // Can pass 100 when several threads are busy at once.
        state.counters["cpu_pct_of_core"] = cpu / wall * 100;
    }
}

void BM_Pacing72(benchmark::State& state) {
    pace(state, {"-headless", "-realtime", "-autoquit", "2", "+host_maxfps", "72"});
}
// The counters are assigned, not summed, so a single iteration makes them describe the one run
// that was made.
BENCHMARK(BM_Pacing72)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with a window, as a player runs it; needs an X display (run under xvfb-run).
void BM_Pacing72Windowed(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY: run this one under xvfb-run");
        // After SkipWithError the library gives this loop no iterations.
        for (auto _ : state) {
        }
        return;
    }
    pace(state, {"-width", "640", "-height", "360", "-autoquit", "4", "+host_maxfps", "72"});
}
BENCHMARK(BM_Pacing72Windowed)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
