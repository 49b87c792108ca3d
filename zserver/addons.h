// The calls the server makes into the gameplay add-ons, with their state records.
//
//   addons_allowed(sv)                    a custom game outside deathmatch with local players only
//   modifier_get(sv, name)                a modifier's value, or its neutral value outside a custom game
//   is_shotgun_pellet(vm, ofs, value)     the byte filter of WriteByte for projectile pellets
//   players_line_parse(line)              the five numbers of a saved game's "players" line
//   portal_box_touches(surface, lo, hi)   whether a box touches a gel splat's surface
//   hitstop_damage_weapon(vm, ofs, t, a)  the hit class of a damage call: 0 ranged, 1 melee, 2 radius
//   modifiers_save_lines(cvars)           one "modifier {name} {value}" line per gameplay modifier
//   modifiers_load(cvars, text)           sets the modifiers such lines name, ignoring every other line
//
//   addon_view_kick(dodge, now)           the dodge's view offset and roll (addon_gel.cpp)
//   addon_shotgun_spawn_pellets(h, vm, shot)   the flying pellet of a FireBullets trace, or false
//   portal_trace_continue / portal_carry_vector   a traced segment carried on behind a portal
//
//   addons_frame(sv)                      the add-on step at the end of a physics frame (addons_step.cpp:
//                                         portal travel, portal gun, boomerang, sticky launcher, railgun,
//                                         hookshot, gel sprayer and power washer, cable, fall damage)
//   portal_resize / portal_place / portal_line / portal_collect_active / portal_send_updates
//   sticky_ensure_clients / sticky_send_updates / sticky_send_events (removes every bomb)
//   gel_ensure_clients / gel_add_splat / gel_send_updates
//   addon_flush_text(boomerang, clients)  the boomerang's broadcast lines
//   portal_/sticky_/gel_save_state and _load_state   the add-on block's state lines (addons_states.cpp)
//
//   surface_materials_build(map)          the material of every brush-model face (addon_surfaces.cpp)
//   surface_material_class / surface_is_electronics   a texture name's class and electronics flag
//   portal_sweep_test(links, start, move, trace, box)  where a movement passes through a portal
//   surface_face_at_point(table, model, point, normal)  the face a point lies on (addon_hookshot.cpp)
//   cable_line_format(...)                 one "//vem_cable" line (addon_cable.cpp)
//
//   weapon_switch_snapshot / weapon_switch_on_pickup   a pickup's weapon switch undone unless the player's
//                                         priority list wants it (addon_weapon_switch.cpp)
//
#pragma once

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zformats/bsp.h"
#include "zvm/vm.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {

struct Server;
struct Client;
struct DodgeRecord;
class ServerVmHost;

// Lasting add-on things are bounded: one portal pair per client slot, and fixed caps on bombs, splats and
// marks, so a saved game or a command can never size a list by itself.
inline constexpr uint64_t kMaxPortalPairs = 16; // the server's kMaxClients
inline constexpr size_t kMaxStickies = 64;
inline constexpr uint64_t kMaxStickyOwners = 16; // an owner is a client slot
inline constexpr size_t kMaxGelSplats = 1024;
inline constexpr size_t kMaxBoomerangMarks = 32;

// One portal end: n points out of the wall, u is up in the wall plane, v (right) is u x n.
struct PortalEnd {
    int32_t placed = 0;
    zcore::Vec3 origin, n, u, v;
};

struct PortalPair {
    std::array<PortalEnd, 2> ends;
};

struct PortalState {
    std::vector<PortalPair> pairs;        // pair i belongs to client slot i
    std::vector<uint16_t> button_history; // the portal gun's copy of last frame's buttons, per slot
    std::vector<uint8_t> synced;          // per slot: the client holds the whole state
    std::vector<std::string> pending_lines;
};

struct PortalFrame {
    zcore::Vec3 origin, normal, axis1, axis2;
};

struct PortalLink {
    PortalFrame entry, exit;
};

struct PortalCrossing {
    PortalLink link;
    float fraction = 0;
    float along_axis1 = 0, along_axis2 = 0;
};

