// The damage hooks around every call of the program's T_Damage: the damage modifiers of a custom game on
// the way in, and the hit feedback lines to the attacking player on the way out.
#include "zserver/addons.h"
#include "zserver/addons_internal.h"
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zvm/edict.h"
#include "zworld/vec.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace zserver {

namespace {

using zcore::Vec3;
using zvm::Vm;

// Bits of an entity's `flags` field; both lie within the low byte that apply_modifiers keeps.
constexpr int32_t kFlagClient = 8, kFlagMonster = 32;
constexpr int32_t kContentsWater = -3;
constexpr float kPelletShare = 0.44444445f; // 4/9: a pellet is one of nine in a shotgun blast
// Global words of the call's arguments. Each argument takes three words, so the second starts at 4
// + 3 = 7 and the fourth at 13.
constexpr uint32_t kTargetWord = 4, kInflictorWord = 7, kAttackerWord = 10, kDamageWord = 13;

// A cvar that does not exist reads as 0, which leaves its modifier off.
float setting(const Server& sv, std::string_view name) {
    return zcore::cvar_value(sv.cvars, name).value_or(0.0f);
}

int32_t word_int(const Vm& vm, uint32_t word) {
    return static_cast<int32_t>(zvm::vm_gint(vm, word));
}

// The entity number comes from the program, so it is checked against the store before its
// classname is read.
bool is_pellet(const Vm& vm, const EntityFieldOffsets& f, int32_t e) {
    if (e <= 0 || static_cast<uint32_t>(e) >= vm.edicts.slot_count()) return false;
    auto name = zvm::PR_GetString(
        vm.strings, static_cast<int32_t>(edict_word(vm.edicts, static_cast<uint32_t>(e), f.classname)));
    return name && *name == "vem_shotgun_pellet";
}

// `attacker` is an entity number: 0 is the world and client n sits in slot n - 1, hence the check
// before the subtraction.
bool client_in_game(const Server& sv, uint64_t attacker) {
    if (attacker == 0 || attacker > sv.clients.size()) return false;
    const Client& c = sv.clients[static_cast<size_t>(attacker - 1)];
    return c.active && c.spawned;
}

// Pushes a player who hurt themselves away from the blast instead of hurting them. An inflictor outside
// the entity store pushes from the world's box, as a missing one does.
void self_damage_push(Vm& vm, const EntityFieldOffsets& f, uint32_t target, int32_t inflictor, float damage) {
    const zpool::EdictStore& s = vm.edicts;
    const uint32_t source = inflictor >= 1 && static_cast<uint32_t>(inflictor) < s.slot_count()
                                ? static_cast<uint32_t>(inflictor)
                                : 0;
    Vec3 dir = vec3_from_box_center(edict_vec3(s, target, f.origin), edict_vec3(s, source, f.absmin),
                                    edict_vec3(s, source, f.absmax));
    const float len2 = zworld::vdot(dir, dir);
    // Written as a negation so that a NaN length also leaves; a zero length would divide by zero
    // below.
    if (!(len2 > 0.0f)) return;
    // The direction is scaled to length 1 and then to 8 units per second per point of damage, so
    // 50 damage adds a speed of 400 to the velocity the player already has.
    const Vec3 push = zworld::vscale(dir, 1.0f / std::sqrt(len2) * damage * 8);
    edict_set_vec3_at(vm.edicts, target, f.velocity, zworld::vadd(edict_vec3(s, target, f.velocity), push));
}

// The damage modifiers; true when the call is to be skipped.
bool apply_modifiers(ServerVmHost& h, Vm& vm) {
    const Server& sv = h.server;
    const EntityFieldOffsets& f = sv.level.fields;
    const zpool::EdictStore& s = vm.edicts;
    const int32_t target = word_int(vm, kTargetWord);
    float damage = zvm::vm_gfloat(vm, kDamageWord);
    // Zero or negative damage and targets outside the store pass through unchanged: the call still
    // runs, with its argument untouched.
    if (target <= 0 || static_cast<uint32_t>(target) >= s.slot_count() || damage <= 0.0f) return false;
    const auto t = static_cast<uint32_t>(target);
    const int32_t low_flags = edict_int(s, t, f.flags) & 0xff;

    if ((low_flags & kFlagClient) || static_cast<uint64_t>(target) <= sv.clients.size()) {
        // The comparisons below rely on current_function still being the function that makes the
        // call, not T_Damage itself.
        const std::string caller = zvm::vm_function_name(vm.progs, vm.current_function);
        const bool fall = setting(sv, "modifier_nofalldamage") != 0.0f && caller == "PlayerPostThink";
        // The watertype test limits this to plain water; damage that WaterMove deals in another
        // liquid still counts.
        const bool drown = setting(sv, "modifier_nodrown") != 0.0f && caller == "WaterMove" &&
                           edict_float(s, t, f.watertype) == static_cast<float>(kContentsWater);
        const int32_t attacker = word_int(vm, kAttackerWord);
        if (target == attacker) {
            // The push stands in for the damage, so the call is skipped. With the setting off,
            // self damage falls through to the damagetaken factor.
            if (setting(sv, "modifier_noselfdamage") != 0.0f) {
                self_damage_push(vm, f, t, word_int(vm, kInflictorWord), damage);
                return true;
            }
        } else if ((fall || drown) && attacker == 0) {
            return true;
        }
        // At factor 0 the call is not skipped: it runs with 0 damage.
        damage *= addon_cvar_clamped(sv.cvars, "modifier_damagetaken", 0.0f, 4.0f);
    } else if (low_flags & kFlagMonster) {
        // Extra health is imitated by dividing the damage, so the health field keeps its own
        // value: at 2, a hit of 40 becomes 20. The lower bound of 0.25 keeps the divisor away from
        // zero.
        damage /= addon_cvar_clamped(sv.cvars, "modifier_enemyhealth", 0.25f, 4.0f);
    }
    zvm::vm_set_gfloat(vm, kDamageWord, damage);
    return false;
}

// Notes the state before the call for sv_on_damage_exit to compare with. Every early return hands
// back a record that was not marked active, which the exit hook pops and ignores, so the stack
// stays in step even for hits that give no feedback.
HitRecord hit_record(ServerVmHost& h, const Vm& vm) {
    const Server& sv = h.server;
    const EntityFieldOffsets& f = sv.level.fields;
    const zpool::EdictStore& s = vm.edicts;
    HitRecord r;
    r.target = word_int(vm, kTargetWord);
    const int32_t attacker = word_int(vm, kAttackerWord);
    r.attacker = attacker > 0 ? static_cast<uint64_t>(attacker) : 0;
    if (r.target <= 0 || attacker <= 0 || r.target == attacker) return r;
    const auto t = static_cast<uint32_t>(r.target);
    if (static_cast<uint64_t>(attacker) > sv.clients.size() || t >= s.slot_count()) return r;
    if (!client_in_game(sv, r.attacker)) return r;
    if (!(edict_int(s, t, f.flags) & (kFlagClient | kFlagMonster))) return r;
    const float health = edict_float(s, t, f.health);
    // A target already at or below zero health gives no feedback, so hitting a corpse does not
    // report another kill.
    if (!(health > 0.0f) || !std::isfinite(health) || !s.in_use(t)) return r;

    r.active = true;
    // Entity slots are reused, so the generation is kept to tell later whether the number still
    // means the same entity.
    r.serial = s.slots[t].generation;
    r.health_before = health;
    if (setting(sv, "addon_hitstop") != 0.0f && sv.clients.size() == 1 && addons_allowed(sv))
        r.kind = hitstop_damage_weapon(vm, f.origin, t, static_cast<uint32_t>(attacker));
    return r;
}

} // namespace

