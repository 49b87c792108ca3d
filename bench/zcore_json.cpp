// The JSON reader and writer over a statistics-like document of 20,000 maps (about 9 MB).
#include "zcore/json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string& document() {
    static const std::string text = [] {
        zcore::JsonPairs maps;
        for (int i = 0; i < 20000; ++i) {
            zcore::JsonPairs e;
            e.emplace_back("kills", zcore::JsonValue(double(i % 97)));
            e.emplace_back("total_kills", zcore::JsonValue(120.0));
            e.emplace_back("best_time", zcore::JsonValue(83.46 + i * 0.01));
            e.emplace_back("title", zcore::JsonValue("The Slipgate Complex \\ \"e1m1\""));
            zcore::JsonArray pb;
            for (int k = 0; k < 4; ++k) pb.emplace_back(double(k) * 12.25 + i);
            e.emplace_back("pb_any", zcore::JsonValue(std::move(pb)));
            maps.emplace_back("map" + std::to_string(i), zcore::JsonValue(std::move(e)));
        }
        zcore::JsonPairs root{{"version", zcore::JsonValue(1.0)},
                              {"maps", zcore::JsonValue(std::move(maps))}};
        std::string out;
        zcore::json_write_value(zcore::JsonValue(std::move(root)), out, 0);
        return out;
    }();
    return text;
}

void BM_JsonParse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto v = zcore::json_parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

void BM_JsonWrite(benchmark::State& state) {
    const std::string& text = document();
    auto v = zcore::json_parse(text);
    std::string out;
    for (auto _ : state) {
        out.clear();
        zcore::json_write_value(*v, out, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_JsonWrite)->Unit(benchmark::kMillisecond);

} // namespace
