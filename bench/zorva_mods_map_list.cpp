// The map list of a game directory of 100 maps of 4 MB each (loose files), as the menus build it.
#include "src/mods/map_list.h"

#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes a set of map files that differ in name and message text into a temporary directory, then
// times repeated list builds over that one directory. The files are written before the timed loop,
// so only the list build is measured. The size of the last list goes out as a counter.
std::vector<uint8_t> big_map(int n) {
    const std::string entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Map number " +
                                 std::to_string(n) +
                                 "\"\n}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 24\"\n}\n";
    std::vector<uint8_t> out(4u << 20, 0x55);
    // The text starts at byte 1,048,576 of 4,194,304, far past the 12 header bytes written below,
    // so the two never overlap.
    const int32_t version = 29, offset = 1 << 20, length = static_cast<int32_t>(entities.size());
    std::memcpy(out.data(), &version, 4);
    std::memcpy(out.data() + 4, &offset, 4);
    std::memcpy(out.data() + 8, &length, 4);
    std::memcpy(out.data() + offset, entities.data(), entities.size());
    return out;
}

void BM_MapListBuild100Maps(benchmark::State& state) {
    zsupport::TempDir t;
    for (int i = 0; i < 100; ++i) t.write("base/kx1/maps/m" + std::to_string(i) + ".bsp", big_map(i));
    // The root is the parent of kx1; the game directory's name is passed separately.
    const std::vector<std::filesystem::path> roots = {t / "base"};
    size_t count = 0;
    for (auto _ : state) count = zorva::mods::map_list_build(roots, "kx1").size();
    state.counters["maps"] = double(count);
}
BENCHMARK(BM_MapListBuild100Maps)->Unit(benchmark::kMillisecond);

} // namespace
