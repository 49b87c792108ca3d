// cbuf_execute over 100,000 short commands: cvar sets, basic commands and aliases.
#include "zcore/cvar.h"
#include "zui/commands.h"
#include "zui/exec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

// Swallows what the console sends to its error sink, so no real output is written during the
// timing.
class NullSink final : public zui::TextSink {
public:
    void write(std::string_view) override {}
};

// Separators alternate between newline and semicolon, so the parser meets both: "echo hi" with a
// count of 3 gives "echo hi\necho hi;echo hi\n". All commands have the same length, which the
// slicing in run() relies on.
std::string make_commands(std::string_view pattern, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s.append(pattern);
        s.push_back(i % 2 ? ';' : '\n');
    }
    return s;
}

void run(benchmark::State& state, std::string_view pattern, std::size_t slices = 10) {
    constexpr int kCommands = 100000;
    const std::string text = make_commands(pattern, kCommands);
    // The slice count must divide 100,000, or a slice would end inside a command. For "fire" the
    // text is 500,000 bytes and 20 slices give 25,000 bytes, which is 5,000 whole commands.
    const std::size_t slice = text.size() / slices; // at most 10,000 commands each
    zcore::CvarRegistry cvars;
    // Filler names, so that finding "sensitivity" is a lookup among a realistic number of cvars.
    for (int i = 0; i < 200; ++i) zcore::cvar_register(cvars, "bench_cvar_" + std::to_string(i), "0", 0);
    zcore::cvar_register(cvars, "sensitivity", "3", 0);
    zui::ConsoleHost host(cvars);
    NullSink sink;
    host.console.error_sink = &sink;
    zui::host_commands_register(host.commands);
    zcore::cbuf_add_text(host.command_buffer, "alias fire \"toggle sensitivity\"\n",
                         zcore::CmdOrigin::console);
    // Defines the alias before the timing starts, so that "fire" already resolves in the first
    // slice.
    zui::cbuf_execute(host);
    for (auto _ : state) {
        // One run takes at most kMaxCommandsPerRun commands; feed the text in slices below it, as a few
        // frames would.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = std::min(text.size(), at + slice);
            zcore::cbuf_add_text(host.command_buffer, std::string_view(text).substr(at, end - at),
                                 zcore::CmdOrigin::user_config);
            zui::cbuf_execute(host);
            at = end;
        }
        if (!host.command_buffer.empty() || host.run_overflow) state.SkipWithError("commands were dropped");
        // Drops the output gathered in this round so that it does not pile up over the rounds. The
        // assignment replaces the sink pointer as well, hence the next line.
        host.console = {};
        host.console.error_sink = &sink;
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
}

void BM_cbuf_execute_cvar_set(benchmark::State& state) {
    run(state, "sensitivity 2.5");
}
void BM_cbuf_execute_toggle(benchmark::State& state) {
    run(state, "toggle sensitivity");
}
void BM_cbuf_execute_alias(benchmark::State& state) {
    run(state, "fire", 20); // each alias runs two commands
}
void BM_cbuf_execute_echo(benchmark::State& state) {
    run(state, "echo hi");
}

BENCHMARK(BM_cbuf_execute_cvar_set)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cbuf_execute_toggle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cbuf_execute_alias)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cbuf_execute_echo)->Unit(benchmark::kMillisecond);

} // namespace
