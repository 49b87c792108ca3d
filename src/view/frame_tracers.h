// Shotgun tracers: the client's hitscan tracer shots and the projectile pellets drawn as glowing streaks.
//
//   TracerShot, TracerSegment              a recorded shot; one streak of this frame
//   tracer_muzzle(view)                    where the player's gun fires from
//   tracer_shots_record(shots, hits, ...)  the frame's gunshots as shots from their estimated shooter
//   tracer_segments_build(shot, now, ...)  the shot's streaks; false once it has run out and faded
//   TracerState, tracers_frame(...)        the stage: pellets, shots, the glow texture and the beams
#pragma once

#include "src/view/frame_assembly.h"

#include "src/impacts/hit_sources.h"

#include "zclient/client_state.h"
#include "zcore/mathlib.h"

#include <span>
#include <vector>

namespace zorva::view {

struct TracerShot {
    double spawn_time = 0;
    zcore::Vec3 start, end;
};

struct TracerSegment {
    zcore::Vec3 from, to;
    float alpha = 0;
};

// The view's muzzle: 18 units ahead of the eye, 2 to the right and 9 down.
zcore::Vec3 tracer_muzzle(const ViewBlock& view);

// At most this many shots fly at once; a flood of gunshots drops the oldest.
inline constexpr std::size_t kMaxTracerShots = 512;

// Each hitscan impact (a gunshot) becomes a shot at client time `now` from the shooter the hit sources
// estimate for it: a shooter seen firing with a clear line to the point, else the player's own gun.
void tracer_shots_record(std::vector<TracerShot>& shots, std::span<const zcore::Vec3> hits,
                         const impacts::HitSources& sources, const ViewBlock& view, double now);

bool tracer_segments_build(const TracerShot& shot, double now, zcore::Vec3 eye,
                           std::vector<TracerSegment>& out);

struct TracerState {
    std::vector<zcore::Vec3> pellets;
    std::vector<TracerSegment> segments;
    bool glow_built = false;
    zframe::TextureId glow = 0;
};

// Ages the host's shots (removing the dead and those from the future), lists the pellet entities and
// draws every streak into `lines`.
void tracers_frame(TracerState& state, std::vector<TracerShot>& shots, const zclient::ClientState& client,
                   const ViewBlock& view, FrameRenderPort* port, zframe::LineBatch& lines);

} // namespace zorva::view
