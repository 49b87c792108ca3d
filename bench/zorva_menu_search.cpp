// The settings search, once per keystroke (target: at most 2 ms each): every prefix of
// "reflection strength" typed in turn, and a 40-character query built to make an acronym walk try many
// choices.
#include "src/menu/menu_search.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_SearchEveryPrefix(benchmark::State& state) {
    const std::string query = "reflection strength";
    for (auto _ : state) {
        for (std::size_t n = 1; n <= query.size(); ++n) {
            auto results = zorva::menu::settings_search(std::string_view(query).substr(0, n), false);
            benchmark::DoNotOptimize(results.data());
        }
    }
}
BENCHMARK(BM_SearchEveryPrefix)->Unit(benchmark::kMillisecond);

// Letters that start many words of the labels, none of them a whole word, and no blank: every entry goes
// through the whole-query test and the acronym walk.
void BM_SearchAdversarialAcronym(benchmark::State& state) {
    std::string query;
    while (query.size() < 40) query += "sseer";
    query.resize(40);
    for (auto _ : state) {
        auto results = zorva::menu::settings_search(query, true);
        benchmark::DoNotOptimize(results.data());
    }
}
BENCHMARK(BM_SearchAdversarialAcronym)->Unit(benchmark::kMillisecond);

// The walk alone on a text of 120 word starts: bounded by query x text steps.
void BM_AcronymWalk(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 120; ++i) text += "a ";
    const std::string query = std::string(39, 'a') + "b";
    for (auto _ : state) benchmark::DoNotOptimize(zorva::menu::search_acronym_match(query, text));
}
BENCHMARK(BM_AcronymWalk);

} // namespace
