// Any text through the weapon priority parser: always each of 1..8 once, and the formatted list parses
// back to itself.
#include "zcore/weapon_priority.h"

#include "tests/support/fuzz.h"

#include <algorithm>
#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    auto b = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    return zsupport::FuzzInputs{b("7 7 9 0 3"), b("1,2;3"), b("300 2 0000000000000000000000008"), b("")};
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zcore::WeaponPriority p = zcore::weapon_priority_parse(text);
    zcore::WeaponPriority sorted = p;
    std::sort(sorted.begin(), sorted.end());
    ZORVA_FUZZ_CHECK((sorted == zcore::WeaponPriority{1, 2, 3, 4, 5, 6, 7, 8}));
    ZORVA_FUZZ_CHECK(zcore::weapon_priority_parse(zcore::weapon_priority_format(p)) == p);
    return 0;
}
