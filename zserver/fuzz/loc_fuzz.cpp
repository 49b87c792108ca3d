/*
 * Parses arbitrary bytes into a localisation table, checks the stored keys and values, then
 * translates both the raw input and a "$key" line for each entry, which must come back with its
 * line feed.
 */
#include "zserver/loc.h"

#include "tests/support/fuzz.h"
#include "zcore/game_text.h"

#include <string_view>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("\xEF\xBB\xBFkey = value\r\n// c = d\nq = \"a \\\" b\" rest\nu = x\\n\\t\\\\\n=\n"),
        text("a=b=c\n  \"k\" = \"open\n$x = caf\xC3\xA9\n\xFF\xFE = \\"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    zserver::LocTable table;
    // The flag follows the parity of the size, so adding one byte to an input switches the parser
    // to its other mode.
    zserver::loc_parse_text(input, size % 2 == 0, table.entries);
    for (const auto& [key, value] : table.entries) {
        ZORVA_FUZZ_CHECK(key.size() <= size * 3);
        ZORVA_FUZZ_CHECK(zcore::is_valid_utf8(value));
    }
    (void)zserver::loc_translate(table, input);
    for (const auto& [key, value] : table.entries) {
        std::string hit = zserver::loc_translate(table, "$" + key + "\n");
        ZORVA_FUZZ_CHECK(hit.size() >= 1 && hit.back() == '\n');
    }
    return 0;
}
