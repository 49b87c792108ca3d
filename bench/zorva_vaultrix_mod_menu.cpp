// One keystroke on the mods page's filter over 5000 rows: the whole list is scored again and reordered.
#include "src/mods/vaultrix/mod_menu.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

using namespace zorva;

// The rows are applied once, before the timing, with one zero in the second vector for each of
// them.
void BM_ModsFilterKeystroke5000(benchmark::State& state) {
    std::vector<mods::ModEntry> list;
    for (int i = 0; i < 5000; ++i) {
        mods::ModEntry e;
        e.name = fmt::format("castle_{:04}", i);
        e.title = fmt::format("The Castle of Hollow Echoes, part {}", i);
        list.push_back(std::move(e));
    }
    vaultrix::ModMenuState s;
    vaultrix::ArchiveClient archive;
    vaultrix::mods_stats_apply(s, std::move(list), std::vector<int64_t>(5000, 0), "kx1");
    vaultrix::MenuEffects effects;
    for (auto _ : state) {
        // Put back before every key, so each pass handles the same keystroke on the same three
        // letters instead of a filter that keeps growing.
        s.mods_view.filter = "cas";
        vaultrix::modmenu_key(s, archive, vaultrix::ModMenuList::mods, 'e', effects);
        // Emptied so that effects do not pile up across passes.
        effects.clear();
        benchmark::DoNotOptimize(s.mods_view.filtered.data());
    }
}
BENCHMARK(BM_ModsFilterKeystroke5000)->Unit(benchmark::kMillisecond);

} // namespace
