// Operations on the effect library and the particle system's bookkeeping.
//
//   part_system_new(settings)                 the empty live state
//   part_system_reset(system, now)            a fresh state keeping the default effects and surface emitters
//   part_set_palette(library, bytes)          the game palette copy (missing bytes zero)
//   part_lookup_or_add_effect(lib, ns, name)  an existing definition, or a new all-zero placeholder
//   part_index_find / part_index_named        the name index: first of a namespace and name, all of a name
//   part_effect_reset(def)                    the defaults every script block starts from
//   part_finalize_effect(def, options, msgs)  the load-time fix-ups of a completed definition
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
void part_sanitize_floats(EffectDef& def);

uint32_t part_trail_slot_acquire(ParticleSystem& system, TrailHandle& handle);
void part_trail_slot_release(ParticleSystem& system, TrailHandle& handle);

void part_ensure_buckets(ParticleSystem& system, const EffectLibrary& library);
ParticleHandle part_alloc_particle(ParticleSystem& system, uint64_t bucket, bool global);
Particle& part_particle(ParticleSystem& system, const ParticleHandle& handle);

void part_entity_state(ParticleSystem& system, uint64_t key, std::vector<SurfaceTriangle> triangles);

} // namespace zpart
