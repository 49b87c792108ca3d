// Player movement for the client's prediction: the solids near the player, box traces against them,
// position classification, slide moves, and one movement step per command.
//
//   PhysEnt, PmoveTrace                the prediction's solids (world first) and trace result
//   pmove_player_trace / pmove_test_position / pmove_categorize_position / pmove_fly_move
//   MoveSettings, PmoveCommand, PlayerMoveState, PmoveState
//   pmove_split_command(...)           runs one command, split into halves of at most 50 ms
//   player_move(...)                   one step
//   view_calc_roll(...)                view roll from sideways speed
// The player's box is always hull 1's: (-16, -16, -24) to (16, 16, 32).
#pragma once

#include "zcore/mathlib.h"
#include "zworld/hull.h"

#include <cstdint>
#include <memory>
#include <span>

namespace zworld {

inline constexpr uint32_t kPhysEntBrush = 0;
inline constexpr uint32_t kPhysEntBox = 1;

struct PhysEnt {
    uint32_t kind = kPhysEntBrush;
    zcore::Vec3 box_mins, box_maxs;         // box: relative to origin
    uint64_t submodel = 0;                  // brush model
    std::shared_ptr<const HullModel> model; // brush model
    zcore::Vec3 origin;
};

struct PmoveTrace {
    float fraction = 1.0f;
    zcore::Vec3 endpos;
    zcore::Vec3 plane_normal;
    int32_t entity = -1;
    bool allsolid = false;
    bool startsolid = false;
};

struct MoveSettings {
    float gravity = 800;
    float stopspeed = 100;
    float maxspeed = 320;
    float spectator_maxspeed = 500;
    float accelerate = 10;
    float air_accelerate = 0.7f;
    float water_accelerate = 10;
    float friction = 4;
    float water_friction = 4;
    float entity_gravity = 1;
};

inline constexpr uint8_t kButtonJump = 2;

struct PmoveCommand {
    zcore::Vec3 angles;
    float forwardmove = 0, sidemove = 0, upmove = 0;
    uint8_t msec = 0;
    uint8_t buttons = 0;
};

struct PlayerMoveState {
    zcore::Vec3 origin;
    zcore::Vec3 velocity;
    float waterjumptime = 0;
    uint8_t oldbuttons = 0;
    uint8_t onground = 0;
};

struct PmoveState {
    std::span<const PhysEnt> physents;
    const MoveSettings* settings = nullptr;
    PmoveCommand cmd;
    float frametime = 0;
    zcore::Vec3 forward, right;
    int32_t onground = -1;
    int32_t waterlevel = 0;
    int32_t watertype = kContentsEmpty;
    zcore::Vec3 origin, velocity;
    float waterjumptime = 0;
    bool jump_held = false;
    bool dead = false;
};

PmoveTrace pmove_player_trace(std::span<const PhysEnt> physents, zcore::Vec3 start, zcore::Vec3 end);
bool pmove_test_position(std::span<const PhysEnt> physents, zcore::Vec3 point);
void pmove_categorize_position(PmoveState& state);
void pmove_fly_move(PmoveState& state);

PlayerMoveState pmove_split_command(std::span<const PhysEnt> physents, const MoveSettings& settings,
                                    const PlayerMoveState& state, const PmoveCommand& cmd, bool dead,
                                    bool fly);
PlayerMoveState player_move(std::span<const PhysEnt> physents, const MoveSettings& settings,
                            const PlayerMoveState& state, const PmoveCommand& cmd, bool dead, bool fly);
float view_calc_roll(zcore::Vec3 angles, zcore::Vec3 velocity, float rollangle, float rollspeed);

// The six-node box hull shared by entity boxes and prediction boxes; planes are filled per use.
struct BoxHull {
    std::array<ClipNode, 6> nodes;
    std::array<Plane, 6> planes;
    // The hull of everything within hmins..hmaxs.
    BoxHull(zcore::Vec3 hmins, zcore::Vec3 hmaxs);
    Hull hull() const;
};

} // namespace zworld
