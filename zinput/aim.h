// Per-frame aim and movement: key-button amounts, mouse, sticks, gyro, flick stick, touch, auto-aim and
// aim assist turned into one frame's view-angle change and movement amounts.
//
//   InputFrame                       the result for one player and frame
//   AimTarget, AimContext            what the host hands in when aim help may act
//   input_build_move(...)            the whole step; updates the InputState
//   key_button_amount(button)        the classic fraction of a button over one frame (clears its edges)
//   AimAssistSettings                the aim-assist settings read once per frame
//   aim_assist_pick / aim_assist_apply         slowdown, rotation following and snapping near targets
//   AutoAimParams, autoaim_target_check / autoaim_update   the lock-on
//   FlickParams, flick_stick_update  the flick stick's yaw change for one frame
//   angle_wrap180(a)                 an angle brought into -180..180
//
// All angles are in degrees; pitch grows downward.
#pragma once

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zinput/input_state.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zinput {

struct InputFrame {
    float yaw = 0, pitch = 0;
    float forward = 0, back = 0, moveleft = 0, moveright = 0, moveup = 0, movedown = 0;
    float left = 0, right = 0, lookup = 0, lookdown = 0;
    uint8_t impulse = 0, weapon_slot = 0;
    bool speed = false, strafe = false, attack = false, jump = false, attack2 = false;
};

struct AimTarget {
    uint32_t entity = 0;
    zcore::Vec3 position, mins, maxs, velocity;
    bool is_player = false;
};

struct AimContext {
    std::vector<AimTarget> targets;
    // Whether the line from the eye to a point is clear of the world.
    std::function<bool(const zcore::Vec3& from, const zcore::Vec3& to)> line_of_sight_clear;
    zcore::Vec3 eye;
    zcore::Vec3 velocity;
    bool permitted = false;
};

InputFrame input_build_move(InputState& state, const zcore::CvarRegistry& cvars, float pitch, float yaw,
                            float dt, const AimContext* context);

float key_button_amount(KeyButton& button);

float angle_wrap180(float a);

struct AimAssistSettings {
    float cone = 6, range = 2048, slowdown = 0.4f, rotation = 0.5f, snap = 0, weight_dist = 0.3f;
    bool target_players = true;
};

struct AimPick {
    std::size_t index;
    float strength;
};
std::optional<AimPick> aim_assist_pick(const AimAssistSettings& s, const AimContext& context, float pitch,
                                       float yaw);
AimAssistResult aim_assist_apply(const AimAssistSettings& s, const AimContext* context, float pitch,
                                 float yaw, float dt, bool stick_active);

struct TargetCheck {
    float distance;
    float angle; // off the view axis, degrees
};
std::optional<TargetCheck> autoaim_target_check(const AimTarget& target, const AimContext& context,
                                                float pitch, float yaw, float fov_x, float fov_y, float range,
                                                bool players);

struct AutoAimParams {
    bool enabled = false, allowed = false, toggle_mode = false, reacquire = false, players = false;
    float fov_x = 90, fov_y = 73.74f, cone = 8, range = 2048;
    bool lockon = false, click = false;
};
struct AimDelta {
    float yaw, pitch;
};
std::optional<AimDelta> autoaim_update(AutoAimState& a, const AutoAimParams& p, const AimContext* context,
                                       float pitch, float yaw);

struct FlickParams {
    float time = 0.125f, deadzone = 0.9f, noise_thresh = 2.0f, adjust_speed = 30.0f;
};
float flick_stick_update(float x, float y, FlickState& state, const FlickParams& p, float dt);

} // namespace zinput
