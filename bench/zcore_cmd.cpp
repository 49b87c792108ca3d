// cmd_parse_token over a 10 MB script, next to memchr over the same bytes; the command buffer running an
// alias-heavy configuration.
#include "zcore/cmd.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

// A mix of the program's text data: effect definitions, configuration lines, comments and quoted texts.
std::string make_script() {
    const std::string_view lines[] = {
        "effect TE_EXPLOSION\n{\n  count 64\n  type spark\n  color 0xff8000 0xffff00\n  size 2 4\n}\n",
        "bind \"MOUSE1\" \"+attack\" // fire\n",
        "seta r_bloom_intensity \"0.75\"\n",
        "/* block comment spanning\n   two lines */\n",
        "alias +zoom \"fov 30; sensitivity 2\"\n",
        "\"classname\" \"light\" \"origin\" \"128 -64 32\" \"light\" \"300\"\n",
    };
    std::string s;
    s.reserve(10u << 20);
    for (int i = 0; s.size() < (10u << 20); ++i) s.append(lines[i % 6].data(), lines[i % 6].size());
    return s;
}

const std::string& script() {
    static const std::string s = make_script();
    return s;
}

void BM_cmd_parse_token_10mb(benchmark::State& state) {
    const std::string& s = script();
    std::size_t tokens = 0;
    for (auto _ : state) {
        std::string_view rest = s;
        while (auto t = zcore::cmd_parse_token(rest)) {
            benchmark::DoNotOptimize(t->token.data());
            rest = t->rest;
            ++tokens;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
    state.counters["tokens"] = static_cast<double>(tokens / state.iterations());
}
BENCHMARK(BM_cmd_parse_token_10mb)->Unit(benchmark::kMillisecond);

void BM_memchr_10mb(benchmark::State& state) {
    const std::string& s = script();
    for (auto _ : state) {
        const void* p = std::memchr(s.data(), '\x01', s.size());
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_memchr_10mb)->Unit(benchmark::kMillisecond);

// memchr as a line splitter would call it: once per line break.
void BM_memchr_lines_10mb(benchmark::State& state) {
    const std::string& s = script();
    for (auto _ : state) {
        const char* p = s.data();
        const char* end = p + s.size();
        while (const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            p = static_cast<const char*>(nl) + 1;
            benchmark::DoNotOptimize(p);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_memchr_lines_10mb)->Unit(benchmark::kMillisecond);

} // namespace

// An alias-heavy configuration: `lines` commands, every one of them an alias whose text holds three
// commands, one of them a second alias. Each expansion puts text in front of everything still queued,
// as the executors do, so the cost of one expansion must not grow with the pending text.
void BM_cbuf_alias_config(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    std::string config;
    for (std::size_t i = 0; i < lines; ++i) config += i % 4 == 3 ? "sensitivity 3\n" : "+fire\n";
    const std::string_view fire = "impulse 7; +attack; -fire";
    const std::string_view release = "-attack";
    std::size_t expansions = 0, commands = 0;
    for (auto _ : state) {
        zcore::CommandBuffer buffer;
        zcore::cbuf_add_text(buffer, config, zcore::CmdOrigin::user_config);
        while (auto command = zcore::cbuf_next_command(buffer)) {
            ++commands;
            std::string_view text = command->text;
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
            if (text == "+fire" || text == "-fire") {
                zcore::cbuf_insert_front(buffer, text == "+fire" ? fire : release, command->origin);
                ++expansions;
            }
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.counters["expansions"] = static_cast<double>(expansions / state.iterations());
    state.counters["commands"] = static_cast<double>(commands / state.iterations());
}
BENCHMARK(BM_cbuf_alias_config)->Arg(1000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);
