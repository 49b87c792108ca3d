// The server's script host: the VmHost the game program calls, and the builtins it answers.
//
//   ServerVmHost                       built around one PR_ExecuteProgram call of the server's program
//   sv_builtin_by_number(h, vm, n)     the classic builtins 1..80          (builtins_classic.cpp)
//     sound, lightstyle, particle, makestatic, ambientsound, localsound   (builtins_effects.cpp)
//     WriteByte .. WriteEntity, pf_write_dest                             (builtins_write.cpp)
//   sv_builtin_by_name(h, vm, name)    the 30 builtins reached by name     (builtins_name.cpp)
//     particle effects                                                    (particle_effects.cpp)
//     file builtins                                                       (file_builtins.h)
//   sv_has_extension / sv_checkextension_enabled / sv_particle_effect_num  (extensions.cpp)
//   traces, aiming and monster movement: traceline, checkclient, walkmove, droptofloor, checkbottom,
//     pointcontents, aim, ChangeYaw, movetogoal; sv_set_trace_globals, sv_point_leaf (builtins_trace.cpp)
//   HitRecord, sv_on_damage_enter / sv_on_damage_exit: damage modifiers and hit feedback   (damage.cpp)
//   shared helpers: pf_arg_entity, pf_arg_string, text_from_bytes_lossy, sv_client_write_byte_string,
//     pf_print_text, pf_setsize, sv_free_edict, sv_link_edict, edict_write_vec3, globals_read_vec3,
//     name_list_contains, client_stats_remove
//
// Every builtin fails at once with a copy of the level's pending error; other failures carry the VM's
// call-stack lines.
#pragma once

#include "zcore/mathlib.h"
#include "zserver/client_data.h"
#include "zvm/vm.h"
#include "zworld/world.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zserver {

struct Server;

inline constexpr size_t kMaxModelPrecache = 4096; // index 0 and the world model included
inline constexpr size_t kMaxSoundPrecache = 2048;
inline constexpr size_t kMaxParticleEffects = 2048;

// Records each linked edict's leaves in the level's per-edict records. The builtins link without
// touching triggers, so it never has a touch function to run.
class ServerLinkHost final : public zworld::WorldHost {
public:
    explicit ServerLinkHost(Server& sv) : sv_(sv) {}
    void set_edict_leafs(uint32_t e, std::span<const uint32_t> leafs) override;
    void run_touch(zworld::World&, uint32_t, uint32_t) override {}

private:
    Server& sv_;
};

// One call of the program's T_Damage as the damage hooks saw it at entry; nested calls stack.
struct HitRecord {
    bool active = false; // feedback may be sent for this call
    int32_t target = 0;
    uint32_t serial = 0; // the target slot's allocation serial at entry
    uint64_t attacker = 0;
    float health_before = 0;
    uint8_t kind = 255; // hit-stop kind: 0 ranged, 1 melee, 2 radius; 255 plain feedback
};

class ServerVmHost final : public zvm::VmHost {
public:
    ServerVmHost(Server& sv, zworld::World& world);

    zvm::VmResult<void> call_builtin_by_number(zvm::Vm& vm, uint16_t number, uint32_t function) override;
    zvm::VmResult<void> call_builtin_by_name(zvm::Vm& vm, std::string_view name) override;
    std::optional<uint32_t> particle_effect_num(std::string_view name) override;
    bool has_extension(std::string_view name) override;
    bool checkextension_enabled() override;
    void developer_print(std::string_view text) override;
    void print(std::string_view text) override;
    zvm::VmResult<bool> on_damage_enter(zvm::Vm& vm) override;
    zvm::VmResult<void> on_damage_exit(zvm::Vm& vm) override;

    Server& server;
    zworld::World& world;
    zworld::ServerFieldOffsets world_fields;
    ServerLinkHost link_host;
    std::vector<HitRecord> hit_stack;
};

