// Map reload: the running map spawned again in place, every player keeping inventory, timers, position and
// view; on the `map_reload` command or when the watched map files changed and then settled.
//
//   sv_map_reload(sv)                 reloads now; a failed attempt puts back everything it touched
//   map_reload_poll(sv, time)         the watch, driven by the host's clock (0.25 s polls, 0.5 s settle)
//   sv_reload_player_state(sv, slot)  what the reload keeps of one living player
//   sv_cmd_map_reload                 map_reload, map_reload watch, map_reload off
#pragma once

#include "zserver/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zserver {

inline constexpr double kMapPollInterval = 0.25;
inline constexpr double kMapSettleTime = 0.5;

void sv_map_reload(Server& sv);
void map_reload_poll(Server& sv, double time);
std::optional<ReloadPlayerState> sv_reload_player_state(const Server& sv, uint64_t slot);
void sv_cmd_map_reload(Server& sv, const zcore::CmdArgs& args);

} // namespace zserver
