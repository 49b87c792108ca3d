#include "zcore/format_time.h"

#include <fmt/format.h>

#include <cmath>

namespace zcore {

std::string format_time(double seconds, uint8_t decimals) {
    uint64_t c = 1;
    for (uint8_t i = 0; i < decimals && i < 19; ++i) c *= 10;
    // The small addend is applied after scaling, so 12.34 stored as 12.3399999 still shows 12.34.
    const double scaled = static_cast<double>(c) * (seconds > 0 ? seconds : 0.0) + 0.001;
    uint64_t n = 0;
    if (scaled >= 18446744073709551616.0)
        n = UINT64_MAX;
    else if (scaled > 0) // NaN fails this and stays 0
        n = static_cast<uint64_t>(scaled);
    const uint64_t whole = n / c, frac = n % c;
    std::string out = whole < 3600
                          ? fmt::format("{}:{:02}", whole / 60, whole % 60)
                          : fmt::format("{}:{:02}:{:02}", whole / 3600, (whole / 60) % 60, whole % 60);
    if (decimals != 0) out += fmt::format(".{:0{}}", frac, static_cast<int>(decimals < 19 ? decimals : 19));
    return out;
}

} // namespace zcore
