/*
 * Turns the state of the game into messages for the mixer once a frame. sound_step builds the
 * listener first, because that also finds whether the view is under water, then sends changed
 * settings, updates the reverb, runs the timed occlusion pass and the footsteps, and sends the
 * listener last. The sound state in the host remembers what was sent and when, so unchanged
 * settings cost no message. The reverb, occlusion and footsteps trace through effect worlds built
 * for the call from the client's map and the entities it sees now.
 */
#include "src/program/sound_step.h"

#include "src/program/client_step.h"
#include "src/program/frame_host.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/settings.h"

#include "src/host/soundtrack.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zworld/world.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zorva::program {

namespace {

// What a ray that meets nothing adds to the distance sum, and the most a ray ending on a surface
// of class none may add.
constexpr float kOpenDistance = 1331.2f;

zsound::Vec3 to_sound(const zcore::Vec3& v) {
    return {v.x, v.y, v.z};
}

// NaN is caught first because std::clamp would let it through. With limits 0 and 1, NaN gives 0
// and 1.7 gives 1.
float held(float v, float lo, float hi) {
    if (std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}

// Six directions along the axes and eight along the diagonals of a cube. Scaling by k, about
// 0.577, gives the diagonals unit length, so a trace fraction means the same distance in each
// direction. reverb_estimate divides by 14, so the number of entries and that divisor must change
// together.
const std::array<zcore::Vec3, 14>& reverb_directions() {
    static const std::array<zcore::Vec3, 14> dirs = [] {
        const float k = 1.0f / std::sqrt(3.0f);
        return std::array<zcore::Vec3, 14>{{{1, 0, 0},
                                            {-1, 0, 0},
                                            {0, 1, 0},
                                            {0, -1, 0},
                                            {0, 0, 1},
                                            {0, 0, -1},
                                            {k, k, k},
                                            {-k, k, k},
                                            {k, -k, k},
                                            {-k, -k, k},
                                            {k, k, -k},
                                            {-k, k, -k},
                                            {k, -k, -k},
                                            {-k, -k, -k}}};
    }();
    return dirs;
}

} // namespace

// A higher number means that more of the sound is swallowed, which reverb_estimate turns into
// stronger damping. An unknown surface counts as stone.
float surface_absorption(std::optional<SurfaceClass> surface) {
    if (!surface) return 0.3f;
    switch (*surface) {
    case SurfaceClass::metal:
        return 0.2f;
    case SurfaceClass::stone:
        return 0.3f;
    case SurfaceClass::wood:
        return 0.58f;
    case SurfaceClass::ground:
        return 0.74f;
    case SurfaceClass::water:
    case SurfaceClass::slime:
    case SurfaceClass::lava:
        return 0.42f;
    case SurfaceClass::none:
        break;
    }
    return 0.3f;
}

// Sends out the fixed rays and condenses them into room size, damping and wetness. In a closed
// stone room with each wall hit at 200 units and an amount of 1, the size is (200 - 80) / 1020,
// about 0.118, the room about 0.30, the damping 0.3 and the wetness 0.30 * 0.26 + 0.09, about
// 0.168.
ReverbEstimate reverb_estimate(const ReverbTracer& trace, const zcore::Vec3& origin, float amount,
                               bool under_water) {
    float distance_sum = 0, absorption_sum = 0;
    uint32_t open = 0, absorbing = 0;
    for (const auto& d : reverb_directions()) {
        const zcore::Vec3 end{origin.x + d.x * kReverbRayLength, origin.y + d.y * kReverbRayLength,
                              origin.z + d.z * kReverbRayLength};
        const ReverbHit hit = trace(origin, end);
        // A fraction that is not a number is read as 1, so the ray counts as open and can't spoil
        // the sums.
        const float fraction = std::isnan(hit.fraction) ? 1.0f : std::clamp(hit.fraction, 0.0f, 1.0f);
        if (fraction >= 0.99f) {
            ++open;
            distance_sum += kOpenDistance;
            continue;
        }
        const float distance = kReverbRayLength * fraction;
        // A hit on class none is an opening, not a wall, and adds no absorption. A hit with no
        // known surface goes on below as a wall.
        if (hit.surface && *hit.surface == SurfaceClass::none) {
            ++open;
            distance_sum += std::min(distance, kOpenDistance);
            continue;
        }
        distance_sum += distance;
        absorption_sum += surface_absorption(hit.surface);
        ++absorbing;
    }
    ReverbEstimate e;
    e.open = open;
    // An average distance of 80 or less gives size 0, and 1100 or more gives size 1.
    e.size = std::clamp((distance_sum / 14.0f - 80.0f) / 1020.0f, 0.0f, 1.0f);
    e.enclosure = std::clamp(1.0f - static_cast<float>(open) / 14.0f, 0.0f, 1.0f);
    // Water overrides the surfaces. The fixed 0.45 covers the case where no ray met a wall, which
    // would otherwise divide by zero.
    e.damping = under_water ? 0.88f : absorbing ? absorption_sum / static_cast<float>(absorbing) : 0.45f;
    e.room = e.size * 0.68f + 0.22f;
    // With all 14 rays open the enclosure is 0 and so is the wetness, whatever the amount. With 7
    // open, 0.5 to the power 1.35 leaves about 0.39 of the closed room's wetness.
    e.wet = std::clamp(std::pow(e.enclosure, 1.35f) * (e.room * 0.26f + 0.09f) * amount, 0.0f, 0.72f);
    return e;
}

// The tracer holds a reference to the world, so it must not outlive it.
ReverbTracer hull_reverb_tracer(impacts::EffectWorld& world) {
    return [&world](const zcore::Vec3& a, const zcore::Vec3& b) {
        const zpart::FxTrace t = world.trace(a, b);
        ReverbHit hit{t.fraction, std::nullopt};
        // Only a ray that stopped has a surface to look up. If no texture is found the surface
        // stays empty, which is different from class none: it is treated as a wall.
        if (t.fraction < 1)
            if (const zformats::MipTexture* tex = impacts::fx_surface_at(world, t))
                hit.surface = impacts::surface_class_from_texture(tex->name);
        return hit;
    };
}

// The entity list has to be filled before the world is made over it, and both stay together in
// `out` because the world goes on reading the list.
void frame_effect_world_build(FrameEffectWorld& out, const zformats::BspFile& map,
                              const zworld::HullModel& hulls, const zclient::ClientState& client) {
    out.entities = impacts::brush_entities_of(hulls, client);
    out.world.emplace(map, hulls, out.entities);
}

// The same field names serve both sounds and the prefix picks the set, such as `s_hit_volume` or
// `s_kill_volume`. A missing cvar reads as 0 before the final pass over the values.
zsound::FeedbackParams feedback_params_read(const zcore::CvarRegistry& cvars, bool kill) {
    const std::string_view prefix = kill ? "s_kill_" : "s_hit_";
    auto value = [&](std::string_view field) {
        return zcore::cvar_value(cvars, fmt::format("{}{}", prefix, field)).value_or(0.0f);
    };
    zsound::FeedbackParams p;
    // Truncated toward zero, negative (and NaN) read as 0, at most the last kind.
    const int32_t kind =
        std::clamp(zcore::float_to_int(value("kind")), 0, static_cast<int32_t>(zsound::kFeedbackKinds - 1));
    p.kind = static_cast<zsound::FeedbackKind>(kind);
    p.volume = value("volume");
    p.length = value("length");
    p.speed = value("speed");
    p.pitch = value("pitch");
    p.bass = value("bass");
    p.treble = value("treble");
    p.drive = value("drive");
    p.echo = value("echo");
    p.reverb = value("reverb");
    return zsound::feedback_params_sanitize(p);
}

namespace {

bool same_params(const zsound::FeedbackParams& a, const zsound::FeedbackParams& b) {
    // Ordered comparisons: a value that is not a number never matches.
    return a.kind == b.kind && a.volume == b.volume && a.length == b.length && a.speed == b.speed &&
           a.pitch == b.pitch && a.bass == b.bass && a.treble == b.treble && a.drive == b.drive &&
           a.echo == b.echo && a.reverb == b.reverb;
}

} // namespace

// Keeps one synthesised sound for hits and one for kills, and makes it again only when its
// parameters or the output rate have changed. A new `s_hit_pitch` therefore takes effect at the
// next hit and leaves the kill sound alone. Without a sound device nothing is made or played.
void hit_feedback_sound_play(FeedbackSoundCache& cache, const zcore::CvarRegistry& cvars,
                             zsound::SoundHandle* sound, bool kill) {
    const zsound::FeedbackParams params = feedback_params_read(cvars, kill);
    if (!sound) return;
    auto& entry = cache.entries[kill ? 1 : 0];
    const uint32_t rate = sound->output_rate();
    if (!entry || entry->rate != rate || !same_params(entry->params, params))
        entry = FeedbackSoundCache::Entry{
            params, rate, std::make_shared<const zsound::Sfx>(zsound::feedback_synth(params, rate))};
    zsound::mixer_send(*sound, zsound::ChannelOp{zsound::Local{entry->sound}});
}

void hit_feedback_sound_play(Host& host, bool kill) {
    hit_feedback_sound_play(host.sound_state.feedback, host.cvars, host.sound.get(), kill);
}

void cmd_hitfeedback_preview(zui::ConsoleHost& h, const zui::CommandArgs& args) {
    Host& host = host_of(h);
    const std::string_view word = args.argv.size() > 1 ? std::string_view(args.argv[1]) : std::string_view();
    // The words must match exactly, in lower case; a missing word is an empty one and prints the
    // usage.
    if (word != "hit" && word != "kill") {
        zui::console_print(host.console, "hitfeedback_preview <hit|kill>\n");
        return;
    }
    hit_feedback_sound_play(host, word == "kill");
}

// Sends a setting only when it differs from the last one sent, so it can run each frame. The
// values are limited before they are compared: a volume going from 1.5 to 2 is 1 both times and
// sends nothing, and a NaN, which would differ from itself each frame, has already become 0.
void sound_settings_send(SoundStepState& s, const zcore::CvarRegistry& cvars, zsound::SoundHandle& handle) {
    const std::pair<float, float> volumes{held(cvar_number(cvars, "volume"), 0, 1),
                                          held(cvar_number(cvars, "bgmvolume"), 0, 1)};
    // The two volumes are compared as a pair, so a change to either sends both.
    if (s.volumes != volumes) {
        zsound::mixer_send(handle, zsound::Volume{volumes.first});
        zsound::mixer_send(handle, zsound::MusicVolume{volumes.second});
        s.volumes = volumes;
    }
    // The order is part of the message: ambient, weapons, monsters, world.
    const std::array<float, 4> gains{
        held(cvar_number(cvars, "s_vol_ambient"), 0, 1), held(cvar_number(cvars, "s_vol_weapons"), 0, 1),
        held(cvar_number(cvars, "s_vol_monsters"), 0, 1), held(cvar_number(cvars, "s_vol_world"), 0, 1)};
    if (s.gains != gains) {
        zsound::sound_set_gains(handle, gains);
        s.gains = gains;
    }
    const bool hrtf = cvar_flag(cvars, "s_hrtf"), occlusion = cvar_flag(cvars, "s_occlusion"),
               water = cvar_flag(cvars, "snd_waterfx");
    if (s.hrtf != hrtf) zsound::mixer_send(handle, zsound::Hrtf{hrtf});
    if (s.occlusion != occlusion) zsound::mixer_send(handle, zsound::Occlusion{occlusion});
    if (s.water_fx != water) zsound::mixer_send(handle, zsound::WaterEffect{water});
    s.hrtf = hrtf;
    s.occlusion = occlusion;
    s.water_fx = water;
    const float crossfade = held(cvar_number(cvars, "s_music_crossfade"), 0, 3);
    if (s.crossfade != crossfade) {
        zsound::mixer_send(handle, zsound::MusicCrossfade{crossfade});
        s.crossfade = crossfade;
    }
}

// Keeps the reverb following the view without tracing each frame. An estimate is made when the
// view has moved far enough or the last one is old enough, and is then blended into the values
// sent before.
void reverb_update(SoundStepState& s, const zcore::CvarRegistry& cvars, zsound::SoundHandle& handle,
                   const std::optional<zcore::Vec3>& view, const ReverbTracer* tracer, bool under_water,
                   double now) {
    auto& r = s.reverb;
    if (!cvar_flag(cvars, "s_reverb") || !view) {
        // The switch-off goes out once; the flag keeps later frames quiet until the reverb has run
        // again.
        if (r.active) {
            zsound::sound_set_reverb(handle, zsound::ReverbSettings{0.45f, 0.45f, 0, false});
            r.active = false;
        }
        return;
    }
    r.active = true;
    if (r.has_estimate && r.started) {
        const zcore::Vec3 d{view->x - r.position.x, view->y - r.position.y, view->z - r.position.z};
        // 576 is 24 squared, so the square root is spared. A view within 24 units of the last
        // estimate waits until 0.08 seconds have passed, and a larger move is handled at once.
        if (d.x * d.x + d.y * d.y + d.z * d.z <= 576.0f && now - r.time < 0.08) return;
    }
    r.has_estimate = true;
    r.position = *view;
    r.time = now;
    // With no map to trace, the reverb last sent stays in place.
    if (!tracer) return;
    const float amount = held(cvar_number(cvars, "s_reverb_amount"), 0.25f, 2.0f);
    const ReverbEstimate e = reverb_estimate(*tracer, *view, amount, under_water);
    // The first estimate is taken whole, since there is nothing to blend from. Later ones close 35
    // percent of the gap: a wetness of 0.2 heading for 0.6 goes to 0.34, then 0.431, so walking
    // through a door doesn't make the sound jump.
    if (!r.started) {
        r.room = e.room;
        r.damping = e.damping;
        r.wet = e.wet;
        r.started = true;
    } else {
        r.room += (e.room - r.room) * 0.35f;
        r.damping += (e.damping - r.damping) * 0.35f;
        r.wet += (e.wet - r.wet) * 0.35f;
    }
    zsound::sound_set_reverb(handle, zsound::ReverbSettings{r.room, r.damping, r.wet, true});
}

namespace {

// Gathers where the player hears from, and reports through `under_water` what the reverb needs as
// well. Without a main view the position and axes keep their defaults and the flag is false.
zsound::ListenerState listener_build(Host& host, double dt, const zformats::BspFile* map, bool& under_water) {
    zsound::ListenerState l;
    const zclient::ClientState& cs = host.client.state;
    // The entity number is capped before the cast, so a huge one can't turn negative.
    l.view_entity = static_cast<int32_t>(std::min<uint64_t>(cs.view_entity, INT32_MAX));
    l.frame_time = static_cast<float>(dt);
    under_water = false;
    if (host.main_view.present) {
        const zcore::Vec3 o = host.main_view.camera.origin;
        const zcore::Vec3 a = host.main_view.camera.angles;
        const zcore::AngleVectors axes = zcore::angle_vectors(a.x, a.y, a.z);
        l.origin = to_sound(o);
        l.forward = to_sound(axes.forward);
        l.right = to_sound(axes.right);
        l.up = to_sound(axes.up);
        std::optional<int32_t> contents;
        if (map) {
            if (auto leaf = bsp_leaf_at(*map, o)) {
                l.ambient_levels = map->leafs[*leaf].ambient_levels;
                l.ambient_valid = true;
                contents = map->leafs[*leaf].contents;
            }
        }
        // The server's answer replaces the leaf's when there is one; the map's leaf is the
        // fallback.
        if (auto here = zserver::sv_point_contents(*host.server, o)) contents = here;
        // Contents of -1 and -2 leave the flag off, and -3 and below turn it on.
        under_water = contents && *contents < -2;
        l.under_water = under_water;
    }
    for (const auto& p : host.split_players) {
        // The listener has a fixed number of extra places, so further split-screen players are
        // left out.
        if (l.extra_count >= l.extra.size()) break;
        const auto& c = p.client;
        // Only a player who has finished joining and whose view entity is in the entity list can
        // hear; the bounds check guards the index just below.
        if (c.signon != 4 || c.view_entity == 0 || c.view_entity >= c.entities.size()) continue;
        const auto& e = c.entities[c.view_entity];
        l.extra[l.extra_count++] = zsound::ListenerPoint{{e.origin.x, e.origin.y, e.origin.z + c.view_height},
                                                         static_cast<int32_t>(c.view_entity)};
    }
    return l;
}

// The floor as the footsteps see it: the effect world's traces, the surface classes of its textures and
// the bounded walk of the world's point hull.
class EffectFootstepWorld final : public footsteps::FootstepWorld {
public:
    explicit EffectFootstepWorld(impacts::EffectWorld& world) : world_(world) {}
    zpart::FxTrace trace(const zpart::Vec3& a, const zpart::Vec3& b) override {
        return world_.fx_trace_line(a, b);
    }
    uint8_t floor_material(const zpart::FxTrace& hit) override {
        const zformats::MipTexture* tex = impacts::fx_surface_at(world_, hit);
        // A floor with no texture found sounds like stone.
        if (!tex) return impacts::kFootstepStone;
        return impacts::footstep_material_of(impacts::surface_class_from_texture(tex->name));
    }
    std::optional<int32_t> point_contents(const zpart::Vec3& p) override {
        return impacts::point_hull_contents(world_.hulls(), {p[0], p[1], p[2]});
    }

private:
    impacts::EffectWorld& world_;
};

void footsteps_step(Host& host, zsound::SoundHandle& handle, impacts::EffectWorld& world) {
    footsteps::FootstepState& st = host.sound_state.footsteps;
    const uint32_t rate = handle.output_rate();
    // The clips are decoded for one output rate and kept, so they are made again only when the
    // rate changes.
    if (!st.clips || st.clips->rate != rate) st.clips = footsteps::footstep_clips_decode(rate);
    // The lower limit means a volume of 0 still plays at 0.1; `s_footsteps` is what turns the
    // steps off.
    const float volume = held(cvar_number(host.cvars, "s_footsteps_volume"), 0.1f, 1.5f);
    EffectFootstepWorld floor(world);
    // Steps are timed on real time, as they are heard: in bullet time or a slowed demo the player covers
    // less ground per second, so the steps come slower and softer with the game's speed.
    footsteps::footsteps_update(st, 0, host.client.state, floor, volume, host.realtime, true, handle);
    // Slot 0 belongs to the main player, so split-screen player i uses slot i + 1, and the second
    // condition keeps that within the slots there are.
    for (std::size_t i = 0; i < host.split_players.size() && i + 1 < footsteps::kFootstepSlots; ++i) {
        const zclient::ClientState& c = host.split_players[i].client;
        footsteps::footsteps_update(st, static_cast<uint32_t>(i + 1), c, floor, volume, host.realtime, false,
                                    handle);
    }
}

// The occlusion's view of the client's map: its node tree, copied once per map, and lines traced through
// the world and the brush entities the client sees now, so that a closed door or a lift muffles a sound as
// a wall does. The world it returns reads the map and the entity list kept in the sound state: it serves
// the call it was made for.
std::optional<zsound::OcclusionWorld> occlusion_world_of(Host& host) {
    const std::shared_ptr<const zformats::BspFile>& map = host.client_world.map;
    const zworld::HullModel* hulls = client_world_hulls(host.client_world);
    if (!map || !hulls) return std::nullopt;
    SoundStepState::OcclusionMap& o = host.sound_state.occlusion_map;
    // The weak pointer doesn't keep an old map alive, and it comes back null once that map is
    // gone, so a new map that lands at the same address is still seen as new.
    if (o.map.lock() != map) {
        o.map = map;
        o.nodes.clear();
        o.planes.clear();
        for (const auto& n : map->nodes)
            o.nodes.push_back(zsound::OcclusionNode{{n.children[0], n.children[1]}, n.plane});
        for (const auto& p : map->planes)
            o.planes.push_back(
                zsound::OcclusionPlane{{p.normal.x, p.normal.y, p.normal.z}, p.dist, p.axis_type});
    }
    // Refreshed on each call, unlike the tree, because doors and lifts move. It must be set before
    // the trace function below, whose world reads this list.
    o.entities = impacts::brush_entities_of(*hulls, host.client.state);
    zsound::OcclusionWorld w;
    w.nodes = o.nodes;
    w.planes = o.planes;
    w.trace_line = [world = impacts::EffectWorld(*map, *hulls, o.entities)](const zsound::Vec3& a,
                                                                            const zsound::Vec3& b) mutable {
        return world.fx_trace_line(a, b).fraction;
    };
    return w;
}

} // namespace

// Does nothing without a sound device, so the code below can use the handle freely.
void sound_step(Host& host, double dt) {
    if (!host.sound) return;
    zsound::SoundHandle& handle = *host.sound;
    // The frame's own sounds (the particle effects' sounds, the sounds only an extra split-screen player
    // hears, `play`) go out through the frame assembly's port: it is there from the first frame on.
    frame_sound_connect(host);
    // The sound cache's refusals (a sound too large for it, a cache full of sounds in use).
    for (const std::string& line : handle.take_messages()) zui::console_print(host.console, line);
    SoundStepState& s = host.sound_state;
    const zcore::CvarRegistry& cvars = host.cvars;
    const zworld::HullModel* hulls = client_world_hulls(host.client_world);
    const zformats::BspFile* map = host.client_world.map.get();

    bool under_water = false;
    zsound::ListenerState listener = listener_build(host, dt, map, under_water);
    sound_settings_send(s, cvars, handle);
    const zcore::Cvar* soundtrack = zcore::cvar_get(cvars, "s_soundtrack");
    host::soundtrack_live_switch(host.music,
                                 soundtrack ? std::string_view(soundtrack->text) : std::string_view(),
                                 zserver::sv_search_path(*host.server), &handle);

    std::optional<zcore::Vec3> view;
    if (host.main_view.present) view = host.main_view.camera.origin;
    // Declared before the tracer so that it is destroyed after it: the tracer refers to the world
    // in here. Without a map both stay empty, the reverb gets no tracer and the footsteps are
    // skipped.
    FrameEffectWorld effects;
    std::optional<ReverbTracer> tracer;
    if (map && hulls) {
        frame_effect_world_build(effects, *map, *hulls, host.client.state);
        tracer = hull_reverb_tracer(*effects.world);
    }
    reverb_update(s, cvars, handle, view, tracer ? &*tracer : nullptr, under_water, host.realtime);

    // At most one pass in 0.05 seconds, about twenty a second. The time is noted even if no
    // occlusion world can be made, so that case is not retried each frame.
    if (cvar_flag(cvars, "s_occlusion") && view && host.realtime - s.occlusion_pass >= 0.05) {
        s.occlusion_pass = host.realtime;
        if (const auto world = occlusion_world_of(host)) {
            // A sound follows its entity while the entity is in the latest message; one that has gone
            // keeps the place it was last heard at.
            const zclient::ClientState& cs = host.client.state;
            // Positions are refreshed before the batch is built, so the probes use where the
            // sounds are now. Entity numbers below 1 or past the list are left where they are.
            for (zsound::OcclusionTrack& t : s.tracks)
                if (t.entity >= 1 && static_cast<std::size_t>(t.entity) < cs.entities.size() &&
                    cs.entities[static_cast<std::size_t>(t.entity)].msg_time == cs.mtime[0])
                    t.origin = to_sound(cs.entities[static_cast<std::size_t>(t.entity)].origin);
            std::vector<zsound::Vec3> statics;
            for (const auto& st : host.client.state.static_sounds) statics.push_back(to_sound(st.origin));
            const zsound::OcclusionView ov{to_sound(*view), to_sound(host.main_view.camera.angles)};
            zsound::OcclusionBatch batch =
                zsound::occlusion_batch_build(s.tracks, *world, ov, statics, host.realtime);
            if (!batch.dynamic.empty() || !batch.statics.empty())
                zsound::mixer_send(handle, std::move(batch));
        }
    }

    // No steps while the game stands still for the player: paused, a demo seeking, a menu page up.
    const bool still = zserver::sv_paused(*host.server) || host.demo.seek_pending || menu_shown(host);
    if (cvar_flag(cvars, "s_footsteps") && effects.world && !still)
        footsteps_step(host, handle, *effects.world);
    // Built before the other steps because they need its under-water result, but sent after their
    // messages.
    zsound::mixer_send(handle, zsound::Listener{listener});
}

// Registers a sound that is starting among the tracks the periodic pass goes through, and gives it
// a first probe when occlusion is on and there is a view. Without those it is still passed on,
// with a null world and no view.
void sound_occlusion_start(Host& host, int32_t entity, int32_t channel, const zcore::Vec3& origin,
                           double seconds) {
    if (!host.sound) return;
    // Probed now, so the sound starts muffled instead of clear until the next periodic pass.
    std::optional<zsound::OcclusionWorld> world;
    std::optional<zsound::OcclusionView> view;
    if (cvar_flag(host.cvars, "s_occlusion") && host.main_view.present) {
        world = occlusion_world_of(host);
        // The view is filled in only together with a world, so there is never one without
        // something to trace.
        if (world)
            view = zsound::OcclusionView{to_sound(host.main_view.camera.origin),
                                         to_sound(host.main_view.camera.angles)};
    }
    const auto view_entity =
        static_cast<int32_t>(std::min<uint64_t>(host.client.state.view_entity, INT32_MAX));
    zsound::sound_occlusion_update(host.sound_state.tracks, host.cvars, view_entity,
                                   world ? &*world : nullptr, view, entity, channel, to_sound(origin),
                                   seconds, host.realtime, *host.sound);
}

void Subsystems::sound_step(Host& host, double dt) {
    // The qualifier is needed: inside this member the bare name would find the member itself and
    // recurse without end.
    program::sound_step(host, dt);
}

} // namespace zorva::program