struct PortalTrace {
    bool hit = false;
    uint32_t entity = 0; // 0 the world
    float fraction = 1;
};

// A surface record as the gel splats keep it.
struct SplatSurface {
    zcore::Vec3 centre, normal;
    float radius = 0;
};

struct GelSplat {
    SplatSurface surface; // centre is the splat's position
    float normal_z = 0;
    uint8_t kind = 0; // 0 bounces, 1 speeds up
    uint32_t serial = 0;
};

// A flying blob of gel; clients fly their own copies from the "b" and "t" lines.
struct GelBlob {
    uint64_t owner = 0; // the firing client slot
    zcore::Vec3 position, velocity;
    uint8_t kind = 0;
    bool skip_owner = true; // its traces pass its owner's player until it goes through a portal
};
inline constexpr size_t kMaxGelBlobs = 256;

struct GelState {
    std::vector<GelSplat> splats; // in serial order, at most kMaxGelSplats
    std::vector<GelBlob> blobs;   // oldest first, at most kMaxGelBlobs
    std::vector<std::string> pending_lines;
    std::vector<uint8_t> synced;
    // A client being synced gets the splats over several frames, in serial order: syncing is set while
    // the stream runs and sync_cursor is the last serial it was sent.
    std::vector<uint8_t> syncing;
    std::vector<uint32_t> sync_cursor;
    std::vector<double> next_fire_time;
    std::vector<double> next_step_time;
    uint32_t rng = 0;
    uint32_t last_serial = 0;
};

struct StickyRecord {
    uint32_t announced = 0;
    zcore::Vec3 last_sent;
    uint64_t owner = 0; // the firing client slot
    uint32_t attached = 0;
    uint32_t attached_entity = 0;
    zcore::Vec3 attach_offset; // from the entity's origin, or absolute on the world
    uint32_t serial = 0;
    zcore::Vec3 position, velocity;
};

struct StickyCharge {
    bool charging = false;
    double charge_start = 0;
};

struct StickyState {
    std::vector<StickyRecord> stickies; // in creation order, at most kMaxStickies
    std::vector<uint16_t> button_history;
    std::vector<double> next_fire_time;
    std::vector<StickyCharge> charge;
    std::vector<uint8_t> synced;
    std::vector<std::string> pending_events;
    uint32_t last_serial = 0;
};

struct BoomerangFlight {
    std::vector<uint32_t> targets, hits;
    bool free_throw = false;
    zcore::Vec3 aim_point, position, direction;
    float flight_time = 0, phase_time = 0;
    bool returning = false;
};

struct BoomerangSlot {
    std::vector<uint32_t> marked;
    std::optional<BoomerangFlight> flight;
    uint16_t button_history = 0;
};

struct BoomerangStun {
    uint32_t entity = 0;
    double until = 0;
};

// The boomerang's state; its lines are broadcast by addon_flush_text.
struct AddonTextQueue {
    std::vector<BoomerangSlot> slots;
    std::vector<BoomerangStun> stuns;
    std::vector<std::string> pending_lines;
};
using BoomerangState = AddonTextQueue;

struct WasherState {
    std::vector<uint8_t> spray_mode; // per client slot: 0 off, 1 jet, 2 fan
};

struct RailState {
    std::vector<double> next_fire_time; // per client slot
};

// One slot's hook: idle, flying out, holding the world or an entity, or coming back to the hand.
enum class HookPhase : uint8_t { Idle, Flying, HoldingWorld, HoldingEntity, Retracting };

struct HookRecord {
    HookPhase phase = HookPhase::Idle;
    zcore::Vec3 tip, direction; // flying and retracting
    float travelled = 0;
    zcore::Vec3 hook_point; // holding: the world point, or the offset from the held entity's origin
    uint32_t hooked_entity = 0;
    float pull_time = 0, stuck_time = 0, last_distance = 0;
};

struct HookState {
    std::vector<HookRecord> hooks; // per client slot
    std::vector<uint16_t> button_history;
    std::vector<uint8_t> sent_kind; // the hook line kind last sent, 0 none
    double last_time = 0;
};

