// The command line and string-command messages: any argument list or byte run gives options or a
// refusal, and texts that stay within the input, never a crash.
#include "src/program/capture.h"
#include "src/program/mods_commands.h"
#include "src/program/options.h"
#include "src/program/paths.h"

#include "tests/support/fuzz.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("-fixedstep\n60\n-width\n+800\n-height\nabc\n-listen\n4\n-dedicated"),
        text("-FIXEDSTEP\n1e3\n-autoquit\nnan\n-port\n99999\n+map\ne1m1\n-game\nkx1"),
        text("\x04say hi\x00\x04\xff\xfe\x00\x05rest"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i)
        if (i == input.size() || input[i] == '\n') {
            args.emplace_back(input.substr(start, i - start));
            start = i + 1;
        }
    auto read = zorva::program::start_options_read(args);
    if (auto* o = std::get_if<zorva::program::StartOptions>(&read)) {
        if (o->fixed_step) ZORVA_FUZZ_CHECK(*o->fixed_step >= 0.001 && *o->fixed_step <= 1.0);
        ZORVA_FUZZ_CHECK(o->maxplayers.size() <= 2);
    }
    // The command line `game` starts again with: none of the old start-up commands, nothing made up.
    const std::vector<std::string> mod = {"-game", "foo"};
    const auto next = zorva::program::game_restart_args(args, mod, std::string_view("e1m1"));
    ZORVA_FUZZ_CHECK(next.size() <= args.size() + mod.size() + 2);
    ZORVA_FUZZ_CHECK(next.size() >= mod.size() + 2 && next[next.size() - 2] == "+map");
    for (std::size_t i = 0; i + mod.size() + 2 < next.size(); ++i) {
        ZORVA_FUZZ_CHECK(next[i].empty() || next[i][0] != '+');
        ZORVA_FUZZ_CHECK(next[i] != "-game");
    }
    std::size_t total = 0;
    for (const auto& t : zorva::program::stringcmd_split({data, size})) total += t.size();
    ZORVA_FUZZ_CHECK(total <= size * 3);

    // A frame of any size the bytes can describe gives one block of the fixed size.
    if (size >= 4) {
        uint32_t w = data[0] % 64 + 1, h = data[1] % 64 + 1;
        auto block = zorva::program::thumbnail_block({data + 2, size - 2}, w, h);
        ZORVA_FUZZ_CHECK(block.size() == zorva::program::kThumbBlockSize);
    }
    return 0;
}
