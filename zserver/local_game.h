// Read-only queries the host makes straight into the local server, for its overlays and assistants.
//
//   sv_debug_bboxes(sv, leave_out, view)  one record per edict in use, for the box overlay (single-player)
//   sv_bbox_entry_next(sv, walk, out)     its step: the next listed edict of a BboxWalk
//   sv_debug_triggers(sv)                 boxes of trigger_ entities (single-player only)
//   sv_trigger_box_next(sv, next, out)    its step: the next trigger box from edict `next` on
//   grenade_arc_trace(sv, a, b, pass, missile)   a point trace, and whether what it hit takes aim damage
//   sv_local_player_state(sv, p)          the player's origin, view and its live grenades
//   sv_local_aim_trace(sv, p, start, dir) whether the aim hits something that takes damage
//   sv_edicts_dump / sv_edict_count       texts of the host's edicts and edictcount commands
//   sv_local_player_hud_bits(sv)          the key items of slot 0, for the key-pickup autosave
//   sv_local_player_movement(sv, slot)    the player's movement state and last move, for the HUD's
//                                         strafe element
//   sv_client_weaponmodels(sv)            each slot's weapon model name
//   ed_string_field_by_name(vm, e, name)  a string field by name; empty when absent
// None of them changes the game.
//
// The host's calls into the server it runs (made by sv_create, zserver/records.h), so that it never reaches
// into the record's members, which are private to zserver:
//   sv_map_running(sv)                    a map is loaded and its level is active
//   sv_time(sv)                           the server time; 0 without a map
//   sv_spawn_count(sv)                    spawn attempts so far: a new map shows as a change
//   sv_map_name(sv) / sv_search_path(sv)  the running level's map name; the game file system
//   sv_search_path_edit(sv)               the same, to change
//   sv_cvars(sv) / sv_cvars_edit(sv)      the console variables, which the server owns for the program
//   sv_error_pending(sv)                  a Host_Error waits for the host to end the level
//   sv_end_local_game(sv)                 drops the running map and stops the level
//   sv_take_console_lines(sv)             the lines waiting for the host's console, oldest first
//   sv_move_command_text(sv, to)          the server's pending command text onto the end of `to`
//   sv_slot_count / sv_active_slot_count / sv_slot_active / sv_first_free_slot   the client slots
//   sv_slot_spawned / sv_slot_local      whether an active slot has spawned, is one of this program's players
//   sv_custom_game(sv)                   the running game is a customized one (add-ons apply)
//   sv_level_skill(sv)                   the skill the running level was spawned at (0..3)
//   sv_world_hulls(sv)                   the running map's collision hulls, shared; none without a map
//   sv_loc_language / sv_loc_replace     the language of the game program's texts; a new table for them
//   sv_slot_player(sv, slot)              name, colours and frags of an active slot
//   sv_client_set_datagram_max(sv, slot, n)   the size limit of the slot's frame datagrams
//   sv_client_take_flushed(sv, slot)      the slot's reliable messages, oldest first, for its connection
//   sv_paused(sv)                         the game is paused
//   sv_localisation(sv)                   the game program's text table
//   sv_client_store_move(sv, slot, m)     a local player's move as the slot's last move (new-move set)
//   sv_client_set_free_camera(sv, slot, on, origin)   a local player's free camera: while it is on, the
//                                         slot is also sent what is visible from its origin
//   sv_client_delta_ack(sv, slot, n)      a local player's entity frame acknowledgement (-1: resend all)
//   sv_loaded_vm(sv)                      the loaded map's program; none without a map
//   sv_level_restored(sv)                 the level came from a saved game or a map reload, not a fresh spawn
//   sv_point_contents(sv, point)          the running map's contents at a point; none without a running map
//   sv_dodges(sv)                         each slot's last dodge, for the view kicks
//   sv_slot_ping_ms(sv, slot)             an active slot's mean ping in whole milliseconds; 0 otherwise
//   sv_kept_map_take(sv, world_model)     the map the last spawn parsed and kept for the local client, moved
//                                         out (with the entity text the spawn used) when it is that world
//                                         model
// The frame datagrams themselves go through zserver/entity_send.h (sv_client_take_datagram,
// sv_client_recycle, sv_client_datagram_sequence); client messages come in through zserver/client_read.h.
#pragma once

#include "zcore/cmd.h"
#include "zcore/fs.h"
#include "zformats/bsp.h"
#include "zserver/loc.h"
#include "zserver/records.h"
#include "zworld/trace.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zvm {
struct Vm;
}
namespace zworld {
struct HullModel;
}