struct CableBend {
    zcore::Vec3 point;
    zcore::Vec3 turn; // (point - previous point) x (player - point) when the bend was made
};

struct Cable {
    std::vector<CableBend> bends; // socket toward the player
    zcore::Vec3 anchor;
    bool attached = false; // the socket is on a brush entity
    uint32_t socket_entity = 0;
    zcore::Vec3 socket_offset; // from that entity's origin, or absolute on the world
    zcore::Vec3 socket_normal;
    zcore::Vec3 previous_player;
    double next_damage_time = 0, next_hum_time = 0;
};

struct CableState {
    std::vector<std::optional<Cable>> cables; // per client slot
    std::vector<uint16_t> button_history;
    std::string line_text; // the frame's detach and miss lines
};

// A monster in the air at the end of the last add-on step, with its vertical speed then.
struct MonsterFall {
    uint32_t entity = 0;
    float fall_speed = 0;
};

inline constexpr uint8_t kMaterialWood = 0, kMaterialMetal = 1, kMaterialStone = 2, kMaterialNone = 3;

// One face of a brush model: its polygon, its outward plane, its material class and electronics flag.
struct SurfaceMaterial {
    std::vector<zcore::Vec3> polygon;
    zcore::Vec3 normal;
    float dist = 0;
    bool electronics = false;
    uint8_t material_class = 2;
};
using SurfaceMaterialTable = std::vector<std::vector<SurfaceMaterial>>;

struct AddonStates {
    PortalState portals;
    StickyState sticky;
    GelState gel;
    WasherState washer;
    AddonTextQueue boomerang;
    RailState rail;
    HookState hook;
    CableState cable;
    std::vector<MonsterFall> monster_falls;
    SurfaceMaterialTable materials;
};

struct PlayersLine {
    uint64_t slots = 0;
    uint64_t split_count = 0;
    float coop = 0, deathmatch = 0, teamplay = 0;
};

// One player's weapon state before the program could switch it on a pickup.
struct WeaponSwitchSnapshot {
    int32_t weapon = 0;
    uint32_t weaponmodel = 0;
    float weaponframe = 0, currentammo = 0;
    int32_t items = 0;
    int32_t moditems = 0; // 0 when the program has no such field
    uint32_t think = 0;
    float frame = 0, nextthink = 0, health = 0;
    float weaponismoditems = 0; // 0 when the program has no such field
};

struct EntityFieldOffsets;

struct ModifierRow {
    std::string_view name;
    std::string_view default_text; // also the neutral value
};

inline constexpr std::array<ModifierRow, 13> kModifierRows = {{
    {"modifier_damagetaken", "1"},
    {"modifier_enemyhealth", "1"},
    {"modifier_ammo", "1"},
    {"modifier_health", "1"},
    {"modifier_infiniteammo", "0"},
    {"modifier_nofalldamage", "0"},
    {"modifier_nodrown", "0"},
    {"modifier_noselfdamage", "0"},
    {"modifier_regen", "0"},
    {"modifier_jumps", "1"},
    {"modifier_horde", "0"},
    {"modifier_pistolstart", "0"},
    {"modifier_nosaves", "0"},
}};

// The dodge's view motion: a forward and a side offset and a roll, rising and falling over 0.65 s.
struct ViewKick {
    float forward = 0, side = 0, roll = 0;
};

bool addons_allowed(const Server& sv);
ViewKick addon_view_kick(const DodgeRecord* dodge, double now);
float modifier_get(const Server& sv, std::string_view name);
int32_t is_shotgun_pellet(const zvm::Vm& vm, uint64_t classname_offset, int32_t value);
std::optional<PlayersLine> players_line_parse(std::string_view line);
bool portal_box_touches(const SplatSurface& surface, zcore::Vec3 box_min, zcore::Vec3 box_max);
uint8_t hitstop_damage_weapon(const zvm::Vm& vm, uint64_t origin_offset, uint32_t target, uint32_t attacker);

