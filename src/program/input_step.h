// The player input step: each local player's input of the frame into view angles and a pending move,
// the free camera, the weapon and goggles choices, bullet time and the game speed.
//
//   yaw_quantise(yaw)                     a yaw on the 16-bit angle grid, wrapped into 0..360
//   freecam_move(cam, frame, move, dt)    the free camera moved by one frame's input
//   weapon_pick_accept(client, w)         whether the weapon wheel may pick weapon w (items and ammunition)
//   goggles_kind_at(x, y)                 the goggles kind a wheel direction chooses
//   weapon_choice(...)                    one player's wheel pick, slot keys and cycling: the impulse to
//                                         send; the add-on in hand is left in the slot state
//   weapon_switch_back(...)               the impulse that undoes a pickup switch the player did not want
//   bullet_time_update(host, dt)          the meter, the flags and their sounds
//   game_speed_compute(host)              the factor of the next tick's time
//   player_input_step(host, dt)           the whole step, for player 1 and every split player
//   kItemBitImpulses                      item bit to weapon impulse
#pragma once

#include "src/hud/wheel.h"
#include "src/program/settings.h"
#include "src/program/split.h"

#include "zclient/client_state.h"
#include "zclient/move.h"
#include "zcore/weapon_priority.h"
#include "zinput/aim.h"

#include <cstdint>
#include <optional>
#include <span>

namespace zorva::program {

float yaw_quantise(float yaw);
void freecam_move(Camera& camera, const zinput::InputFrame& frame, const MoveSettings& move, float dt);
bool weapon_pick_accept(const zclient::ClientState& client, uint8_t weapon);
uint8_t goggles_kind_at(float x, float y);
uint8_t weapon_choice(hud::InventoryWheelState& wheel, hud::WeaponSlotState& slots,
                      const zcore::CvarRegistry& cvars, std::span<const uint8_t> present,
                      const zclient::ClientState& client, const zinput::InputState& in,
                      const zinput::InputFrame& f, float dt, bool wheel_held, bool may_pick);
// 0 when no switch-back is due. `w0`, `i0` are last frame's weapon (its item bit) and items, `w`, `i`
// this frame's; the switch stands when `auto_switch` is on and the new weapon ranks above the old one.
uint8_t weapon_switch_back(bool auto_switch, const zcore::WeaponPriority& priority, int32_t w0, int32_t i0,
                           int32_t w, int32_t i);
void bullet_time_update(Host& host, double dt);
double game_speed_compute(const Host& host);
zclient::InputFrame client_input_frame(const zinput::InputFrame& f);
void player_input_step(Host& host, double dt);

} // namespace zorva::program
