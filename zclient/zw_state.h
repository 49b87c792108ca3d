// The ZorvaWorld (protocol 28) client state: what a ZorvaWorld server or demo has told the client.
//
//   ZwUserCmd, ZwMoveVars, ZwPlayerInfo, ZwPlayerState, ZwEntityState, ZwFrame, ZwProjectile
//   ZwClientState                  the whole record; every fixed-size table is created up front
//   zw_client_state_new()          a fresh record
//   zw_client_state_reset_for_level(state)   the server-data reset; keeps sequences, modes, players, info
//   zw_active_players(state)       (slot, name) of the players that can be watched
//   zw_level_resources(state)      the level's model and sound files, for the precache check
//
// Texts that are sent on (names, info strings, precache names, light styles) are kept as the bytes the
// server sent, so that re-emitting them to the standard parser converts them exactly once. `name` is the
// only decoded text (UTF-8, for the scoreboard and the demo player list).
//
// The parser is zw_parse.h, the standard-message emitter zw_emit.h, moves and prediction zw_move.h and the
// demo records zw_demo.h.
#pragma once

#include "znet/zw_usercmd.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zclient {

using ZwUserCmd = znet::ZwUsercmd;

inline constexpr size_t kZwMaxClients = 32;
inline constexpr size_t kZwFrameRing = 64;
inline constexpr size_t kZwMaxEntities = 512;
inline constexpr size_t kZwMaxProjectiles = 32;
inline constexpr size_t kZwMaxLightStyles = 64;
inline constexpr size_t kZwMaxStats = 256;
inline constexpr int32_t kZwProtocol = 28;

// ZwPlayerState.flags (the live player-info bits)
inline constexpr int32_t kZwPlayerDead = 0x0200;
inline constexpr int32_t kZwPlayerGibbed = 0x0400;

struct ZwMoveVars {
    float gravity = 800;
    float stop_speed = 100;
    float max_speed = 320;
    float spectator_max_speed = 500;
    float accelerate = 10;
    float air_accelerate = 0.7f;
    float water_accelerate = 10;
    float friction = 4;
    float water_friction = 1;
    float entity_gravity = 1;
};

struct ZwPlayerInfo {
    std::string user_info; // as sent
    std::string name;      // UTF-8, from user_info
    int32_t userid = 0;
    int32_t top_color = 0;
    int32_t bottom_color = 0;
    int32_t frags = 0;
    int32_t ping = 0;
    int32_t packet_loss = 0;
    bool is_spectator = false;
};

struct ZwPlayerState {
    double state_time = 0;
    ZwUserCmd command;
    uint64_t model_index = 0;
    int32_t message_num = 0;
    std::array<float, 3> origin{}, view_angles{}, velocity{};
    int32_t flags = 0;
    int32_t frame = 0, skin = 0, effects = 0, weapon_frame = 0;
    float waterjump_time = 0;
    uint8_t old_buttons = 0;
    bool valid = false;
    bool on_ground = false;
};

struct ZwEntityState {
    uint64_t number = 0;
    uint64_t model_index = 0;
    uint32_t bits = 0;
    std::array<float, 3> origin{}, angles{};
    int32_t frame = 0, colormap = 0, skin = 0, effects = 0;
    friend bool operator==(const ZwEntityState&, const ZwEntityState&) = default;
};

struct ZwFrame {
    std::array<ZwPlayerState, kZwMaxClients> player_states{};
    std::vector<ZwEntityState> packet_entities; // ascending by number
    int32_t valid = 0;
    int32_t sequence = 0;
    ZwUserCmd command;
    double sent_time = 0;
    double received_time = -1;
    int32_t delta_sequence = -1;
};

struct ZwProjectile {
    std::array<float, 3> origin{}, angles{};
};

struct ZwClientState {
    // Level and server
    std::string game_dir;
    std::string level_name;
    int32_t server_count = 0;
    std::string server_info;
    std::string server_address; // set by the connection: packet lines are relayed to this address only
    std::vector<std::string> model_names{std::string()};
    std::vector<std::string> sound_names{std::string()};
    uint64_t player_model = 0;
    uint64_t spike_model = 0;
    uint8_t cd_track = 0;
    int32_t ext_pxfx = 0, ext_pxf2 = 0, ext_mvd1 = 0;
    ZwMoveVars move_vars;

    // Players
    std::array<ZwPlayerInfo, kZwMaxClients> players{};
    uint64_t player_num = 0;
    bool spectator = false;
    std::array<ZwPlayerState, kZwMaxClients> player_states{};
    std::vector<std::array<int32_t, kZwMaxStats>> player_stats =
        std::vector<std::array<int32_t, kZwMaxStats>>(kZwMaxClients);
    std::array<int32_t, kZwMaxStats> stats{};

    // Frames and entities (the ring is on the heap: 64 frames of 32 player states)
    std::vector<ZwFrame> frames = std::vector<ZwFrame>(kZwFrameRing);
    std::vector<ZwEntityState> baselines = std::vector<ZwEntityState>(kZwMaxEntities);
    std::vector<ZwEntityState> static_entities;
    std::array<std::string, kZwMaxLightStyles> light_styles{};
    std::vector<ZwProjectile> projectiles;
    std::vector<uint64_t> muzzle_flashes;
    std::string stuff_buffer;

    // Sequencing and timing
    int32_t parse_count = 0;
    int32_t outgoing_sequence = 0;
    int32_t valid_sequence = 0;
    double latency = 0;
    int32_t mvd_frame = 0;
    int32_t mvd_targets = -1;
    float demo_time = 0;

    // Sign-on and mode
    uint8_t state = 0;
    int32_t signon = 0;
    bool stream_started = false;
    bool demo_playback = false;
    bool mvd = false;
    bool pov_locked = false;
    bool paused = false;

    // View
    float punch_pitch = 0;
    int32_t intermission = 0;
    std::array<float, 3> intermission_origin{}, intermission_angles{};
    std::array<float, 3> predicted_origin{}, predicted_velocity{};
    bool predicted_on_ground = false;
    bool predicted = false;
};

ZwClientState zw_client_state_new();
void zw_client_state_reset_for_level(ZwClientState& state);
std::vector<std::pair<uint64_t, std::string>> zw_active_players(const ZwClientState& state);
std::vector<std::string> zw_level_resources(const ZwClientState& state);

} // namespace zclient
