// The personal-best ghost: the player's own best recorded run of the current map, replayed as a
// translucent player beside the live one. The best demo is found by name (an exact ghost file, else the
// quickest time-stamped personal best), read once into a track of samples, and sampled every frame.
//
//   ghost_category(value)             `cl_demo_ghost` as the 2-bit category code; none when off
//   ghost_name_time(rest)             "1m05s30" (after the prefix) in hundredths; none when malformed
//   ghost_search(folder, map, skill, code)   the chosen demo file, or none
//   GhostSample, GhostTrack, ghost_track_build(bytes, map)   the track of one demo's player samples
//   GhostPose, ghost_pose_at(track, t, lerp_models)         the interpolated pose at a client time
//   ghost_alpha(distance)             fades out within 20 units, 0.45 from 64 on
//   GhostKey, GhostState, GhostInputs, ghost_frame(state, in, instances)
#pragma once

#include "src/view/frame_view.h"

#include "zcore/mathlib.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorva::view {

// A ghost file larger than this, or a track longer, is not a personal best worth the memory.
inline constexpr uint64_t kGhostMaxFileBytes = 256ull << 20;
inline constexpr std::size_t kGhostMaxSamples = std::size_t{1} << 20;
inline constexpr int32_t kGhostMaxBlock = 96000;

std::optional<uint8_t> ghost_category(float value);
std::optional<uint64_t> ghost_name_time(std::string_view rest);
std::optional<std::filesystem::path> ghost_search(const std::filesystem::path& user_folder,
                                                  std::string_view map, int32_t skill, uint8_t code);

struct GhostSample {
    double time = 0, frame_time = 0;
    zcore::Vec3 origin, angles;
    int32_t frame = 0, old_frame = 0, skin = 0;
    uint16_t model = 0;
    uint8_t has_colours = 0;
    uint16_t colours = 0;
};

struct GhostTrack {
    std::vector<std::string> models;
    std::vector<GhostSample> samples;
};

GhostTrack ghost_track_build(std::span<const uint8_t> demo_bytes, std::string_view map);

struct GhostPose {
    GhostSample sample; // origin and angles blended
    float frame_blend = 1;
};
std::optional<GhostPose> ghost_pose_at(const GhostTrack& track, double t, bool lerp_models);
float ghost_alpha(float distance);

struct GhostKey {
    std::filesystem::path folder;
    std::string map;
    uint64_t skill = 0;
    uint8_t code = 0;
    bool operator==(const GhostKey&) const = default;
};

struct GhostState {
    std::optional<GhostKey> key;
    std::optional<GhostTrack> track;
};

struct GhostInputs {
    std::optional<uint8_t> code;  // none: off
    std::optional<int32_t> skill; // none: the game has no known skill
    bool local_single = false;    // a local single-player game
    bool split = false;
    const zclient::ClientState* client = nullptr;
    std::optional<std::filesystem::path> user_folder; // of the current game folder
    bool lerp_models = false;
    zcore::Vec3 view_origin;
    // The model of a name; none when it fails to load.
    std::function<std::optional<zframe::ModelId>(std::string_view)> model;
};

void ghost_frame(GhostState& state, const GhostInputs& in, std::vector<EntityInstance>& instances);

} // namespace zorva::view
