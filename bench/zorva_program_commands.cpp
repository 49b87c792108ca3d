// The listing commands on a large configuration: `cvarlist` and `find` over 2,000 cvars, and `maps` over
// three packs of 5,000 files each.
#include "src/program/host_init.h"
#include "src/program/info_commands.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

#include "zcore/fs.h"
#include "zui/console.h"
#include "zui/exec.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>

namespace {

// Builds a complete host over a temporary game directory and times console commands and the map
// listing on it. The command benchmarks share one routine and need only a palette pack and a
// padded cvar registry, while the map benchmark fills its packs and calls the listing directly.
// Building the host stays outside the timed loops.
class NullSink final : public zui::TextSink {
public:
    void write(std::string_view) override {}
};

struct Rig {
    zsupport::TempDir dir;
    // Declared before host: members are destroyed in reverse order, so the sink outlives the host
    // that points to it.
    NullSink sink;
    std::unique_ptr<zorva::program::Host> host;
    explicit Rig(int packs) {
        // Zero packs still writes pak0 for its palette; the file loop below then adds nothing.
        for (int p = 0; p < std::max(packs, 1); ++p) {
            zsupport::PackWriter pak;
            if (p == 0) pak.file("gfx/palette.lmp", std::vector<uint8_t>(768, 128));
            for (int i = 0; packs > 0 && i < 5000; ++i)
                pak.file(fmt::format("maps/m{}_{:04}.bsp", i % 7, i + p * 2500), "x");
            dir.write(fmt::format("kx1/pak{}.pak", p), pak.build());
        }
        zorva::program::HostInitInputs in;
        in.search_path = zcore::SearchPath(dir.path());
        (void)zcore::fs_add_game_dir(in.search_path, "kx1");
        host = zorva::program::host_init(std::move(in));
        host->console.error_sink = &sink;
        // Counts up from the present size, so the registry ends at 2,000 however many cvars the
        // host registered itself, and the index keeps each added name distinct.
        for (std::size_t i = host->cvars.cvars.size(); i < 2000; ++i)
            zcore::cvar_register(host->cvars, fmt::format("bench_cvar_{}", i), "1", 0);
    }
    ~Rig() { host->console.error_sink = &zui::stderr_sink(); }
};

void run_line(benchmark::State& state, std::string_view line) {
    Rig rig(0);
    state.counters["cvars"] = static_cast<double>(rig.host->cvars.cvars.size());
    for (auto _ : state) {
        zui::console_execute_line(*rig.host, line, zcore::CmdOrigin::console);
        // Clears inside the timing, so output does not pile up from one iteration to the next.
        zui::console_clear(rig.host->console);
    }
}

void BM_Cvarlist(benchmark::State& state) {
    run_line(state, "cvarlist");
}
BENCHMARK(BM_Cvarlist)->Unit(benchmark::kMillisecond);

void BM_Find(benchmark::State& state) {
    run_line(state, "find zoom");
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond);

void BM_MapsThreePacks(benchmark::State& state) {
    Rig rig(3);
    const auto& search = *rig.host->search_path;
    std::size_t size = 0;
    for (auto _ : state) {
        auto text = zorva::program::maps_listing(search, "", false);
        // The text dies with the iteration, so its size is kept for the counter.
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_MapsThreePacks)->Unit(benchmark::kMillisecond);

} // namespace