void addons_frame(Server& sv);
void portal_resize(PortalState& state, size_t n);
void portal_place(PortalState& state, uint64_t pair, uint8_t end, const PortalEnd& record);
std::optional<std::string> portal_line(uint64_t pair, uint8_t end, const PortalEnd* record);
void portal_collect_active(const PortalState& state, Server& sv);
std::optional<PortalCrossing> portal_sweep_test(const std::vector<PortalLink>& links, zcore::Vec3 start,
                                                zcore::Vec3 move, const PortalTrace& trace,
                                                std::optional<std::array<zcore::Vec3, 2>> box);
void portal_send_updates(PortalState& state, std::vector<Client>& clients);
void gel_ensure_clients(GelState& state, size_t n);
void gel_add_splat(GelState& state, uint8_t kind, zcore::Vec3 position, zcore::Vec3 normal, float radius);
void gel_send_updates(GelState& state, std::vector<Client>& clients);
void sticky_ensure_clients(StickyState& state, size_t n);
void sticky_send_updates(StickyState& state, std::vector<Client>& clients);
void sticky_send_events(StickyState& state, std::vector<Client>& clients);
void addon_flush_text(AddonTextQueue& state, std::vector<Client>& clients);
std::optional<std::string> portal_save_state(const PortalState& state);
void portal_load_state(PortalState& state, std::string_view text);
std::optional<std::string> sticky_save_state(const StickyState& state);
void sticky_load_state(StickyState& state, std::string_view text);
std::optional<std::string> gel_save_state(const GelState& state);
void gel_load_state(GelState& state, std::string_view text);
std::string modifiers_save_lines(const zcore::CvarRegistry& cvars);
void modifiers_load(zcore::CvarRegistry& cvars, std::string_view text);
SurfaceMaterialTable surface_materials_build(const zformats::BspFile& map);
// The face of brush model `model` that `point` lies on, facing along `normal`; none when no face holds it.
const SurfaceMaterial* surface_face_at_point(const SurfaceMaterialTable& table, uint64_t model,
                                             zcore::Vec3 point, zcore::Vec3 normal);
std::optional<std::string> cable_line_format(uint64_t slot, uint8_t kind, bool zap, zcore::Vec3 a,
                                             zcore::Vec3 b, zcore::Vec3 c, float length,
                                             const std::vector<CableBend>& bends);
std::optional<SurfaceMaterial> surface_material_face(const zformats::BspFile& map, size_t face);
uint8_t surface_material_class(std::string_view texture);
bool surface_is_electronics(std::string_view texture);
WeaponSwitchSnapshot weapon_switch_snapshot(const zvm::Vm& vm, const EntityFieldOffsets& fields, uint32_t e);
void weapon_switch_on_pickup(const WeaponSwitchSnapshot& snapshot, zvm::Vm& vm,
                             const EntityFieldOffsets& fields, const zcore::CvarRegistry& cvars, uint32_t e);

// One traceline call as the program made it: nomonsters is the whole integer of its float.
struct PelletShot {
    zcore::Vec3 start, end;
    int32_t nomonsters = 0;
    uint32_t pass = 0;
};
// Makes the flying pellet that stands for this trace of the program's FireBullets; false when the shot is
// not one for a pellet, or no entity was free for it (the caller then traces as usual).
bool addon_shotgun_spawn_pellets(ServerVmHost& host, zvm::Vm& vm, const PelletShot& shot);
std::optional<size_t> find_spike_model_index(const std::vector<std::string>& model_precache);

// Where a traced segment comes out behind the portal it went into: the rest of the segment starts half a
// unit in front of the exit.
struct PortalContinuation {
    PortalLink link;
    float fraction = 0;
    zcore::Vec3 start, delta;
};
// A vector seen from a link's entry, given to its exit: mirrored across, up kept, out of the exit's front.
zcore::Vec3 portal_carry_vector(const PortalLink& link, zcore::Vec3 v);
std::optional<PortalContinuation> portal_trace_continue(const std::vector<PortalLink>& links,
                                                        zcore::Vec3 start, zcore::Vec3 end,
                                                        const PortalTrace& trace);

} // namespace zserver
