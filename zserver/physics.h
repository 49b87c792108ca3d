// The physics of the running map: the per-frame settings, the program calls every movement routine makes,
// the frame that moves every edict by its move type, and the physics of player edicts.
//
//   SvPhysics                           the server, its VM host and the world's link hooks for one frame
//   sv_physics_settings(sv, dt)         the snapshot of the physics cvars
//   sv_run_function(ph, fn)             runs a program function unless an error is pending
//   sv_think_if_due / sv_run_think      the think rule and the think call
//   sv_run_touch / sv_run_blocked       touch and blocked calls
//   sv_physics(sv, host, dt)            one physics frame
//   sv_physics_none / _step / _noclip / _pusher, sv_push_move   the non-player move types
//   sv_update_send_interval(ph, n)      whether the entity send carries n's think interval
//   sv_apply_modifiers(ph, dt)          the gameplay modifiers of a custom game
//   sv_physics_client(ph, e, s)         the physics of one player edict
//   sv_player_water_level / sv_player_stuck_recovery / sv_player_walk / sv_wall_friction / sv_try_unstick
//
// The entity movement routines live in zserver/move.h, the monster steering in zserver/monster.h.
#pragma once

#include "zserver/binding.h"
#include "zserver/records.h"
#include "zvm/vm.h"
#include "zworld/trace.h"
#include "zworld/world.h"

#include <cstdint>
#include <span>

namespace zserver {

inline constexpr int32_t kMoveTypeNone = 0, kMoveTypeWalk = 3, kMoveTypeStep = 4, kMoveTypeFly = 5,
                         kMoveTypeToss = 6, kMoveTypePush = 7, kMoveTypeNoclip = 8, kMoveTypeFlyMissile = 9,
                         kMoveTypeBounce = 10, kMoveTypeBounceMissile = 11;
inline constexpr int32_t kEdictFlagFly = 1, kEdictFlagSwim = 2, kEdictFlagOnGround = 512,
                         kEdictFlagPartialGround = 1024, kEdictFlagWaterJump = 2048,
                         kEdictFlagJumpReleased = 4096;

// Everything a movement routine needs: the server with its level, the VM and the world to move in, the VM
// host program calls go through, and the world's hooks (leaf lists and trigger touches). Made per frame or
// per builtin call. A builtin hands in its own VM and world: while a map's spawn functions run, those are
// the map being built, not a running one.
class SvPhysics final : public zworld::WorldHost {
public:
    // Over the running map: it must stay loaded for as long as this lives.
    SvPhysics(Server& sv, zvm::VmHost& host);
    SvPhysics(Server& sv, zvm::VmHost& host, zvm::Vm& vm, zworld::World& world);

    Server& sv;
    zvm::VmHost& vm_host;
    zworld::ServerFieldOffsets world_fields;

    zvm::Vm& vm() { return vm_; }
    zpool::EdictStore& store() { return vm_.edicts; }
    zworld::World& world() { return world_; }
    // The running level's tables; the level is replaced in place by a spawn, so they stay current.
    const EntityFieldOffsets& f() const { return fields_; }
    const GlobalOffsets& g() const { return globals_; }
    zworld::EdictAccess access() { return zworld::EdictAccess{store(), world_fields}; }
    uint32_t edict_count() { return store().slot_count(); }
    bool in_use(uint32_t e) { return store().in_use(e); }

