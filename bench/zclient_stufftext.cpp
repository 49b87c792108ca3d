// The stufftext filter over floods of add-on lines as a server sends them, in messages of about 1 KB:
// sticky bombs with ever new numbers (the list a server could grow without end), portal ends over every
// pair and end, a mix of the other effect lines, and plain command text for comparison. Every iteration
// feeds the whole flood to a state whose lists start empty; the figure to read is the time per line.
#include "zclient/stufftext.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace {

using namespace zclient;

// Cuts the text into messages of at most 1024 bytes, as the parser hands them over.
std::vector<std::string> messages_of(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size(); at += 1024) out.push_back(text.substr(at, 1024));
    return out;
}

void run_flood(benchmark::State& state, const std::string& text, size_t lines) {
    const std::vector<std::string> messages = messages_of(text);
    ClientState s = client_state_new();
    for (auto _ : state) {
        state.PauseTiming();
        s.hooks.clear();
        s.sticky_bombs.clear();
        s.cables.clear();
        s.portal_ends.clear();
        s.events.clear();
        state.ResumeTiming();
        for (const std::string& m : messages) cl_filter_stufftext(s, m);
        benchmark::DoNotOptimize(s.sticky_bombs.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["sticky_bombs"] = static_cast<double>(s.sticky_bombs.size());
    state.counters["portal_ends"] = static_cast<double>(s.portal_ends.size());
}

// state.range(0) sticky lines, each for a bomb number not seen before.
void BM_StickyFlood(benchmark::State& state) {
    const auto lines = static_cast<size_t>(state.range(0));
    std::string text;
    for (size_t i = 0; i < lines; ++i)
        text += fmt::format("//vem_sticky {} 12.5 -40 {}\n", 1000 + i, i % 512);
    run_flood(state, text, lines);
}
BENCHMARK(BM_StickyFlood)->Arg(1000)->Arg(142000)->Unit(benchmark::kMillisecond);

// Placed ends for every pair and end number a line can name, then the same again.
void BM_PortalFlood(benchmark::State& state) {
    std::string text;
    size_t lines = 0;
    for (int round = 0; round < 2; ++round)
        for (int pair = 0; pair < 256; ++pair)
            for (int end = 0; end < 256; end += 4) {
                text += fmt::format("//vem_portal {} {} 1 2 3 0 0 1 0 1 0\n", pair, end);
                ++lines;
            }
    run_flood(state, text, lines);
}
BENCHMARK(BM_PortalFlood)->Unit(benchmark::kMillisecond);

// Hooks and cables for every key, rails and hit-stops between them.
void BM_MixedAddonLines(benchmark::State& state) {
    std::string text;
    size_t lines = 0;
    for (int i = 0; i < 20000; ++i) {
        int key = i % 256;
        text += fmt::format("//vem_hook {} {} 10 20 30\n", key, 1 + i % 3);
        text += fmt::format("//vem_cable {} 1 {} 1 2 3 4 5 6 7 8 9 100 10 11 12\n", key, i % 2);
        text += "//vem_rail 5 1 1 2 3 4 5 6 7 8 9 10 11 12\n";
        text += "//vem_hitstop 1 40 2 35\n";
        lines += 4;
    }
    run_flood(state, text, lines);
}
BENCHMARK(BM_MixedAddonLines)->Unit(benchmark::kMillisecond);

void BM_CommandLines(benchmark::State& state) {
    std::string text;
    size_t lines = 0;
    for (int i = 0; i < 50000; ++i) {
        text += fmt::format("echo line {}\n", i);
        ++lines;
    }
    run_flood(state, text, lines);
}
BENCHMARK(BM_CommandLines)->Unit(benchmark::kMillisecond);

} // namespace
