/*
 * Fills the tables of word offsets for the program's fields and globals, and provides accessors
 * that use them. Binding pairs two lists by position: entry i of a name array in the header must
 * mean the same thing as entry i of the member array here. An accessor turns its selector into an
 * offset, and edict_word_index then decides whether the access takes place. Edict words are raw
 * 32-bit values, so floats are bit cast and not converted.
 */
#include "zserver/binding.h"

#include <bit>
#include <fmt/format.h>
#include <optional>

namespace zserver {

namespace {

// The members of the two tables in name order, so binding is one loop over the name lists.
std::array<uint64_t*, 63> required_members(EntityFieldOffsets& f) {
    // The pointers lead into the caller's f and are valid only while it lives. A new field must go
    // in the same place here and in kRequiredFieldNames, with both array sizes raised. An entry
    // left out of this list would be a null pointer at the end, which the binding loop would write
    // through.
    return {
        &f.modelindex,    &f.absmin,      &f.absmax,        &f.ltime,        &f.movetype,    &f.solid,
        &f.origin,        &f.oldorigin,   &f.velocity,      &f.angles,       &f.avelocity,   &f.punchangle,
        &f.classname,     &f.model,       &f.frame,         &f.skin,         &f.effects,     &f.mins,
        &f.maxs,          &f.size,        &f.touch,         &f.think,        &f.blocked,     &f.nextthink,
        &f.groundentity,  &f.health,      &f.frags,         &f.weapon,       &f.weaponmodel, &f.weaponframe,
        &f.currentammo,   &f.ammo_shells, &f.ammo_nails,    &f.ammo_rockets, &f.ammo_cells,  &f.items,
        &f.takedamage,    &f.chain,       &f.view_ofs,      &f.button0,      &f.button2,     &f.impulse,
        &f.fixangle,      &f.v_angle,     &f.idealpitch,    &f.netname,      &f.enemy,       &f.flags,
        &f.colormap,      &f.team,        &f.teleport_time, &f.armortype,    &f.armorvalue,  &f.waterlevel,
        &f.watertype,     &f.ideal_yaw,   &f.yaw_speed,     &f.goalentity,   &f.dmg_take,    &f.dmg_save,
        &f.dmg_inflictor, &f.owner,       &f.movedir};
}

// Points at whole OptionalField members, so that the presence mark and the offset are set
// together. The order must follow kOptionalFieldNames.
std::array<OptionalField*, 12> optional_members(EntityFieldOffsets& f) {
    return {&f.gravity,        &f.items2,           &f.alpha,     &f.scale,
            &f.traileffectnum, &f.emiteffectnum,    &f.viewzoom,  &f.moditems,
            &f.ckeyname1,      &f.weaponismoditems, &f.items_zbj, &f.worldtype};
}

// Entries such as StartFrame are looked up as globals like the variables, so their members hold
// the offset of a global word and not a function number.
std::array<uint64_t*, 39> global_members(GlobalOffsets& g) {
    return {&g.self,
            &g.other,
            &g.world,
            &g.time,
            &g.frametime,
            &g.force_retouch,
            &g.mapname,
            &g.deathmatch,
            &g.coop,
            &g.teamplay,
            &g.serverflags,
            &g.total_secrets,
            &g.total_monsters,
            &g.found_secrets,
            &g.killed_monsters,
            &g.parm1,
            &g.v_forward,
            &g.v_up,
            &g.v_right,
            &g.trace_allsolid,
            &g.trace_startsolid,
            &g.trace_fraction,
            &g.trace_endpos,
            &g.trace_plane_normal,
            &g.trace_plane_dist,
            &g.trace_ent,
            &g.trace_inopen,
            &g.trace_inwater,
            &g.msg_entity,
            &g.main,
            &g.StartFrame,
            &g.PlayerPreThink,
            &g.PlayerPostThink,
            &g.ClientKill,
            &g.ClientConnect,
            &g.PutClientInServer,
            &g.ClientDisconnect,
            &g.SetNewParms,
            &g.SetChangeParms};
}

zvm::VmError missing(std::string_view name) {
    return zvm::vm_error(fmt::format("progs.dat: missing {}", name));
}

} // namespace

// Succeeds only if the program has each required field; the first one missing ends the search with
// an error that names it, and the partly filled table is discarded.
zvm::VmResult<EntityFieldOffsets> sv_bind_entity_fields(const zvm::Progs& progs) {
    EntityFieldOffsets f;
    auto req = required_members(f);
    for (size_t i = 0; i < kRequiredFieldNames.size(); ++i) {
        const zvm::ProgsDef* d = zvm::progs_find_field(progs, kRequiredFieldNames[i]);
        if (!d) return missing(kRequiredFieldNames[i]);
        *req[i] = d->offset;
    }
    auto opt = optional_members(f);
    for (size_t i = 0; i < kOptionalFieldNames.size(); ++i) {
        // An absent field is no error and keeps present at 0. Users must test present before the
        // offset, because 0 is also an offset a real field can have.
        if (const zvm::ProgsDef* d = zvm::progs_find_declared_field(progs, kOptionalFieldNames[i]))
            *opt[i] = {1, d->offset};
    }
    return f;
}

// Works like the required half of sv_bind_entity_fields: there are no optional globals, so one
// missing name fails the whole binding.
zvm::VmResult<GlobalOffsets> sv_bind_globals(const zvm::Progs& progs) {
    GlobalOffsets g;
    auto members = global_members(g);
    for (size_t i = 0; i < kGlobalNames.size(); ++i) {
        const zvm::ProgsDef* d = zvm::progs_find_global(progs, kGlobalNames[i]);
        if (!d) return missing(kGlobalNames[i]);
        *members[i] = d->offset;
    }
    return g;
}

// Gives the offset in words from the start of an edict's block, not in bytes and not from the
// start of the store.
uint64_t field_offset(const EntityFieldOffsets& f, FloatField which) {
    switch (which) {
    case FloatField::modelindex:
        return f.modelindex;
    case FloatField::ltime:
        return f.ltime;
    case FloatField::movetype:
        return f.movetype;
    case FloatField::solid:
        return f.solid;
    case FloatField::flags:
        return f.flags;
    case FloatField::nextthink:
        return f.nextthink;
    case FloatField::health:
        return f.health;
    }
    // Reached only by a value cast from outside the enumerators. The 0 is an ordinary offset, not
    // an error mark.
    return 0;
}

// The offset is that of the x word; y and z are the two words after it.
uint64_t field_offset(const EntityFieldOffsets& f, VectorField which) {
    switch (which) {
    case VectorField::origin:
        return f.origin;
    case VectorField::oldorigin:
        return f.oldorigin;
    case VectorField::velocity:
        return f.velocity;
    case VectorField::angles:
        return f.angles;
    case VectorField::avelocity:
        return f.avelocity;
    case VectorField::punchangle:
        return f.punchangle;
    case VectorField::v_angle:
        return f.v_angle;
    case VectorField::mins:
        return f.mins;
    case VectorField::maxs:
        return f.maxs;
    case VectorField::size:
        return f.size;
    case VectorField::absmin:
        return f.absmin;
    case VectorField::absmax:
        return f.absmax;
    case VectorField::view_ofs:
        return f.view_ofs;
    case VectorField::movedir:
        return f.movedir;
    }
    return 0;
}

// Stores the bits as given, so the caller picks the representation. With 100 fields per edict,
// edict 2 and offset 5 reach word 2 * 100 + 5 = 205.
void edict_set_word(zpool::EdictStore& store, uint32_t e, uint64_t offset, uint32_t word) {
    size_t i = detail::edict_word_index(store, e, offset, 1);
    if (i != SIZE_MAX) store.field_words[i] = word;
}

void edict_set_vec3_at(zpool::EdictStore& store, uint32_t e, uint64_t offset, zcore::Vec3 v) {
    size_t i = detail::edict_word_index(store, e, offset, 3);
    // The vector is written whole or not at all: with 105 fields per edict, offset 103 would need
    // words 103 to 105, one too many, so x and y are not written either.
    if (i == SIZE_MAX) return;
    uint32_t* w = store.field_words.data() + i;
    w[0] = std::bit_cast<uint32_t>(v.x);
    w[1] = std::bit_cast<uint32_t>(v.y);
    w[2] = std::bit_cast<uint32_t>(v.z);
}

// An edict number out of range reads as 0, which the caller cannot tell from a stored 0.
float edict_field_get(const zpool::EdictStore& store, const EntityFieldOffsets& f, uint32_t e,
                      FloatField which) {
    return edict_float(store, e, field_offset(f, which));
}

zcore::Vec3 edict_field_get_vec3(const zpool::EdictStore& store, const EntityFieldOffsets& f, uint32_t e,
                                 VectorField which) {
    return edict_vec3(store, e, field_offset(f, which));
}

// Takes a raw offset rather than a selector, and takes it before the edict number, the reverse of
// edict_set_word. Both are integers, so swapped arguments still compile. The value 1.0f is stored
// as the word 0x3F800000.
void edict_field_set(zpool::EdictStore& store, uint64_t offset, uint32_t e, float value) {
    edict_set_word(store, e, offset, std::bit_cast<uint32_t>(value));
}

// Unlike edict_field_set, this takes the table and a selector, so the offset comes from the bound
// fields.
void edict_field_set_vec3(zpool::EdictStore& store, const EntityFieldOffsets& f, uint32_t e,
                          VectorField which, zcore::Vec3 v) {
    edict_set_vec3_at(store, e, field_offset(f, which), v);
}

} // namespace zserver
