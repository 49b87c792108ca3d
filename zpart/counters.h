// What the particle system counts, for the `r_partinfo` report and the frame profile: both read the same
// numbers, so the report and the profile never disagree.
//
//   ParticleCounts, part_counts(system)        live particles, beams and decals; the last frame's geometry
//   part_loaded_count(library)                 the definitions read from a script (not only referred to)
//   part_effect_live(system, effect)           the live particles of one effect
//   part_info_text(library, system, precache)  the report the console prints
#pragma once

#include "zpart/records.h"

#include <cstdint>
#include <span>
#include <string>

namespace zpart {

struct ParticleCounts {
    uint64_t particles = 0, beams = 0, decals = 0;
    uint64_t vertices = 0, indices = 0; // of the last frame's particle geometry
    bool operator==(const ParticleCounts&) const = default;
};

// Beams and decals are the pool entries in use: taken from the pool and not yet given back.
ParticleCounts part_counts(const ParticleSystem& system);
uint64_t part_loaded_count(const EffectLibrary& library);
uint64_t part_effect_live(const ParticleSystem& system, EffectId effect);
// `precache` is the client's list of precached effect names (empty names are unused slots).
std::string part_info_text(const EffectLibrary& library, const ParticleSystem& system,
                           std::span<const std::string> precache);

} // namespace zpart
