#include "zinput/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(WallClock, ReadsTheSystemTimeAndALocalTimeOfDay) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    zinput::WallClockReading r = zinput::wall_clock_read();
    EXPECT_LE(std::abs(r.system_seconds - now), 5);
    ASSERT_TRUE(r.local);
    EXPECT_GE((*r.local)[0], 0);
    EXPECT_LT((*r.local)[0], 24);
    EXPECT_LT((*r.local)[1], 60);
    EXPECT_LT((*r.local)[2], 61);
    // The local minute differs from UTC's only by whole-hour or half-hour zones, or is equal.
    const int64_t utc_minute = r.system_seconds / 60 % 60;
    const int64_t d = ((*r.local)[1] - utc_minute + 60) % 60;
    EXPECT_TRUE(d == 0 || d == 30 || d == 15 || d == 45 || d == 1 || d == 59) << d;
}

} // namespace
