// A map's point file as any download could hold it: reading stops at the first bad line, never keeps
// more points than lines read, and every kept point is finite.
#include "src/program/debug_commands.h"

#include "tests/support/fuzz.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> text(std::string_view s) {
    return {s.begin(), s.end()};
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        text("0 0 0\n1 1 1\n2 2 2\n3 0 0\r\n"),
        text("1e38 -1e38 0\n1 2 inf\n"),
        text(" 1\t2\xe2\x80\x83"
             "3 x\n\n4 5 6\n"),
    };
});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<zcore::Vec3> points;
    const std::size_t lines =
        zorva::program::point_file_read(std::string_view(reinterpret_cast<const char*>(data), size), points);
    ZORVA_FUZZ_CHECK(points.size() <= lines);
    ZORVA_FUZZ_CHECK(lines == 0 || !points.empty());
    for (const auto& p : points)
        ZORVA_FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    return 0;
}