    // Field access with the out-of-range rule of zserver/binding.h.
    float num(uint32_t e, uint64_t ofs) { return edict_float(store(), e, ofs); }
    int32_t integer(uint32_t e, uint64_t ofs) { return edict_int(store(), e, ofs); }
    uint32_t word(uint32_t e, uint64_t ofs) { return edict_word(store(), e, ofs); }
    zcore::Vec3 vec(uint32_t e, uint64_t ofs) { return edict_vec3(store(), e, ofs); }
    void set_num(uint32_t e, uint64_t ofs, float v) {
        edict_set_word(store(), e, ofs, std::bit_cast<uint32_t>(v));
    }
    void set_word(uint32_t e, uint64_t ofs, uint32_t w) { edict_set_word(store(), e, ofs, w); }
    void set_vec(uint32_t e, uint64_t ofs, zcore::Vec3 v) { edict_set_vec3_at(store(), e, ofs, v); }
    // An entity reference: a number at or past the edict count is the world.
    uint32_t entity(uint32_t e, uint64_t ofs) {
        uint32_t w = word(e, ofs);
        return w < edict_count() ? w : 0;
    }
    int32_t flags(uint32_t e) { return integer(e, f().flags); }
    void set_flags(uint32_t e, int32_t v) { set_num(e, f().flags, static_cast<float>(v)); }

    void set_global_float(uint64_t ofs, float v) { zvm::vm_set_gfloat(vm(), static_cast<uint32_t>(ofs), v); }
    void set_global_word(uint64_t ofs, uint32_t w) { zvm::vm_set_gint(vm(), static_cast<uint32_t>(ofs), w); }
    uint32_t global_word(uint64_t ofs) { return zvm::vm_gint(vm(), static_cast<uint32_t>(ofs)); }

    // Relinks e (nothing for an edict past the count), running trigger touches when asked.
    void link(uint32_t e, bool touch_triggers);
    zworld::Trace move(zcore::Vec3 start, zcore::Vec3 mins, zcore::Vec3 maxs, zcore::Vec3 end, uint8_t type,
                       uint32_t pass);
    zworld::EntityPosition test_position(uint32_t e);

    void set_edict_leafs(uint32_t e, std::span<const uint32_t> leafs) override;
    void run_touch(zworld::World& world, uint32_t self, uint32_t other) override;

private:
    const EntityFieldOffsets& fields_;
    const GlobalOffsets& globals_;
    zvm::Vm& vm_;
    zworld::World& world_;
};

PhysicsSettings sv_physics_settings(const Server& sv, double frame_time);

// Calls fn when it is above 0 and no error is pending; a runtime error becomes the pending Host_Error.
void sv_run_function(SvPhysics& ph, int32_t fn);
void sv_think_if_due(SvPhysics& ph, uint32_t n, const PhysicsSettings& s);
void sv_run_think(SvPhysics& ph, uint32_t n, double think_time);
void sv_run_touch(SvPhysics& ph, uint32_t a, uint32_t b);
void sv_run_blocked(SvPhysics& ph, uint32_t pusher, uint32_t blocker);

void sv_physics(Server& sv, zvm::VmHost& host, double frame_time);

void sv_physics_none(SvPhysics& ph, uint32_t n, const PhysicsSettings& s);
void sv_physics_step(SvPhysics& ph, uint32_t n, const PhysicsSettings& s);
void sv_physics_noclip(SvPhysics& ph, uint32_t n, const PhysicsSettings& s);
void sv_physics_pusher(SvPhysics& ph, uint32_t p, const PhysicsSettings& s);
void sv_push_move(SvPhysics& ph, uint32_t p, float move_time, const PhysicsSettings& s);
void sv_update_send_interval(SvPhysics& ph, uint32_t n);
void sv_apply_modifiers(SvPhysics& ph, double frame_time);

bool sv_physics_client(SvPhysics& ph, uint32_t e, const PhysicsSettings& s);
void sv_player_water_level(SvPhysics& ph, uint32_t e);
void sv_player_stuck_recovery(SvPhysics& ph, uint32_t e);
void sv_player_walk(SvPhysics& ph, uint32_t e, const PhysicsSettings& s);
void sv_wall_friction(SvPhysics& ph, uint32_t e, const zworld::Trace& step);
int32_t sv_try_unstick(SvPhysics& ph, uint32_t e, float old_vx, float old_vy);

} // namespace zserver
