// The translation tables: their one-time construction from a full-size set of catalogs (1332 keys in
// five base catalogs translated into fr, de, it, es, ru, and 60 language files repeating every key, about
// 6 MB, as the program carries once every language is translated), one lookup, and their memory against
// the size of the texts. The catalogs the program carries today are measured beside them.
#include "zcore/catalog.h"
#include "zcore/lang.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

constexpr int kKeys = 1332;

// Keys of the program's kinds: short labels, help sentences with placeholders, console lines.
std::string key_text(int k) {
    switch (k % 4) {
    case 0:
        return fmt::format("Label {}", k);
    case 1:
        return fmt::format("Shows the {} setting of the view, in whole steps; {} keeps it off", k, "{}");
    case 2:
        return fmt::format("Couldn't load {} ({}): {}", k, "{}", "{}");
    default:
        return fmt::format("Row {} Settings", k);
    }
}

struct FullSet {
    std::vector<std::string> texts; // five base catalogs, then the 60 language files
    std::vector<std::string> keys;
    std::vector<zcore::CatalogSource> base, files;
    std::size_t bytes = 0;

    FullSet() {
        static constexpr const char* kBase[] = {"menu.txt", "tooltips.txt", "ui.txt", "hud.txt",
                                                "console.txt"};
        const auto table = zcore::lang_table();
        for (int k = 0; k < kKeys; ++k) keys.push_back(key_text(k));
        texts.resize(5 + 60);
        for (int k = 0; k < kKeys; ++k) {
            std::string& t = texts[static_cast<std::size_t>(k * 5 / kKeys)];
            t += "@ " + keys[k] + "\r\n";
            for (uint8_t l = 1; l <= 5; ++l)
                t += fmt::format("{} {} (translated)\r\n", table[l].code, keys[static_cast<std::size_t>(k)]);
        }
        for (uint8_t l = 6; l < zcore::kLangCount; ++l) {
            std::string& t = texts[5 + l - 6];
            for (const std::string& key : keys)
                t += fmt::format("@ {}\r\n{} {} (in {})\r\n", key, table[l].code, key, table[l].key);
        }
        for (const std::string& t : texts) bytes += t.size();
        for (std::size_t i = 0; i < 5; ++i) base.push_back({kBase[i], texts[i]});
        for (uint8_t l = 6; l < zcore::kLangCount; ++l) files.push_back({"language", texts[5 + l - 6], l});
    }
};

const FullSet& full_set() {
    static const FullSet set;
    return set;
}

void BM_lang_build_all_languages(benchmark::State& state) {
    const FullSet& set = full_set();
    std::size_t memory = 0;
    for (auto _ : state) {
        zcore::LangCatalog catalog = zcore::lang_catalog_compile(set.base, set.files);
        memory = catalog.memory_bytes();
        benchmark::DoNotOptimize(catalog.key_count());
    }
    state.counters["text_MB"] = static_cast<double>(set.bytes) / 1e6;
    state.counters["tables_MB"] = static_cast<double>(memory) / 1e6;
    // The texts stay (they are carried in the program) and the tables come on top of them.
    state.counters["memory_x_text"] =
        static_cast<double>(set.bytes + memory) / static_cast<double>(set.bytes);
}
BENCHMARK(BM_lang_build_all_languages)->Unit(benchmark::kMillisecond);

// One lookup of the shown language (the program shows one at a time), over all its keys in turn.
void BM_lang_lookup(benchmark::State& state) {
    const FullSet& set = full_set();
    static const zcore::LangCatalog catalog = zcore::lang_catalog_compile(set.base, set.files);
    const auto language = static_cast<uint8_t>(state.range(0));
    std::size_t i = 0, found = 0;
    for (auto _ : state) {
        const auto t = catalog.find(language, set.keys[i]);
        found += t.has_value();
        benchmark::DoNotOptimize(t);
        if (++i == set.keys.size()) i = 0;
    }
    if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a lookup missed");
}
BENCHMARK(BM_lang_lookup)->Arg(1)->Arg(22)->Arg(51);

// The process-wide lookup over the catalogs the program carries, as every shown text pays it.
void BM_lang_translate_carried(benchmark::State& state) {
    (void)zcore::lang_lookup(1, "Back");
    for (auto _ : state) benchmark::DoNotOptimize(zcore::lang_lookup(1, "Back"));
    const zcore::LangCatalog& c = zcore::lang_catalogs_init();
    std::size_t text = 0;
    for (const auto& s : zcore::lang_builtin_base_catalogs()) text += s.text.size();
    for (const auto& s : zcore::lang_builtin_language_catalogs()) text += s.text.size();
    state.counters["text_MB"] = static_cast<double>(text) / 1e6;
    state.counters["memory_x_text"] =
        text ? static_cast<double>(text + c.memory_bytes()) / static_cast<double>(text) : 0.0;
}
BENCHMARK(BM_lang_translate_carried);

} // namespace
