/*
 * Compares list entries without regard to ASCII case and turns a save's time into a short text.
 * The comparisons all go through text_key_less. relative_time_text picks between an age and a
 * date, and date_text prefers the caller's local conversion and falls back to utc_calendar.
 */
#include "zcore/list_order.h"

#include "zcore/lang.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace zcore {

namespace {

// Going through unsigned char makes bytes from 0x80 up sort after ASCII even where char is signed.
unsigned char folded(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + 32) : u;
}

std::string date_text(int64_t t, LocalTimeConvert local) {
    // Times before 1970 are shown as 1970-01-01; the rest drop to whole seconds.
    const int64_t u = t < kFileTimeUnixEpoch ? 0 : (t - kFileTimeUnixEpoch) / 10'000'000;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // Nanoseconds fit in 64 bits only up to 9'223'372'036 seconds, so later times are clamped for
    // the converter. The UTC fallback uses the unclamped seconds.
    const int64_t ns = u > kMax / 1'000'000'000 ? kMax : u * 1'000'000'000;
    if (local) {
        if (auto c = local(ns))
            return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", c->year, c->month, c->day, c->hour,
                               c->minute);
    }
    const CalendarTime c = utc_calendar(u);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", c.year, c.month, c.day, c.hour, c.minute);
}

} // namespace

bool text_key_less(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return folded(x) < folded(y); });
}

bool name_less_ci(std::string_view a, std::string_view b) {
    return text_key_less(a, b);
}

bool cvar_line_less(std::string_view a, std::string_view b) {
    // Two flag characters and a blank come first; they never separate two lines.
    return text_key_less(a.substr(std::min<std::size_t>(3, a.size())),
                         b.substr(std::min<std::size_t>(3, b.size())));
}

// The bounds are tested by moving b to the other side, which cannot overflow for the sign each
// test has checked.
int64_t saturating_sub(int64_t a, int64_t b) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    if (b > 0 && a < kMin + b) return kMin;
    if (b < 0 && a > kMax + b) return kMax;
    return a - b;
}

CalendarTime utc_calendar(int64_t u) {
    // Days to a proleptic Gregorian date, counting in 400-year eras from 0000-03-01.
    const int64_t days = u >= 0 ? u / 86'400 : -((-u + 86'399) / 86'400);
    // Days are rounded down, so this is never negative: u = -1 gives day -1 and second 86'399,
    // which is 23:59 on 1969-12-31.
    const int64_t secs = u - days * 86'400;
    const int64_t z = days + 719'468;
    const int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const int64_t doe = z - era * 146'097;
    // Years start in March, which puts the leap day last. For u = 0, doe is 135'080, yoe 369, doy
    // 306 and mp 10: January 1, and the year gains one to become 1970.
    const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CalendarTime c;
    c.day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = static_cast<int32_t>(secs / 3600);
    c.minute = static_cast<int32_t>((secs / 60) % 60);
    return c;
}

std::string relative_time_text(std::optional<int64_t> time, int64_t now, LocalTimeConvert local) {
    if (!time) return tr("Date unavailable");
    // A time in the future has no age, so its date is shown.
    if (now < *time) return date_text(*time, local);
    const int64_t elapsed = saturating_sub(now, *time);
    if (elapsed < 600'000'000) return tr("Just now");
    // Ticks become seconds, and the divisions below round down: 5'400 s reads as 1 h.
    const int64_t s = elapsed / 10'000'000;
    if (s < 3600) return lang_format(tr("{} min ago"), {std::to_string(s / 60)});
    if (s < 86'400) return lang_format(tr("{} h ago"), {std::to_string(s / 3600)});
    return date_text(*time, local);
}

} // namespace zcore
