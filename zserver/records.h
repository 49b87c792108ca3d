// What code outside the server holds of it. The record itself (zserver/server.h) is private to zserver:
// others keep it through the handle sv_create gives and reach it only through the call headers.
//
//   Server, Client                         the record and a client slot, declared only
//   ServerPtr, sv_create(fs, cvars, slots)  the owning handle; a server with its cvars and commands
//   ServerCommandFn                        a server command handler
//   ClientMove                             the last movement command of a client slot
//   DodgeRecord                            a slot's last dodge, for the view kick
//   ReloadPlayerState, ReloadSnapshot      what a map reload keeps of each player
//   MapFileStamp, MapFileState             where a map's files lie on disk, and when they changed
//   PhysicsSettings                        the physics cvars of one frame
#pragma once

#include "zcore/cmd.h"
#include "zcore/cvar.h"
#include "zcore/fs.h"
#include "zcore/mathlib.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zserver {

struct Server;
struct Client;

// Deletes the record where it is complete, so that the handle can be held where it is not.
struct ServerDelete {
    void operator()(Server* sv) const noexcept;
};
using ServerPtr = std::unique_ptr<Server, ServerDelete>;

// The server on a search path and a registry it takes over, with `client_slots` slots (1..16).
ServerPtr sv_create(zcore::SearchPath fs, zcore::CvarRegistry cvars, uint64_t client_slots);

// A server command handler: the tokenized line (argument 0 the name as typed, the raw argument text
// and the origin of the line), as the host's console handlers take it.
using ServerCommandFn = void (*)(Server& sv, const zcore::CmdArgs& args);

struct ClientMove {
    std::array<float, 3> angles{};
    float forward = 0, side = 0, up = 0;
    uint16_t buttons = 0;
    uint8_t impulse = 0;
};

struct DodgeRecord {
    uint32_t state = 0; // 1 after a dodge
    double time = 0;
    float dir_x = 0, dir_y = 0;
};

// What a map reload keeps of one player, for the new map's `spawn` command to restore.
struct ReloadPlayerState {
    std::vector<std::pair<std::string, float>> float_fields;
    std::vector<std::pair<std::string, std::string>> string_fields;
    int32_t fly_or_noclip = 0;
    int32_t movetype = 0;
    zcore::Vec3 origin;
    zcore::Vec3 view_angles;
    int32_t kept_flags = 0;
    float time = 0;
};
using ReloadSnapshot = std::vector<std::optional<ReloadPlayerState>>;

struct MapFileStamp {
    std::filesystem::path path;
    int64_t time = 0;
    bool operator==(const MapFileStamp&) const = default;
};

struct MapFileState {
    std::optional<MapFileStamp> map;
    std::optional<MapFileStamp> entities;
    bool operator==(const MapFileState&) const = default;
};

struct PhysicsSettings {
    double time = 0;
    double frame_time = 0;
    float gravity = 800, friction = 4, stop_speed = 100, max_velocity = 2000, edge_friction = 2;
    float accelerate = 10, max_speed = 320, elevator_fix = 2;
    uint64_t client_count = 1;
    float roll_angle = 2, roll_speed = 200, ideal_pitch_scale = 0.8f;
    bool no_step = false;
    bool alt_noclip = true;
};

} // namespace zserver
