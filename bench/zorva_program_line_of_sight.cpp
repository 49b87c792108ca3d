// The aim assistance's line of sight over a frame's worth of candidates: 64 targets, each tested against
// the world and 50 brush entities (doors and lifts) of the box room.
#include "src/program/aim_targets.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"
#include "zworld/hull.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace zorva;

// Builds a room whose brush entities stand in a row, gathers their placements once, and times
// sight lines from one eye point to a row of targets. The map, the model names and the client
// entities are filled in step, because an entity finds its submodel by its index in the name list.
struct Room {
    std::shared_ptr<const zworld::HullModel> hulls;
    zclient::ClientState client;
    Room() {
        zsupport::MapBuilder b = zsupport::box_room_map();
        client.model_precache = {"", "maps/room.bsp"};
        // Keeps entity 0 apart, so the brush entities take numbers 1 to 50.
        client.entities.resize(1);
        for (int i = 0; i < 50; ++i) {
            // Boxes 4 units wide every 9 units, from x = -240 to 205.
            const float x = -240.0f + 9.0f * static_cast<float>(i);
            b.add_submodel({zsupport::map_box({x, 200, 0}, {x + 4, 240, 128})});
            client.model_precache.push_back("*" + std::to_string(i + 1));
            zclient::ClientEntity e;
            // Index of the name just pushed, so this must follow the push: "*1" is at 2, after the
            // empty name and the map.
            e.model = client.model_precache.size() - 1;
            e.angles = {0, static_cast<float>(i), 0};
            client.entities.push_back(e);
        }
        const auto bytes = b.build();
        auto map = zformats::bsp_read(bytes);
        if (map) hulls = std::make_shared<const zworld::HullModel>(zworld::model_build_hulls(*map));
    }
};

void BM_LineOfSightFrame(benchmark::State& state) {
    // Static, so the map is compiled once even when the library calls this function several times.
    static Room room;
    const view::BrushPlacements placements = view::brush_placements_collect(room.hulls, room.client);
    const zcore::Vec3 eye{0, -200, 46};
    for (auto _ : state) {
        int clear = 0;
        for (int t = 0; t < 64; ++t) {
            // Targets run from x = -240 to 232.5 at y = 150.
            const zcore::Vec3 target{-240.0f + 7.5f * static_cast<float>(t), 150, 40};
            clear += program::line_of_sight_clear(placements, eye, target) ? 1 : 0;
        }
        benchmark::DoNotOptimize(clear);
    }
    state.SetLabel("64 targets x 50 brush entities; target <= 0.5 ms");
}
BENCHMARK(BM_LineOfSightFrame)->Unit(benchmark::kMicrosecond);

} // namespace
