// console_print of 1 MB of mixed text with SGR colour codes, line by line and in one call.
#include "zui/console.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Takes the place of a real error stream, so that the benchmarks time the console and not the
// terminal.
class NullSink final : public zui::TextSink {
public:
    void write(std::string_view) override {}
};

// Repeats the seven sample lines until at least 1,048,576 bytes are gathered. The last line is
// kept whole, so the total can run over by less than one line; callers therefore sum the real
// sizes for their byte counts.
std::vector<std::string> make_lines() {
    const std::string_view parts[] = {
        "Loading \x1b[1;32mmaps/e1m1.bsp\x1b[0m (42 entities)\n",
        "\x1b[33mwarning:\x1b[0m model progs/player.mdl has no skin 3\n",
        "]map e1m1\n",
        "\x1b[38;5;196merror\x1b[0m: couldn't exec autoexec.cfg\n",
        "Player \x02joined the game with a long name that wraps past the line width of the console\n",
        "\x1b[48;2;20;40;60m\x1b[97m status \x1b[0m fps 144 \t ping 12\n",
        "caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 text\n",
    };
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (int i = 0; total < (1u << 20); ++i) {
        lines.emplace_back(parts[i % 7]);
        total += lines.back().size();
    }
    return lines;
}

// A fresh console each time: the first megabyte also pays for allocating the rings.
void BM_console_print_fresh_console_1mb(benchmark::State& state) {
    const auto lines = make_lines();
    std::size_t bytes = 0;
    for (const auto& l : lines) bytes += l.size();
    NullSink sink;
    for (auto _ : state) {
        // Construction and destruction fall inside the timed region, which is what sets this case
        // apart from the warm one below.
        zui::Console con;
        con.error_sink = &sink;
        for (const auto& l : lines) zui::console_print(con, l);
        benchmark::DoNotOptimize(con.modern_lines.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_console_print_lines_1mb(benchmark::State& state) {
    const auto lines = make_lines();
    std::size_t bytes = 0;
    for (const auto& l : lines) bytes += l.size();
    NullSink sink;
    // One console for the whole run, as in the program: its rings are full after the first megabyte.
    zui::Console con;
    con.error_sink = &sink;
    // Untimed first pass: it fills the rings, so the loop measures the steady state in which new
    // lines displace old ones.
    for (const auto& l : lines) zui::console_print(con, l);
    for (auto _ : state) {
        for (const auto& l : lines) zui::console_print(con, l);
        benchmark::DoNotOptimize(con.modern_lines.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Prints the same bytes as the line-by-line case, joined into one string, so the difference
// between the two results is the cost of splitting the text over many calls.
void BM_console_print_one_call_1mb(benchmark::State& state) {
    std::string text;
    for (const auto& l : make_lines()) text += l;
    NullSink sink;
    zui::Console con;
    con.error_sink = &sink;
    // Fills the rings before the timing, as in the line-by-line case, to keep the two comparable.
    zui::console_print(con, text);
    for (auto _ : state) {
        zui::console_print(con, text);
        benchmark::DoNotOptimize(con.modern_lines.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_console_print_lines_1mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_console_print_one_call_1mb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_console_print_fresh_console_1mb)->Unit(benchmark::kMillisecond);

} // namespace
