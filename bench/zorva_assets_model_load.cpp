// The model loader's own cost per model of a map load: the companion and skin lookups around the parse
// and the registration (the recording port does no upload).
#include "src/assets/model_load.h"

#include "tests/support/format_builders.h"
#include "tests/support/model_builders.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zorva_view/recording_model_port.h"

#include <benchmark/benchmark.h>

namespace {

using namespace zorva;

struct Folder {
    zsupport::TempDir dir;
    zcore::SearchPath fs;
    explicit Folder(bool with_md3) {
        zsupport::PackWriter w;
        w.file("progs/player.mdl", zsupport::build_mdl(zsupport::mdl_small_spec(40, 20)));
        if (with_md3)
            w.file("progs/player.md3", zsupport::build_md3(zsupport::md3_triangle_spec(20, 2)).bytes);
        dir.write("kx1/pak0.pak", w.build());
        fs = zcore::SearchPath(dir.path());
        (void)zcore::fs_add_game_dir(fs, "kx1");
    }
};

// A classic model with replacements on: three companion misses, then the classic upload.
void BM_ClassicModelWithReplacementsOn(benchmark::State& state) {
    Folder f(false);
    for (auto _ : state) {
        zsupport::RecordingModelPort port;
        benchmark::DoNotOptimize(assets::model_load_by_magic(f.fs, &port, "progs/player.mdl", true));
    }
}
BENCHMARK(BM_ClassicModelWithReplacementsOn)->Unit(benchmark::kMicrosecond);

// An MD3 replacement: its skin files and named pictures are all looked for, none found.
void BM_Md3ReplacementWithSkinSearch(benchmark::State& state) {
    Folder f(true);
    for (auto _ : state) {
        zsupport::RecordingModelPort port;
        benchmark::DoNotOptimize(assets::model_load_by_magic(f.fs, &port, "progs/player.mdl", true));
    }
}
BENCHMARK(BM_Md3ReplacementWithSkinSearch)->Unit(benchmark::kMicrosecond);

} // namespace
