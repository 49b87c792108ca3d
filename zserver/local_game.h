// Read-only queries the host makes straight into the local server, for its overlays and assistants.
//
//   sv_debug_triggers(sv)                 boxes of trigger_ entities (single-player only)
//   grenade_arc_trace(sv, a, b, pass, missile)   a point trace, and whether what it hit takes aim damage
//   sv_local_player_state(sv, p)          the player's origin, view and its live grenades
//   sv_local_aim_trace(sv, p, start, dir) whether the aim hits something that takes damage
//   sv_edicts_dump / sv_edict_count       texts of the host's edicts and edictcount commands
//   sv_local_player_hud_bits(sv)          the key items of slot 0, for the key-pickup autosave
//   sv_client_weaponmodels(sv)            each slot's weapon model name
//   ed_string_field_by_name(vm, e, name)  a string field by name; empty when absent
// None of them changes the game.
#pragma once

#include "zserver/server.h"
#include "zworld/trace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {

struct TriggerBox {
    zcore::Vec3 mins, maxs;
    bool secret = false;
};

struct ArcTrace {
    zworld::Trace trace;
    bool aimable = false;
};

struct ArcProjectile {
    uint32_t edict = 0;
    zcore::Vec3 origin, velocity;
    float gravity = 1;
    bool bounces = false;
};

struct ArcPlayerState {
    std::vector<ArcProjectile> projectiles;
    double time = 0;
    zcore::Vec3 origin, view_angles;
};

std::vector<TriggerBox> sv_debug_triggers(const Server& sv);
std::optional<ArcTrace> grenade_arc_trace(const Server& sv, zcore::Vec3 start, zcore::Vec3 end, uint32_t pass,
                                          bool missile);
std::optional<ArcPlayerState> sv_local_player_state(const Server& sv, uint32_t player);
bool sv_local_aim_trace(const Server& sv, uint32_t pass, zcore::Vec3 start, zcore::Vec3 dir);
std::optional<std::string> sv_edicts_dump(const Server& sv);
std::optional<std::string> sv_edict_count(const Server& sv);
uint64_t sv_local_player_hud_bits(const Server& sv);
std::optional<std::vector<std::string>> sv_client_weaponmodels(const Server& sv);
std::string ed_string_field_by_name(const zvm::Vm& vm, uint32_t e, std::string_view name);

} // namespace zserver
