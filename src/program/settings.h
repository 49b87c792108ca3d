// The per-frame snapshots of the settings that the view, movement, aiming and effects code reads.
//
//   cvar_number(cvars, name, fallback)   a setting's value; the fallback when it is not registered
//   cvar_flag(cvars, name)               set when not 0 (NaN counts as set); false when missing
//   cvar_int(cvars, name)                truncated, saturated at the 32-bit limits, NaN as 0
//   ViewSettings, view_settings_read     blends, bob, roll, kicks, field of view, idle sway, switches
//   view_settings_from(cvars, zoom, chase)   the same from the cvars, a zoom fraction and a chase mode
//   MoveSettings, move_settings_read     the ten movement speeds and pitch limits
//   main_view_fov(host)                  player 1's horizontal and vertical field of view in degrees
//   fov_for_viewport(fov, w, h)          the pair for a viewport of w x h pixels
//   ChaseSettings, chase_settings_read   first person, a preset, the chase camera or the free camera
//   AddonSwitches, addon_switches_read   the add-on weapons the local custom game enables
//   WaterWarp, water_warp_mode           the underwater warp at a view origin
//   contents_walk_hull(hull, p)          the contents walk behind it, bounded by the node count
#pragma once

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zworld/hull.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::program {

struct Host;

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

struct MoveSettings {
    float forward_speed = 0, back_speed = 0, side_speed = 0, up_speed = 0;
    float yaw_speed = 0, pitch_speed = 0;
    float move_speed_key = 0, angle_speed_key = 0;
    float max_pitch = 0, min_pitch = 0;
};

struct ChaseSettings {
    uint32_t mode = 0;          // 0 first person, 1..3 presets, 4 chase camera, 5 free camera
    zcore::Vec3 offset;         // mode 4: back, right, up
    zcore::Vec3 origin, angles; // mode 5
};

struct AddonSwitches {
    std::vector<uint8_t> weapons; // ascending add-on weapon numbers 0..7
};

struct WaterWarp {
    uint32_t mode = 0; // 0 none, 1 warp, 2 the second style
    float phase = 0;
};

// The field of view with the zoom blended in: fov and zoom_fov clamped to 10..170, z the zoom fraction.
float fov_zoom_blend(float fov, float zoom_fov, float z);

ViewSettings view_settings_read(const Host& host);
ViewSettings view_settings_from(const zcore::CvarRegistry& cvars, float zoom, uint8_t chase_mode);
MoveSettings move_settings_read(const Host& host);
std::pair<float, float> fov_for_viewport(float fov, int32_t width, int32_t height);
std::pair<float, float> main_view_fov(const Host& host);
ChaseSettings chase_settings_read(const Host& host);
AddonSwitches addon_switches_read(const Host& host);

// Contents at p through a clipping hull from its first clip node. The walk stops after as many steps as
// the hull has nodes: a longer one can only loop (a damaged download) and gives empty contents.
int32_t contents_walk_hull(const zworld::Hull& hull, zcore::Vec3 p);
WaterWarp water_warp_mode(const Host& host, zcore::Vec3 origin, double time);

} // namespace zorva::program
