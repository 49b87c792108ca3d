// The movement sample behind the `strafe` element, kept between frames for the local player, and the
// element itself: the wish direction against the angles that gain speed in the air, the ground state and
// how early or late the last jump was pressed.
//
//   StrafeAngles, bearing_and_arcs(velocity, wish, wish_speed, accel)   the angles of one frame
//   MovementSample, jump_timing_update(sample, on_ground, jump_held, rising)
//   MovementPlayer, hud_movement_sample(sample, player, enabled)          one frame of the sample
//   hud_movement_preview()               the fixed sample the HUD editor shows
//   strafe_caption(angles), strafe_timing_text(sample)   the element's texts ("15° →", "Jump Timing  −3f")
//   hud_draw_strafe(ctx, e, w, h, sample, tag)   the element (tag 0 live, 1 preview, 2 none)
#pragma once

#include "src/hud/layout.h"

#include "zcore/mathlib.h"
#include "zui/draw2d.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace zorva::hud {

struct StrafeAngles {
    uint32_t mode = 2; // 0 no movement input, 1 movement input, 2 no data
    float wish_angle = 0, gain_start = 0, gain_best = 0, gain_end = 0;
    bool operator==(const StrafeAngles&) const = default;
};

StrafeAngles bearing_and_arcs(std::array<float, 2> velocity, std::array<float, 2> wish, float wish_speed,
                              float accel);

struct MovementSample {
    uint32_t early_pending = 0;
    uint32_t early_press_frame = 0;
    uint32_t jump_kind = 2; // 0 early, 1 late or on time, 2 none
    uint32_t jump_frames = 0;
    StrafeAngles angles;
    uint32_t ground_frames = 0, air_frames = 0;
    bool initialised = false, last_on_ground = false, last_jump_held = false;
    bool valid = false; // this frame's sample may be shown
};

void jump_timing_update(MovementSample& s, bool on_ground, bool jump_held, bool rising);

// What the sample reads of the local server for the player (the program fills it from the server).
struct MovementPlayer {
    float health = 0, movetype = 0, flags = 0, waterlevel = 0, teleport_time = 0;
    zcore::Vec3 velocity, angles;
    float forward_move = 0, side_move = 0;
    uint16_t buttons = 0;
    double time = 0;
    float frame_time = 0, max_speed = 320, accelerate = 10;
};

// player: absent without a game program, an active spawned client or a player entity.
void hud_movement_sample(MovementSample& s, const std::optional<MovementPlayer>& player, bool enabled);

MovementSample hud_movement_preview();

std::string strafe_caption(const StrafeAngles& a);
std::pair<std::string, HudRgba> strafe_timing_text(const MovementSample& s);

void hud_draw_strafe(zui::DrawContext& ctx, const HudElement& e, float w, float h, const MovementSample& s,
                     uint8_t tag);

} // namespace zorva::hud
