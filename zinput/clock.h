// The wall clock: the system time and its local time of day, through SDL's conversion.
//
//   WallClockReading, wall_clock_read()   seconds since 1970 (UTC) and the local hour, minute and second,
//                                         which are absent when the conversion to local time failed
//   local_calendar(unix_ns)              the local date and time of a moment, none when SDL cannot say
#pragma once

#include "zcore/list_order.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zinput {

struct WallClockReading {
    int64_t system_seconds = 0;
    std::optional<std::array<int32_t, 3>> local; // hour 0..23, minute, second
};

WallClockReading wall_clock_read();
std::optional<zcore::CalendarTime> local_calendar(int64_t unix_nanoseconds);

} // namespace zinput
