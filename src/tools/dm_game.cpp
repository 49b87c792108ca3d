// Adds the deathmatch demo to a game folder, for timing it in the built program as a player does:
// <folder>/kx1/pak1.pak with "dm.dem" (eight players, rockets, explosions, the HUD; tests/support/
// zorva_program/dm_demo.h), the real-sized map it plays on and its models. The folder's own pak0.pak (the
// sample folder's) gives the palette, the console characters and the game program.
// Usage: zorva_dm_game <folder> [blocks]   (blocks: how many frames the demo lasts under timedemo)
#include "tests/support/pack_writer.h"
#include "tests/support/zorva_program/dm_demo.h"
#include "tests/support/zrender/real_map.h"

#include "zcore/fs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zorva_dm_game <folder> [blocks]\n");
        return 2;
    }
    zsupport::DmDemo demo;
    if (argc == 3) {
        char* end = nullptr;
        const long blocks = std::strtol(argv[2], &end, 10);
        if (*end != 0 || blocks < 1 || blocks > 100000) {
            std::fprintf(stderr, "zorva_dm_game: blocks must be 1 to 100000, not \"%s\"\n", argv[2]);
            return 2;
        }
        demo.blocks = static_cast<int>(blocks);
    }
    zsupport::PackWriter pak;
    for (auto& [name, bytes] : zsupport::dm_demo_files(demo, zsupport::real_map().builder.build()))
        pak.file(name, bytes);
    auto written = zcore::write_file_mkdirs(std::filesystem::path(argv[1]) / "kx1" / "pak1.pak", pak.build());
    if (!written) {
        std::fprintf(stderr, "zorva_dm_game: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
