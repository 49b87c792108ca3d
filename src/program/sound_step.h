// The sound step: once a frame the listener, the volume settings, the mixer switches, the soundtrack, the
// automatic reverb and the occlusion of playing sounds reach the mixer as events.
//
//   SurfaceClass, surface_absorption(class)   what a reverb ray hit, and how much of the sound it soaks up
//   ReverbHit, ReverbTracer                   one ray's fraction and surface; the world as the estimate sees
//   it ReverbEstimate, reverb_estimate(...)      size, enclosure, damping, room and wet from 14 rays
//   hull_reverb_tracer(hulls)                 the rays through a map's first hull (surfaces unidentified)
//   SoundStepState                            what was sent last, the reverb smoothing, the occlusion tracks
//   sound_settings_send(state, cvars, handle) volumes, category gains, switches and crossfade, when changed
//   reverb_update(state, ...)                 the reverb part of the step (estimate, smoothing, off)
//   sound_step(host, dt)                      the whole step
#pragma once

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zsound/occlusion.h"
#include "zsound/sound.h"
#include "zworld/hull.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zorva::program {

struct Host;

enum class SurfaceClass : uint8_t { none, metal, stone, wood, ground, water, slime, lava, unidentified };

float surface_absorption(SurfaceClass c);

struct ReverbHit {
    float fraction = 1;
    SurfaceClass surface = SurfaceClass::unidentified;
};

// A ray from `start` to `end` through the world and the frame's brush entities.
using ReverbTracer = std::function<ReverbHit(const zcore::Vec3& start, const zcore::Vec3& end)>;

struct ReverbEstimate {
    float size = 0, enclosure = 0, damping = 0.45f, room = 0.22f, wet = 0;
    uint32_t open = 0;
};

inline constexpr float kReverbRayLength = 2048;

ReverbEstimate reverb_estimate(const ReverbTracer& trace, const zcore::Vec3& origin, float amount,
                               bool under_water);

// Hull 0 of the world model; the surface lookup by texture is not part of the program yet, so every hit
// counts as an unidentified surface.
ReverbTracer hull_reverb_tracer(const zworld::HullModel& hulls);

struct SoundStepState {
    std::optional<std::pair<float, float>> volumes; // volume, bgmvolume
    std::optional<std::array<float, 4>> gains;
    std::optional<bool> hrtf, occlusion, water_fx;
    std::optional<float> crossfade;

    struct Reverb {
        bool active = false;
        bool has_estimate = false;
        zcore::Vec3 position;
        double time = 0;
        bool started = false;
        float room = 0, damping = 0, wet = 0;
    } reverb;

    double occlusion_pass = -1e9;
    std::vector<zsound::OcclusionTrack> tracks;
    bool footsteps_said = false;
};

void sound_settings_send(SoundStepState& state, const zcore::CvarRegistry& cvars,
                         zsound::SoundHandle& handle);

// `view` is the listener's position when a main view exists; `tracer` is null without a client map.
void reverb_update(SoundStepState& state, const zcore::CvarRegistry& cvars, zsound::SoundHandle& handle,
                   const std::optional<zcore::Vec3>& view, const ReverbTracer* tracer, bool under_water,
                   double now);

void sound_step(Host& host, double dt);

} // namespace zorva::program
