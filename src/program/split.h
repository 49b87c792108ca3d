// Split-screen play: the extra local players, the screen's division among all players and their cameras.
//
//   kMaxLocalPlayers               player 1 and at most 5 extra players
//   SplitDeviceKind, SplitPlayer   one extra local player (players 2 to 6), in the Host's list
//   PlayerView                     what the camera keeps per player between frames
//   MainView                       the frame's main view, kept in the Host for the sound and frame steps
//   SplitViewport                  one screen rectangle in pixels
//   split_viewports(n, w, h, sbs)  the rectangles of n players on a w x h drawable; split_viewport one
//   split_players_in_game(host)    1 + the extra players whose client reached the game (sign-on 4)
//   split_players_sync(host)       the extra players grown or trimmed to `cl_splitscreen`
//   split_join_allowed(host)       whether a new local player may join now
//   split_player_game_reset(p)     what the player's game left (client state, camera, moves, feedback)
//                                  cleared, its seat kept
//
// The frame assembly reads `Host::split_players`, `split_viewports` with `split_players_in_game` and the
// window's pixel size, and each player's `PlayerView` (player 1's is `Host::main_player_view`).
#pragma once

#include "src/hud/input_sequence.h"
#include "src/hud/movement.h"
#include "src/hud/update.h"
#include "src/hud/wheel.h"
#include "src/program/client_events.h"

#include "zclient/client_state.h"
#include "zcore/mathlib.h"
#include "zinput/input_state.h"
#include "zui/console.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zorva::program {

struct Host;

inline constexpr std::size_t kMaxLocalPlayers = 6;

enum class SplitDeviceKind : uint32_t { none = 0, gamepad = 1 };

// A camera: origin and angles (pitch, yaw, roll) in degrees.
struct Camera {
    zcore::Vec3 origin;
    zcore::Vec3 angles;
    friend bool operator==(const Camera&, const Camera&) = default;
};

struct PlayerView {
    float aim_distance = 0; // the smoothed aim distance of the third-person cameras; 0 until first set
};

struct MainView {
    bool present = false;
    Camera camera;
    uint32_t bottom_inset = 0; // pixels of the 3D view left to the status area
};

struct SplitPlayer {
    uint64_t slot = 0; // its client slot on the local server
    SplitDeviceKind device = SplitDeviceKind::none;
    uint32_t pad = 0; // the platform's gamepad number when the device is a gamepad
    zclient::ClientState client;
    zinput::InputState input;
    PlayerView view;
    std::string name;
    bool bindings_copied = false;
    uint8_t toy = 255; // the selected add-on toy 0..7; 255 none: the add-on in hand, sent with each move
    // Its own weapon wheel and slot keys, which choose its weapon and its toy as player 1's do.
    hud::InventoryWheelState weapon_wheel;
    hud::WeaponSlotState weapon_slots;
    // What the next network tick sends for this player.
    uint32_t pending_buttons = 0;
    uint8_t pending_impulse = 0;
    zclient::MoveCommand pending_move;
    // Its own centre print, timed by its own console clock, and its movement for the strafe element.
    zui::Console console;
    hud::MovementSample movement;
    hud::InputSequence input_sequence;
    // Its own hit marker, and the change records its auto-hiding HUD elements fade by.
    HitMarkerState hit_marker;
    hud::HudChangeRecords hud_changes;
};

struct SplitViewport {
    int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const SplitViewport&, const SplitViewport&) = default;
};

std::vector<SplitViewport> split_viewports(std::size_t n, int32_t width, int32_t height, bool side_by_side);
// Cell i of that list (i below min(n, 6)), without building the list.
SplitViewport split_viewport(std::size_t i, std::size_t n, int32_t width, int32_t height, bool side_by_side);
std::size_t split_players_in_game(const Host& host);
void split_players_sync(Host& host);
bool split_join_allowed(const Host& host);
void split_player_game_reset(SplitPlayer& p);

} // namespace zorva::program
