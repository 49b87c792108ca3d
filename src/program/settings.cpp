/*
 * Reads console variables and host state into small records for the view, movement, add-on and
 * underwater effects code. Nothing is cached: each call reads the current values, and the Host is
 * not changed. Some readers build on others, as the view settings take their camera mode from
 * chase_settings_read and the add-ons first ask purely_local_game.
 */
#include "src/program/settings.h"

#include "src/program/host.h"

#include "src/view/frame_lights.h"
#include "zformats/bsp.h"
#include "zserver/local_game.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::program {

bool purely_local_game(const Host& host) {
    const zserver::Server& sv = *host.server;
    if (!host.client.local_slot || !zserver::sv_map_running(sv)) return false;
    // Empty slots are passed over; one active slot that is not local is enough to say no.
    for (uint64_t s = 0; s < zserver::sv_slot_count(sv); ++s)
        if (zserver::sv_slot_active(sv, s) && !zserver::sv_slot_local(sv, s)) return false;
    return true;
}

ViewSettings view_settings_read(const Host& host) {
    return view_settings_from(host.cvars, host.zoom_fraction, chase_settings_read(host).mode);
}

MoveSettings move_settings_read(const Host& host) {
    const zcore::CvarRegistry& c = host.cvars;
    // The values fill MoveSettings by position, so their order must match the order of its fields.
    return MoveSettings{cvar_number(c, "cl_forwardspeed"), cvar_number(c, "cl_backspeed"),
                        cvar_number(c, "cl_sidespeed"),    cvar_number(c, "cl_upspeed"),
                        cvar_number(c, "cl_yawspeed"),     cvar_number(c, "cl_pitchspeed"),
                        cvar_number(c, "cl_movespeedkey"), cvar_number(c, "cl_anglespeedkey"),
                        cvar_number(c, "cl_maxpitch"),     cvar_number(c, "cl_minpitch")};
}

std::pair<float, float> main_view_fov(const Host& host) {
    uint32_t w = 0, h = 0;
    if (host.window) std::tie(w, h) = host.window->drawable_size();
    // Player 1 has viewport 0, whose size depends on how many split-screen players are in the
    // game. The window size is capped at INT32_MAX so that the casts cannot turn it negative;
    // without a window it is 0 by 0.
    const SplitViewport v0 =
        split_viewport(0, split_players_in_game(host), static_cast<int32_t>(std::min<uint32_t>(w, INT32_MAX)),
                       static_cast<int32_t>(std::min<uint32_t>(h, INT32_MAX)),
                       cvar_flag(host.cvars, "r_splitscreen_layout"));
    // The zoom is blended in first, and the result is then fitted to the viewport's shape.
    const float fov = fov_zoom_blend(cvar_number(host.cvars, "fov"), cvar_number(host.cvars, "zoom_fov"),
                                     host.zoom_fraction);
    return fov_for_viewport(fov, v0.width, v0.height);
}

ChaseSettings chase_settings_read(const Host& host) {
    ChaseSettings c;
    // The free camera comes before chase_active, and that before cl_camera.
    if (host.freecam.on) {
        c.mode = 5;
        c.origin = host.freecam.camera.origin;
        c.angles = host.freecam.camera.angles;
    } else if (cvar_flag(host.cvars, "chase_active")) {
        c.mode = 4;
        c.offset = {cvar_number(host.cvars, "chase_back"), cvar_number(host.cvars, "chase_right"),
                    cvar_number(host.cvars, "chase_up")};
    } else {
        // Only 1 to 3 are taken as presets. A cl_camera of 4, 5 or -1 gives mode 0, so this
        // setting cannot select the chase or free camera, whose vectors would be unset.
        const int32_t m = cvar_int(host.cvars, "cl_camera");
        c.mode = (m >= 1 && m <= 3) ? static_cast<uint32_t>(m) : 0;
    }
    return c;
}

AddonSwitches addon_switches_read(const Host& host) {
    AddonSwitches a;
    if (!zserver::sv_custom_game(*host.server) || !purely_local_game(host)) return a;
    // A missing deathmatch variable counts as off; any value other than 0 leaves the list empty.
    if (auto dm = zcore::cvar_value(host.cvars, "deathmatch"); dm && *dm != 0) return a;
    // A name's position is its weapon number, so the order must not change: addon_hookshot is
    // number 3. Walking it from the front also keeps the result ascending.
    static constexpr std::array<std::string_view, 8> kNames = {
        "addon_portalgun", "addon_boomerang", "addon_sticky", "addon_hookshot",
        "addon_railgun",   "addon_gel",       "addon_washer", "addon_cable"};
    for (uint8_t i = 0; i < kNames.size(); ++i)
        if (cvar_flag(host.cvars, kNames[i])) a.weapons.push_back(i);
    return a;
}

WaterWarp water_warp_mode(const Host& host, zcore::Vec3 origin, double time) {
    WaterWarp w;
    // Wrapped while still a double, so that a long-running clock keeps its fraction as a float:
    // 1234.5 becomes 234.5. The phase is set even when the mode stays 0.
    w.phase = static_cast<float>(std::fmod(time, 1000.0));
    const float r = cvar_number(host.cvars, "r_waterwarp");
    // Rounded to the nearest style: 0.4 turns the warp off and 1.6 selects 2.
    const int32_t mode = zcore::float_to_int(std::round(r));
    if (mode == 0 || cvar_flag(host.cvars, "r_enhancedwater")) return w;
    // The local server's hull knows the current contents too; a remote game has only the client's map.
    int32_t contents = zworld::kContentsEmpty;
    bool current = false;
    if (auto hulls = zserver::sv_world_hulls(*host.server)) {
        contents = contents_walk_hull(zworld::model_hull(*hulls, 0, 0), origin);
        // Contents from -14 to -9 are the currents, which count as liquid below.
        current = contents <= -9 && contents >= -14;
    } else if (const zformats::BspFile* map = host.client_world.map.get()) {
        contents =
            view::contents_client_world(view::ClientWorldTree{map->nodes, map->planes, map->leafs}, origin);
    } else {
        // With neither a server hull nor a client map the contents are unknown, so there is no
        // warp.
        return w;
    }
    const bool liquid = contents == zworld::kContentsWater || contents == zworld::kContentsSlime ||
                        contents == zworld::kContentsLava || current;
    // Any mode other than 2 gives the first style, so 3 or -1 acts like 1.
    if (liquid) w.mode = mode == 2 ? 2 : 1;
    return w;
}

} // namespace zorva::program
