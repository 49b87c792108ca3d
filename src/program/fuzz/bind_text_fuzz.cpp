// Configuration text as the binding commands read it: any bytes give bind pairs on real keys, a reset
// text that starts from "unbindall" and holds only lines of the input, and numbers within their range.
#include "src/program/key_commands.h"

#include "tests/support/fuzz.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("bind w +forward\r\nBind x \"\"say\"\"\r\n  alias a b\nbind\tq x\nbind MOUSE1\n"),
        text("bind \xe2\x80\x83 x\nbind \xff\xfe y\n\xc2\xa0"
             "bind z +jump\xc2\xa0\n"),
        text("007\n+255\n256\n-1\n99999999999999999999\n+\n"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const auto& [key, command] : zorva::program::bind_lines_parse(input)) {
        ZORVA_FUZZ_CHECK(key >= 0 && key <= 255);
        ZORVA_FUZZ_CHECK(command.size() <= size);
    }
    std::string reset = zorva::program::resetbinds_text(input);
    ZORVA_FUZZ_CHECK(reset.starts_with("unbindall\n"));
    ZORVA_FUZZ_CHECK(reset.size() <= size + 10 + std::count(input.begin(), input.end(), '\n') + 1);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i != input.size() && input[i] != '\n') continue;
        auto v = zorva::program::strict_u8_arg(input.substr(start, i - start));
        if (v) ZORVA_FUZZ_CHECK(*v <= 255);
        start = i + 1;
    }
    return 0;
}
