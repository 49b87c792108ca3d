// Program binding: the word offsets of the entity fields and globals that server code uses, looked up by
// name once per spawn, and the small accessors that reach an edict's fields through them.
//
//   EntityFieldOffsets, kRequiredFieldNames, kOptionalFieldNames   63 required and 12 optional fields
//   GlobalOffsets, kGlobalNames                                     39 required globals
//   sv_bind_entity_fields / sv_bind_globals                          "progs.dat: missing {}" on the first
//   miss FloatField, VectorField                                          selectors of the accessors
//   edict_field_get / _get_vec3 / edict_field_set / _set_vec3        bounds-checked word access
//   edict_word / edict_float / edict_vec3 / edict_set_float ...      the same index rule by raw offset
//
// An access whose words do not all lie inside the edict store reads as zeros and writes nothing, like an
// edict number past the last one: a vector field declared as a one-word type at the end of the block
// cannot reach past the store.
#pragma once

#include "zcore/mathlib.h"
#include "zpool/edict_store.h"
#include "zvm/progs.h"
#include "zvm/vm_error.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zserver {

inline constexpr std::array<std::string_view, 63> kRequiredFieldNames = {
    "modelindex",    "absmin",      "absmax",        "ltime",        "movetype",    "solid",
    "origin",        "oldorigin",   "velocity",      "angles",       "avelocity",   "punchangle",
    "classname",     "model",       "frame",         "skin",         "effects",     "mins",
    "maxs",          "size",        "touch",         "think",        "blocked",     "nextthink",
    "groundentity",  "health",      "frags",         "weapon",       "weaponmodel", "weaponframe",
    "currentammo",   "ammo_shells", "ammo_nails",    "ammo_rockets", "ammo_cells",  "items",
    "takedamage",    "chain",       "view_ofs",      "button0",      "button2",     "impulse",
    "fixangle",      "v_angle",     "idealpitch",    "netname",      "enemy",       "flags",
    "colormap",      "team",        "teleport_time", "armortype",    "armorvalue",  "waterlevel",
    "watertype",     "ideal_yaw",   "yaw_speed",     "goalentity",   "dmg_take",    "dmg_save",
    "dmg_inflictor", "owner",       "movedir",
};

inline constexpr std::array<std::string_view, 12> kOptionalFieldNames = {
    "gravity",        "items2",           "alpha",     "scale",
    "traileffectnum", "emiteffectnum",    "viewzoom",  "moditems",
    "ckeyname1",      "weaponismoditems", "items_zbj", "worldtype",
};

inline constexpr std::array<std::string_view, 39> kGlobalNames = {
    "self",
    "other",
    "world",
    "time",
    "frametime",
    "force_retouch",
    "mapname",
    "deathmatch",
    "coop",
    "teamplay",
    "serverflags",
    "total_secrets",
    "total_monsters",
    "found_secrets",
    "killed_monsters",
    "parm1",
    "v_forward",
    "v_up",
    "v_right",
    "trace_allsolid",
    "trace_startsolid",
    "trace_fraction",
    "trace_endpos",
    "trace_plane_normal",
    "trace_plane_dist",
    "trace_ent",
    "trace_inopen",
    "trace_inwater",
    "msg_entity",
    "main",
    "StartFrame",
    "PlayerPreThink",
    "PlayerPostThink",
    "ClientKill",
    "ClientConnect",
    "PutClientInServer",
    "ClientDisconnect",
    "SetNewParms",
    "SetChangeParms",
};

struct OptionalField {
    uint64_t present = 0;
    uint64_t offset = 0;
};

// Members in the order of kRequiredFieldNames, then kOptionalFieldNames.
struct EntityFieldOffsets {
    uint64_t modelindex = 0, absmin = 0, absmax = 0, ltime = 0, movetype = 0, solid = 0, origin = 0,
             oldorigin = 0, velocity = 0, angles = 0, avelocity = 0, punchangle = 0, classname = 0, model = 0,
             frame = 0, skin = 0, effects = 0, mins = 0, maxs = 0, size = 0, touch = 0, think = 0,
             blocked = 0, nextthink = 0, groundentity = 0, health = 0, frags = 0, weapon = 0, weaponmodel = 0,
             weaponframe = 0, currentammo = 0, ammo_shells = 0, ammo_nails = 0, ammo_rockets = 0,
             ammo_cells = 0, items = 0, takedamage = 0, chain = 0, view_ofs = 0, button0 = 0, button2 = 0,
             impulse = 0, fixangle = 0, v_angle = 0, idealpitch = 0, netname = 0, enemy = 0, flags = 0,
             colormap = 0, team = 0, teleport_time = 0, armortype = 0, armorvalue = 0, waterlevel = 0,
             watertype = 0, ideal_yaw = 0, yaw_speed = 0, goalentity = 0, dmg_take = 0, dmg_save = 0,
             dmg_inflictor = 0, owner = 0, movedir = 0;
    OptionalField gravity, items2, alpha, scale, traileffectnum, emiteffectnum, viewzoom, moditems, ckeyname1,
        weaponismoditems, items_zbj, worldtype;
};