// A box from 0 to 32 on one axis has its centre at 16, so a point at 20 gives 4: the vector points
// from the centre to the point.
Vec3 vec3_from_box_center(Vec3 point, Vec3 mins, Vec3 maxs) {
    return zworld::vsub(point, zworld::vscale(zworld::vadd(mins, maxs), 0.5f));
}

// Scales the damage argument in place, pellet share first and modifiers second, then pushes one
// record. When it returns true the call is to be skipped and nothing was pushed, so
// sv_on_damage_exit must not run for that call: it would pop the record of an enclosing one.
bool sv_on_damage_enter(ServerVmHost& h, Vm& vm) {
    const Server& sv = h.server;
    const EntityFieldOffsets& f = sv.level.fields;
    // Applies in every game mode, before the custom game test: a pellet of 9 damage is cut to 4.
    if (is_pellet(vm, f, word_int(vm, kInflictorWord)))
        zvm::vm_set_gfloat(vm, kDamageWord, zvm::vm_gfloat(vm, kDamageWord) * kPelletShare);
    // The program's own deathmatch global decides, not the cvar: that is what the game rules follow.
    if (sv.custom_game && zvm::vm_gfloat(vm, static_cast<uint32_t>(sv.level.globals.deathmatch)) == 0.0f &&
        apply_modifiers(h, vm))
        return true;
    // A stack is needed because damage can nest: a target that dies may explode and call T_Damage
    // again before the outer call returns.
    h.hit_stack.push_back(hit_record(h, vm));
    return false;
}

void sv_on_damage_exit(ServerVmHost& h, Vm& vm) {
    if (h.hit_stack.empty()) return;
    // Popped before any test, since an inactive record must leave the stack too.
    const HitRecord r = h.hit_stack.back();
    h.hit_stack.pop_back();
    if (!r.active) return;
    Server& sv = h.server;
    const zpool::EdictStore& s = vm.edicts;
    const auto t = static_cast<uint32_t>(r.target);
    // A slot freed and handed to a new entity during the call is somebody else now.
    if (s.in_use(t) && s.slots[t].generation != r.serial) return;
    const float after = edict_float(s, t, sv.level.fields.health);
    // Feedback needs a real loss of health. The attacker is checked again because the program ran
    // in between and the client may have left the game.
    if (!std::isfinite(after) || !(after < r.health_before) || !client_in_game(sv, r.attacker)) return;
    const bool killed = after <= 0.0f;
    const auto slot = static_cast<size_t>(r.attacker - 1);
    sv_client_write_byte_string(sv, slot, svc_stufftext, killed ? "//zhit 1\n" : "//zhit 0\n");
    // Kind 255 means no hitstop line; the hit line above has already gone out.
    if (r.kind == 255) return;
    // The values are the kill flag, the health lost, the kind and the health before. A fall from
    // 100 to 40.4 is sent as 60 lost of 100.
    sv_client_write_byte_string(sv, slot, svc_stufftext,
                                fmt::format("//vem_hitstop {} {} {} {}\n", killed ? 1 : 0,
                                            zcore::float_to_int(std::round(r.health_before - after)), r.kind,
                                            zcore::float_to_int(std::round(r.health_before))));
}

} // namespace zserver
