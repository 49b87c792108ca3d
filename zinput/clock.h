// The wall clock: the system time and its local time of day, through SDL's conversion.
//
//   WallClockReading, wall_clock_read()   seconds since 1970 (UTC) and the local hour, minute and second,
//                                         which are absent when the conversion to local time failed
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace zinput {

struct WallClockReading {
    int64_t system_seconds = 0;
    std::optional<std::array<int32_t, 3>> local; // hour 0..23, minute, second
};

WallClockReading wall_clock_read();

} // namespace zinput
