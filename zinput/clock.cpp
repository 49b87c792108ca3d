/*
 * Reads the system time and converts moments to local time through SDL, reporting a failed
 * conversion as an empty optional.
 */
#include "zinput/clock.h"

#include <SDL3/SDL.h>

#include <chrono>

namespace zinput {

WallClockReading wall_clock_read() {
    WallClockReading r;
    SDL_Time ticks = 0;
    // The standard clock still supplies the seconds here, but the local time stays empty.
    if (!SDL_GetCurrentTime(&ticks)) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        r.system_seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
        return r;
    }
    r.system_seconds = SDL_NS_TO_SECONDS(ticks);
    SDL_DateTime dt{};
    // Passing true asks for local time; an hour outside 0 to 23 counts as a failure.
    if (SDL_TimeToDateTime(ticks, &dt, true) && dt.hour >= 0 && dt.hour < 24)
        r.local = std::array<int32_t, 3>{dt.hour, dt.minute, dt.second};
    return r;
}

std::optional<zcore::CalendarTime> local_calendar(int64_t unix_nanoseconds) {
    SDL_DateTime dt{};
    if (!SDL_TimeToDateTime(static_cast<SDL_Time>(unix_nanoseconds), &dt, true)) return std::nullopt;
    return zcore::CalendarTime{dt.year, dt.month, dt.day, dt.hour, dt.minute};
}

} // namespace zinput
