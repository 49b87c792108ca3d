// What the add-on steps share inside zserver: the frame context, the line writer and the steps in the
// order addons_frame runs them.
//
//   AddonLine                       one effect or save line: keyword, fields, line feed; none when a number
//                                   is not finite
//   addon_float_text(v)             the shortest decimal text that reads back as v, without an exponent
//   addon_fixed_text(v, n)          the nearest text with n decimals
//   addon_write_stufftext(c, text)  one stuff-text message into a client's reliable message
//   AddonContext                    the server, VM, world, times, settings and program calls of one step
//   portal_travel_step / portal_gun_step / boomerang_step / sticky_step / railgun_step / hookshot_step /
//   cable_step / monster_fall_step
//   hook_hand_position / hook_fly_step / hook_release   the hookshot's parts (addon_hookshot.cpp)
//   addons_frame_fluids / washer_step / gel_bounce   the gel sprayer and power washer (addon_gel.cpp,
//                                   addon_washer.cpp)
//   turn_toward(c, d, m), monster_stun_apply(cx, e, until)   the boomerang's steering and stun
//   sticky_explode(cx, bomb)        one bomb's blast
#pragma once

#include "zcore/mathlib.h"
#include "zserver/addons.h"
#include "zserver/physics.h"
#include "zserver/script_host.h"
#include "zserver/server.h"
#include "zworld/trace.h"
#include "zworld/vec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zserver {

std::string addon_float_text(float v);
// The nearest text with that many decimals (0 to 6), as printf's "%.*f" writes it.
std::string addon_fixed_text(float v, int decimals);

class AddonLine {
public:
    explicit AddonLine(std::string_view keyword) : text_(keyword) { text_.reserve(96); }
    AddonLine& integer(int64_t v);
    AddonLine& number(float v);              // shortest form
    AddonLine& fixed(float v, int decimals); // float.N
    AddonLine& vec(zcore::Vec3 v);           // three shortest-form fields
    AddonLine& vec_fixed(zcore::Vec3 v, int decimals);
    // The line with its line feed; none when a number was infinite or not a number, as no reader could
    // use it.
    std::optional<std::string> done();

private:
    std::string text_;
    bool finite_ = true;
};

// Queues the line when it could be made.
inline void addon_queue(std::vector<std::string>& list, AddonLine& line) {
    if (auto text = line.done()) list.push_back(std::move(*text));
}
inline void addon_queue(std::vector<std::string>& list, AddonLine&& line) {
    addon_queue(list, line);
}

void addon_write_stufftext(Client& c, std::string_view text);

// A cvar clamped for use: a missing one reads as 0 and then the clamp; one that is not a number reads as
// its lower clamp.
float addon_cvar_clamped(const zcore::CvarRegistry& cvars, std::string_view name, float lo, float hi);
bool addon_cvar_on(const zcore::CvarRegistry& cvars, std::string_view name);

struct AddonContext {
    explicit AddonContext(Server& server);

    Server& sv;
    zvm::Vm& vm;
    zworld::World& world;
    ServerVmHost host;
    SvPhysics ph;
    const EntityFieldOffsets& f;
    double now = 0;
    float dt = 0;
    std::optional<uint32_t> t_damage, t_radius_damage;

    bool valid(uint32_t e) { return e < ph.edict_count() && ph.in_use(e); }
    uint32_t count() { return ph.edict_count(); }
    uint16_t buttons(size_t slot) const;
    // The held add-on code names code and the slot is spawned.
    bool holds(size_t slot, uint32_t code) const;
    zcore::Vec3 eye(uint32_t p) { return zworld::vadd(ph.vec(p, f.origin), ph.vec(p, f.view_ofs)); }
    zcore::AngleVectors view(uint32_t p);
    // A point trace; no pass entity when pass is empty.
    zworld::Trace trace(zcore::Vec3 start, zcore::Vec3 end, uint8_t type, std::optional<uint32_t> pass);
    int32_t contents(zcore::Vec3 p);
    // Starts a sound only when its path is precached: volume 255, attenuation 1.
    void sound(uint32_t e, int32_t channel, std::string_view path);
    void t_damage_call(uint32_t target, uint32_t inflictor, uint32_t attacker, float damage);
    void t_radius_damage_call(uint32_t inflictor, uint32_t attacker, float damage, uint32_t ignore);
    bool live_monster(uint32_t e);
};

inline constexpr uint32_t kHeldPortalGun = 1, kHeldBoomerang = 2, kHeldSticky = 3, kHeldHookshot = 4,
                          kHeldRailgun = 5, kHeldGel = 6, kHeldWasher = 7, kHeldCable = 8;
inline constexpr uint16_t kButtonAttack = 4, kButtonAltAttack = 8;
inline constexpr int32_t kFlagMonster = 32;

void portal_travel_step(AddonContext& cx);
void portal_gun_step(AddonContext& cx);
void boomerang_step(AddonContext& cx);
void sticky_step(AddonContext& cx);
void railgun_step(AddonContext& cx);
void monster_fall_step(AddonContext& cx);
void hookshot_step(AddonContext& cx);
void cable_step(AddonContext& cx);

struct HookSettings {
    float range = 128;
    bool wood = false, metal = false, stone = false, enemies = false;
};
zcore::Vec3 hook_hand_position(AddonContext& cx, uint32_t p);
void hook_fly_step(AddonContext& cx, HookRecord& hook, uint32_t p, const HookSettings& s, float dt);
void hook_release(AddonContext& cx, HookRecord& hook, uint32_t p, bool boost);
// The brush model of an entity's modelindex, or none when its model is not a brush model of the map.
std::optional<uint64_t> addon_brush_model(AddonContext& cx, uint32_t e);
// The gel sprayer, then the power washer (washer_step, addon_washer.cpp), then the gel state's send.
void addons_frame_fluids(AddonContext& cx);
void washer_step(AddonContext& cx);
// The blue gel's bounce of one move snapshot, for the fluids step and the player movement alike; true
// when it threw the entity.
bool gel_bounce(SvPhysics& ph, GelState& gel, const Server::GelBounceCandidate& snap);

zcore::Vec3 turn_toward(zcore::Vec3 current, zcore::Vec3 desired, float largest_angle);
void monster_stun_apply(AddonContext& cx, uint32_t e, double until);
void sticky_explode(AddonContext& cx, const StickyRecord& bomb);
// Takes the bomb at index i out, queueing its removal line when the clients know it.
void sticky_remove_at(StickyState& state, size_t i);

} // namespace zserver