zvm::VmResult<void> sv_builtin_by_number(ServerVmHost& host, zvm::Vm& vm, uint16_t number);
zvm::VmResult<void> sv_builtin_by_name(ServerVmHost& host, zvm::Vm& vm, std::string_view name);

bool sv_checkextension_enabled(const Server& sv);
bool sv_has_extension(const Server& sv, std::string_view name);
std::optional<float> sv_particle_effect_num(Server& sv, std::string_view name);
void sv_host_print(Server& sv, std::string_view text);
void sv_host_developer_print(Server& sv, std::string_view text);

// The damage hooks: modifiers of a custom game on the way in, hit feedback to the attacker on the way out.
bool sv_on_damage_enter(ServerVmHost& host, zvm::Vm& vm);
void sv_on_damage_exit(ServerVmHost& host, zvm::Vm& vm);
zcore::Vec3 vec3_from_box_center(zcore::Vec3 point, zcore::Vec3 mins, zcore::Vec3 maxs);

// Writes a trace into the program's trace globals.
void sv_set_trace_globals(const Server& sv, zvm::Vm& vm, const zworld::Trace& trace);
// The map leaf of a point by the node tree of the map's hulls; none when the walk finds no leaf (a damaged
// tree that loops or points outside itself).
std::optional<uint32_t> sv_point_leaf(const zworld::HullModel* hulls, zcore::Vec3 p);

// Argument 0 as an edict number: "bad entity {}" when negative or past the last edict.
zvm::VmResult<uint32_t> pf_arg_entity(const zvm::Vm& vm);
zvm::VmResult<uint32_t> pf_arg_entity_at(const zvm::Vm& vm, uint32_t k);
zvm::VmResult<std::string_view> pf_arg_string(const zvm::Vm& vm, uint32_t n);
std::string text_from_bytes_lossy(std::string_view bytes);
void sv_client_write_byte_string(Server& sv, size_t slot, uint8_t byte, std::string_view bytes);
zvm::VmResult<std::string> pf_print_text(const Server& sv, const zvm::Vm& vm, uint32_t first);
zvm::VmResult<void> pf_setsize(ServerVmHost& host, zvm::Vm& vm, uint32_t e, zcore::Vec3 mins,
                               zcore::Vec3 maxs);
void sv_link_edict(ServerVmHost& host, zvm::Vm& vm, uint32_t e);
void sv_free_edict(zvm::Vm& vm, Server& sv, zworld::World& world, uint32_t e);
void edict_write_vec3(zvm::Vm& vm, uint32_t e, uint64_t offset, zcore::Vec3 v);
zcore::Vec3 globals_read_vec3(const zvm::Vm& vm, uint32_t first);
bool name_list_contains(std::string_view name, const std::vector<std::string>& list);
void client_stats_remove(ClientStatList& list, uint32_t number);

// Groups of the dispatch, in their own files.
zvm::VmResult<void> pf_sound(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_lightstyle(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_particle(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_makestatic(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_ambientsound(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_localsound(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_write(ServerVmHost& host, zvm::Vm& vm, uint16_t number);
zvm::VmResult<void> pf_traceline(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_checkclient(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_walkmove(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_droptofloor(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_checkbottom(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_pointcontents(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_aim(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_changeyaw(ServerVmHost& host, zvm::Vm& vm);
zvm::VmResult<void> pf_movetogoal(ServerVmHost& host, zvm::Vm& vm);

zvm::VmResult<void> pf_particleeffectnum(Server& sv, zvm::Vm& vm);
zvm::VmResult<void> pf_pointparticles(Server& sv, zvm::Vm& vm);
zvm::VmResult<void> pf_trailparticles(Server& sv, zvm::Vm& vm);
zvm::VmResult<void> pf_te_particleweather(Server& sv, zvm::Vm& vm, bool snow);
// The effect number of a name, numbered (and announced once the map runs) when new; 0 when full.
uint32_t sv_particle_effect_index(Server& sv, std::string_view name);
bool sv_particles_enabled(const Server& sv);

} // namespace zserver
