/*
 * Turns the fields of a player's entity into what its own client is told, either as message bytes
 * in a MsgWriter or as a ClientStats record. sv_write_client_data first calls
 * sv_write_view_messages, which may recompute `idealpitch`, and only then reads the fields, so a
 * fresh pitch leaves in the same message. The view messages are one-shot: writing one clears the
 * fields that asked for it. The stats path leaves the server unchanged and shares item_bits and
 * sv_weapon_model_index with the message path. Without a loaded map nothing is written, and the
 * stats come back cleared.
 */
#include "zserver/client_data.h"

#include "zserver/messages.h"
#include "zserver/server.h"
#include "zvm/edict.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace zserver {

namespace {

using znet::MsgWriter;

// Keeps the value modulo 256: 300 becomes 44 and -1 becomes 255. Where a field has a high-byte
// flag, the rest follows later in the message, so an armor of 300 goes out as 44 and then 1.
uint8_t low_byte(int32_t v) {
    return static_cast<uint8_t>(v);
}

// Packs a second set of flags into the top of the items word: `items2` from bit 23 when the game
// program has that field, else the `serverflags` global from bit 28. A serverflags of 3 sets bits
// 28 and 29. The shifts are done unsigned, so bits pushed past the top simply fall off.
int32_t item_bits(const Server& sv, const zvm::Vm& vm, uint32_t e) {
    const EntityFieldOffsets& f = sv.level.fields;
    const zpool::EdictStore& s = vm.edicts;
    uint32_t items = static_cast<uint32_t>(edict_int(s, e, f.items));
    if (f.items2.present)
        items |= static_cast<uint32_t>(edict_int(s, e, f.items2.offset)) << 23;
    else
        items |= static_cast<uint32_t>(zcore::float_to_int(
                     zvm::vm_gfloat(vm, static_cast<uint32_t>(sv.level.globals.serverflags))))
                 << 28;
    return static_cast<int32_t>(items);
}

// Samples the floor at six points 36 to 96 units ahead along the yaw and sets `idealpitch` from
// the slope. Level ground sets it to 0; every other early return leaves the previous value
// standing.
void update_ideal_pitch(Server& sv, zvm::Vm& vm, uint32_t e) {
    const EntityFieldOffsets& f = sv.level.fields;
    zpool::EdictStore& s = vm.edicts;
    zcore::Vec3 origin = edict_vec3(s, e, f.origin);
    zcore::Vec3 view = edict_vec3(s, e, f.view_ofs);
    zcore::Vec3 angles = edict_vec3(s, e, f.angles);
    float yaw = static_cast<float>(static_cast<double>(angles.y) * 2.0 * std::numbers::pi / 360.0);
    float cy = std::cos(yaw), sy = std::sin(yaw);
    zworld::ServerFieldOffsets wf = sv_world_fields(f);
    zworld::EdictAccess access{s, wf};
    std::array<float, 6> z{};
    for (int i = 0; i < 6; ++i) {
        float dist = static_cast<float>((i + 3) * 12);
        zcore::Vec3 top{origin.x + cy * dist, origin.y + sy * dist, origin.z + view.z};
        zcore::Vec3 bottom{top.x, top.y, top.z - 160.0f};
        zworld::Trace tr =
            zworld::world_move(sv.loaded_map->world, access, top, {}, {}, bottom, zworld::kMoveNormal, e);
        // A trace that starts in solid, or falls the full 160 units without a hit, gives no floor
        // height, and the slope can't be judged with a sample missing.
        if (tr.allsolid || tr.fraction == 1.0f) return;
        z[static_cast<size_t>(i)] = top.z + tr.fraction * (bottom.z - top.z);
    }
    int32_t dir = 0;
    int steps = 0;
    for (size_t j = 1; j < 6; ++j) {
        // Trace fractions carry rounding: a drop of exactly 8 can come out as 7.99999, which plain
        // truncation would turn into 7 and so call an even ramp uneven. A thousandth of a unit absorbs it.
        float diff = z[j] - z[j - 1];
        int32_t step = zcore::float_to_int(diff + std::copysign(1e-3f, diff));
        if (step == 0) continue;
        // Level samples were skipped above, so floor changes of 8, 0, 8 still count as one slope,
        // while 8 then -8, or 8 then 16, ends the update.
        if (dir != 0 && step != dir) return;
        ++steps;
        dir = step;
    }
    if (dir == 0) {
        edict_field_set(s, f.idealpitch, e, 0.0f);
        return;
    }
    // A single change of height is a lone ledge rather than a slope, so the old pitch stays.
    if (steps < 2) return;
    float scale = zcore::cvar_value(sv.cvars, "sv_idealpitchscale").value_or(0.0f);
    // The sign flips: floor rising 8 per sample with a scale of 0.8 gives -6.4. A missing cvar
    // counts as scale 0 and so levels the pitch.
    edict_field_set(s, f.idealpitch, e, static_cast<float>(-dir) * scale);
}

} // namespace

