/*
 * Parses arbitrary bytes as JSON and, when that succeeds, writes the value, parses the result and
 * writes it again, requiring both written texts to match.
 */
#include "zcore/json.h"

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
        text("{\"version\": 1, \"maps\": {\"e1m1\": {\"kills\": 3, \"pb_any\": [0, 83.46, 0, 0]}}}"),
        text("[1e400, -0, +5, .5, 5., \"\\u00e9\\ud800\", true, false, null, {}]"),
        text("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
             "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"),
        text("{\"a\": {\"b\": [\"\\t\\\"\\\\\\/\\q\", 123456789012345678901234567890]}, \"a\": 2}"),
    };
});

} // namespace

// What the writer makes the reader takes back to the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto value = zcore::json_parse(input);
    // Rejected input is an ordinary outcome; from here on, a parse failure counts as an error
    // because the text is the writer's own.
    if (!value) return 0;
    std::string once;
    zcore::json_write_value(*value, once, 0);
    auto again = zcore::json_parse(once);
    ZORVA_FUZZ_CHECK(again.has_value());
    std::string twice;
    zcore::json_write_value(*again, twice, 0);
    // The comparison is between the two written texts, since the input's spacing and number
    // spelling need not survive the first write.
    ZORVA_FUZZ_CHECK(twice == once);
    return 0;
}
