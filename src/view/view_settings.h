// The settings the view reads, from the cvars alone: the frame assembly takes them when its caller hands
// over no snapshot, and the host's own snapshots (src/program/settings.h) build on them.
//
//   cvar_number(cvars, name, fallback)   a setting's value; the fallback when it is not registered
//   cvar_flag(cvars, name)               set when not 0 (NaN counts as set); false when missing
//   cvar_int(cvars, name)                truncated, saturated at the 32-bit limits, NaN as 0
//   ViewSettings, view_settings_from(cvars, zoom, chase)   blends, bob, roll, kicks, field of view, idle
//                                        sway, switches from the cvars, a zoom fraction and a chase mode
//   fov_zoom_blend(fov, zoom_fov, z)     the field of view with the zoom blended in
//   fov_for_viewport(fov, w, h)          the horizontal and vertical pair for a viewport of w x h pixels
//   contents_walk_hull(hull, p)          the contents walk through a clipping hull, bounded by its nodes
#pragma once

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zworld/hull.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace zorva::view {

float cvar_number(const zcore::CvarRegistry& cvars, std::string_view name, float fallback = 0);
bool cvar_flag(const zcore::CvarRegistry& cvars, std::string_view name);
int32_t cvar_int(const zcore::CvarRegistry& cvars, std::string_view name);

struct ViewSettings {
    float blend_contents = 0, blend_damage = 0, blend_bonus = 0, blend_powerup = 0;
    float bob = 0, bob_cycle = 0, bob_up = 0;
    float roll_angle = 0, roll_speed = 1;
    float kick_time = 0.01f, kick_roll = 0, kick_pitch = 0;
    float fov = 90;
    float flash_scale = 0;
    float idle_scale = 0;
    float idle_cycle_pitch = 0, idle_cycle_yaw = 0, idle_cycle_roll = 0;
    float idle_level_pitch = 0, idle_level_yaw = 0, idle_level_roll = 0;
    uint8_t view_model = 1;
    bool gun_kick = false;
    bool speed_blur = false;
    bool lerp_models = false;
    bool lerp_move = false;
};

// The field of view with the zoom blended in: fov and zoom_fov clamped to 10..170, z the zoom fraction.
float fov_zoom_blend(float fov, float zoom_fov, float z);
ViewSettings view_settings_from(const zcore::CvarRegistry& cvars, float zoom, uint8_t chase_mode);
std::pair<float, float> fov_for_viewport(float fov, int32_t width, int32_t height);

// Contents at p through a clipping hull from its first clip node. The walk stops after as many steps as
// the hull has nodes: a longer one can only loop (a damaged download) and gives empty contents.
int32_t contents_walk_hull(const zworld::Hull& hull, zcore::Vec3 p);

} // namespace zorva::view