// Searches the precache list by text and takes the first match. A model name the list lacks gives
// 0, the same as no weapon model, so callers can't tell the two apart.
int32_t sv_weapon_model_index(const Server& sv, uint32_t player) {
    if (!sv.loaded_map) return 0;
    auto name =
        zvm::ed_get_string(*sv.loaded_map->vm, player, static_cast<uint32_t>(sv.level.fields.weaponmodel));
    if (!name || name->empty()) return 0;
    const auto& list = sv.level.model_precache;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == *name) return static_cast<int32_t>(i);
    return 0;
}

// Call this once per outgoing message: the damage and angle requests are gone from the entity
// after the first call.
void sv_write_view_messages(Server& sv, uint32_t e, MsgWriter& w) {
    if (!sv.loaded_map) return;
    zvm::Vm& vm = *sv.loaded_map->vm;
    zpool::EdictStore& s = vm.edicts;
    const EntityFieldOffsets& f = sv.level.fields;
    const znet::ProtocolFlags pf = sv.level.protocol_flags;

    float take = edict_float(s, e, f.dmg_take);
    float save = edict_float(s, e, f.dmg_save);
    if (take != 0.0f || save != 0.0f) {
        uint32_t inflictor = edict_word(s, e, f.dmg_inflictor);
        // The field holds a raw word from the game program, so a negative or too large entity
        // number falls back to entity 0 before it is used to read the store.
        if (static_cast<int32_t>(inflictor) < 0 || inflictor >= s.slot_count()) inflictor = 0;
        zcore::Vec3 o = edict_vec3(s, inflictor, f.origin);
        zcore::Vec3 lo = edict_vec3(s, inflictor, f.mins);
        zcore::Vec3 hi = edict_vec3(s, inflictor, f.maxs);
        znet::msg_write_byte(w, svc_damage);
        znet::msg_write_byte(w, low_byte(zcore::float_to_int(save)));
        znet::msg_write_byte(w, low_byte(zcore::float_to_int(take)));
        // Sends the centre of the inflictor's box, not its origin: an origin z of 24 with mins -24
        // and maxs 32 gives 28.
        for (int i = 0; i < 3; ++i) znet::msg_write_coord(w, o[i] + (lo[i] + hi[i]) * 0.5f, pf);
        edict_field_set(s, f.dmg_take, e, 0.0f);
        edict_field_set(s, f.dmg_save, e, 0.0f);
    }

    // Bit 0x200 is the one sv_write_client_data reports as SU_ONGROUND. Off the ground the last
    // pitch is kept.
    if (edict_int(s, e, f.flags) & 0x200) update_ideal_pitch(sv, vm, e);

    if (edict_float(s, e, f.fixangle) != 0.0f) {
        zcore::Vec3 a = edict_vec3(s, e, f.angles);
        znet::msg_write_byte(w, svc_setangle);
        for (int i = 0; i < 3; ++i) znet::msg_write_angle(w, a[i], pf);
        edict_field_set(s, f.fixangle, e, 0.0f);
    }
}

