// The network tick: the host frame runs its networking and the local server at a rate of its own.
//
//   kTickInterval                     the tick's period when frames come faster than 72 a second
//   net_tick_interval(cvars, dedicated)   0 (every frame ticks) with a frame cap of 1..72, else
//                                     kTickInterval; a dedicated server never reads the frame cap
//   net_tick_time(host, dt)           adds the frame to the accumulator; the tick's time, or none. A
//                                     dedicated server ticks whole intervals and keeps the remainder
//   net_tick(host, dt)                one frame's part: the commands, the listen socket, the local server
#pragma once

#include "zcore/cvar.h"

#include <optional>

namespace zorva::program {

struct Host;

inline constexpr double kTickInterval = 1.0 / 72.0;
inline constexpr double kTickTimeCap = 0.1;

double net_tick_interval(const zcore::CvarRegistry& cvars, bool dedicated = false);
std::optional<double> net_tick_time(Host& host, double dt);
void net_tick(Host& host, double dt);

} // namespace zorva::program
