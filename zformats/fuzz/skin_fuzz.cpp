// Skin files from the mutator against a model's surface names taken from the same input: the first byte
// says how many of the next lines are surface names. Any text gives assignments that name each surface,
// or nothing, never a crash.
#include "tests/support/fuzz.h"
#include "zformats/skin.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("\x02head\nbody\nhead,models/h.tga\nbody,models/b.tga\n"),
        text("\x01gun\r\ngun,\r\ntag_flash,x\n"),
        text("\x03"
             "a\nb\nc\n\"a\",t1\nb , t2\n\nc,t3,extra\n"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t wanted = data[0] % 8;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> names;
    while (names.size() < wanted && !rest.empty()) {
        const size_t nl = rest.find('\n');
        names.emplace_back(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    auto r = zformats::skin_file_parse(rest, names);
    if (!r) return 0;
    // A file that fits names only surfaces of the model, and each of them.
    const std::set<std::string> model(names.begin(), names.end());
    std::set<std::string> named;
    for (const auto& a : *r) {
        ZORVA_FUZZ_CHECK(model.count(a.surface) == 1);
        named.insert(a.surface);
    }
    ZORVA_FUZZ_CHECK(named == model);
    return 0;
}