namespace zserver {

struct BboxDebugEntry {
    std::string classname, target, targetname;
    std::vector<uint32_t> links; // edicts held in its entity fields
    uint32_t edict = 0;
    zcore::Vec3 mins, maxs; // origin + mins, origin + maxs
    float health = 0, nextthink = 0;
    bool point = false;     // mins equals maxs
    bool in_view = true;    // touches the view point's visible set; true when no view point was given
    uint8_t model_kind = 0; // 0 none, 1 brush model, 2 other model, 3 sprite
};

struct BboxViewRequest {
    uint32_t use_view_point = 0; // 1: test each box against the point's visible set
    zcore::Vec3 point;
};

// Where sv_debug_bboxes is in its walk, and what it settled before it.
struct BboxWalk {
    uint32_t next = 0;
    uint32_t leave_out = 0;
    std::vector<uint64_t> link_fields; // offsets of the program's entity fields, `chain` left out
    std::vector<uint8_t> visible;      // leaf bitmap of the view point
    bool use_view = false;
};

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

std::vector<BboxDebugEntry> sv_debug_bboxes(const Server& sv, uint32_t leave_out,
                                            const BboxViewRequest& view);
// False when the walk has passed the last edict.
bool sv_bbox_entry_next(const Server& sv, BboxWalk& walk, BboxDebugEntry& out);
std::vector<TriggerBox> sv_debug_triggers(const Server& sv);
bool sv_trigger_box_next(const Server& sv, uint32_t& next, TriggerBox& out);
std::optional<ArcTrace> grenade_arc_trace(const Server& sv, zcore::Vec3 start, zcore::Vec3 end, uint32_t pass,
                                          bool missile);
std::optional<ArcPlayerState> sv_local_player_state(const Server& sv, uint32_t player);
// When the player of client slot `slot` charges the sticky launcher on a loaded level: the server time the
// charge began.
std::optional<double> sv_sticky_charge_start(const Server& sv, std::size_t slot);
bool sv_local_aim_trace(const Server& sv, uint32_t pass, zcore::Vec3 start, zcore::Vec3 dir);
std::optional<std::string> sv_edicts_dump(const Server& sv);
std::optional<std::string> sv_edict_count(const Server& sv);
uint64_t sv_local_player_hud_bits(const Server& sv);

// What the HUD's movement sample reads of one slot's player: absent without a game program, a slot, an
// active spawned client or a player entity in use.
struct PlayerMovementState {
    float health = 0, movetype = 0, flags = 0, waterlevel = 0, teleport_time = 0;
    zcore::Vec3 velocity, angles;
    float forward_move = 0, side_move = 0;
    uint16_t buttons = 0;
    double time = 0;       // the server's time
    float frame_time = 0;  // the last frame's
    float max_speed = 320; // sv_maxspeed
    float accelerate = 10; // sv_accelerate
};
std::optional<PlayerMovementState> sv_local_player_movement(const Server& sv, uint64_t slot);
std::optional<std::vector<std::string>> sv_client_weaponmodels(const Server& sv);
std::string ed_string_field_by_name(const zvm::Vm& vm, uint32_t e, std::string_view name);

struct SlotPlayer {
    std::string name;
    uint32_t color = 0;
    int32_t frags = 0; // the player entity's frags, saturated; 0 without a map
    float health = 0;  // the player entity's health; 0 without a map
};

bool sv_map_running(const Server& sv);
double sv_time(const Server& sv);
uint64_t sv_spawn_count(const Server& sv);
const std::string& sv_map_name(const Server& sv);
const zcore::SearchPath& sv_search_path(const Server& sv);
// The host changes the search path only when the user moves the user-data directory.
zcore::SearchPath& sv_search_path_edit(Server& sv);
const zcore::CvarRegistry& sv_cvars(const Server& sv);
// The host's console sets the same variables the server reads.
zcore::CvarRegistry& sv_cvars_edit(Server& sv);
bool sv_error_pending(const Server& sv);
void sv_end_local_game(Server& sv);
std::vector<std::string> sv_take_console_lines(Server& sv);
void sv_move_command_text(Server& sv, zcore::CommandBuffer& to);
size_t sv_slot_count(const Server& sv);
size_t sv_active_slot_count(const Server& sv);
bool sv_slot_active(const Server& sv, uint64_t slot);
std::optional<uint64_t> sv_first_free_slot(const Server& sv);
bool sv_slot_spawned(const Server& sv, uint64_t slot);
bool sv_slot_local(const Server& sv, uint64_t slot);
bool sv_custom_game(const Server& sv);
int32_t sv_level_skill(const Server& sv);
std::shared_ptr<const zworld::HullModel> sv_world_hulls(const Server& sv);
uint8_t sv_loc_language(const Server& sv);
void sv_loc_replace(Server& sv, LocTable table);
std::optional<SlotPlayer> sv_slot_player(const Server& sv, uint64_t slot);
void sv_client_set_datagram_max(Server& sv, uint64_t slot, uint64_t max);
std::vector<std::vector<uint8_t>> sv_client_take_flushed(Server& sv, uint64_t slot);
// False when the slot does not exist or is not active.
bool sv_client_store_move(Server& sv, uint64_t slot, const ClientMove& move);
void sv_client_set_free_camera(Server& sv, uint64_t slot, bool on, zcore::Vec3 origin);
bool sv_paused(const Server& sv);
const LocTable& sv_localisation(const Server& sv);
void sv_client_delta_ack(Server& sv, uint64_t slot, int32_t frame);
const zvm::Vm* sv_loaded_vm(const Server& sv);
bool sv_level_restored(const Server& sv);
std::optional<int32_t> sv_point_contents(const Server& sv, zcore::Vec3 point);
std::span<const DodgeRecord> sv_dodges(const Server& sv);
int32_t sv_slot_ping_ms(const Server& sv, uint64_t slot);

// The parsed map kept by the last spawn, taken once by the local client's map load instead of reading the
// file again; `reloaded` is set when the spawn was a map reload (the file may have changed under the same
// name).
struct KeptMap {
    zformats::BspFile map;
    bool reloaded = false;
};
std::optional<KeptMap> sv_kept_map_take(Server& sv, std::string_view world_model);

} // namespace zserver
