// The client's new-map load of a 5 MB map without a renderer: reading and parsing the file, against the
// map a reload already parsed handed over by the local server (the load's other steps run in both).
#include "src/view/map_load.h"

#include "tests/support/map_builder.h"
#include "tests/support/zserver/game_folder.h"

#include "zformats/bsp.h"
#include "zui/console.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva;

struct BigMap {
    zsupport::GameFolder folder;
    zcore::SearchPath fs;
    std::optional<zformats::BspFile> parsed;
    size_t bytes = 0;
    BigMap() {
        zsupport::MapBuilder b = zsupport::box_room_map();
        for (int i = 0; i < 150; ++i) {
            const float x = -240.0f + 3.0f * static_cast<float>(i);
            b.add_box({x, -200, 0}, {x + 2, 200, 8.0f + static_cast<float>(i % 100)});
        }
        b.lighting(std::vector<uint8_t>(5u << 20, 128));
        folder.map("big", b);
        fs = folder.search_path();
        const auto file = b.build();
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
