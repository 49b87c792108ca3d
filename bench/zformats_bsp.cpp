// Map loading: the whole read of a map file, and the expansion of visibility rows that the server and the
// renderer do for every leaf.
#include "zformats/bsp.h"
#include "zformats/vis.h"

#include "tests/support/map_builder.h"

#include <benchmark/benchmark.h>

namespace {

// A map of many rooms in a row: hundreds of leafs, thousands of faces.
std::vector<uint8_t> many_rooms() {
    zsupport::MapBuilder b;
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(i) * 160;
        b.add_room({x, 0, 0}, {x + 128, 128, 128});
        b.add_box({x + 32, 32, 0}, {x + 64, 64, 24});
    }
    b.lighting(std::vector<uint8_t>(1 << 20, 100));
    return b.variant(zsupport::MapVariant::Bsp2).build();
}

const std::vector<uint8_t>& map_bytes() {
    static const std::vector<uint8_t> bytes = many_rooms();
    return bytes;
}

void BM_BspRead(benchmark::State& state) {
    const auto& bytes = map_bytes();
    for (auto _ : state) {
        auto map = zformats::bsp_read(bytes);
        benchmark::DoNotOptimize(map);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_BspRead);

void BM_DecompressAllRows(benchmark::State& state) {
    auto map = zformats::bsp_read(map_bytes());
    const auto leafs = static_cast<uint32_t>(map->models[0].vis_leafs);
    for (auto _ : state) {
        for (uint32_t i = 1; i <= leafs; ++i) {
            auto row = zformats::bsp_decompress_vis(map->visibility, map->leafs[i].vis_offset, leafs);
            benchmark::DoNotOptimize(row);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * leafs));
}
BENCHMARK(BM_DecompressAllRows);

} // namespace
