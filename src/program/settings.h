// The per-frame snapshots of the settings that the view, movement, aiming and effects code reads.
//
//   (cvar_number, cvar_flag, cvar_int, ViewSettings, view_settings_from, fov_for_viewport and
//   contents_walk_hull are the view's: src/view/view_settings.h)
//   view_settings_read(host)             the view settings of player 1's camera
//   MoveSettings, move_settings_read     the ten movement speeds and pitch limits
//   main_view_fov(host)                  player 1's horizontal and vertical field of view in degrees
//   ChaseSettings, chase_settings_read   first person, a preset, the chase camera or the free camera
//   AddonSwitches, addon_switches_read   the add-on weapons the local custom game enables
//   purely_local_game(host)              a local map with local players only
//   WaterWarp, water_warp_mode           the underwater warp at a view origin
#pragma once

#include "src/view/view_settings.h"

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zworld/hull.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::program {

// The view's vocabulary (its records and settings) is the host's too.
using namespace zorva::view;

struct Host;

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

ViewSettings view_settings_read(const Host& host);
MoveSettings move_settings_read(const Host& host);
std::pair<float, float> main_view_fov(const Host& host);
ChaseSettings chase_settings_read(const Host& host);
AddonSwitches addon_switches_read(const Host& host);
// A map runs on the local server with the local player in it, and every player in it is local (none
// joined from elsewhere): what the add-ons and the grenade arc ask of a game.
bool purely_local_game(const Host& host);

WaterWarp water_warp_mode(const Host& host, zcore::Vec3 origin, double time);

} // namespace zorva::program
