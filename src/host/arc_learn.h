// The grenade-arc aim assist: launch profiles learned from the local player's own projectiles, the
// simulated flight of a profile with its bounces, and the spread of its landing point.
//
//   ArcProfile                 launch point and speed along the view vectors, gravity, bounce, lifetime,
//                              share of the player's velocity, launch spreads, burst and trace mode
//   TrackedProjectile, ArcLearner   the projectiles followed since launch, and the profiles per view model
//   ArcPrediction              path points, whether the flight met something, and the last contact normal
//   arc_learn_update(learner, game key, state, weapon model, gravity, server, player)   once per frame
//   grenade_arc_simulate(...)  one flight of a profile through the running server's world
//   grenade_arc_predict(...)   the flight with the player's velocity share and the profile's gravity
//   grenade_arc_path_build(...)    up to 8 landing offsets around the nominal landing point
//   arc_colour(index, alpha)   the drawing colour of `assist_grenadearc_color` and `_alpha`, packed RGBA
//
// Main thread only; the flights stay within 10 per frame of at most lifetime x 72 steps of 4 traces.
#pragma once

#include "zcore/mathlib.h"
#include "zserver/local_game.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zorva::host {

struct ArcProfile {
    float offset_forward = 0, offset_right = 0, offset_up = 0, offset_height = 0;
    float speed_forward = 0, speed_right = 0, speed_up = 0;
    float gravity_factor = 1, bounce = 1.5f, lifetime = 4, velocity_factor = 0;
    float spread_forward = 0, spread_right = 0, spread_up = 0;
    uint8_t stop_on_impact = 0;
    uint8_t trace_mode = 0; // 0 point, 1 missile, 2 no profile
};

struct TrackedProjectile {
    std::string model;
    double launch_time = 0;
    zcore::Vec3 origin, velocity;
    float gravity_factor = 1;
    uint8_t deviated = 0;
};

struct ArcLearner {
    std::string game_key;
    std::unordered_map<std::string, ArcProfile> profiles;
    std::unordered_map<uint32_t, TrackedProjectile> tracked;
    double last_time = 0;
};

struct ArcPrediction {
    std::vector<zcore::Vec3> path;
    uint32_t hit = 0;
    zcore::Vec3 impact_normal;
};

// The flight's world: the running server, or none (the flight then meets nothing).
struct ArcWorld {
    const zserver::Server* server = nullptr;
    uint32_t player = 0;
};

void arc_learn_update(ArcLearner& learner, std::string_view game_key, const zserver::ArcPlayerState& state,
                      std::optional<std::string_view> weapon_model, float gravity, const ArcWorld& world);

ArcPrediction grenade_arc_simulate(const ArcWorld& world, zcore::Vec3 origin, zcore::Vec3 angles,
                                   zcore::Vec3 velocity, float gravity, const ArcProfile& profile);
ArcPrediction grenade_arc_predict(const ArcWorld& world, zcore::Vec3 origin, zcore::Vec3 angles,
                                  zcore::Vec3 player_velocity, float gravity, const ArcProfile& profile);
std::vector<zcore::Vec3> grenade_arc_path_build(const ArcWorld& world, zcore::Vec3 origin, zcore::Vec3 angles,
                                                zcore::Vec3 player_velocity, float gravity,
                                                const ArcProfile& profile);

std::array<uint8_t, 4> arc_colour(float index, float alpha);

} // namespace zorva::host
