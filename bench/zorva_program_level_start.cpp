// The level start of a 5.4 MB map in a local game, without a renderer: `map big` through host frames until
// player 1 is signed on, the server's spawn and the client's new-map load together. Beside it the same
// start with the map file read and parsed once more, as the client's load did before it took over the
// server's parse: the cost that hand-over saves.
#include "tests/support/map_builder.h"
#include "tests/support/zorva_program/box_room.h"

#include "src/program/frame.h"

#include "zcore/cmd.h"
#include "zcore/fs.h"
#include "zformats/bsp.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace zorva;

// The tests' smoke run (ZORVA_BENCH_SMOKE) only shows that the level starts: a few boxes keep the map
// builder's compile short in the sanitizer builds (its visibility pass grows with the square of the leafs);
// the lighting keeps the file near its full size.
int box_count() {
    return std::getenv("ZORVA_BENCH_SMOKE") ? 10 : 150;
}

std::vector<uint8_t> big_map() {
    zsupport::MapBuilder b = zsupport::box_room_map();
    for (int i = 0; i < box_count(); ++i) {
        const float x = -240.0f + 3.0f * static_cast<float>(i);
        b.add_box({x, -200, 0}, {x + 2, 200, 8.0f + static_cast<float>(i % 100)});
    }
    b.lighting(std::vector<uint8_t>(5100u << 10, 128));
    return b.build();
}

class Quiet final : public zui::TextSink {
public:
    void write(std::string_view) override {}
};

struct BigLevel {
    std::unique_ptr<program::testing::BoxRoomGame> game;
    size_t bytes = 0;
    Quiet quiet;
    BigLevel() {
        std::vector<uint8_t> map = big_map();
        bytes = map.size();
        game = std::make_unique<program::testing::BoxRoomGame>(
            std::nullopt, std::vector<std::pair<std::string, std::vector<uint8_t>>>{{"maps/big.bsp", map}});
        if (game->ok) game->host->console.error_sink = &quiet;
    }
    ~BigLevel() {
        if (game->host) game->host->console.error_sink = &zui::stderr_sink();
    }
};

BigLevel& level() {
    static BigLevel l;
    return l;
}

void BM_LocalLevelStart(benchmark::State& state, bool parse_again) {
    BigLevel& l = level();
    if (!l.game->ok) {
        state.SkipWithError("the box room game did not start");
        return;
    }
    program::Host& host = *l.game->host;
    for (auto _ : state) {
        state.PauseTiming();
        host.map_assets = {};
        state.ResumeTiming();
        zcore::cbuf_add_text(host.command_buffer, "map big\n", zcore::CmdOrigin::console);
        for (int i = 0; i < 30 && !(host.map_assets.world && host.client.state.signon == 4); ++i)
            program::host_frame(host, 0.1, {});
        if (!host.map_assets.world || host.map_assets.map_name != "big") {
            state.SkipWithError("the big map did not load");
            return;
        }
        if (parse_again) {
            auto bytes = zcore::fs_load_file(zserver::sv_search_path(*host.server), "maps/big.bsp");
            auto again = bytes ? zformats::bsp_read(*bytes) : zformats::bsp_read({});
            benchmark::DoNotOptimize(again);
        }
    }
    state.counters["map_bytes"] = static_cast<double>(l.bytes);
}

BENCHMARK_CAPTURE(BM_LocalLevelStart, taking_the_servers_map, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalLevelStart, parsing_the_map_twice, true)->Unit(benchmark::kMillisecond);

} // namespace
