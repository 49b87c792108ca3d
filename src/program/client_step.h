// The client side of the host frame: client time, prediction, the extra split-screen players' clients,
// the frame's events, hit feedback of the extra players and gamepad rumble.
//
//   ClientWorld, client_world_hulls(world)   the client's loaded map and its lazily built collision data
//   bsp_leaf_at(map, p)                      the leaf holding a point, by a node walk bounded by the node
//   count RumbleMemory, RumbleFrame                what the rumble compares between two frames
//   rumble_merge(request, low, high, ms)     a new rumble laid over the frame's pending one
//   rumble_step(memory, request, frame, amount)   a shot or a punch since the last frame asks for a rumble
//   shot_rumble_strengths(weapon)            low, high and duration of the shot rumble of a weapon
//   rumble_pads(host)                        the gamepads that serve the frame's rumble request
//   HitFeedbackState, hit_feedback_take(state, now)   the kind to play now, if any (0 hit, 1 kill)
//   split_client_advance(client, dt, speed)  an extra player's time, relink, beams, lights, particles
//   client_step(host, dt)                    the whole step
#pragma once

#include "zclient/client_state.h"
#include "zformats/bsp.h"
#include "zworld/hull.h"
#include "zworld/world.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace zorva::program {

struct Host;
struct RumbleRequest;

// The client's own map: set by the new-map load, dropped with the game. The collision data is built
// the first time a step needs it, once per map.
struct ClientWorld {
    std::shared_ptr<const zformats::BspFile> map;
    std::shared_ptr<const zworld::HullModel> hulls;
    std::vector<zworld::ModelEntry> models; // 0 the world, n the model "*n"
};

const zworld::HullModel* client_world_hulls(ClientWorld& world);

// A downloaded map may hold a looping tree; the walk stops after as many steps as there are nodes and
// then answers nothing, as for a child out of range.
std::optional<std::size_t> bsp_leaf_at(const zformats::BspFile& map, const zcore::Vec3& p);

struct RumbleMemory {
    int32_t weapon = 0, ammo = 0, weapon_frame = 0;
    std::array<float, 3> punch{};
};

struct RumbleFrame {
    int32_t weapon = 0, ammo = 0, weapon_frame = 0;
    std::array<float, 3> punch{};
};

struct ShotRumble {
    float low = 0, high = 0;
    uint32_t duration_ms = 0;
};

inline constexpr int32_t kMeleeWeapon = 4096;

ShotRumble shot_rumble_strengths(int32_t weapon);
void rumble_merge(RumbleRequest& request, uint16_t low, uint16_t high, uint32_t duration_ms);
// The request is player 1's: when player 1 plays on a gamepad and an extra split player has a device of
// its own, only player 1's pad; otherwise every open pad.
std::vector<uint32_t> rumble_pads(const Host& host);
// `amount` is `joy_rumble` held to 0..1; the memory always takes the frame's values.
void rumble_step(RumbleMemory& memory, RumbleRequest& request, const RumbleFrame& frame, float amount);

// Hit feedback of one extra player: the pending kind (2 none, even a hit, odd a kill), the kill sound's
// cover and the earliest time of the next hit sound.
struct HitFeedbackState {
    uint8_t pending = 2;
    bool kill_sound = false;
    double kill_end = 0;
    double next_hit = 0;
};

inline constexpr uint8_t kHitFeedbackNone = 2;

std::optional<uint8_t> hit_feedback_take(HitFeedbackState& state, double now);

void split_client_advance(zclient::ClientState& client, double frame_time, double game_speed);

void client_step(Host& host, double dt);

} // namespace zorva::program
