// Sound occlusion: how much of a sound a wall hides, estimated by lines traced from the listener to the
// source and to four points around it, and the list of recent sounds that the host re-probes.
//
//   OcclusionNode, OcclusionPlane, OcclusionWorld   the world view: node tree and a line trace
//   occlusion_point_contents(world, p)      contents at a point by the node walk, none when the walk fails
//   sound_occlusion_probe(world, listener, right, up, source)   0 (clear) .. 1 (blocked)
//   OcclusionTrack, OcclusionView, sound_occlusion_update(...)  a started sound: track it, send its
//                                           starting occlusion
//   occlusion_batch_build(...)              the periodic re-probe of tracks and nearby static sounds
#pragma once

#include "zsound/sound.h"

#include "zcore/cvar.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zsound {

struct OcclusionNode {
    std::array<int32_t, 2> children{}; // front, back; a negative value is a contents value
    uint32_t plane = 0;
};

struct OcclusionPlane {
    Vec3 normal{};
    float dist = 0;
    int32_t type = 3; // 0, 1, 2: axial on x, y or z
};

struct OcclusionWorld {
    std::span<const OcclusionNode> nodes;
    std::span<const OcclusionPlane> planes;
    int32_t head = 0;
    // The fraction (0..1) of the way from a to b that a line gets through the world and brush entities.
    std::function<float(const Vec3& a, const Vec3& b)> trace_line;
};

inline constexpr int32_t kContentsSolid = -2;

std::optional<int32_t> occlusion_point_contents(const OcclusionWorld& world, const Vec3& p);

float sound_occlusion_probe(const OcclusionWorld& world, const Vec3& listener, const Vec3& right,
                            const Vec3& up, const Vec3& source);

struct OcclusionTrack {
    double expiry = 0;
    int32_t entity = 0;
    int32_t entity_channel = 0;
    Vec3 origin{};
};

inline constexpr std::size_t kOcclusionTracks = 64;

struct OcclusionView {
    Vec3 origin{};
    Vec3 angles{}; // pitch, yaw, roll in degrees
};

// Tracks the sound and sends its occlusion as it starts. `world` and `view` are absent without a loaded
// map or a view; the world view already holds the frame's brush entities.
void sound_occlusion_update(std::vector<OcclusionTrack>& tracks, const zcore::CvarRegistry& cvars,
                            int32_t view_entity, const OcclusionWorld* world,
                            const std::optional<OcclusionView>& view, int32_t entity, int32_t entity_channel,
                            const Vec3& origin, double duration, double now, SoundHandle& handle);

// Drops expired tracks, probes the rest and every static sound within 1050 units of the listener.
OcclusionBatch occlusion_batch_build(std::vector<OcclusionTrack>& tracks, const OcclusionWorld& world,
                                     const OcclusionView& view, std::span<const Vec3> statics, double now);

} // namespace zsound
