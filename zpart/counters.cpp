/*
 * Reads the particle system and the effect library without changing them and turns them into
 * counts and a console text. part_counts gathers the totals, deriving beams and decals from pool
 * sizes and copying the last frame's geometry numbers. part_info_text builds its report on
 * part_counts, part_loaded_count and part_effect_live, so a total and its line in the report come
 * from one place.
 */
#include "zpart/counters.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace zpart {

namespace {

// Clamped, so a free list longer than its pool gives 0 instead of an unsigned wrap: 10 entries
// with 3 free are 7 in use, 2 with 5 free are 0.
uint64_t in_use(std::size_t pool, std::size_t free) {
    return pool > free ? pool - free : 0;
}

} // namespace

ParticleCounts part_counts(const ParticleSystem& s) {
    ParticleCounts c;
    c.particles = s.live_particles;
    c.beams = in_use(s.trail_points.size(), s.free_trail_points.size());
    c.decals = in_use(s.decals.size(), s.free_decals.size());
    c.vertices = s.frame_vertices;
    c.indices = s.frame_indices;
    return c;
}

uint64_t part_loaded_count(const EffectLibrary& library) {
    return static_cast<uint64_t>(std::count_if(library.effects.begin(), library.effects.end(),
                                               [](const EffectDef& d) { return d.state != kUndefined; }));
}

uint64_t part_effect_live(const ParticleSystem& s, EffectId effect) {
    if (effect >= s.buckets.size()) return 0;
    const ParticleBucket& b = s.buckets[effect];
    // Live particles of an effect sit in two places: the bucket's own array, counted by its size,
    // and a list threaded through the shared pool, walked below.
    uint64_t n = b.particles.size();
    // The shared pool's list of the effect, bounded by the pool so a damaged list still ends.
    uint32_t idx = b.global_head < 0 ? kNone32 : static_cast<uint32_t>(b.global_head);
    for (std::size_t guard = 0; idx != kNone32 && idx < s.particles.size() && guard < s.particles.size();
         ++guard) {
        ++n;
        idx = s.particles[idx].next;
    }
    return n;
}

std::string part_info_text(const EffectLibrary& lib, const ParticleSystem& s,
                           std::span<const std::string> precache) {
    const ParticleCounts c = part_counts(s);
    std::vector<std::string_view> precached;
    for (const std::string& name : precache)
        if (!name.empty()) precached.push_back(name);
    std::string out = fmt::format("configs: {}\ntypes: {} ({} loaded), textures: {}\nprecached: "
                                  "{}\nparticles: {}, beams: {}, decals: {}\n",
                                  lib.loaded_configs, lib.effects.size(), part_loaded_count(lib),
                                  lib.texture_slots.size(), precached.size(), c.particles, c.beams, c.decals);
    // At most 8 names are printed, while the count above covers every non-empty name.
    const std::span<const std::string_view> first(precached.data(),
                                                  std::min<std::size_t>(precached.size(), 8));
    fmt::format_to(std::back_inserter(out), "first precaches: {}\nrequests: {}\n", first, s.effect_requests);
    if (!s.surface_emitters.empty()) {
        std::vector<uint64_t> rain;
        rain.reserve(s.surface_emitters.size());
        for (const auto& [submodel, emitter] : s.surface_emitters) rain.push_back(submodel);
        // Sorted so the text does not depend on the container's iteration order.
        std::sort(rain.begin(), rain.end());
        fmt::format_to(std::back_inserter(out), "rain submodels: {}, emitting: {}\n", rain,
                       s.frame_submodels);
    }
    for (EffectId e : s.active_effects) {
        // An active id past the end of the library has no name to print, so it is left out.
        if (e >= lib.effects.size()) continue;
        const EffectDef& d = lib.effects[e];
        fmt::format_to(std::back_inserter(out), "  {}.{}: {}\n", d.namespace_, d.name,
                       part_effect_live(s, e));
    }
    return out;
}

} // namespace zpart
