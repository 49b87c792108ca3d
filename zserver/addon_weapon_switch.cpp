// Automatic weapon switching on pickup: the program switches to a picked-up weapon; the switch stands
// only when the player's settings want it, else the weapon held before comes back.
#include "zcore/weapon_priority.h"
#include "zserver/addons.h"
#include "zserver/binding.h"

#include <bit>
#include <cmath>
#include <optional>

namespace zserver {

namespace {

// A program without the field reads as 0, which for weaponismoditems means an ordinary weapon.
float optional_float(const zpool::EdictStore& s, uint32_t e, const OptionalField& f) {
    return f.present ? edict_float(s, e, f.offset) : 0.0f;
}

} // namespace

// Must be taken before the pickup changes the player: weapon_switch_on_pickup compares against it
// and writes its values back.
WeaponSwitchSnapshot weapon_switch_snapshot(const zvm::Vm& vm, const EntityFieldOffsets& f, uint32_t e) {
    const zpool::EdictStore& s = vm.edicts;
    WeaponSwitchSnapshot w;
    w.weapon = edict_int(s, e, f.weapon);
    w.weaponmodel = edict_word(s, e, f.weaponmodel);
    w.weaponframe = edict_float(s, e, f.weaponframe);
    w.currentammo = edict_float(s, e, f.currentammo);
    w.items = edict_int(s, e, f.items);
    w.moditems = zcore::float_to_int(optional_float(s, e, f.moditems));
    w.think = edict_word(s, e, f.think);
    w.frame = edict_float(s, e, f.frame);
    w.nextthink = edict_float(s, e, f.nextthink);
    w.health = edict_float(s, e, f.health);
    w.weaponismoditems = optional_float(s, e, f.weaponismoditems);
    return w;
}

// Runs after the pickup. If the weapon changed and the settings don't prefer the new one, it
// restores the old weapon with its model, animation and ammo display.
void weapon_switch_on_pickup(const WeaponSwitchSnapshot& snap, zvm::Vm& vm, const EntityFieldOffsets& f,
                             const zcore::CvarRegistry& cvars, uint32_t e) {
    zpool::EdictStore& s = vm.edicts;
    if (snap.weapon == 0 || !(snap.health > 0)) return;
    // Checked again on the live entity, since the pickup's code may have freed or killed it after
    // the snapshot.
    if (e >= s.slot_count() || !s.in_use(e) || !(edict_float(s, e, f.health) > 0)) return;
    int32_t cur = edict_int(s, e, f.weapon);
    // The same bit can name a weapon in items and another in moditems, so a weapon is identified
    // by its bit and this flag together.
    bool cur_mod = f.weaponismoditems.present && edict_float(s, e, f.weaponismoditems.offset) != 0.0f;
    bool snap_mod = snap.weaponismoditems != 0.0f;
    if (cur == snap.weapon && cur_mod == snap_mod) return;
    // The old weapon comes back only if the player still has it. Without a moditems field this
    // can't be checked and is taken as true.
    if (snap_mod) {
        if (f.moditems.present && !(zcore::float_to_int(edict_float(s, e, f.moditems.offset)) & snap.weapon))
            return;
    } else if (!(edict_int(s, e, f.items) & snap.weapon)) {
        return;
    }
    // The inventory as it was before the pickup, in the new weapon's own set of bits; a bit
    // missing there means the weapon is newly gained.
    int32_t held_before = cur_mod ? snap.moditems : snap.items;
    auto autoswitch = zcore::cvar_value(cvars, "cl_autoswitch");
    // A missing setting is off. Rounding makes 0.4 off and 0.5 on.
    bool enabled = autoswitch && std::round(*autoswitch) > 0;
    zcore::WeaponPriority priority = zcore::weapon_priority_from_cvar(cvars);
    if (zcore::weapon_switch_preferred(enabled, priority, static_cast<uint32_t>(snap.weapon),
                                       static_cast<uint32_t>(cur), (held_before & cur) == 0, cur_mod,
                                       snap_mod))
        return;

    auto set_float = [&](uint64_t ofs, float v) { edict_set_word(s, e, ofs, std::bit_cast<uint32_t>(v)); };
    set_float(f.weapon, static_cast<float>(snap.weapon));
    edict_set_word(s, e, f.weaponmodel, snap.weaponmodel);
    set_float(f.weaponframe, snap.weaponframe);
    edict_set_word(s, e, f.think, snap.think);
    set_float(f.frame, snap.frame);
    set_float(f.nextthink, snap.nextthink);
    if (f.weaponismoditems.present) set_float(f.weaponismoditems.offset, snap.weaponismoditems);
    // Only the ammo-type bits go back, so items just gained stay: 0x1203 now with 0x100 before
    // gives 0x1103.
    int32_t ammo_bits = snap.items & 0xF00;
    set_float(f.items, static_cast<float>((edict_int(s, e, f.items) & ~0xF00) | ammo_bits));
    std::optional<uint64_t> ammo_field;
    switch (ammo_bits) {
    case 0x100:
        ammo_field = f.ammo_shells;
        break;
    case 0x200:
        ammo_field = f.ammo_nails;
        break;
    case 0x400:
        ammo_field = f.ammo_rockets;
        break;
    case 0x800:
        ammo_field = f.ammo_cells;
        break;
    default:
        break;
    }
    // The count is read live, so rounds from this very pickup show. The snapshot's count serves
    // when no single ammo bit was set.
    set_float(f.currentammo, ammo_field ? edict_float(s, e, *ammo_field) : snap.currentammo);
}

} // namespace zserver