// Decides all flag bits first, then writes the flag word and the fields. The reader learns from
// the flags alone which optional bytes follow, so each write below must keep its place and test
// the same bit that was set here.
void sv_write_client_data(Server& sv, uint32_t e, MsgWriter& w) {
    if (!sv.loaded_map) return;
    sv_write_view_messages(sv, e, w);
    const zvm::Vm& vm = *sv.loaded_map->vm;
    const zpool::EdictStore& s = vm.edicts;
    const EntityFieldOffsets& f = sv.level.fields;

    zcore::Vec3 view = edict_vec3(s, e, f.view_ofs);
    zcore::Vec3 punch = edict_vec3(s, e, f.punchangle);
    zcore::Vec3 vel = edict_vec3(s, e, f.velocity);
    float idealpitch = edict_float(s, e, f.idealpitch);
    int32_t weaponframe = edict_int(s, e, f.weaponframe);
    int32_t armor = edict_int(s, e, f.armorvalue);
    int32_t ammo = edict_int(s, e, f.currentammo);
    std::array<int32_t, 4> ammo_kinds = {edict_int(s, e, f.ammo_shells), edict_int(s, e, f.ammo_nails),
                                         edict_int(s, e, f.ammo_rockets), edict_int(s, e, f.ammo_cells)};
    int32_t model = sv_weapon_model_index(sv, e);

    // Items and weapon model are written without a test further down, so their bits are set from
    // the start.
    uint32_t bits = SU_ITEMS | SU_WEAPON;
    if (view.z != 22.0f) bits |= SU_VIEWHEIGHT;
    if (idealpitch != 0.0f) bits |= SU_IDEALPITCH;
    const uint32_t punch_bits[3] = {SU_PUNCH1, SU_PUNCH2, SU_PUNCH3};
    const uint32_t vel_bits[3] = {SU_VELOCITY1, SU_VELOCITY2, SU_VELOCITY3};
    for (int i = 0; i < 3; ++i) {
        if (punch[i] != 0.0f) bits |= punch_bits[i];
        if (vel[i] != 0.0f) bits |= vel_bits[i];
    }
    if (edict_int(s, e, f.flags) & 0x200) bits |= SU_ONGROUND;
    if (edict_float(s, e, f.waterlevel) >= 2.0f) bits |= SU_INWATER;
    if (weaponframe != 0) bits |= SU_WEAPONFRAME;
    if (armor != 0) bits |= SU_ARMOR;
    // Protocol 15 gets none of the bits in this block, so its message carries low bytes only and a
    // 16-bit flag word.
    if (sv.level.protocol != 15) {
        if (model >= 256) bits |= SU_WEAPON2;
        if (armor & 0xFF00) bits |= SU_ARMOR2;
        if (ammo & 0xFF00) bits |= SU_AMMO2;
        const uint32_t high[4] = {SU_SHELLS2, SU_NAILS2, SU_ROCKETS2, SU_CELLS2};
        for (size_t i = 0; i < 4; ++i)
            if (ammo_kinds[i] & 0xFF00) bits |= high[i];
        if ((bits & SU_WEAPONFRAME) && (weaponframe & 0xFF00)) bits |= SU_WEAPONFRAME2;
        // The bounds check here also covers the unchecked read of `edict_leafs[e]` near the end,
        // which runs only when this bit is set.
        if (e < sv.level.edict_leafs.size() && sv.level.edict_leafs[e].alpha_sent != 0)
            bits |= SU_WEAPONALPHA;
        // Must follow every other flag, because these two announce the third and fourth bytes of
        // the flag word. Flags that reach the fourth byte also pass the first test, so SU_EXTEND2
        // never goes out without SU_EXTEND1.
        if (bits >= 0x10000) bits |= SU_EXTEND1;
        if (bits >= 0x01000000) bits |= SU_EXTEND2;
    }

    znet::msg_write_byte(w, svc_clientdata);
    sv_msg_write_short(w, static_cast<int32_t>(bits & 0xFFFF));
    if (bits & SU_EXTEND1) znet::msg_write_byte(w, static_cast<uint8_t>(bits >> 16));
    if (bits & SU_EXTEND2) znet::msg_write_byte(w, static_cast<uint8_t>(bits >> 24));
    auto chr = [&](float v) { znet::msg_write_byte(w, low_byte(zcore::float_to_int(v))); };
    if (bits & SU_VIEWHEIGHT) chr(view.z);
    if (bits & SU_IDEALPITCH) chr(idealpitch);
    for (int i = 0; i < 3; ++i) {
        if (bits & punch_bits[i]) chr(punch[i]);
        // Velocity travels in steps of 16 with the fraction cut: 320 is sent as 20, and a speed of
        // 10 as 0 although its bit is set.
        if (bits & vel_bits[i]) chr(vel[i] / 16.0f);
    }
    znet::msg_write_long(w, static_cast<uint32_t>(item_bits(sv, vm, e)));
    if (bits & SU_WEAPONFRAME) znet::msg_write_byte(w, low_byte(weaponframe));
    if (bits & SU_ARMOR) znet::msg_write_byte(w, low_byte(armor));
    znet::msg_write_byte(w, low_byte(model));
    sv_msg_write_short(w, edict_int(s, e, f.health));
    znet::msg_write_byte(w, low_byte(ammo));
    for (int32_t a : ammo_kinds) znet::msg_write_byte(w, low_byte(a));

    uint32_t weapon = sv_float_to_u32(edict_float(s, e, f.weapon));
    // The standard game sends the low byte of the weapon value itself; other games send the
    // position of its lowest set bit, so 4096 goes out as 12.
    if (sv.standard_game) {
        znet::msg_write_byte(w, static_cast<uint8_t>(weapon));
    } else {
        // The reader always takes one byte here; a weapon of 0 has no lowest bit and is sent as 0.
        znet::msg_write_byte(w, weapon == 0 ? 0 : static_cast<uint8_t>(std::countr_zero(weapon)));
    }

    auto high = [&](int32_t v) { znet::msg_write_byte(w, static_cast<uint8_t>(v >> 8)); };
    if (bits & SU_WEAPON2) high(model);
    if (bits & SU_ARMOR2) high(armor);
    if (bits & SU_AMMO2) high(ammo);
    // Same order as the low bytes written above; the reader pairs them by position.
    const uint32_t high_bits[4] = {SU_SHELLS2, SU_NAILS2, SU_ROCKETS2, SU_CELLS2};
    for (size_t i = 0; i < 4; ++i)
        if (bits & high_bits[i]) high(ammo_kinds[i]);
    if (bits & SU_WEAPONFRAME2) high(weaponframe);
    if (bits & SU_WEAPONALPHA) znet::msg_write_byte(w, sv.level.edict_leafs[e].alpha_sent);

    // A weapon value of 256 or more doesn't fit the single byte above, so the full value follows
    // as stat 10, the slot sv_collect_client_stats also uses. The update takes 1 + 1 + 4 = 6 bytes
    // and is left out unless all of them fit. The size comparison comes first because the unsigned
    // subtraction would wrap on an overfull buffer.
    if (weapon >= 256 && w.data.size() <= w.max_size && w.max_size - w.data.size() >= 6) {
        znet::msg_write_byte(w, svc_updatestat);
        znet::msg_write_byte(w, 10);
        znet::msg_write_long(w, weapon);
    }
}

