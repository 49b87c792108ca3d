// A running custom game for the add-on tests: a server fixture whose program records its damage calls,
// local players with a view, monsters, brush entities, and the add-on lines each client was sent.
//
//   AddonRig r(rig_options(2, two_rooms_map()))   custom game on, sounds of the add-ons precached
//     r.player(slot, origin)       an active, spawned, local slot with a walking player entity
//     r.aim(slot, pitch, yaw)       the player's view angles
//     r.hold(slot, code, buttons)   the held add-on code (kHeldHookshot ...) and attack (kButtonAttack) /
//                                  alternate attack (kButtonAltAttack), all of zserver/addons_internal.h
//     r.monster(origin, flags)     a live monster (flags 32 and any extra bits), health 100
//     r.brush_entity(submodel, solid)   a brush entity of the map's submodel, linked
//     r.step(dt)                   server time += dt, then addons_frame
//     r.physics(dt)                a whole physics frame (sv_physics) with the server's VM host
//     r.lines(slot)                the stuff-text texts the slot's reliable message holds, then empties it
//     r.damage_calls() / last_damage() / last_target() / last_attacker() / damage_total()
//     r.radius_calls() / radius_damage() / radius_attacker() / radius_origin()
//     r.item(origin, health, shells, nails)   a pickup: a trigger whose touch adds those amounts to the
//                                  toucher's fields, sets its currentammo to its shells and empties itself
//   Program: T_Damage takes the damage off the target's health (or fails with a runtime error when
//   AddonRigOptions::failing_damage), T_RadiusDamage records its inflictor's origin; either can be left out.
#pragma once

#include "tests/support/map_builder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zserver/addons_internal.h"
#include "zserver/server.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zsupport {

struct AddonRigOptions {
    uint64_t slots = 1;
    std::optional<MapBuilder> map;
    bool t_damage = true;
    bool t_radius_damage = true;
    bool failing_damage = false;
    uint32_t max_edicts = 256;
};

inline AddonRigOptions rig_options(uint64_t slots, std::optional<MapBuilder> map = std::nullopt) {
    AddonRigOptions o;
    o.slots = slots;
    o.map = std::move(map);
    return o;
}

class AddonRig {
public:
    explicit AddonRig(AddonRigOptions options = {});

    ServerFixture f;
    zserver::Server& sv() { return f.sv; }
    void cvar(std::string_view name, std::string_view value);

    uint32_t player(uint64_t slot, zcore::Vec3 origin);
    void aim(uint64_t slot, float pitch, float yaw);
    void hold(uint64_t slot, uint32_t code, uint16_t buttons);
    uint32_t monster(zcore::Vec3 origin, int32_t flags = 32, zcore::Vec3 mins = {-16, -16, -24},
                     zcore::Vec3 maxs = {16, 16, 40});
    uint32_t brush_entity(uint64_t submodel, float solid = 4);
    uint32_t item(zcore::Vec3 origin, float health, float shells = 0, float nails = 0);
    void step(double dt = 0.1);
    void physics(double dt = 0.1);
    std::vector<std::string> lines(uint64_t slot);
    // The lines that begin with prefix.
    std::vector<std::string> lines(uint64_t slot, std::string_view prefix);

    float global(std::string_view name);
    float damage_calls() { return global("dmg_calls"); }
    float damage_total() { return global("dmg_total"); }
    float last_damage() { return global("dmg_last"); }
    uint32_t last_target();
    uint32_t last_attacker();
    float radius_calls() { return global("rad_calls"); }
    float radius_damage() { return global("rad_damage"); }
    uint32_t radius_attacker();
    zcore::Vec3 radius_origin();
};

} // namespace zsupport
