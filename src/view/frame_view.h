// One player's camera for one frame: offsets (bob, roll, kick, sway, stairs), the view weapon, the damage
// kick and the screen tint.
//
//   FrameViewSettings, frame_view_settings_of(snapshot)   the view settings snapshot as the frame uses it
//   frame_view_settings_read(cvars, zoom)           the same from the cvars alone (first person)
//   EntityLerp                                      per-entity interpolation kept by each view
//   ViewState                                       per player, kept across frames
//   ViewBlock, EntityInstance, ViewSetup            a view's camera and a frame's instance record
//   ModelLoadResult                                 one entry of the client's model table
//   view_calc_offsets(setup, vs, cl, settings, models, dt)
//   view_apply_damage(vs, cl, settings, armour, blood, from)
//   view_calc_blend(out, vs, items, intermission, contents, dt, flash, multipliers)
#pragma once

#include "zclient/client_state.h"
#include "zcore/cvar.h"
#include "zframe/render_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zorva::view {

using zcore::Vec3;

struct FrameViewSettings {
    float bob = 0, bob_cycle = 0, bob_up = 0, roll_angle = 0, roll_speed = 1;
    float kick_time = 0.01f, kick_roll = 0, kick_pitch = 0;
    float fov = 90;
    float gun_kick = 0, speed_blur = 0;
    int32_t draw_view_model = 1;
    float lerp_models = 0, lerp_move = 0;
    float flash_scale = 0;
    float idle_scale = 0;
    float ipitch_cycle = 0, iyaw_cycle = 0, iroll_cycle = 0;
    float ipitch_level = 0, iyaw_level = 0, iroll_level = 0;
    // contents, damage, bonus, powerup
    std::array<float, 4> cshift{};
};

struct ViewSettings;
FrameViewSettings frame_view_settings_of(const ViewSettings& snapshot);
// zoom: the zoom fraction 0..1 that blends `fov` toward `zoom_fov`.
FrameViewSettings frame_view_settings_read(const zcore::CvarRegistry& cvars, float zoom = 0);

// A model's load result as the model loader leaves it: the renderer's handle, the type (0 brush or none,
// 1 alias model, 2 sprite), the state (2: the load failed) and the model file's flag word (trails,
// rotation), which the client state keeps per model.
struct ModelLoadResult {
    zframe::ModelId handle = 0;
    uint8_t type = 0;
    uint8_t state = 0;
    uint32_t flags = 0;
};
inline constexpr uint8_t kModelFailed = 2;

struct EntityLerp {
    uint64_t model = 0;
    double frame_start = 0, move_start = 0;
    int32_t frame = 0, prev_frame = 0;
    Vec3 prev_origin, origin, prev_angles, angles;
};

struct ViewState {
    float damage_time = 0, damage_roll = 0, damage_pitch = 0;
    double face_time = 0;
    std::array<float, 4> damage_shift{}; // R, G, B, percent
    std::array<float, 4> damage_dir{};   // front, right, back, left
    std::array<float, 4> bonus_shift{};
    std::array<float, 4> custom_shift{};
    uint64_t weapon_model = 0;
    double weapon_frame_time = 0;
    int32_t weapon_frame = 0, weapon_prev_frame = 0;
    float old_z = 0;

    // What the entity gathering keeps per view.
    std::vector<EntityLerp> entity_lerps, static_lerps;
    std::vector<uint8_t> model_suppressed;
    float body_pitch = 0, body_roll = 0, body_height = 0;
    uint8_t reflect_own_body = 0, chase_view = 0;
};

// The camera of one view. warp_mode -1 in the main view: the frame has no 3D view.
struct ViewBlock {
    int32_t warp_mode = -1;
    float warp_time = 0;
    Vec3 origin, angles;
    float fov = 90;
    uint32_t status_band = 0;
    float speed_term = 0;
};

// One record of the frame's instance lists, whoever makes it.
struct EntityInstance {
    uint32_t kind = 0; // 0 model, 1 custom-vertex mesh, 2 nothing to draw
    uint32_t first_packed = 0;
    Vec3 quant_origin, quant_step;
    float radius = 0;
    zframe::ModelId model = 0;
    Vec3 origin, angles;
    int32_t frame = 0, old_frame = 0;
    float frame_blend = 1;
    int32_t skin = 0;
    float alpha = 1, scale = 0;
    uint32_t entity = 0;
    uint8_t has_colours = 0;
    uint16_t colours = 0;
    uint8_t is_view_model = 0, highlight = 0, is_player = 0, view_only = 0, chase_body = 0;
    uint8_t view_mask = 0, goggles_class = 0;
};

struct ViewSetup {
    ViewBlock view;
    EntityInstance weapon;
};

// Client flag bits of the weapon frame tracking.
inline constexpr uint32_t kViewRestartWeapon = 2;
inline constexpr uint32_t kViewNoLerpWeapon = 4;

// The flag word the view calculation reads and clears lives beside the client state until the client
// keeps it itself.
struct ViewClientFlags {
    uint32_t bits = 0;
};

void view_calc_offsets(ViewSetup& out, ViewState& vs, const zclient::ClientState& cl, ViewClientFlags& flags,
                       const FrameViewSettings& settings, std::span<const ModelLoadResult> models, float dt);
void view_apply_damage(ViewState& vs, const zclient::ClientState& cl, const FrameViewSettings& settings,
                       int32_t armour, int32_t blood, Vec3 from);
void view_calc_blend(std::array<float, 4>& out, ViewState& vs, uint32_t items, bool intermission,
                     int32_t contents, float dt, float flash_scale, const std::array<float, 4>& multipliers);

} // namespace zorva::view
