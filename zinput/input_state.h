// One local player's input: bindings, held keys, key buttons, accumulators, aim state and host flags.
//
//   InputCvar, kInputCvarNames       the 59 input settings in registration order, with their defaults
//   input_register_cvars(registry)   registers them (or finds them) and returns their indices
//   KeyButton, Button                one +/- command button and the 24 buttons' slots
//   KeyBinding                       one key's command text and the origin of the text that bound it
//   AimAssistResult, AutoAimState, FlickState   what the per-frame aim step keeps between frames
//   InputState, input_state_new      the whole record, fresh
//   input_cvar(registry, state, c)   the current value of one input setting through its kept index
#pragma once

#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zinput/touch.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zinput {

enum class InputCvar : uint8_t {
    sensitivity,
    m_pitch,
    m_yaw,
    m_forward,
    m_side,
    m_filter,
    m_invert,
    freelook,
    lookstrafe,
    joy_enable,
    joy_deadzone_look,
    joy_deadzone_move,
    joy_outer_threshold_look,
    joy_outer_threshold_move,
    joy_deadzone_trigger,
    joy_sensitivity_yaw,
    joy_sensitivity_pitch,
    joy_invert,
    joy_exponent,
    joy_exponent_move,
    joy_swapmovelook,
    joy_accel,
    joy_accel_threshold,
    joy_accel_delay,
    joy_accel_ramp,
    joy_rumble,
    joy_glyphs,
    joy_flick,
    joy_flick_time,
    joy_flick_deadzone,
    joy_flick_noise_thresh,
    joy_flick_adjust_speed,
    gyro_enable,
    gyro_mode,
    gyro_yawsensitivity,
    gyro_pitchsensitivity,
    gyro_rollsensitivity,
    gyro_noise_thresh,
    assist_autoaim,
    assist_autoaim_mode,
    assist_autoaim_cone,
    assist_autoaim_indicator,
    assist_autoaim_reacquire,
    assist_autoaim_range,
    aim_assist,
    aim_cone,
    aim_range,
    aim_slowdown,
    aim_rotation,
    aim_snap,
    aim_weight_dist,
    aim_target_players,
    in_toggleattack,
    in_togglerun,
    touch_enable,
    touch_sensitivity,
    touch_size,
    touch_opacity,
    touch_invert,
    count
};
inline constexpr std::size_t kInputCvarCount = static_cast<std::size_t>(InputCvar::count);
static_assert(kInputCvarCount == 59);

struct InputCvarDef {
    std::string_view name;
    std::string_view default_text;
};
extern const std::array<InputCvarDef, kInputCvarCount> kInputCvarDefs;

using InputCvarIndices = std::array<uint32_t, kInputCvarCount>;
InputCvarIndices input_register_cvars(zcore::CvarRegistry& registry);

enum KeyButtonState : uint8_t { KB_HELD = 1, KB_PRESSED = 2, KB_RELEASED = 4 };

struct KeyButton {
    int32_t key0 = 0; // keys holding the button down; 0 = free
    int32_t key1 = 0;
    uint8_t state = 0;
};

enum class Button : uint8_t {
    forward,
    back,
    moveleft,
    moveright,
    moveup,
    movedown,
    left,
    right,
    lookup,
    lookdown,
    speed,
    strafe,
    attack,
    jump,
    mlook,
    klook,
    use,
    gyroaction,
    weaponwheel,
    lockon,
    attack2,
    equipwheel,
    bullettime,
    dodge,
    count
};
inline constexpr std::size_t kButtonCount = static_cast<std::size_t>(Button::count);
static_assert(kButtonCount == 24);

struct AimAssistResult {
    bool found = false;
    uint64_t target = 0;
    float yaw = 0, pitch = 0;
    float slowdown = 1;
};

struct AutoAimState {
    bool locked = false;
    uint32_t target = 0; // entity number
    bool engaged = false;
    bool prev_lockon = false;
    bool prev_click = false;
    bool prev_mode = false;
    bool waiting = false; // hold mode lost its target: wait for the button to be let go
};

struct FlickState {
    float prev_magnitude = 0;
    float prev_angle = 0;
    float progress = 0;
    float target = 0;
    float pending = 0;
};

// A key press runs the text with the origin of the text that bound it, so a binding made by a server, a
// demo, the game program or a mod's config never acts as the user.
struct KeyBinding {
    std::string text;
    zcore::CmdOrigin origin = zcore::CmdOrigin::console;
    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

enum KeyDest : uint8_t { KEY_GAME = 0, KEY_CONSOLE = 1, KEY_MENU = 2, KEY_CHAT = 3 };

struct InputState {
    AimAssistResult aim_assist;
    std::array<std::optional<KeyBinding>, 256> bindings;
    // What each key is bound to for good: the bindings the configuration file keeps, as the user's own
    // text (console, command line, the user's config) or the base game's default layout last set them.
    // Text from elsewhere (a mod, a server, a demo, the game program) changes a key for the session
    // only, so a server's unbindall or a mod's bind never reaches the saved keys.
    std::array<std::optional<std::string>, 256> saved_bindings;
    // Keys that text not saved bound this session (a mod's default layout binds them at every start), and
    // of those the ones the user has since unbound: the configuration unbinds them again after that
    // layout has run.
    std::array<uint8_t, 256> unsaved_bound{};
    std::array<uint8_t, 256> saved_unbinds{};
    TouchState touch;
    AutoAimState autoaim;
    std::array<uint8_t, 256> key_down{};
    std::array<uint8_t, 256> binding_active{};
    std::array<KeyButton, kButtonCount> buttons{};
    float mouse_delta[2] = {0, 0};
    float prev_mouse[2] = {0, 0};
    float pad_axes[6] = {0, 0, 0, 0, 0, 0};
    float wheel_dir[2] = {0, 0};
    float wheel_pointer[2] = {0, 0};
    float fov_x = 90, fov_y = 73.74f;
    InputCvarIndices cvars{};
    float gyro[3] = {0, 0, 0};
    float accel_timer = 0;
    FlickState flick;
    float touch_aspect = 16.0f / 9.0f;
    bool pad_connected = false;
    bool aim_by_stick = false;
    bool last_input_gamepad = false;
    bool left_stick_taken = false;
    bool wheel_allowed = false;
    bool aim_assist_allowed = false;
    bool deathmatch = false;
    bool touch_active = false;
    uint8_t key_destination = KEY_GAME;
    uint8_t impulse = 0;
    uint8_t weapon_slot = 0;

    KeyButton& button(Button b) { return buttons[static_cast<std::size_t>(b)]; }
    const KeyButton& button(Button b) const { return buttons[static_cast<std::size_t>(b)]; }
};

InputState input_state_new(zcore::CvarRegistry& registry);

inline float input_cvar(const zcore::CvarRegistry& registry, const InputState& state, InputCvar c) {
    uint32_t index = state.cvars[static_cast<std::size_t>(c)];
    return index < registry.cvars.size() ? registry.cvars[index].value : 0.0f;
}

} // namespace zinput
