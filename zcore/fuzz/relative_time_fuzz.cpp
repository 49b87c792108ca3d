// Any two system times through the relative save time: a text always comes back, the order of the two
// never overflows, and a time not after now within a minute reads "Just now".
#include "zcore/list_order.h"

#include "tests/support/fuzz.h"

#include <cstring>

namespace {

zsupport::FuzzSeeds seeds([] {
    auto pair = [](int64_t a, int64_t b) {
        std::vector<uint8_t> out(16);
        std::memcpy(out.data(), &a, 8);
        std::memcpy(out.data() + 8, &b, 8);
        return out;
    };
    return zsupport::FuzzInputs{pair(0, 0), pair(INT64_MIN, INT64_MAX), pair(INT64_MAX, INT64_MIN),
                                pair(zcore::kFileTimeUnixEpoch, zcore::kFileTimeUnixEpoch + 864'000'000'000)};
});

std::optional<zcore::CalendarTime> utc(int64_t ns) {
    return zcore::utc_calendar(ns / 1'000'000'000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t t = 0, now = 0;
    if (size > 0) std::memcpy(&t, data, std::min<size_t>(size, 8));
    if (size > 8) std::memcpy(&now, data + 8, std::min<size_t>(size - 8, 8));
    for (auto local : {utc, static_cast<zcore::LocalTimeConvert>(nullptr)}) {
        const std::string text = zcore::relative_time_text(t, now, local);
        ZORVA_FUZZ_CHECK(!text.empty());
        if (now >= t && zcore::saturating_sub(now, t) < 600'000'000) ZORVA_FUZZ_CHECK(text == "Just now");
    }
    ZORVA_FUZZ_CHECK(zcore::relative_time_text(std::nullopt, now, utc) == "Date unavailable");
    return 0;
}
