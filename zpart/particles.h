// The two random generators of the runtime and the initialisation every new particle goes through.
//
//   rand15(system)                          one draw of the main generator, 0..32767
//   rand2(system)                           one full step of the second generator, its whole state
//   rand_unit / rand_signed / rand_centred  the derived values r, s and c of one draw
//   part_init_colour(system, palette, def, p, colour_offset)
//   part_init_life(system, def, p)
//   part_apply_world_random(system, def, p)
//   part_effect_side_requests(system, def, origin, key)   the effect's light and sound, once a firing
#pragma once

#include "zpart/records.h"

#include <array>
#include <cstdint>
#include <optional>

namespace zpart {

// Inline: every new particle takes a dozen draws, and a call each kept the state out of registers.
inline uint32_t rand15(ParticleSystem& s) {
    uint32_t x = s.rng;
    x ^= x << 13;
    x ^= x >> 17;
    uint32_t v = x >> 17;
    x ^= x << 5;
    s.rng = x;
    return v;
}

uint32_t rand2(ParticleSystem& system);

// 1/32767 in double: v * kInv32767 rounds to the float v / 32767.0f for every draw (see particles.cpp).
inline constexpr double kInv32767 = 1.0 / 32767.0;

inline float rand_unit(ParticleSystem& s) {
    return static_cast<float>(rand15(s) * kInv32767);
}
inline float rand_signed(ParticleSystem& s) {
    return static_cast<float>(rand15(s)) * (2.0f / 32767.0f) - 1.0f;
}
inline float rand_centred(ParticleSystem& s) {
    return static_cast<float>(rand15(s) * kInv32767) - 0.5f;
}

void part_init_colour(ParticleSystem& system, const std::optional<std::array<uint8_t, 768>>& palette,
                      const EffectDef& def, const ParticleHandle& p, int32_t colour_offset);
void part_init_life(ParticleSystem& system, const EffectDef& def, const ParticleHandle& p);
void part_apply_world_random(ParticleSystem& system, const EffectDef& def, const ParticleHandle& p);
void part_effect_side_requests(ParticleSystem& system, const EffectDef& def, const Vec3& origin, int32_t key);

} // namespace zpart
