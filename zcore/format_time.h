// Level times as the player reads them: m:ss below an hour, h:mm:ss from an hour on, with 0 to 2
// decimals cut (never rounded up) after the seconds.
//
//   format_time(seconds, decimals)   "1:01.05", "10:00:00.5"; negative and NaN durations read as 0
#pragma once

#include <cstdint>
#include <string>

namespace zcore {

std::string format_time(double seconds, uint8_t decimals);

} // namespace zcore
