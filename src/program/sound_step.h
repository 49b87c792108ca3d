// The sound step: once a frame the listener, the volume settings, the mixer switches, the soundtrack, the
// automatic reverb and the occlusion of playing sounds reach the mixer as events.
//
//   surface_absorption(class)                 how much of the sound a surface class soaks up (none: unknown)
//   ReverbHit, ReverbTracer                   one ray's fraction and surface; the world as the estimate sees
//   it ReverbEstimate, reverb_estimate(...)      size, enclosure, damping, room and wet from 14 rays
//   hull_reverb_tracer(world)                 the rays through the effect world, classed by the texture hit
//   FeedbackSoundCache, hit_feedback_sound_play(...)   the hit and kill sounds, made again only when their
//                                             settings or the output rate change
//   cmd_hitfeedback_preview                   "hitfeedback_preview <hit|kill>"
//   FrameEffectWorld                          the client's map, hulls and brush entities of this frame
//   SoundStepState                            what was sent last, the reverb smoothing, the occlusion tracks,
//                                             the footsteps and the feedback sounds
//   sound_settings_send(state, cvars, handle) volumes, category gains, switches and crossfade, when changed
//   reverb_update(state, ...)                 the reverb part of the step (estimate, smoothing, off)
//   sound_step(host, dt)                      the whole step
//   sound_occlusion_start(host, entity, channel, origin, seconds)   a started sound, tracked and probed
#pragma once

#include "src/audio/footsteps/footsteps.h"
#include "src/impacts/effect_world.h"
#include "src/impacts/surfaces.h"

#include "zcore/cvar.h"
#include "zcore/mathlib.h"
#include "zsound/feedback.h"
#include "zsound/occlusion.h"
#include "zsound/sound.h"
#include "zui/commands.h"
#include "zworld/hull.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorva::program {

struct Host;

using impacts::SurfaceClass;

// Absent: a surface whose texture could not be found.
float surface_absorption(std::optional<SurfaceClass> c);

struct ReverbHit {
    float fraction = 1;
    std::optional<SurfaceClass> surface;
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

// The world and the frame's brush entities; the tracer keeps a reference to `world`.
ReverbTracer hull_reverb_tracer(impacts::EffectWorld& world);

// The effect world of the client's map for this frame, with the brush entities of the main client.
struct FrameEffectWorld {
    std::vector<impacts::BrushEntityBox> entities;
    std::optional<impacts::EffectWorld> world;
};
void frame_effect_world_build(FrameEffectWorld& out, const zformats::BspFile& map,
                              const zworld::HullModel& hulls, const zclient::ClientState& client);

struct FeedbackSoundCache {
    struct Entry {
        zsound::FeedbackParams params;
        uint32_t rate = 0;
        zsound::SfxRef sound;
    };
    std::array<std::optional<Entry>, 2> entries; // hit, kill
};

// The settings of the group (s_hit_* or s_kill_*) as the synthesizer takes them.
zsound::FeedbackParams feedback_params_read(const zcore::CvarRegistry& cvars, bool kill);
// Without a sound system nothing is made.
void hit_feedback_sound_play(FeedbackSoundCache& cache, const zcore::CvarRegistry& cvars,
                             zsound::SoundHandle* sound, bool kill);
void hit_feedback_sound_play(Host& host, bool kill);
void cmd_hitfeedback_preview(zui::ConsoleHost& host, const zui::CommandArgs& args);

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
    // The occlusion probe's copy of the client map's node tree, and the brush entities of its last probe.
    struct OcclusionMap {
        std::weak_ptr<const zformats::BspFile> map;
        std::vector<zsound::OcclusionNode> nodes;
        std::vector<zsound::OcclusionPlane> planes;
        std::vector<impacts::BrushEntityBox> entities;
    } occlusion_map;
    footsteps::FootstepState footsteps;
    FeedbackSoundCache feedback;
};

void sound_settings_send(SoundStepState& state, const zcore::CvarRegistry& cvars,
                         zsound::SoundHandle& handle);

// `view` is the listener's position when a main view exists; `tracer` is null without a client map.
void reverb_update(SoundStepState& state, const zcore::CvarRegistry& cvars, zsound::SoundHandle& handle,
                   const std::optional<zcore::Vec3>& view, const ReverbTracer* tracer, bool under_water,
                   double now);

void sound_step(Host& host, double dt);
void sound_occlusion_start(Host& host, int32_t entity, int32_t channel, const zcore::Vec3& origin,
                           double seconds);

} // namespace zorva::program
