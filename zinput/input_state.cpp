/*
 * Holds the default text of the input settings, registers them as cvars and keeps their registry
 * indices in the InputState, so that input_cvar reads a value without a name lookup. The indices
 * belong to one registry: input_cvar must be given the one that input_state_new was called with.
 */
#include "zinput/input_state.h"

namespace zinput {

// Rows must stay in InputCvar's order, because a row's position is its enumerator's value: m_yaw
// is 2 in both. Two swapped rows would still compile and silently exchange two settings, and a
// missing row would leave an empty name at the end.
const std::array<InputCvarDef, kInputCvarCount> kInputCvarDefs = {{
    {"sensitivity", "3"},
    {"m_pitch", "0.022"},
    {"m_yaw", "0.022"},
    {"m_forward", "1"},
    {"m_side", "0.8"},
    {"m_filter", "0"},
    {"m_invert", "0"},
    {"freelook", "1"},
    {"lookstrafe", "0"},
    {"joy_enable", "1"},
    {"joy_deadzone_look", "0.175"},
    {"joy_deadzone_move", "0.175"},
    {"joy_outer_threshold_look", "0.02"},
    {"joy_outer_threshold_move", "0.02"},
    {"joy_deadzone_trigger", "0.2"},
    {"joy_sensitivity_yaw", "240"},
    {"joy_sensitivity_pitch", "130"},
    {"joy_invert", "0"},
    {"joy_exponent", "2"},
    {"joy_exponent_move", "2"},
    {"joy_swapmovelook", "0"},
    {"joy_accel", "1.6"},
    {"joy_accel_threshold", "0.95"},
    {"joy_accel_delay", "0.15"},
    {"joy_accel_ramp", "0.35"},
    {"joy_rumble", "1"},
    {"joy_glyphs", "0"},
    {"joy_flick", "0"},
    {"joy_flick_time", "0.125"},
    {"joy_flick_deadzone", "0.9"},
    {"joy_flick_noise_thresh", "2.0"},
    {"joy_flick_adjust_speed", "30.0"},
    {"gyro_enable", "0"},
    {"gyro_mode", "0"},
    {"gyro_yawsensitivity", "2.5"},
    {"gyro_pitchsensitivity", "2.5"},
    {"gyro_rollsensitivity", "0"},
    {"gyro_noise_thresh", "1.5"},
    {"assist_autoaim", "0"},
    {"assist_autoaim_mode", "0"},
    {"assist_autoaim_cone", "8"},
    {"assist_autoaim_indicator", "1"},
    {"assist_autoaim_reacquire", "0"},
    {"assist_autoaim_range", "2048"},
    {"aim_assist", "1"},
    {"aim_cone", "6"},
    {"aim_range", "2048"},
    {"aim_slowdown", "0.4"},
    {"aim_rotation", "0.5"},
    {"aim_snap", "0"},
    {"aim_weight_dist", "0.3"},
    {"aim_target_players", "1"},
    {"in_toggleattack", "0"},
    {"in_togglerun", "0"},
    {"touch_enable", "1"},
    {"touch_sensitivity", "1"},
    {"touch_size", "1"},
    {"touch_opacity", "0.5"},
    {"touch_invert", "0"},
}};

InputCvarIndices input_register_cvars(zcore::CvarRegistry& registry) {
    InputCvarIndices indices{};
    for (std::size_t i = 0; i < kInputCvarCount; ++i)
        indices[i] = zcore::cvar_register(registry, kInputCvarDefs[i].name, kInputCvarDefs[i].default_text,
                                          zcore::CVAR_ARCHIVE);
    return indices;
}

// A default InputState has every index at 0, so input_cvar would read the registry's first cvar
// for each setting; build states through this function.
InputState input_state_new(zcore::CvarRegistry& registry) {
    InputState state;
    state.cvars = input_register_cvars(registry);
    return state;
}

} // namespace zinput
