// The Load Game page's list of 200 saves with their thumbnails: the first build reads every save and
// thumbnail and uploads the pictures; a reopened page reads the saves again but only the thumbnails' file
// times, and uploads nothing.
#include "src/host/save_list.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zserver/save_rig.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fmt/format.h>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace zorva::host;

// Takes the place of the texture upload: ids count up from 1 and create never fails. made is
// therefore also the number of textures created; update leaves it alone.
class NullThumbnails final : public ThumbnailPort {
public:
    std::optional<ThumbnailTexture> create(std::string_view) override { return ++made; }
    bool update(ThumbnailTexture, std::string_view) override { return true; }
    ThumbnailTexture made = 0;
};

void write(const fs::path& p, std::string_view bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // write returns. The length is passed because thumbnails hold zero bytes.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A save with a player block of the size a real game writes.
std::string save_text() {
    zsupport::HandSave s;
    s.block(
        {{"killed_monsters", "3"}, {"total_monsters", "40"}, {"found_secrets", "1"}, {"total_secrets", "6"}});
    s.block({{"message", "The Slipgate Complex"}, {"sounds", "6"}});
    std::vector<std::pair<std::string, std::string>> player;
    for (int i = 0; i < 60; ++i) player.emplace_back(fmt::format("field{}", i), fmt::format("{}.5", i));
    player.emplace_back("health", "100");
    s.block(player);
    for (int e = 0; e < 300; ++e)
        s.block({{"classname", "monster_army"}, {"origin", "1 2 3"}, {"health", "30"}});
    return s.text();
}

struct Folder {
    zsupport::TempDir t;
    // Built from t, so it must be declared after it.
    fs::path dir = t / "kx1";
    explicit Folder(int count) {
        fs::create_directories(dir);
        const std::string save = save_text();
        std::string thumb(kThumbnailBytes, '\x40');
        // The explicit length of 8 keeps the zero bytes, at which a plain literal would be cut.
        // Eight bytes replace eight, so the size stays kThumbnailBytes.
        thumb.replace(0, 8, std::string("ZTHB\xa0\x00\x5a\x00", 8));
        for (int i = 0; i < count; ++i) {
            write(dir / fmt::format("s{}.sav", i), save);
            write(dir / fmt::format("s{}.thumb", i), thumb);
        }
    }
};

int save_count() {
    // Only the variable's presence is tested, so a value of 0 also selects 10 saves.
    return std::getenv("ZORVA_BENCH_SMOKE") ? 10 : 200;
}

// Port and cache are made anew in each pass, so no thumbnail is remembered. The files stay the
// same and may come from the system's file cache.
void BM_SaveListColdWithThumbnails(benchmark::State& state) {
    Folder f(save_count());
    for (auto _ : state) {
        NullThumbnails port;
        ThumbnailCache cache;
        SaveListInputs in{f.dir, {}, "kx1", SaveListPage::load, &port};
        benchmark::DoNotOptimize(save_list_entries_build(in, cache));
    }
}
BENCHMARK(BM_SaveListColdWithThumbnails)->Unit(benchmark::kMillisecond);

void BM_SaveListWarm(benchmark::State& state) {
    Folder f(save_count());
    NullThumbnails port;
    ThumbnailCache cache;
    SaveListInputs in{f.dir, {}, "kx1", SaveListPage::load, &port};
    save_list_entries_build(in, cache);
    for (auto _ : state) benchmark::DoNotOptimize(save_list_entries_build(in, cache));
    // Includes the creates of the untimed first build, so warm passes that upload nothing leave it
    // at that build's count.
    state.counters["uploads"] = static_cast<double>(port.made);
}
BENCHMARK(BM_SaveListWarm)->Unit(benchmark::kMillisecond);

} // namespace
