#include "src/program/settings.h"

#include "src/program/host.h"

#include "zserver/local_game.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::program {

namespace {

float clampf(float v, float lo, float hi) {
    // NaN stays out of the result: it compares false both ways and takes the low end.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

bool purely_local_game(const Host& host) {
    const zserver::Server& sv = *host.server;
    if (!host.client.local_slot || !zserver::sv_map_running(sv)) return false;
    for (uint64_t s = 0; s < zserver::sv_slot_count(sv); ++s)
        if (zserver::sv_slot_active(sv, s) && !zserver::sv_slot_local(sv, s)) return false;
    return true;
}

} // namespace

float cvar_number(const zcore::CvarRegistry& cvars, std::string_view name, float fallback) {
    auto v = zcore::cvar_value(cvars, name);
    return v ? *v : fallback;
}

bool cvar_flag(const zcore::CvarRegistry& cvars, std::string_view name) {
    auto v = zcore::cvar_value(cvars, name);
    return v && *v != 0;
}

int32_t cvar_int(const zcore::CvarRegistry& cvars, std::string_view name) {
    return zcore::float_to_int(cvar_number(cvars, name));
}

float fov_zoom_blend(float fov, float zoom_fov, float z) {
    fov = clampf(fov, 10, 170);
    if (z > 0) {
        const float zf = clampf(zoom_fov, 10, 170);
        fov = fov + (zf - fov) * (3 - 2 * z) * z * z;
    }
    return fov;
}

ViewSettings view_settings_read(const Host& host) {
    return view_settings_from(host.cvars, host.zoom_fraction, chase_settings_read(host).mode);
}

ViewSettings view_settings_from(const zcore::CvarRegistry& c, float zoom, uint8_t chase_mode) {
    ViewSettings v;
    const float s = cvar_flag(c, "gl_polyblend") ? cvar_number(c, "gl_cshiftpercent") / 100 : 0;
    v.blend_contents = cvar_number(c, "gl_cshiftpercent_contents") * s / 100;
    v.blend_damage = cvar_number(c, "gl_cshiftpercent_damage") * s / 100;
    v.blend_bonus = cvar_number(c, "gl_cshiftpercent_bonus") * s / 100;
    v.blend_powerup = cvar_number(c, "gl_cshiftpercent_powerup") * s / 100;
    v.bob = cvar_number(c, "cl_bob");
    v.bob_cycle = cvar_number(c, "cl_bobcycle");
    v.bob_up = cvar_number(c, "cl_bobup");
    v.roll_angle = cvar_number(c, "cl_rollangle");
    v.roll_speed = std::max(cvar_number(c, "cl_rollspeed", 1), 1.0f);
    v.kick_time = std::max(cvar_number(c, "v_kicktime", 0.01f), 0.01f);
    v.kick_roll = cvar_number(c, "v_kickroll");
    v.kick_pitch = cvar_number(c, "v_kickpitch");
    v.fov = fov_zoom_blend(cvar_number(c, "fov"), cvar_number(c, "zoom_fov"), zoom);
    v.flash_scale = clampf(cvar_number(c, "v_flashscale"), 0, 1);
    v.idle_scale = cvar_number(c, "v_idlescale");
    v.idle_cycle_pitch = cvar_number(c, "v_ipitch_cycle");
    v.idle_cycle_yaw = cvar_number(c, "v_iyaw_cycle");
    v.idle_cycle_roll = cvar_number(c, "v_iroll_cycle");
    v.idle_level_pitch = cvar_number(c, "v_ipitch_level");
    v.idle_level_yaw = cvar_number(c, "v_iyaw_level");
    v.idle_level_roll = cvar_number(c, "v_iroll_level");
    const int32_t vm = cvar_int(c, "r_drawviewmodel");
    v.view_model = (vm >= 0 && vm <= 3) ? static_cast<uint8_t>(vm) : 1;
    v.gun_kick = cvar_flag(c, "v_gunkick");
    v.speed_blur = cvar_flag(c, "r_speedblur");
    v.lerp_models = cvar_flag(c, "r_lerpmodels");
    v.lerp_move = cvar_flag(c, "r_lerpmove");
    if (cvar_flag(c, "a11y_reducemotion")) {
        v.idle_level_pitch = v.idle_level_yaw = v.idle_level_roll = 0;
        v.bob = v.roll_angle = v.kick_roll = v.kick_pitch = 0;
        v.gun_kick = v.speed_blur = false;
    }
    if (chase_mode != 0) {
        v.bob = v.roll_angle = 0;
        v.view_model = 0;
    }
    return v;
}

MoveSettings move_settings_read(const Host& host) {
    const zcore::CvarRegistry& c = host.cvars;
    return MoveSettings{cvar_number(c, "cl_forwardspeed"), cvar_number(c, "cl_backspeed"),
                        cvar_number(c, "cl_sidespeed"),    cvar_number(c, "cl_upspeed"),
                        cvar_number(c, "cl_yawspeed"),     cvar_number(c, "cl_pitchspeed"),
                        cvar_number(c, "cl_movespeedkey"), cvar_number(c, "cl_anglespeedkey"),
                        cvar_number(c, "cl_maxpitch"),     cvar_number(c, "cl_minpitch")};
}

std::pair<float, float> fov_for_viewport(float fov, int32_t width, int32_t height) {
    const double w = width > 0 ? width : 1;
    const double h = height > 0 ? height : 1;
    const double t = std::tan(fov * std::numbers::pi / 180 / 2) * 0.75;
    const double deg = 180 / std::numbers::pi;
    return {static_cast<float>(2 * std::atan(w / h * t) * deg), static_cast<float>(2 * std::atan(t) * deg)};
}

std::pair<float, float> main_view_fov(const Host& host) {
    uint32_t w = 0, h = 0;
    if (host.window) std::tie(w, h) = host.window->drawable_size();
    const SplitViewport v0 =
        split_viewport(0, split_players_in_game(host), static_cast<int32_t>(std::min<uint32_t>(w, INT32_MAX)),
                       static_cast<int32_t>(std::min<uint32_t>(h, INT32_MAX)),
                       cvar_flag(host.cvars, "r_splitscreen_layout"));
    const float fov = fov_zoom_blend(cvar_number(host.cvars, "fov"), cvar_number(host.cvars, "zoom_fov"),
                                     host.zoom_fraction);
    return fov_for_viewport(fov, v0.width, v0.height);
}

ChaseSettings chase_settings_read(const Host& host) {
    ChaseSettings c;
    if (host.freecam.on) {
        c.mode = 5;
        c.origin = host.freecam.camera.origin;
        c.angles = host.freecam.camera.angles;
    } else if (cvar_flag(host.cvars, "chase_active")) {
        c.mode = 4;
        c.offset = {cvar_number(host.cvars, "chase_back"), cvar_number(host.cvars, "chase_right"),
                    cvar_number(host.cvars, "chase_up")};
    } else {
        const int32_t m = cvar_int(host.cvars, "cl_camera");
        c.mode = (m >= 1 && m <= 3) ? static_cast<uint32_t>(m) : 0;
    }
    return c;
}

AddonSwitches addon_switches_read(const Host& host) {
    AddonSwitches a;
    if (!zserver::sv_custom_game(*host.server) || !purely_local_game(host)) return a;
    if (auto dm = zcore::cvar_value(host.cvars, "deathmatch"); dm && *dm != 0) return a;
    static constexpr std::array<std::string_view, 8> kNames = {
        "addon_portalgun", "addon_boomerang", "addon_sticky", "addon_hookshot",
        "addon_railgun",   "addon_gel",       "addon_washer", "addon_cable"};
    for (uint8_t i = 0; i < kNames.size(); ++i)
        if (cvar_flag(host.cvars, kNames[i])) a.weapons.push_back(i);
    return a;
}

int32_t contents_walk_hull(const zworld::Hull& hull, zcore::Vec3 p) {
    int32_t num = hull.first_clip_node;
    for (std::size_t steps = 0; steps <= hull.clip_nodes.size(); ++steps) {
        if (num < 0) return num;
        const auto n = static_cast<std::size_t>(num);
        if (n >= hull.clip_nodes.size()) return zworld::kContentsEmpty;
        const zworld::ClipNode& node = hull.clip_nodes[n];
        if (node.plane >= hull.planes.size()) return zworld::kContentsEmpty;
        const zworld::Plane& plane = hull.planes[node.plane];
        const float d = (plane.type >= 0 && plane.type < 3)
                            ? p[plane.type] - plane.dist
                            : plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z - plane.dist;
        num = node.children[d < 0 ? 1 : 0];
    }
    return zworld::kContentsEmpty;
}

WaterWarp water_warp_mode(const Host& host, zcore::Vec3 origin, double time) {
    WaterWarp w;
    w.phase = static_cast<float>(std::fmod(time, 1000.0));
    const float r = cvar_number(host.cvars, "r_waterwarp");
    const int32_t mode = zcore::float_to_int(std::round(r));
    if (mode == 0 || cvar_flag(host.cvars, "r_enhancedwater")) return w;
    // The client's own map is not part of the program yet, so a remote game has no warp.
    auto hulls = zserver::sv_world_hulls(*host.server);
    if (!hulls) return w;
    const int32_t contents = contents_walk_hull(zworld::model_hull(*hulls, 0, 0), origin);
    const bool liquid = contents == zworld::kContentsWater || contents == zworld::kContentsSlime ||
                        contents == zworld::kContentsLava || (contents <= -9 && contents >= -14);
    if (liquid) w.mode = mode == 2 ? 2 : 1;
    return w;
}

} // namespace zorva::program
