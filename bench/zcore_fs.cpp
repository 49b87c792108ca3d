// A game file found in a pack through the search path: the lookup every model, sound and map load starts
// with. The base game has its folder, two numbered packs and a pk3; the file sits in pak0, so the walk
// passes the later packs first.
#include "zcore/fs.h"

#include "tests/support/pack_writer.h"
#include "tests/support/zip_writer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Fixture {
    fs::path root;
    zcore::SearchPath sp;
    Fixture() {
        root = fs::temp_directory_path() / ("zorva-bench-fs-" + std::to_string(::getpid()));
        zsupport::PackWriter pak0, pak1;
        zsupport::ZipWriter pk3;
        for (int i = 0; i < 400; ++i) {
            pak0.file("progs/model" + std::to_string(i) + ".mdl", "m");
            pak1.file("maps/e" + std::to_string(i) + ".bsp", "b");
            pk3.stored("textures/tex" + std::to_string(i) + ".tga", "t");
        }
        pak0.file("sound/weapons/rocket1i.wav", "wav");
        write(root / "kx1/pak0.pak", pak0.build());
        write(root / "kx1/pak1.pak", pak1.build());
        write(root / "kx1/textures.pk3", pk3.build());
        sp.base_dir = root;
        zcore::fs_add_game_dir(sp, "kx1");
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_FsFindPackHit(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        auto hit = zcore::fs_find(f.sp.entries, "Sound\\Weapons\\rocket1i.wav");
        benchmark::DoNotOptimize(hit);
        if (!hit) state.SkipWithError("not found");
    }
}
BENCHMARK(BM_FsFindPackHit);

} // namespace
