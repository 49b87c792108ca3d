// `blood_test` arguments as typed: any bytes give a distance of 1..1024, never NaN, and never throw.
#include "src/program/blood_commands.h"

#include "tests/support/fuzz.h"

#include <cmath>
#include <string_view>

namespace {

zsupport::FuzzSeeds seeds([] {
    zsupport::FuzzInputs in;
    for (std::string_view s : {"64", "nan", "-inf", "1e40", "0x10", "+5", "12x", "", " 3", "1e-50"})
        in.push_back(std::vector<uint8_t>(s.begin(), s.end()));
    return in;
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const float d = zorva::program::blood_test_distance(text);
    ZORVA_FUZZ_CHECK(std::isfinite(d) && d >= 1 && d <= 1024);
    return 0;
}
