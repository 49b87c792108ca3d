/*
 * Pins down how lists are ordered and how file times are worded. The name and cvar line
 * comparisons run through a stable sort, because entries that compare equal must keep the order
 * they came in. The time tests pass in both the current time and the conversion to local time, so
 * nothing depends on the machine's clock or zone. Calendar and subtraction helpers are also tested
 * directly, since the wording relies on correct dates and on differences that do not wrap.
 */
#include "zcore/list_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace {

using zcore::CalendarTime;

// Takes the list by value, so the caller's copy keeps its order.
std::vector<std::string> sorted_by(std::vector<std::string> v,
                                   bool (*less)(std::string_view, std::string_view)) {
    // A plain std::sort could swap "Maps" and "maps", which compare equal, and the expected lists
    // would fail at random.
    std::stable_sort(v.begin(), v.end(),
                     [&](const std::string& a, const std::string& b) { return less(a, b); });
    return v;
}

TEST(ListOrder, NamesCompareAsFoldedTextKeysAndEqualOnesKeepTheirOrder) {
    EXPECT_TRUE(zcore::name_less_ci("ab", "abc"));
    // Holds only when folding goes to lower case: '_' (0x5F) is below 'c' (0x63) but above 'C'
    // (0x43).
    EXPECT_TRUE(zcore::name_less_ci("ab_c", "abc"));
    EXPECT_FALSE(zcore::name_less_ci("abc", "ab"));
    EXPECT_FALSE(zcore::name_less_ci("Maps", "maps"));
    EXPECT_FALSE(zcore::name_less_ci("maps", "Maps"));
    // Bytes of UTF-8 characters compare as unsigned values and are not folded.
    EXPECT_TRUE(zcore::name_less_ci("z", "\xC3\xA9"));
    EXPECT_TRUE(zcore::name_less_ci("\xC3\x89", "\xC3\xA9"));
    EXPECT_EQ(sorted_by({"Maps", "b", "maps", "A", "_x"}, zcore::name_less_ci),
              (std::vector<std::string>{"_x", "A", "b", "Maps", "maps"}));
}

// A line starts with three flag characters and the name follows. Comparing whole lines would put "
// s alpha" before "*  Alpha", as a blank sorts below '*'; by name the two tie and keep their input
// order.
TEST(ListOrder, CvarLinesSortByNameWhateverTheirFlags) {
    const std::vector<std::string> lines = {"*s zeta \"1\"\n", "   _hidden \"\"\n", "*  Alpha \"2\"\n",
                                            " s alpha \"2\"\n"};
    EXPECT_EQ(sorted_by(lines, zcore::cvar_line_less),
              (std::vector<std::string>{"   _hidden \"\"\n", "*  Alpha \"2\"\n", " s alpha \"2\"\n",
                                        "*s zeta \"1\"\n"}));
    // Lines shorter than their flags do not reach outside themselves.
    EXPECT_TRUE(zcore::cvar_line_less("*", "*  a"));
}

// Treats UTC as the local zone, which makes the expected texts the same on every machine. The
// argument is nanoseconds since 1970.
std::optional<CalendarTime> utc_local(int64_t ns) {
    return zcore::utc_calendar(ns / 1'000'000'000);
}
std::optional<CalendarTime> failing_local(int64_t) {
    return std::nullopt;
}

// System times count steps of 100 ns, so one second is ten million of them.
constexpr int64_t kSecond = 10'000'000;
// 2024-01-31 23:59:00 UTC as a system time.
constexpr int64_t kNow = zcore::kFileTimeUnixEpoch + int64_t{1'706'745'540} * kSecond;

// Both sides of each limit are tried: one step short of 60 s is still "Just now", and 86,399 s is
// "23 h ago" while 86,400 s is a date. Units are cut, not rounded, so 3,599 s gives 59 min. A
// future time is shown as a date, and one before 1970 is held at 1970-01-01 00:00.
TEST(ListOrder, RelativeTimesByTheirElapsedTime) {
    struct Case {
        std::optional<int64_t> time;
        std::string text;
    };
    const Case cases[] = {
        {kNow - (60 * kSecond - 1), "Just now"},
        {kNow, "Just now"},
        {kNow - 60 * kSecond, "1 min ago"},
        {kNow - 3599 * kSecond, "59 min ago"},
        {kNow - 3600 * kSecond, "1 h ago"},
        {kNow - 86'399 * kSecond, "23 h ago"},
        {kNow - 86'400 * kSecond, "2024-01-30 23:59"},
        {kNow + kSecond, "2024-01-31 23:59"},
        {zcore::kFileTimeUnixEpoch - 5 * kSecond, "1970-01-01 00:00"},
        {std::nullopt, "Date unavailable"},
    };
    for (const auto& c : cases) EXPECT_EQ(zcore::relative_time_text(c.time, kNow, utc_local), c.text);
}

TEST(ListOrder, AFailingLocalConversionGivesTheUtcForm) {
    EXPECT_EQ(zcore::relative_time_text(kNow - 86'400 * kSecond, kNow, failing_local),
              "2024-01-30 23:59 UTC");
    // A null conversion function is allowed and gives the same text as one that fails.
    EXPECT_EQ(zcore::relative_time_text(kNow - 86'400 * kSecond, kNow, nullptr), "2024-01-30 23:59 UTC");
    EXPECT_EQ(zcore::relative_time_text(0, kNow, failing_local), "1970-01-01 00:00 UTC");
}

// 2000 is a leap year and 2100 is not, so 59 days after 1 January is 29 February in the first and
// 1 March in the second.
TEST(ListOrder, UtcCalendarDatesAcrossLeapYearsAndCenturies) {
    struct Case {
        int64_t seconds;
        CalendarTime date;
    };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0}},
        {951'782'400, {2000, 2, 29, 0, 0}},
        {4'107'542'400 + 86'399, {2100, 3, 1, 23, 59}},
        {1'706'745'540, {2024, 1, 31, 23, 59}},
    };
    for (const auto& c : cases) {
        const CalendarTime d = zcore::utc_calendar(c.seconds);
        EXPECT_EQ(std::tie(d.year, d.month, d.day, d.hour, d.minute),
                  std::tie(c.date.year, c.date.month, c.date.day, c.date.hour, c.date.minute))
            << c.seconds;
    }
}

TEST(ListOrder, TimesFarApartNeverOverflow) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(zcore::saturating_sub(kMax, kMin), kMax);
    EXPECT_EQ(zcore::saturating_sub(kMin, kMax), kMin);
    EXPECT_EQ(zcore::saturating_sub(5, 7), -2);
    // A time far in the past against the latest now is a date, not "Just now" from a wrapped difference.
    EXPECT_EQ(zcore::relative_time_text(kMin, kMax, failing_local), "1970-01-01 00:00 UTC");
    EXPECT_FALSE(zcore::relative_time_text(kMax, kMax, utc_local).empty());
    // 100,000 s is more than a day, so this takes the date branch, where steps this large no
    // longer fit in int64 as nanoseconds.
    EXPECT_FALSE(zcore::relative_time_text(kMax - kSecond * 100'000, kMax, utc_local).empty());
}

} // namespace
