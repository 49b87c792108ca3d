// The orders of the program's case-insensitive lists, and how long ago a save was made.
//
//   text_key_less(a, b)              ASCII-folded, bytewise unsigned, the shorter first on a common prefix
//   name_less_ci(a, b)               two names as text keys (equal when they differ only in ASCII case)
//   cvar_line_less(a, b)             two `cvarlist` lines by what follows their two flags and blank
//   kFileTimeUnixEpoch               1970-01-01 in 100-ns ticks since 1601-01-01 UTC (system times)
//   saturating_sub(a, b)             a - b clamped to the i64 range
//   CalendarTime, LocalTimeConvert   a calendar date and time; the local-time conversion (none: failed)
//   utc_calendar(unix_seconds)       the proleptic Gregorian date and time of a UTC second
//   relative_time_text(t, now, local)   "Just now", "{} min ago", "{} h ago", a date, "Date unavailable"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zcore {

bool text_key_less(std::string_view a, std::string_view b);
bool name_less_ci(std::string_view a, std::string_view b);
bool cvar_line_less(std::string_view a, std::string_view b);

inline constexpr int64_t kFileTimeUnixEpoch = 116'444'736'000'000'000;
int64_t saturating_sub(int64_t a, int64_t b);

struct CalendarTime {
    int64_t year = 1970;
    int32_t month = 1, day = 1, hour = 0, minute = 0;
};
// Nanoseconds since 1970-01-01 UTC to the local calendar; none when the conversion fails.
using LocalTimeConvert = std::optional<CalendarTime> (*)(int64_t unix_nanoseconds);
CalendarTime utc_calendar(int64_t unix_seconds);

// Both times are system times (100-ns ticks since 1601-01-01 UTC). A null converter counts as failing.
std::string relative_time_text(std::optional<int64_t> time, int64_t now, LocalTimeConvert local);

} // namespace zcore
