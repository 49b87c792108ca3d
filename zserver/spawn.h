// Spawning a map: the program, the map file, the collision world and a fresh level, then the entities.
//
//   sv_spawn_server(sv, map, reload)   loads and spawns a map; the failure text when it does not run
//   sv_spawn_server_report(sv, map)    the same for the commands: refreshes the watch, counts, reports
//   sv_map_file_state(sv, map)         where the map and its entity override file lie on disk, and when
//   map_reload_refresh(sv, map)        the watch's stored state, unless the watch is off
//   progs_global_equals_32(vm, name)   a program constant test for the effects mask
//   horde_expand_entities(text, n)     the entity text with n copies of each monster around it
//   sv_spawn_skill / sv_spawn_edict_limit / sv_spawn_protocol   the cvar rules of a spawn
#pragma once

#include "zcore/result.h"
#include "znet/msg.h"
#include "zserver/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zvm {
struct Vm;
}

namespace zserver {

inline constexpr uint32_t kRandomSeed = 0x12345678u;
inline constexpr uint32_t kMinEdicts = 256, kMaxEdicts = 32000;
inline constexpr int kMaxHorde = 64;

zcore::Result<void> sv_spawn_server(Server& sv, std::string_view map_name,
                                    std::optional<ReloadSnapshot> reload = std::nullopt);
zcore::Result<void> sv_spawn_server_report(Server& sv, std::string_view map_name);

MapFileState sv_map_file_state(const Server& sv, std::string_view map_name);
void map_reload_refresh(Server& sv, std::string_view map_name);

bool progs_global_equals_32(const zvm::Vm& vm, std::string_view name);
std::string horde_expand_entities(std::string_view text, int n);

int32_t sv_spawn_skill(float skill);
uint32_t sv_spawn_edict_limit(std::optional<float> max_edicts);
std::pair<uint32_t, znet::ProtocolFlags> sv_spawn_protocol(std::optional<float> sv_protocol);

} // namespace zserver