// Members in the order of kGlobalNames.
struct GlobalOffsets {
    uint64_t self = 0, other = 0, world = 0, time = 0, frametime = 0, force_retouch = 0, mapname = 0,
             deathmatch = 0, coop = 0, teamplay = 0, serverflags = 0, total_secrets = 0, total_monsters = 0,
             found_secrets = 0, killed_monsters = 0, parm1 = 0, v_forward = 0, v_up = 0, v_right = 0,
             trace_allsolid = 0, trace_startsolid = 0, trace_fraction = 0, trace_endpos = 0,
             trace_plane_normal = 0, trace_plane_dist = 0, trace_ent = 0, trace_inopen = 0, trace_inwater = 0,
             msg_entity = 0, main = 0, StartFrame = 0, PlayerPreThink = 0, PlayerPostThink = 0,
             ClientKill = 0, ClientConnect = 0, PutClientInServer = 0, ClientDisconnect = 0, SetNewParms = 0,
             SetChangeParms = 0;
};

zvm::VmResult<EntityFieldOffsets> sv_bind_entity_fields(const zvm::Progs& progs);
zvm::VmResult<GlobalOffsets> sv_bind_globals(const zvm::Progs& progs);

enum class FloatField : uint8_t { modelindex, ltime, movetype, solid, flags, nextthink, health };
enum class VectorField : uint8_t {
    origin,
    oldorigin,
    velocity,
    angles,
    avelocity,
    punchangle,
    v_angle,
    mins,
    maxs,
    size,
    absmin,
    absmax,
    view_ofs,
    movedir
};

uint64_t field_offset(const EntityFieldOffsets& f, FloatField which);
uint64_t field_offset(const EntityFieldOffsets& f, VectorField which);

// Raw access by word offset, with the out-of-range rule above. Inline: the entity sends read a dozen
// fields of every entity for every client each frame.
namespace detail {
// The first word index of an access of `width` words, or SIZE_MAX when any word lies outside the edict's
// own block (a vector declared as a one-word field at its end) or outside the store.
inline size_t edict_word_index(const zpool::EdictStore& store, uint32_t e, uint64_t offset, uint64_t width) {
    if (e >= store.slots.size() || offset + width > store.entity_fields) return SIZE_MAX;
    uint64_t idx = static_cast<uint64_t>(e) * store.entity_fields + offset;
    if (idx + width > store.field_words.size()) return SIZE_MAX;
    return static_cast<size_t>(idx);
}
} // namespace detail

inline uint32_t edict_word(const zpool::EdictStore& store, uint32_t e, uint64_t offset) {
    size_t i = detail::edict_word_index(store, e, offset, 1);
    return i != SIZE_MAX ? store.field_words[i] : 0;
}
inline float edict_float(const zpool::EdictStore& store, uint32_t e, uint64_t offset) {
    return std::bit_cast<float>(edict_word(store, e, offset));
}
inline zcore::Vec3 edict_vec3(const zpool::EdictStore& store, uint32_t e, uint64_t offset) {
    size_t i = detail::edict_word_index(store, e, offset, 3);
    if (i == SIZE_MAX) return {};
    const uint32_t* w = store.field_words.data() + i;
    return {std::bit_cast<float>(w[0]), std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2])};
}
void edict_set_word(zpool::EdictStore& store, uint32_t e, uint64_t offset, uint32_t word);
void edict_set_vec3_at(zpool::EdictStore& store, uint32_t e, uint64_t offset, zcore::Vec3 v);
// Truncated toward zero, NaN 0, saturating.
inline int32_t edict_int(const zpool::EdictStore& store, uint32_t e, uint64_t offset) {
    return zcore::float_to_int(edict_float(store, e, offset));
}

float edict_field_get(const zpool::EdictStore& store, const EntityFieldOffsets& f, uint32_t e,
                      FloatField which);
zcore::Vec3 edict_field_get_vec3(const zpool::EdictStore& store, const EntityFieldOffsets& f, uint32_t e,
                                 VectorField which);
void edict_field_set(zpool::EdictStore& store, uint64_t offset, uint32_t e, float value);
void edict_field_set_vec3(zpool::EdictStore& store, const EntityFieldOffsets& f, uint32_t e,
                          VectorField which, zcore::Vec3 v);

} // namespace zserver
