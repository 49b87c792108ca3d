// Operations on the effect library and the particle system's bookkeeping.
//
//   part_system_new(settings)                 the empty live state
//   part_system_reset(system, now)            a fresh state keeping the default effects and surface emitters
//   part_set_palette(library, bytes)          the game palette copy (missing bytes zero)
//   part_lookup_or_add_effect(lib, ns, name)  an existing definition, or a new all-zero placeholder
//   part_index_find / part_index_named        the name index: first of a namespace and name, all of a name
//   part_effect_reset(def)                    the defaults every script block starts from
//   part_finalize_effect(def, options, msgs)  the load-time fix-ups of a completed definition
//   part_visit_floats(def, fn)                every float of a definition, scalars, vectors, ramp and sounds
//   part_sanitize_floats(def)                 every non-finite float field becomes 0
//   part_trail_slot_acquire / _release        the 1024-entry circular trail slot table
//   part_alloc_particle(system, bucket, global)   one zeroed particle, global store or the bucket's own
//   part_ensure_buckets(system, library)      one bucket per definition
//   part_entity_state(system, key, triangles) the triangles of one surface emitter
//   part_split_qualified(name)                namespace and name at the first '.'
#pragma once

#include "zpart/records.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zpart {

ParticleSystem part_system_new(const ParticleSettings& settings);
void part_system_reset(ParticleSystem& system, double now);

void part_set_palette(EffectLibrary& library, std::span<const uint8_t> bytes);

std::pair<std::string_view, std::string_view> part_split_qualified(std::string_view name);
EffectId part_lookup_or_add_effect(EffectLibrary& library, std::string_view default_namespace,
                                   std::string_view name);

// The first definition of a namespace and name, and every definition of a name, both ignoring ASCII case.
std::optional<EffectId> part_index_find(EffectLibrary& library, std::string_view ns, std::string_view name);
const std::vector<EffectId>& part_index_named(EffectLibrary& library, std::string_view name);

void part_effect_reset(EffectDef& def);
void part_finalize_effect(EffectDef& def, const RenderOptions& options, std::vector<std::string>& messages);
// Calls fn(float&) (or fn(const float&) for a const definition) on every float the definition holds.
template <typename Def, typename Fn> void part_visit_floats(Def& d, Fn&& fn) {
    for (auto* f : {&d.light_radius,
                    &d.light_radius_rand,
                    &d.light_radius_fade,
                    &d.scale_factor,
                    &d.scale_falloff,
                    &d.alpha,
                    &d.alpha_delta,
                    &d.alpha_rand,
                    &d.rgb_delta_time,
                    &d.scale,
                    &d.scale_rand,
                    &d.die,
                    &d.die_rand,
                    &d.vel_add,
                    &d.vel_add_rand,
                    &d.org_add,
                    &d.org_add_rand,
                    &d.flurry,
                    &d.atlas_step,
                    &d.spawn_time,
                    &d.spawn_chance,
                    &d.rotation_start,
                    &d.rotation_start_rand,
                    &d.rotation_speed,
                    &d.rotation_speed_rand,
                    &d.scale_delta,
                    &d.count_extra,
                    &d.count,
                    &d.count_rand,
                    &d.step,
                    &d.rain_frequency,
                    &d.clip_count,
                    &d.emit_interval,
                    &d.emit_interval_rand,
                    &d.emit_start,
                    &d.gravity,
                    &d.clip_bounce,
                    &d.stains,
                    &d.light_time})
        fn(*f);
    auto each = [&](auto& a) {
        for (auto& f : a) fn(f);
    };
    each(d.stretch_factor);
    each(d.rgb);
    each(d.rgb_delta);
    each(d.rgb_rand);
    each(d.rgb_rand_sync);
    each(d.spawn_vel);
    each(d.org_bias);
    each(d.vel_bias);
    each(d.org_wrand);
    each(d.vel_wrand);
    each(d.texcoords);
    each(d.spawn_org);
    each(d.spawn_param);
    each(d.friction);
    each(d.light_rgb);
    for (auto& r : d.ramp)
        for (auto* f : {&r.r, &r.g, &r.b, &r.alpha, &r.scale}) fn(*f);
    for (auto& snd : d.sounds)
        for (auto* f : {&snd.volume, &snd.attenuation, &snd.weight}) fn(*f);
}

void part_sanitize_floats(EffectDef& def);

uint32_t part_trail_slot_acquire(ParticleSystem& system, TrailHandle& handle);
void part_trail_slot_release(ParticleSystem& system, TrailHandle& handle);

void part_ensure_buckets(ParticleSystem& system, const EffectLibrary& library);
ParticleHandle part_alloc_particle(ParticleSystem& system, uint64_t bucket, bool global);
Particle& part_particle(ParticleSystem& system, const ParticleHandle& handle);

void part_entity_state(ParticleSystem& system, uint64_t key, std::vector<SurfaceTriangle> triangles);

} // namespace zpart
