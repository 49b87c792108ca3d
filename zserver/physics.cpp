/*
 * Connects the movement routines to the program's VM, the edicts and the collision world, and
 * makes the calls from physics into the map's program. Think, touch and blocked calls set the
 * program's self and other, then go through sv_run_function, which runs nothing once the level has
 * a pending error. A runtime error is handed to Host_Error instead of being returned, so callers
 * that loop must look at pending_error themselves. The settings are read from the cvars as one
 * snapshot.
 */
#include "zserver/physics.h"

#include "zserver/commands.h"
#include "zserver/server.h"
#include "zvm/edict.h"

#include <fmt/format.h>

namespace zserver {

// Dereferences the map and its VM unchecked; sv_physics tests both before it builds one.
SvPhysics::SvPhysics(Server& server, zvm::VmHost& host)
    : SvPhysics(server, host, *server.loaded_map->vm, server.loaded_map->world) {}

// world_fields is worked out once here, whereas fields_ and globals_ are references into the
// level.
SvPhysics::SvPhysics(Server& server, zvm::VmHost& host, zvm::Vm& vm, zworld::World& world)
    : sv(server), vm_host(host), world_fields(sv_world_fields(server.level.fields)),
      fields_(server.level.fields), globals_(server.level.globals), vm_(vm), world_(world) {}

void SvPhysics::link(uint32_t e, bool touch_triggers) {
    if (e >= edict_count()) return;
    zworld::world_link_edict(world(), access(), *this, e, touch_triggers);
}

zworld::Trace SvPhysics::move(zcore::Vec3 start, zcore::Vec3 mins, zcore::Vec3 maxs, zcore::Vec3 end,
                              uint8_t type, uint32_t pass) {
    return zworld::world_move(world(), access(), start, mins, maxs, end, type, pass);
}

zworld::EntityPosition SvPhysics::test_position(uint32_t e) {
    if (e >= edict_count()) return {};
    return zworld::world_test_entity_position(world(), access(), e);
}

void SvPhysics::set_edict_leafs(uint32_t e, std::span<const uint32_t> leafs) {
    sv_edict_leafs_entry(sv, e).leafs.assign(leafs.begin(), leafs.end());
}

void SvPhysics::run_touch(zworld::World&, uint32_t self, uint32_t other) {
    sv_run_touch(*this, self, other);
}

PhysicsSettings sv_physics_settings(const Server& sv, double frame_time) {
    // A cvar that does not exist reads as 0.
    auto value = [&](std::string_view name) { return zcore::cvar_value(sv.cvars, name).value_or(0.0f); };
    PhysicsSettings s;
    s.time = sv.loaded_map && sv.loaded_map->vm ? sv.loaded_map->vm->vm_time : 0.0;
    s.frame_time = frame_time;
    s.gravity = value("sv_gravity");
    s.friction = value("sv_friction");
    s.stop_speed = value("sv_stopspeed");
    s.max_velocity = value("sv_maxvelocity");
    s.edge_friction = value("edgefriction");
    s.accelerate = value("sv_accelerate");
    s.max_speed = value("sv_maxspeed");
    s.elevator_fix = value("sv_gameplayfix_elevators");
    s.client_count = sv.clients.size();
    s.roll_angle = value("cl_rollangle");
    s.roll_speed = value("cl_rollspeed");
    s.ideal_pitch_scale = value("sv_idealpitchscale");
    s.no_step = value("sv_nostep") != 0.0f;
    s.alt_noclip = value("sv_altnoclip") != 0.0f;
    return s;
}

void sv_run_function(SvPhysics& ph, int32_t fn) {
    if (fn <= 0 || ph.sv.level.pending_error) return;
    auto r = zvm::PR_ExecuteProgram(ph.vm(), ph.vm_host, static_cast<uint32_t>(fn));
    if (!r) Host_Error(ph.sv, std::move(r).take_error());
}

void sv_think_if_due(SvPhysics& ph, uint32_t n, const PhysicsSettings& s) {
    float next = ph.num(n, ph.f().nextthink);
    // Written as a negation so that a NaN is dropped along with 0 and negatives. At time 10 with a
    // frame of 0.05, a nextthink of 10.03 runs now and 10.2 waits.
    if (!(next > 0.0f) || static_cast<double>(next) > s.time + s.frame_time) return;
    // An overdue think runs at the current time, never in the past.
    double think_time = std::max(s.time, static_cast<double>(next));
    // Cleared before the call, so the think function can schedule its next run.
    ph.set_num(n, ph.f().nextthink, 0.0f);
    sv_run_think(ph, n, think_time);
}

void sv_run_think(SvPhysics& ph, uint32_t n, double think_time) {
    if (n >= ph.edict_count()) return;
    EdictLeafs& rec = sv_edict_leafs_entry(ph.sv, n);
    // sv_update_send_interval later measures the interval from this time and compares the frame
    // with this one.
    rec.think_time = static_cast<float>(think_time);
    rec.think_frame = ph.num(n, ph.f().frame);
    ph.set_global_float(ph.g().time, static_cast<float>(think_time));
    ph.set_global_word(ph.g().self, n);
    ph.set_global_word(ph.g().other, 0);
    auto fn = static_cast<int32_t>(ph.word(n, ph.f().think));
    // A missing think function is an error, whereas missing touch and blocked functions are simply
    // not called.
    if (fn == 0) {
        Host_Error(ph.sv, zvm::vm_error(fmt::format("PR_ExecuteProgram: NULL function (think of {})",
                                                    zvm::ed_classname(ph.vm(), n))));
        return;
    }
    sv_run_function(ph, fn);
}

void sv_run_touch(SvPhysics& ph, uint32_t a, uint32_t b) {
    if (a >= ph.edict_count() || b >= ph.edict_count()) return;
    // A touch can start in the middle of another program call, for example from a relink, so the
    // caller's self and other are put back afterwards.
    uint32_t old_self = ph.global_word(ph.g().self);
    uint32_t old_other = ph.global_word(ph.g().other);
    ph.set_global_word(ph.g().self, a);
    ph.set_global_word(ph.g().other, b);
    ph.set_global_float(ph.g().time, static_cast<float>(ph.vm().vm_time));
    sv_run_function(ph, static_cast<int32_t>(ph.word(a, ph.f().touch)));
    ph.set_global_word(ph.g().self, old_self);
    ph.set_global_word(ph.g().other, old_other);
}

void sv_run_blocked(SvPhysics& ph, uint32_t pusher, uint32_t blocker) {
    if (pusher >= ph.edict_count()) return;
    auto fn = static_cast<int32_t>(ph.word(pusher, ph.f().blocked));
    // Leaves before self and other are changed; when the call is made, they are not restored.
    if (fn == 0) return;
    ph.set_global_word(ph.g().self, pusher);
    ph.set_global_word(ph.g().other, blocker);
    sv_run_function(ph, fn);
}

} // namespace zserver
