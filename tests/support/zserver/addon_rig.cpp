/*
 * Builds a small game program, runs it in a server fixture and gives tests handles to drive and
 * observe it. The program's damage functions write their arguments into named globals, which the
 * accessors at the end read back by name. Tests place players, monsters, brush entities and items,
 * then advance either the add-on code alone or a whole physics frame. What a client was told is
 * decoded from its pending message, and reading it empties that message.
 */
#include "tests/support/zserver/addon_rig.h"

#include "tests/support/program_builder.h"
#include "tests/support/server_msg_decoder.h"
#include "zserver/addons.h"
#include "zserver/physics.h"
#include "zserver/script_host.h"
#include "zvm/edict.h"

#include <bit>
#include <stdexcept>

namespace zsupport {

namespace {

ServerOptions fixture_options(const AddonRigOptions& o) {
    ServerOptions s;
    s.slots = o.slots;
    s.max_edicts = o.max_edicts;
    s.map = o.map;
    return s;
}

void damage_program(ProgramBuilder& b, const AddonRigOptions& o) {
    // Field loads take the field's offset from a global, so each offset is first stored as an
    // integer constant.
    uint16_t health = b.constant_int(b.field_offset("health"));
    uint16_t origin = b.constant_int(b.field_offset("origin"));
    uint16_t one = b.constant(1);
    // The recording globals are declared even when the functions are left out, so the accessors
    // still find them by name.
    uint16_t calls = b.global_float("dmg_calls"), total = b.global_float("dmg_total"),
             last = b.global_float("dmg_last");
    uint16_t target = b.global_entity("dmg_target"), attacker = b.global_entity("dmg_attacker");
    uint16_t rcalls = b.global_float("rad_calls"), rdamage = b.global_float("rad_damage");
    uint16_t rattacker = b.global_entity("rad_attacker"), rorigin = b.global_vector("rad_origin");
    if (o.t_damage) {
        auto dmg = b.begin_function("T_Damage", {1, 1, 1, 1}, 2);
        // Calling function 0 raises a runtime error before the counters below are touched, so a
        // failing call leaves no record.
        if (o.failing_damage) {
            uint16_t null_fn = b.constant_int(0);
            b.call(null_fn, 0);
        }
        b.op(op::add_float, calls, one, calls);
        b.op(op::add_float, total, dmg.parm(3), total);
        b.op(op::store_float, dmg.parm(3), last);
        b.op(op::store_entity, dmg.parm(0), target);
        b.op(op::store_entity, dmg.parm(2), attacker);
        // Health is changed by load, subtract and store through an address: with health 100 and
        // damage 30, local 0 goes from 100 to 70, and local 1 holds the address that 70 is written
        // to. Nothing is clamped, so health may go below zero.
        b.op(op::load_float, dmg.parm(0), health, dmg.local(0));
        b.op(op::subtract_float, dmg.local(0), dmg.parm(3), dmg.local(0));
        b.op(op::address, dmg.parm(0), health, dmg.local(1));
        b.op(op::storep_float, dmg.local(0), dmg.local(1));
        b.done();
        b.end_function();
    }
    if (o.t_radius_damage) {
        auto rad = b.begin_function("T_RadiusDamage", {1, 1, 1, 1}, 0);
        b.op(op::add_float, rcalls, one, rcalls);
        b.op(op::store_float, rad.parm(2), rdamage);
        b.op(op::store_entity, rad.parm(1), rattacker);
        // The inflictor's origin is copied at the time of the call, so a test can still read it
        // after that entity has moved or gone.
        b.op(op::load_vector, rad.parm(0), origin, rorigin);
        b.done();
        b.end_function();
    }
}

// The game's item touch in small: other.F += self.F for health and two ammo kinds, other.currentammo =
// other.ammo_shells, then the item gives nothing more.
void item_program(ProgramBuilder& b) {
    uint16_t self = b.global_index("self"), other = b.global_index("other");
    auto fn = b.begin_function("item_touch", {}, 3);
    // For each field the sum is stored before the item's own amount is zeroed. A toucher with
    // health 50 and an item with 25 end at 75 and 0, so a second touch adds nothing. Local 2
    // serves for both addresses in turn.
    for (const char* name : {"health", "ammo_shells", "ammo_nails"}) {
        uint16_t field = b.constant_int(b.field_offset(name));
        b.op(op::load_float, other, field, fn.local(0));
        b.op(op::load_float, self, field, fn.local(1));
        b.op(op::add_float, fn.local(0), fn.local(1), fn.local(0));
        b.op(op::address, other, field, fn.local(2));
        b.op(op::storep_float, fn.local(0), fn.local(2));
        b.op(op::address, self, field, fn.local(2));
        b.op(op::storep_float, b.constant(0), fn.local(2));
    }
    // This runs after the loop, so it sees the new total: 10 shells plus 20 picked up gives a
    // currentammo of 30.
    b.op(op::load_float, other, b.constant_int(b.field_offset("ammo_shells")), fn.local(0));
    b.op(op::address, other, b.constant_int(b.field_offset("currentammo")), fn.local(2));
    b.op(op::storep_float, fn.local(0), fn.local(2));
    b.done();
    b.end_function();
}

} // namespace

AddonRig::AddonRig(AddonRigOptions options)
    : f(fixture_options(options), [&](ProgramBuilder& b) {
          damage_program(b, options);
          item_program(b);
      }) {
    sv().custom_game = true;
    sv().level.sound_precache_names = {"", "weapons/grenade.wav", "weapons/r_exp3.wav"};
    sv().level.physics.frame_time = 0.1;
    f.set(0, "solid", 4);
    f.set(0, "modelindex", 1);
}

void AddonRig::cvar(std::string_view name, std::string_view value) {
    zcore::cvar_set_or_create(sv().cvars, name, value, 0);
}

// Connects the slot first, since the player entity must be in use before its fields are set;
// otherwise this throws. Returns the entity number, not the slot.
uint32_t AddonRig::player(uint64_t slot, zcore::Vec3 origin) {
    f.connect(slot, 0, true);
    uint32_t p = ServerFixture::player(slot);
    zpool::EdictStore& s = f.vm().edicts;
    if (!s.in_use(p)) throw std::runtime_error("addon rig: player entity not in use");
    f.set(p, "movetype", 3);
    f.set(p, "solid", 3);
    f.set(p, "flags", 8);
    f.set(p, "health", 100);
    f.set_vec(p, "view_ofs", {0, 0, 22});
    f.place(p, origin, {-16, -16, -24}, {16, 16, 32});
    return p;
}

void AddonRig::aim(uint64_t slot, float pitch, float yaw) {
    f.set_vec(ServerFixture::player(slot), "v_angle", {pitch, yaw, 0});
}

void AddonRig::hold(uint64_t slot, uint32_t code, uint16_t buttons) {
    // The add-on code sits above the low four bits, which are left for the attack buttons: code 3
    // with buttons 1 gives 49. The whole word is replaced, so hold(slot, 0, 0) releases
    // everything.
    sv().clients.at(slot).cmd.buttons = static_cast<uint16_t>((code << 4) | buttons);
}

uint32_t AddonRig::monster(zcore::Vec3 origin, int32_t flags, zcore::Vec3 mins, zcore::Vec3 maxs) {
    uint32_t e = f.spawn();
    // The argument replaces the default flags instead of adding to them, so a caller who wants
    // extra bits must pass 32 as well.
    f.set(e, "flags", static_cast<float>(flags));
    f.set(e, "health", 100);
    f.set(e, "takedamage", 2);
    f.set(e, "movetype", 4);
    f.set(e, "solid", 3);
    f.place(e, origin, mins, maxs);
    return e;
}

uint32_t AddonRig::brush_entity(uint64_t submodel, float solid) {
    // The submodel's hulls are attached under the index that precaching returned, and the entity's
    // modelindex must carry that same index for the two to match.
    auto index = static_cast<uint64_t>(f.precache_model("*" + std::to_string(submodel)));
    zworld::world_set_model_hulls(f.world(), index, f.world().map, submodel);
    uint32_t e = f.spawn();
    f.set(e, "modelindex", static_cast<float>(index));
    f.set(e, "movetype", 7);
    f.set(e, "solid", solid);
    const zworld::HullModel& hulls = *f.world().map;
    zcore::Vec3 mins, maxs;
    if (submodel < hulls.submodels.size()) {
        mins = hulls.submodels[submodel].mins;
        maxs = hulls.submodels[submodel].maxs;
    }
    // The entity's origin is zero because submodel bounds are already in world coordinates; the
    // brushes stay where the map has them.
    f.place(e, {}, mins, maxs);
    f.set(e, "solid", solid);
    return e;
}

uint32_t AddonRig::item(zcore::Vec3 origin, float health, float shells, float nails) {
    uint32_t e = f.spawn();
    f.set(e, "health", health);
    f.set(e, "ammo_shells", shells);
    f.set(e, "ammo_nails", nails);
    auto touch = zvm::progs_find_function(f.vm().progs, "item_touch");
    if (!touch) throw std::runtime_error("addon rig: no item_touch");
    // A touch function is a function number, so it is stored as a raw word; set() would write it
    // as a float.
    f.set_word(e, "touch", *touch);
    f.set(e, "solid", 1); // a trigger
    f.place(e, origin, {-16, -16, 0}, {16, 16, 56});
    return e;
}

// Runs the add-on code without physics, so entities are not moved by the engine in between. The
// clock and frame time are set by hand first, because no physics frame does it here.
void AddonRig::step(double dt) {
    sv().level.physics.frame_time = dt;
    f.vm().vm_time += dt;
    zserver::addons_frame(sv());
}

void AddonRig::physics(double dt) {
    zserver::ServerVmHost host(sv(), f.world());
    zserver::sv_physics(sv(), host, dt);
}

std::vector<std::string> AddonRig::lines(uint64_t slot) {
    zserver::Client& c = sv().clients.at(slot);
    DecodeResult r = decode_server_messages(c.message.data);
    std::vector<std::string> out;
    for (const DecodedMessage& m : r.messages)
        if (m.id == 9) out.push_back(m.text("text"));
    // The whole pending message is cleared, including messages other than stuff-text, so a second
    // call without new traffic returns nothing.
    c.message.clear();
    return out;
}

// Filters the result of the other overload, which has already emptied the message: lines without
// the prefix are lost too. To check several prefixes, take all lines once and sort them in the
// test.
std::vector<std::string> AddonRig::lines(uint64_t slot, std::string_view prefix) {
    std::vector<std::string> out;
    for (std::string& l : lines(slot))
        if (l.starts_with(prefix)) out.push_back(std::move(l));
    return out;
}

float AddonRig::global(std::string_view name) {
    const zvm::ProgsDef* d = zvm::progs_find_global(f.vm().progs, name);
    if (!d) throw std::runtime_error("addon rig: no global " + std::string(name));
    return zvm::vm_gfloat(f.vm(), d->offset);
}

// Entity globals hold integers, so this and the two attacker accessors read the word as an integer
// instead of going through global().
uint32_t AddonRig::last_target() {
    return zvm::vm_gint(f.vm(), zvm::progs_find_global(f.vm().progs, "dmg_target")->offset);
}

uint32_t AddonRig::last_attacker() {
    return zvm::vm_gint(f.vm(), zvm::progs_find_global(f.vm().progs, "dmg_attacker")->offset);
}

uint32_t AddonRig::radius_attacker() {
    return zvm::vm_gint(f.vm(), zvm::progs_find_global(f.vm().progs, "rad_attacker")->offset);
}

zcore::Vec3 AddonRig::radius_origin() {
    // A vector takes three consecutive globals, x first.
    uint32_t o = zvm::progs_find_global(f.vm().progs, "rad_origin")->offset;
    return {zvm::vm_gfloat(f.vm(), o), zvm::vm_gfloat(f.vm(), o + 1), zvm::vm_gfloat(f.vm(), o + 2)};
}

} // namespace zsupport
