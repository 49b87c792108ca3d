// Adds the deathmatch demo to a game folder, for timing it in the built program as a player does:
// <folder>/kx1/pak1.pak with "dm.dem" (eight players, rockets, explosions, the HUD; tests/support/
// zorva_program/dm_demo.h), the real-sized map it plays on and its models. The folder's own pak0.pak (the
// sample folder's) gives the palette, the console characters and the game program. With --large the
// match is played on the large lit arena of tests/support/zrender/large_map.h (as "dm.dem" on "maps/dm.bsp"
// still), its players running wider rings; with --large --novis that arena has no visibility rows, as many
// community maps come.
// Usage: zorva_dm_game [--large [--novis]] <folder> [blocks]   (blocks: how many frames the demo lasts
// under timedemo)
#include "tests/support/pack_writer.h"
#include "tests/support/zorva_program/dm_demo.h"
#include "tests/support/zrender/large_map.h"
#include "tests/support/zrender/real_map.h"

#include "zcore/fs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

int main(int argc, char** argv) {
    const bool large = argc > 1 && std::string_view(argv[1]) == "--large";
    if (large) --argc, ++argv;
    const bool novis = large && argc > 1 && std::string_view(argv[1]) == "--novis";
    if (novis) --argc, ++argv;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zorva_dm_game [--large [--novis]] <folder> [blocks]\n");
        return 2;
    }
    zsupport::DmDemo demo;
    if (large) demo.half_extent = 0.88f * zsupport::kLargeMapHalf;
    if (argc == 3) {
        char* end = nullptr;
        const long blocks = std::strtol(argv[2], &end, 10);
        if (*end != 0 || blocks < 1 || blocks > 100000) {
            std::fprintf(stderr, "zorva_dm_game: blocks must be 1 to 100000, not \"%s\"\n", argv[2]);
            return 2;
        }
        demo.blocks = static_cast<int>(blocks);
    }
    std::vector<uint8_t> map;
    if (large) {
        zsupport::LargeMapSpec spec;
        for (int p = 0; p < demo.players; ++p) spec.clear_rings.push_back(zsupport::dm_demo_ring(demo, p));
        spec.visibility = !novis;
        map = zsupport::large_dm_map(spec).bytes;
    } else {
        map = zsupport::real_map().builder.build();
    }
    zsupport::PackWriter pak;
    for (auto& [name, bytes] : zsupport::dm_demo_files(demo, std::move(map))) pak.file(name, bytes);
    auto written = zcore::write_file_mkdirs(std::filesystem::path(argv[1]) / "kx1" / "pak1.pak", pak.build());
    if (!written) {
        std::fprintf(stderr, "zorva_dm_game: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
