/*
 * Fires effects for two kinds of request: a single burst at a point, and a fall of particles
 * spread over a box. Both build an effect name from the numbers they are given, look it up, and
 * fall back to the system's default effects when nothing is found. The fallback paths write the
 * requested colour into the shared definition before firing, so that colour stays in the library
 * after the call.
 */
#include "zpart/particles.h"
#include "zpart/resolve.h"
#include "zpart/runtime.h"
#include "zpart/vec_ops.h"

#include <fmt/format.h>

namespace zpart {

namespace {

// The weather count comes from the network: firings that each make no particle (a density of 0) must
// not keep the frame busy without end.
constexpr uint64_t kMaxWeatherFirings = 1u << 20;

// An index beyond the library counts as no default at all, so callers may index lib.effects with
// the result.
std::optional<EffectId> usable_default(const ParticleSystem& s, const EffectLibrary& lib, std::size_t which) {
    const std::optional<EffectId>& e = s.default_effects[which];
    if (!e || *e >= lib.effects.size()) return std::nullopt;
    return e;
}

} // namespace

bool part_run_particle_effect(ParticleSystem& s, EffectLibrary& lib, FileSource& files, FxWorld& world,
                              const Vec3& origin, const Vec3& dir, int32_t colour, int32_t count) {
    if (std::optional<EffectId> e = part_find_effect(lib, fmt::format("pe_{}", colour), files)) {
        FxDir d{true, dir};
        // If the named effect does not fire, control goes on to the defaults below.
        if (part_spawn_effect(s, lib, world, origin, d, static_cast<float>(count), *e, nullptr)) return true;
    }
    std::optional<EffectId> chosen;
    // Larger bursts try the larger defaults first: a count of 200 tries slots 2, 1 and 0, a count
    // of 50 tries 1 and 0.
    if (count > 130) chosen = usable_default(s, lib, 2);
    if (!chosen && count > 20) chosen = usable_default(s, lib, 1);
    if (!chosen) chosen = usable_default(s, lib, 0);
    if (!chosen) return false;
    EffectDef& d = lib.effects[*chosen];
    // Clears the low three bits, so colour 77 becomes 72, the start of its group of eight; the
    // spread of 8 then goes with that base.
    d.color_index = colour & ~7;
    d.color_index_rand = 8;
    FxDir fd{true, dir};
    return part_spawn_effect(s, lib, world, origin, fd, static_cast<float>(count), *chosen, nullptr);
}

void part_run_te_effect(ParticleSystem& s, EffectLibrary& lib, FileSource& files, FxWorld& world,
                        const Vec3& mins, const Vec3& maxs, const Vec3& velocity, float count, int32_t colour,
                        std::string_view name) {
    std::optional<EffectId> e = part_find_effect(lib, fmt::format("te_{}_{}", name, colour), files);
    if (!e) {
        e = part_find_effect(lib, fmt::format("te_{}", name), files);
        if (!e) e = usable_default(s, lib, 0);
        if (!e || *e >= lib.effects.size()) return;
        // Only an effect found without the colour in its name is recoloured.
        lib.effects[*e].color_index = colour;
    }
    if (*e >= lib.effects.size()) return;
    const float own = lib.effects[*e].count;
    // With an own count of 0 this product is 0 or NaN, the loop does not run, and the division by
    // `own` below is not reached.
    const double n = static_cast<double>(count) * own;
    const uint64_t cap = vec::particle_cap(s.settings.max_particles);
    for (uint64_t i = 0; static_cast<double>(i) < n && i < kMaxWeatherFirings; ++i) {
        if (s.live_particles >= cap) return;
        const float r1 = rand_unit(s), r2 = rand_unit(s), r3 = rand_unit(s);
        const Vec3 at{mins[0] + r1 * (maxs[0] - mins[0]), mins[1] + r2 * (maxs[1] - mins[1]),
                      mins[2] + r3 * (maxs[2] - mins[2])};
        FxDir d{true, velocity};
        // The factor 1 / own cancels the effect's own count: a request of 50 with an own count of
        // 2 makes 100 firings at 0.5 each.
        part_spawn_effect(s, lib, world, at, d, 1 / own, *e, nullptr);
    }
}

} // namespace zpart
