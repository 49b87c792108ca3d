/*
 * Builds the server record and provides the helpers that fill and adjust its tables. Construction
 * runs in one pass: cvar rows go into a registry taken by value, the search path is read and then
 * moved in, client slots are made, and commands are registered last. No map is loaded here; the
 * level starts out empty and sv_spawn_server replaces it whole. That spawn code also uses the
 * offset, number and visibility conversions below.
 */
#include "zserver/server.h"

#include "zcore/ascii.h"
#include "zcore/lang.h"
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/game_commands.h"
#include "zserver/map_reload.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

namespace zserver {

namespace {

using zcore::CVAR_ARCHIVE;
using zcore::CVAR_READONLY;
using zcore::CVAR_RULE;

struct CvarRow {
    std::string_view name;
    std::string_view default_text;
    uint32_t flags;
};

// sv_spawn_server reads skill, sv_protocol and max_edicts at each spawn, so a changed value shapes
// the next map rather than the running one.
constexpr CvarRow kServerCvars[] = {
    {"skill", "1", 0},
    {"deathmatch", "0", CVAR_RULE},
    {"coop", "0", CVAR_RULE},
    {"teamplay", "0", CVAR_RULE},
    {"fraglimit", "0", CVAR_RULE},
    {"timelimit", "0", CVAR_RULE},
    {"samelevel", "0", 0},
    {"pausable", "1", 0},
    {"noexit", "0", CVAR_RULE},
    {"nomonsters", "0", 0},
    {"sv_horde", "0", 0},
    {"temp1", "0", 0},
    {"hostname", "UNNAMED", 0},
    {"developer", "0", 0},
    {"sv_gravity", "800", CVAR_RULE},
    {"sv_friction", "4", CVAR_RULE},
    {"sv_stopspeed", "100", 0},
    {"sv_maxvelocity", "2000", 0},
    {"sv_nostep", "0", 0},
    {"edgefriction", "2", 0},
    {"sv_accelerate", "10", 0},
    {"sv_maxspeed", "320", CVAR_RULE},
    {"sv_idealpitchscale", "0.8", 0},
    {"sv_aim", "1", 0},
    {"sv_altnoclip", "1", CVAR_ARCHIVE},
    {"sv_gameplayfix_elevators", "2", 0},
    {"sv_freezenonclients", "0", 0},
    {"sv_protocol", "999", 0},
    {"max_edicts", "16384", 0},
    {"cl_rollangle", "2.0", 0},
    {"cl_rollspeed", "200", 0},
    {"external_ents", "1", CVAR_ARCHIVE},
    {"campaign", "0", 0},
    {"pr_checkextension", "1", 0},
    {"sv_pxfparticles", "1", 0},
    {"sv_protocol_pext2", "40", 0},
};

constexpr CvarRow kAddonCvars[] = {
    {"custom_enable", "0", CVAR_ARCHIVE},
    {"custom_active", "0", CVAR_READONLY},
    {"addon_projectile_shotguns", "0", CVAR_ARCHIVE},
    {"addon_shotgun_speed", "10000", CVAR_ARCHIVE},
    {"addon_dodge", "0", CVAR_ARCHIVE},
    {"addon_bullet_time", "0", CVAR_ARCHIVE},
    {"addon_bullet_time_toggle", "0", CVAR_ARCHIVE},
    {"addon_bullet_time_meter", "1", CVAR_ARCHIVE},
    {"addon_bullet_time_duration", "5", CVAR_ARCHIVE},
    {"addon_bullet_time_regen", "1", CVAR_ARCHIVE},
    {"addon_hitstop", "0", CVAR_ARCHIVE},
    {"addon_hitstop_weapons", "0", CVAR_ARCHIVE},
    {"addon_hitstop_targets", "0", CVAR_ARCHIVE},
    {"addon_hitstop_duration", "60", CVAR_ARCHIVE},
    {"addon_hitstop_scale_damage", "3", CVAR_ARCHIVE},
    {"addon_hitstop_kill_bonus", "2", CVAR_ARCHIVE},
    {"addon_hitstop_cooldown", "150", CVAR_ARCHIVE},
    {"addon_hitstop_max", "250", CVAR_ARCHIVE},
    {"addon_hitstop_min_damage", "10", CVAR_ARCHIVE},
    {"addon_hitstop_tough", "100", CVAR_ARCHIVE},
    {"addon_hitstop_shake", "0", CVAR_ARCHIVE},
    {"addon_portalgun", "0", CVAR_ARCHIVE},
    {"addon_sticky", "0", CVAR_ARCHIVE},
    {"addon_sticky_damage", "120", CVAR_ARCHIVE},
    {"addon_portalgun_slot", "9", CVAR_ARCHIVE},
    {"addon_boomerang_slot", "1", CVAR_ARCHIVE},
    {"addon_sticky_slot", "6", CVAR_ARCHIVE},
    {"addon_hookshot_slot", "1", CVAR_ARCHIVE},
    {"addon_railgun_slot", "8", CVAR_ARCHIVE},
    {"addon_gel_slot", "9", CVAR_ARCHIVE},
    {"addon_washer_slot", "5", CVAR_ARCHIVE},
    {"addon_portal_view", "1", CVAR_ARCHIVE},
    {"addon_portal_max", "4", CVAR_ARCHIVE},
    {"addon_portal_dist", "4096", CVAR_ARCHIVE},
    {"addon_portal_depth", "3", CVAR_ARCHIVE},
    {"addon_boomerang", "0", CVAR_ARCHIVE},
    {"addon_boomerang_stun", "4", CVAR_ARCHIVE},
    {"addon_boomerang_speed", "700", CVAR_ARCHIVE},
    {"addon_railgun", "0", CVAR_ARCHIVE},
    {"addon_rail_damage", "100", CVAR_ARCHIVE},
    {"addon_rail_color", "0", CVAR_ARCHIVE},
    {"addon_hookshot", "0", CVAR_ARCHIVE},
    {"addon_hook_range", "1024", CVAR_ARCHIVE},
    {"addon_hook_wood", "1", CVAR_ARCHIVE},
    {"addon_hook_metal", "1", CVAR_ARCHIVE},
    {"addon_hook_stone", "1", CVAR_ARCHIVE},
    {"addon_hook_enemies", "1", CVAR_ARCHIVE},
    {"addon_gel", "0", CVAR_ARCHIVE},
    {"addon_gel_quality", "1", CVAR_ARCHIVE},
    {"addon_washer", "0", CVAR_ARCHIVE},
    {"addon_washer_push", "1", CVAR_ARCHIVE},
    {"addon_washer_quality", "1", CVAR_ARCHIVE},
    {"addon_cable", "0", CVAR_ARCHIVE},
    {"addon_cable_slot", "8", CVAR_ARCHIVE},
    {"addon_cable_length", "512", CVAR_ARCHIVE},
    {"addon_cable_metal", "0", CVAR_ARCHIVE},
    {"addon_cable_damage", "30", CVAR_ARCHIVE},
};

constexpr CvarRow kWeaponSwitchCvars[] = {
    {"cl_autoswitch", "1", CVAR_ARCHIVE},
    {"cl_weaponpriority", "8 7 5 6 3 4 2 1", CVAR_ARCHIVE},
};

// Names only: sv_init copies them into game_command_names, and a name listed here gets no handler
// by that. Handlers come from kGameCommandRows and the sv_cmd_register calls, which is why
// prespawn, spawn, begin and map_reload appear in both places.
constexpr std::string_view kGameCommands[] = {
    "god",      "notarget", "noclip",      "fly",     "setpos",     "viewpos",    "portal_set",
    "give",     "map",      "changelevel", "restart", "map_reload", "prof_wake",  "kill",
    "color",    "name",     "prespawn",    "spawn",   "begin",      "maxplayers", "say",
    "say_team", "tell",     "status",      "kick",    "ping",       "pause",
};

void register_rows(zcore::CvarRegistry& reg, std::span<const CvarRow> rows) {
    for (const CvarRow& row : rows) zcore::cvar_register(reg, row.name, row.default_text, row.flags);
}

} // namespace

// True unless the last game directory is one of the three names compared here, and true when there
// is none. Earlier entries don't count: {"vesko", "other"} is standard, {"other", "VESKO"} is not.
bool sv_is_standard_game(const zcore::SearchPath& fs) {
    if (fs.game_dirs.empty()) return true;
    std::string dir = zcore::ascii_lower(fs.game_dirs.back());
    return dir != "vesko" && dir != "talvik" && dir != "vorpalix";
}

zworld::ServerFieldOffsets sv_world_fields(const EntityFieldOffsets& f) {
    auto u = [](uint64_t v) { return static_cast<uint32_t>(v); };
    zworld::ServerFieldOffsets w;
    w.modelindex = u(f.modelindex);
    w.absmin = u(f.absmin);
    w.absmax = u(f.absmax);
    w.solid = u(f.solid);
    w.origin = u(f.origin);
    w.mins = u(f.mins);
    w.maxs = u(f.maxs);
    w.size = u(f.size);
    w.touch = u(f.touch);
    w.flags = u(f.flags);
    w.owner = u(f.owner);
    return w;
}

uint32_t sv_float_to_u32(float v) {
    // Written as a negated comparison so that NaN, for which v > 0 is false, also ends up here.
    if (!(v > 0.0f)) return 0;
    // 2^32 is exactly representable as a float while 0xFFFFFFFF is not. Converting a value this
    // large would be undefined, so it has to be caught before the cast.
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

ServerLevel sv_level_new() {
    return ServerLevel{};
}

// The visibility bytes and leaf offsets are copied, so the result stays valid when sv_spawn_server
// later moves the BspFile away. Offsets keep the order of map.leafs and can be indexed by leaf
// number.
VisData vis_data_build(std::shared_ptr<const zworld::HullModel> hulls, const zformats::BspFile& map) {
    VisData vis;
    vis.bytes = map.visibility;
    vis.leaf_offsets.reserve(map.leafs.size());
    for (const zformats::BspLeaf& leaf : map.leafs) vis.leaf_offsets.push_back(leaf.vis_offset);
    // Model 0 is the world. Without models, or with a count of zero or less, visleafs stays 0 and
    // a negative count never reaches the unsigned cast.
    if (!map.models.empty() && map.models[0].vis_leafs > 0)
        vis.visleafs = static_cast<uint32_t>(map.models[0].vis_leafs);
    vis.hulls = std::move(hulls);
    return vis;
}

Server sv_init(zcore::SearchPath fs, zcore::CvarRegistry cvars, uint64_t client_slots) {
    register_rows(cvars, kServerCvars);
    for (const ModifierRow& row : kModifierRows)
        zcore::cvar_register(cvars, row.name, row.default_text, CVAR_ARCHIVE);
    register_rows(cvars, kAddonCvars);
    register_rows(cvars, kWeaponSwitchCvars);

    Server sv;
    // Both calls read fs, so they have to come before it is moved into the record.
    sv.standard_game = sv_is_standard_game(fs);
    sv.localisation = loc_load(fs, zcore::lang_current());
    sv.fs = std::move(fs);
    sv.cvars = std::move(cvars);
    // A request for 0 slots still gives one.
    sv.clients.resize(std::max<uint64_t>(client_slots, 1));
    sv.level = sv_level_new();

    sv_cmd_register(sv.commands, "wait", sv_cmd_wait);
    sv_cmd_register(sv.commands, "echo", sv_cmd_echo);
    sv_cmd_register(sv.commands, "alias", sv_cmd_alias);
    sv_cmd_register(sv.commands, "unalias", sv_cmd_unalias);
    sv_cmd_register(sv.commands, "set", sv_cmd_set);
    sv_cmd_register(sv.commands, "seta", sv_cmd_seta);
    sv_cmd_register(sv.commands, "toggle", sv_cmd_toggle);
    for (std::string_view name : kGameCommands) {
        sv.game_command_names.emplace_back(name);
    }
    for (const GameCommandRow& row : kGameCommandRows) sv_cmd_register(sv.commands, row.name, row.fn);
    // Registration replaces an entry with the same lower-cased name, so these handlers win over a
    // row of kGameCommandRows that shares their name.
    sv_cmd_register(sv.commands, "prespawn", sv_cmd_prespawn);
    sv_cmd_register(sv.commands, "spawn", sv_cmd_spawn);
    sv_cmd_register(sv.commands, "begin", sv_cmd_begin);
    sv_cmd_register(sv.commands, "map_reload", sv_cmd_map_reload);
    return sv;
}

// std::default_delete needs the complete Server type, which this file has. Code that only sees a
// declaration of Server can still destroy one through this functor.
void ServerDelete::operator()(Server* sv) const noexcept {
    std::default_delete<Server>{}(sv);
}

ServerPtr sv_create(zcore::SearchPath fs, zcore::CvarRegistry cvars, uint64_t client_slots) {
    return ServerPtr(
        std::make_unique<Server>(sv_init(std::move(fs), std::move(cvars), client_slots)).release());
}

// Clamps to 1..kMaxClients, so 0 gives 1 and 40 gives 16. Every slot is replaced by a fresh one,
// which drops connection state and invalidates references to the old clients. sv_spawn_server
// sizes the Vm and sv.dodges from the slot count.
void sv_set_max_clients(Server& sv, uint64_t n) {
    n = std::clamp<uint64_t>(n, 1, kMaxClients);
    std::vector<Client> fresh(n);
    sv.clients = std::move(fresh);
    // Commands queued for the old slots would run as whoever takes those slot numbers next.
    sv.queued_client_commands.clear();
}

// The key is lower-cased and the entry keeps the spelling given, so "Echo" and "echo" share one
// entry and the later registration wins.
void sv_cmd_register(ServerCommandTable& table, std::string_view name, ServerCommandFn fn) {
    table.by_key[zcore::ascii_lower(name)] = ServerCommandEntry{std::string(name), fn};
}

EdictLeafs& sv_edict_leafs_entry(Server& sv, uint32_t e) {
    auto& list = sv.level.edict_leafs;
    // Grows just far enough: with 10 entries, e = 12 makes 13. Growth can move the list, so a
    // reference from an earlier call must not be kept across this one. A spawn sizes the list to
    // the edict limit, which leaves growth to larger numbers.
    if (e >= list.size()) list.resize(static_cast<size_t>(e) + 1);
    return list[e];
}

} // namespace zserver
