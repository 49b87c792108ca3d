/*
 * Compares zcore::format_time with a table of durations, then checks the longest text it can give.
 */
#include "zcore/format_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FormatTime, Table) {
    struct Case {
        double seconds;
        uint8_t decimals;
        const char* text;
    };
    // 59.999 rounds up to 1:00 without decimals but stays 0:59.99 with two. Negative and NaN input
    // gives zero.
    const Case cases[] = {
        {0, 0, "0:00"},
        {0, 2, "0:00.00"},
        {59.999, 0, "1:00"},
        {59.999, 2, "0:59.99"},
        {3599.99, 2, "59:59.99"},
        {3600, 0, "1:00:00"},
        {36000.5, 1, "10:00:00.5"},
        {-5, 0, "0:00"},
        {std::nan(""), 0, "0:00"},
        {std::nan(""), 2, "0:00.00"},
        {61.05, 2, "1:01.05"},
        {12.34, 2, "0:12.34"},
        {-std::numeric_limits<double>::infinity(), 1, "0:00.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(zcore::format_time(c.seconds, c.decimals), c.text) << c.seconds;
}

TEST(FormatTime, HugeDurationsSaturateInsteadOfWrapping) {
    const std::string t = zcore::format_time(1e300, 0);
    EXPECT_EQ(t, zcore::format_time(std::numeric_limits<double>::infinity(), 0));
    // 5124095576030431 * 3600 + 15 = 18446744073709551615, so the remainder shows as 00:15.
    EXPECT_EQ(t, "5124095576030431:00:15"); // 2^64 - 1 seconds
}

} // namespace
