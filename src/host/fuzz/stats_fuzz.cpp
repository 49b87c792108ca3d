#include "src/host/player_stats.h"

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
        text("{\"version\": 1, \"maps\": {\"E1M1\": {\"kills\": -3, \"total_kills\": 2.9, \"secrets\": 1e12, "
             "\"pb_any\": [12.5], \"pb_100\": 12.5}, \"e1m1\": {\"kills\": 50}, \"a\": 7}}"),
        text("{\"maps\": {\"b\": {\"best_time\": 1e40, \"pb_nohit\": [1e400, -1, 3, 4, 5]}}}"),
    };
});

} // namespace

// Whatever the file holds, the statistics come out sorted, each name once and in lower case, and once
// written (where a time too large for a float is written as null and reads back as none) writing and
// reading them again gives the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    zorva::host::PlayerStats s = zorva::host::stats_from_json(input);
    for (size_t i = 0; i < s.maps.size(); ++i) {
        if (i) ZORVA_FUZZ_CHECK(s.maps[i - 1].name < s.maps[i].name);
        for (char c : s.maps[i].name) ZORVA_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
    }
    const std::string once = zorva::host::stats_to_json(s);
    const std::string twice = zorva::host::stats_to_json(zorva::host::stats_from_json(once));
    const std::string thrice = zorva::host::stats_to_json(zorva::host::stats_from_json(twice));
    ZORVA_FUZZ_CHECK(thrice == twice);
    return 0;
}
