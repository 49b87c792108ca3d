// File lookups through the search path, the step every model, sound and map load starts with, beside a
// plain hash-map probe of a lower-cased key. The base game has its folder (with loose files in a few
// subfolders), two numbered packs and a pk3: a hit in pak0 passes the later packs first, and a miss
// passes every entry, the folder included.
#include "zcore/fs.h"

#include "tests/support/pack_writer.h"
#include "tests/support/zip_writer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Fixture {
    fs::path root;
    zcore::SearchPath sp;
    std::unordered_map<std::string, int, ViewHash, std::equal_to<>> plain;
    Fixture() {
        root = fs::temp_directory_path() / ("zorva-bench-fs-" + std::to_string(::getpid()));
        zsupport::PackWriter pak0, pak1;
        zsupport::ZipWriter pk3;
        for (int i = 0; i < 400; ++i) {
            pak0.file("progs/model" + std::to_string(i) + ".mdl", "m");
            pak1.file("maps/e" + std::to_string(i) + ".bsp", "b");
            pk3.stored("textures/tex" + std::to_string(i) + ".tga", "t");
            plain.emplace("progs/model" + std::to_string(i) + ".mdl", i);
        }
        pak0.file("sound/weapons/rocket1i.wav", "wav");
        plain.emplace("sound/weapons/rocket1i.wav", 1);
        write(root / "kx1/pak0.pak", pak0.build());
        write(root / "kx1/pak1.pak", pak1.build());
        write(root / "kx1/textures.pk3", pk3.build());
        for (int i = 0; i < 50; ++i) {
            write(root / "kx1/maps" / ("loose" + std::to_string(i) + ".ent"), {'e'});
            write(root / "kx1/Sound/Misc" / ("s" + std::to_string(i) + ".wav"), {'w'});
        }
        write(root / "kx1/config.cfg", {'c'});
        sp.base_dir = root;
        if (!zcore::fs_add_game_dir(sp, "kx1")) std::abort();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_FsFindPackHit(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto hit = zcore::fs_find(f.sp.entries, "Sound\\Weapons\\rocket1i.wav");
        benchmark::DoNotOptimize(hit);
        if (!hit) state.SkipWithError("not found");
    }
}
BENCHMARK(BM_FsFindPackHit);

void BM_FsFindMiss(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto hit = zcore::fs_find(f.sp.entries, "maps/e1m1.lit");
        benchmark::DoNotOptimize(hit);
        if (hit) state.SkipWithError("found");
    }
}
BENCHMARK(BM_FsFindMiss);

// The same miss with a name as long as the hit's, so the two differ only in where the walk ends.
void BM_FsFindMissLong(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto hit = zcore::fs_find(f.sp.entries, "Sound\\Weapons\\rocket1x.wav");
        benchmark::DoNotOptimize(hit);
        if (hit) state.SkipWithError("found");
    }
}
BENCHMARK(BM_FsFindMissLong);

void BM_FsFindDiskHit(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto hit = zcore::fs_find(f.sp.entries, "sound/misc/s7.wav");
        benchmark::DoNotOptimize(hit);
        if (!hit) state.SkipWithError("not found");
    }
}
BENCHMARK(BM_FsFindDiskHit);

void BM_PackContains(benchmark::State& state) {
    Fixture& f = fixture();
    const zcore::PackArchive& pak0 = *f.sp.entries[1].pack();
    for (auto _ : state) {
        bool found = zcore::pack_contains(pak0, "Sound/Weapons/Rocket1i.wav");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PackContains);

// What the targets are measured against: one probe of a std::unordered_map with a key of the same
// length that needs no folding.
void BM_HashMapProbe(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string key = "sound/weapons/rocket1i.wav";
    for (auto _ : state) {
        auto it = f.plain.find(std::string_view(key));
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_HashMapProbe);

} // namespace