// Resets every stat before filling, so nothing of an earlier frame in `out` survives. `full` adds
// the items, view height, ideal pitch and punch angles.
void sv_collect_client_stats(const Server& sv, uint32_t e, bool full, ClientStats& out) {
    out.ints.fill(0);
    out.floats.fill(0.0f);
    for (auto& s : out.strings) s.reset();
    if (!sv.loaded_map) return;
    const zvm::Vm& vm = *sv.loaded_map->vm;
    const zpool::EdictStore& s = vm.edicts;
    const EntityFieldOffsets& f = sv.level.fields;
    auto fl = [&](uint64_t ofs) { return edict_float(s, e, ofs); };
    out.floats[0] = fl(f.health);
    out.ints[2] = sv_weapon_model_index(sv, e);
    out.floats[3] = fl(f.currentammo);
    out.floats[4] = fl(f.armorvalue);
    out.floats[5] = fl(f.weaponframe);
    out.floats[6] = fl(f.ammo_shells);
    out.floats[7] = fl(f.ammo_nails);
    out.floats[8] = fl(f.ammo_rockets);
    out.floats[9] = fl(f.ammo_cells);
    out.floats[10] = fl(f.weapon);
    if (f.viewzoom.present) {
        float zoom = fl(f.viewzoom.offset);
        // The floor of 1 keeps a tiny zoom apart from 0, which stands for no zoom set: 0.5 gives
        // 127.5, while 0.001 would give 0.255 and is raised to 1.
        if (zoom != 0.0f) out.floats[21] = std::fmax(zoom * 255.0f, 1.0f);
    }
    if (full) {
        out.ints[15] = item_bits(sv, vm, e);
        out.floats[16] = edict_vec3(s, e, f.view_ofs).z;
        out.floats[25] = fl(f.idealpitch);
        zcore::Vec3 punch = edict_vec3(s, e, f.punchangle);
        out.floats[26] = punch.x;
        out.floats[27] = punch.y;
        out.floats[28] = punch.z;
    }
    // Runs last, so a stat registered by the game program replaces a built-in one of the same
    // number and type.
    for (const ClientStatEntry& entry : sv.level.client_stats) {
        if (entry.number > 255) continue;
        size_t n = entry.number;
        // Fetches the raw 32 bits, `k` words past the entry's offset; the entry's type decides
        // below how they are read.
        auto word = [&](uint64_t k) {
            return entry.is_field ? edict_word(s, e, entry.offset + k)
                                  : zvm::vm_gint(vm, static_cast<uint32_t>(entry.offset + k));
        };
        switch (entry.type) {
        case 1: {
            auto text = zvm::PR_GetString(vm.strings, static_cast<int32_t>(word(0)));
            if (text)
                out.strings[n] = std::string(*text);
            else
                out.strings[n].reset();
            break;
        }
        case 2:
            out.floats[n] = std::bit_cast<float>(word(0));
            break;
        case 3:
            // A vector fills stats n to n + 2, so 253 is the last start that stays inside the 256
            // slots.
            if (n <= 253)
                for (size_t k = 0; k < 3; ++k) out.floats[n + k] = std::bit_cast<float>(word(k));
            break;
        case 4:
        case 10:
            out.ints[n] = static_cast<int32_t>(word(0));
            break;
        default:
            break;
        }
    }
}

} // namespace zserver
