// Particle script reading: a megabyte of generated effectinfo text and of block config, each loaded
// into a fresh library (bytes per second); and the host's whole reload step with the built-in set.
#include "zpart/effects.h"
#include "zpart/file_source.h"
#include "zpart/resolve.h"
#include "zpart/scripts.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <string>

namespace {

constexpr std::size_t kTextBytes = 1 << 20;

// Effects of a few hundred names (so duplicates chain), each with a spread of keywords.
std::string effectinfo_text() {
    std::string t;
    for (int i = 0; t.size() < kTextBytes; ++i) {
        t += fmt::format("effect TE_FX{}\n", i % 400);
        t +=
            fmt::format("count {}\ntype {}\ncolor 0x{:06x} 0x202020\nsize 1 {}\nalpha 0 256 {}\n", i % 17 + 1,
                        i % 3 ? "smoke" : "spark", i * 2654435761u % 0xFFFFFF, i % 5 + 2, i % 300 + 10);
        t += fmt::format("tex {} {}\nvelocityjitter 16 16 {}\ngravity 0.{}\nairfriction 2\n", i % 64,
                         i % 64 + 4, i % 40, i % 9);
        t += "// tuning\nbounce 1.5\nlightradius 120\nlightcolor 1 0.5 0.2\n\n";
    }
    return t;
}

std::string block_text() {
    std::string t;
    for (int i = 0; t.size() < kTextBytes; ++i) {
        t += fmt::format("r_part {}fx{}\n{{\n", i % 7 == 0 ? "+" : "", i % 2000);
        t += fmt::format("\ttexture particles/fx{}\n\tcount {} 3\n\tdie 0.{} 1.{}\n\trgb {} 100 50\n", i % 11,
                         i % 13 + 1, i % 9, i % 7, i % 255);
        t += fmt::format("\tscale {} {}\n\tvelwrand 40 40 {}\n\tgravity {}\n\tblend add\n\tatlas 4 {} {}\n",
                         i % 6 + 1, i % 6 + 3, i % 50, i % 800, i % 16, i % 16 + 2);
        t += fmt::format("\tassoc fx{}\n\tsound weapons/hit{}.wav vol=0.7 attn=1\n}}\n", (i + 1) % 2000,
                         i % 5);
    }
    t += "r_partredirect TE_GUNSHOT fx1\nr_effect progs/missile.mdl fx2 1\n";
    return t;
}

void BM_effectinfo(benchmark::State& state) {
    const std::string text = effectinfo_text();
    for (auto _ : state) {
        zpart::EffectLibrary lib;
        lib.render_options = {1, true, true, 1};
        zpart::effectinfo_parse(lib, "effectinfo", text, false, std::nullopt);
        benchmark::DoNotOptimize(lib.effects.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_effectinfo)->Unit(benchmark::kMillisecond);

void BM_block_config(benchmark::State& state) {
    const std::string text = block_text();
    for (auto _ : state) {
        zpart::EffectLibrary lib;
        lib.render_options = {1, true, true, 1};
        zpart::part_read_config_text(lib, "bench", text, false);
        benchmark::DoNotOptimize(lib.effects.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_block_config)->Unit(benchmark::kMillisecond);

class BuiltinOnly final : public zpart::FileSource {
public:
    std::optional<std::vector<uint8_t>> load(std::string_view path) override {
        if (path == zpart::kBuiltinConfigPath) {
            auto t = zpart::part_builtin_vem_enhanced();
            return std::vector<uint8_t>(t.begin(), t.end());
        }
        if (path == "gfx/palette.lmp") return std::vector<uint8_t>(768, 7);
        return std::nullopt;
    }
};

// One reload as the host runs it when the key changed: the built-in set, the palette, the reset and
// the default effects (the key alternates so that every iteration reloads).
void BM_reload_step(benchmark::State& state) {
    BuiltinOnly files;
    zpart::EffectLibrary lib;
    zpart::ParticleSystem system = zpart::part_system_new({});
    zpart::ReloadState reload;
    zpart::ReloadInputs in;
    in.enhanced = true;
    std::vector<std::string> messages;
    int n = 0;
    for (auto _ : state) {
        in.options = {static_cast<float>(n++ % 2), true, true, 1};
        bool done = zpart::part_reload_step(reload, lib, system, in, files, messages);
        benchmark::DoNotOptimize(done);
    }
}
BENCHMARK(BM_reload_step)->Unit(benchmark::kMicrosecond);

} // namespace
