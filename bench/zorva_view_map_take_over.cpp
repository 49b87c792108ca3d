// The client's new-map load of a 5 MB map without a renderer: reading and parsing the file, against the
// map a reload already parsed handed over by the local server (the load's other steps run in both).
#include "src/view/map_load.h"

#include "tests/support/map_builder.h"
#include "tests/support/zserver/game_folder.h"

#include "zformats/bsp.h"
#include "zui/console.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

namespace {

using namespace zorva;

// The tests' smoke run (ZORVA_BENCH_SMOKE) only shows that the loads run: a few boxes keep the map
// builder's compile short in the sanitizer builds (its visibility pass grows with the square of the
// leafs, and the full set of boxes took most of a minute there); the lighting keeps the file at 5 MB.
int box_count() {
    return std::getenv("ZORVA_BENCH_SMOKE") ? 10 : 150;
}

struct BigMap {
    zsupport::GameFolder folder;
    zcore::SearchPath fs;
    std::optional<zformats::BspFile> parsed;
    size_t bytes = 0;
    BigMap() {
        zsupport::MapBuilder b = zsupport::box_room_map();
        for (int i = 0; i < box_count(); ++i) {
            const float x = -240.0f + 3.0f * static_cast<float>(i);
            b.add_box({x, -200, 0}, {x + 2, 200, 8.0f + static_cast<float>(i % 100)});
        }
        b.lighting(std::vector<uint8_t>(5u << 20, 128));
        // Compiled once: the folder gets the same bytes that are parsed for the hand-over.
        const auto file = b.build();
        folder.write("maps/big.bsp",
                     std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
        fs = folder.search_path();
        bytes = file.size();
        if (auto m = zformats::bsp_read(file)) parsed = std::move(*m);
    }
};

BigMap& big() {
    static BigMap m;
    return m;
}

void load(benchmark::State& state, bool taken) {
    BigMap& m = big();
    if (!m.parsed) {
        state.SkipWithError("the big map does not parse");
        return;
    }
    zclient::ClientState cl = zclient::client_state_new();
    cl.model_precache = {"", "maps/big.bsp"};
    cl.map_name = "big";
    zcore::CvarRegistry cvars;
    zui::Console console;
    for (auto _ : state) {
        view::MapLoadContext ctx{cl, m.fs, cvars, console, nullptr, nullptr, nullptr, {}};
        if (taken) {
            state.PauseTiming();
            ctx.taken_world = *m.parsed;
            state.ResumeTiming();
        }
        auto assets = view::map_assets_load(ctx);
        benchmark::DoNotOptimize(assets.world.get());
    }
    state.counters["map_bytes"] = static_cast<double>(m.bytes);
}

void BM_MapLoadReadsTheFile(benchmark::State& state) {
    load(state, false);
}
void BM_MapLoadTakesTheServersMap(benchmark::State& state) {
    load(state, true);
}
BENCHMARK(BM_MapLoadReadsTheFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapLoadTakesTheServersMap)->Unit(benchmark::kMillisecond);

} // namespace
