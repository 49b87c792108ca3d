/*
 * Turns cvars into the plain values a frame is built from, and adds two pieces of view geometry.
 * Settings come in through three small readers; view_settings_from scales and limits them, blends
 * in the zoom, and lastly lets reduced motion and the chase mode override the result. No state is
 * kept, so results depend on the arguments alone. fov_for_viewport and contents_walk_hull stand
 * apart from the cvars and give an answer even for empty viewports and damaged hulls.
 */
#include "src/view/view_settings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorva::view {

namespace {

float clampf(float v, float lo, float hi) {
    // NaN stays out of the result: it compares false both ways and takes the low end.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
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
        // Smoothstep: the weight is 0 at z = 0 and 1 at z = 1. With fov 90, zoom_fov 30 and z 0.5
        // it is 2 * 0.25 = 0.5, giving 60. z is not clamped here, so it is expected to be at most
        // 1.
        fov = fov + (zf - fov) * (3 - 2 * z) * z * z;
    }
    return fov;
}

ViewSettings view_settings_from(const zcore::CvarRegistry& c, float zoom, uint8_t chase_mode) {
    ViewSettings v;
    // The overall percentage becomes a factor shared by the four blends: 50 overall and 50 for one
    // blend give 0.25. With gl_polyblend off it is 0, and so are the blends.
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
    // The range is checked before narrowing: 256 would otherwise wrap to 0 in a uint8_t.
    v.view_model = (vm >= 0 && vm <= 3) ? static_cast<uint8_t>(vm) : 1;
    v.gun_kick = cvar_flag(c, "v_gunkick");
    v.speed_blur = cvar_flag(c, "r_speedblur");
    v.lerp_models = cvar_flag(c, "r_lerpmodels");
    v.lerp_move = cvar_flag(c, "r_lerpmove");
    // Has to follow the reads above, or they would undo the zeros.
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

std::pair<float, float> fov_for_viewport(float fov, int32_t width, int32_t height) {
    const double w = width > 0 ? width : 1;
    const double h = height > 0 ? height : 1;
    // fov is the horizontal angle of a 4:3 picture, so the vertical one does not depend on the
    // viewport. 90 gives t = 0.75: 90 by about 73.7 at 4:3, about 106.3 by 73.7 at 16:9.
    const double t = std::tan(fov * std::numbers::pi / 180 / 2) * 0.75;
    const double deg = 180 / std::numbers::pi;
    return {static_cast<float>(2 * std::atan(w / h * t) * deg), static_cast<float>(2 * std::atan(t) * deg)};
}

int32_t contents_walk_hull(const zworld::Hull& hull, zcore::Vec3 p) {
    int32_t num = hull.first_clip_node;
    // The bound is inclusive: a path through N nodes needs N steps and one more pass to return the
    // contents it ends in.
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
        // A non-negative child is another node, a negative one the contents; a point exactly on
        // the plane takes child 0.
        num = node.children[d < 0 ? 1 : 0];
    }
    return zworld::kContentsEmpty;
}

} // namespace zorva::view
