// Movement commands: view angles from the frame's input, the move message, and player prediction.
//
//   MoveSettings                   the movement cvars read once per frame
//   InputFrame                     the key amounts and aim deltas of one frame (filled by the input step)
//   cl_apply_input_angles(...)     turn keys into a MoveCommand and update the view angles
//   cl_build_move(...)             ring entry and the bytes of the move message, or nothing
//   PlayerMover, world_player_mover   the movement step prediction calls
//   cl_predict_player(...)         replay unacknowledged commands through the player movement
#pragma once

#include "zclient/client_state.h"
#include "zworld/pmove.h"
#include "zworld/world.h"

#include <optional>
#include <span>
#include <vector>

namespace zclient {

struct MoveSettings {
    float forwardspeed = 400, backspeed = 400, sidespeed = 350, upspeed = 200;
    float yawspeed = 140, pitchspeed = 150;
    float movespeedkey = 2, anglespeedkey = 1.5f;
    float maxpitch = 90, minpitch = -90;
};

// Key amounts are 0..1 (a key held all frame is 1); the deltas are degrees from mouse, stick and gyro.
struct InputFrame {
    bool speed = false, strafe = false;
    float left = 0, right = 0, lookup = 0, lookdown = 0;
    float forward = 0, back = 0, moveleft = 0, moveright = 0, moveup = 0, movedown = 0;
    float yaw_delta = 0, pitch_delta = 0;
    uint16_t attack = 0, jump = 0;
    uint8_t impulse = 0;
};

inline constexpr size_t kMoveMessageMax = 128;

MoveCommand cl_apply_input_angles(ClientState& state, const InputFrame& input, const MoveSettings& settings,
                                  float frame_time);

std::optional<std::vector<uint8_t>> cl_build_move(ClientState& state, const MoveCommand& cmd,
                                                  float frame_time);

struct FrameCommand {
    MoveCommand cmd;
    uint8_t msec = 0;
};

// The movement step prediction runs every command through; the real one is zworld's player movement.
class PlayerMover {
public:
    virtual ~PlayerMover() = default;
    virtual zworld::PlayerMoveState move(std::span<const zworld::PhysEnt> physents,
                                         const zworld::MoveSettings& settings,
                                         const zworld::PlayerMoveState& state,
                                         const zworld::PmoveCommand& cmd, bool dead, bool special) = 0;
};

// zworld's pmove_split_command; holds no state.
PlayerMover& world_player_mover();

// `models` is indexed by brush-model number: 0 the world, n the model "*n"; an entry without a model is
// absent.
bool cl_predict_player(ClientState& state, std::span<const zworld::ModelEntry> models, bool skip,
                       std::optional<FrameCommand> this_frame = std::nullopt,
                       PlayerMover& mover = world_player_mover());

} // namespace zclient
