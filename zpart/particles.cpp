/*
 * Fills in a new particle's random starting values and queues the light and sound of an effect.
 * The steps share state through the particle: part_init_life assigns die and alpha, which
 * part_init_colour then reads or scales, so life must come first. part_apply_world_random adds to
 * position and velocity, which must already be set. The draws here come from the system's main
 * generator, except in rand2, so changing their number or order changes every later result for the
 * same seed.
 */
#include "zpart/particles.h"

#include "zpart/effects.h"

#include <cmath>
#include <limits>

namespace zpart {

uint32_t rand2(ParticleSystem& s) {
    // A xorshift step maps zero to zero, so rng2 must never be zero or the generator sticks there.
    uint32_t x = s.rng2;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s.rng2 = x;
    return x;
}

namespace {

// The draws' divisions done as one double multiply: for every one of the 32768 values the product rounds
// to the same float as the division (checked here at compile time), at a fraction of the cost.
constexpr bool same_as_division(double inverse, float divisor) {
    for (uint32_t v = 0; v < 32768; ++v)
        if (static_cast<float>(v * inverse) != static_cast<float>(v) / divisor) return false;
    return true;
}
static_assert(same_as_division(kInv32767, 32767.0f));
static_assert(same_as_division(1.0 / 16383.5, 16383.5f));

} // namespace

void part_init_colour(ParticleSystem& s, const std::optional<std::array<uint8_t, 768>>& palette,
                      const EffectDef& def, const ParticleHandle& h, int32_t colour_offset) {
    if (def.color_index < 0) {
        part_particle(s, h).rgb = def.rgb;
    } else {
        // The sum is 64-bit because index plus offset could overflow 32 bits. The extra draw is
        // taken only for a positive random range and adds 0 to color_index_rand - 1.
        int64_t i = int64_t{def.color_index} + colour_offset;
        if (def.color_index_rand > 0) i += rand15(s) % static_cast<uint32_t>(def.color_index_rand);
        Particle& p = part_particle(s, h);
        if (palette) {
            // The double modulo wraps negatives too: i = -1 picks entry 255 at byte 765, and i =
            // 260 picks entry 4 at byte 12.
            auto e = static_cast<std::size_t>(((i % 256) + 256) % 256) * 3;
            p.rgb = {(*palette)[e] / 255.0f, (*palette)[e + 1] / 255.0f, (*palette)[e + 2] / 255.0f};
        } else {
            p.rgb = {1, 1, 1};
        }
        // This tests the index before wrapping, so 260 shows entry 4 at half alpha.
        if (i > 255) p.alpha *= 0.5f;
    }
    float r1 = rand_unit(s), r2 = rand_unit(s), r3 = rand_unit(s), r4 = rand_unit(s);
    Particle& p = part_particle(s, h);
    float t = p.die;
    const Vec3& sync = def.rgb_rand_sync;
    // sync blends a draw shared by all channels with one of the channel's own: 1 moves them
    // together, 0 separately. With sync 0.25, r1 0.8 and r2 0.4 the factor is 0.2 + 0.3 = 0.5. The
    // delta term advances the colour by the t stored in die.
    p.rgb[0] += (r1 * sync[0] + r2 * (1 - sync[0])) * def.rgb_rand[0] + t * def.rgb_delta[0];
    p.rgb[1] += (r1 * sync[1] + r3 * (1 - sync[1])) * def.rgb_rand[1] + t * def.rgb_delta[1];
    p.rgb[2] += (r1 * sync[2] + r4 * (1 - sync[2])) * def.rgb_rand[2] + t * def.rgb_delta[2];
}

void part_init_life(ParticleSystem& s, const EffectDef& def, const ParticleHandle& h) {
    // The draws are not used in the order taken: r3 goes to alpha, r2 to scale, r5 to the angle
    // and r4 to its speed. Renumbering them changes what a seed produces.
    float r1 = rand_unit(s), r2 = rand_unit(s), r3 = rand_unit(s), r4 = rand_unit(s), r5 = rand_unit(s);
    Particle& p = part_particle(s, h);
    float t = r1 * def.die_rand;
    p.die = t;
    p.alpha = def.alpha + r3 * def.alpha_rand;
    if (def.die != 0) p.alpha += def.alpha_delta * t;
    p.scale = def.scale + r2 * def.scale_rand;
    // A negative interval leaves next_emit as it was. Otherwise the first emission comes t
    // earlier, in step with the alpha already advanced by t.
    if (def.emit_interval >= 0) p.next_emit = s.clock + def.emit_start - t;
    p.angle = def.rotation_start + r5 * def.rotation_start_rand;
    p.angle_speed = def.rotation_speed + r4 * def.rotation_speed_rand;
    p.st = def.texcoords;
}

namespace {

float sphere_draw(ParticleSystem& s) {
    uint32_t v = rand15(s);
    // 32767 would map to exactly 1, so it is folded to 0, which maps to -1, and the result stays
    // in -1 up to but not including 1.
    if (v == 32767) v = 0;
    return static_cast<float>(v * (1.0 / 16383.5)) - 1.0f;
}

} // namespace

void part_apply_world_random(ParticleSystem& s, const EffectDef& def, const ParticleHandle& h) {
    if ((def.flags & kFlagRandomVectors) == 0) return;
    float x, y, z;
    // Triples outside the unit ball are thrown away whole, which keeps the points uniform inside
    // it. The number of draws therefore varies from call to call.
    do {
        x = sphere_draw(s);
        y = sphere_draw(s);
        z = sphere_draw(s);
    } while (x * x + y * y + z * z > 1.0f);
    Particle& p = part_particle(s, h);
    const Vec3 w{x, y, z};
    for (int k = 0; k < 3; ++k) {
        // One vector drives both offsets, so position and velocity are pushed in related
        // directions. vel_bias is added only on this path, when the flag is set.
        p.org[k] += def.org_wrand[k] * w[k];
        p.vel[k] += def.vel_wrand[k] * w[k] + def.vel_bias[k];
    }
}

namespace {

int64_t saturating_i64(double v) {
    if (std::isnan(v)) return 0;
    // The bound is 2^63, the first double beyond int64_t; casting it or anything larger would be
    // undefined.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

} // namespace

void part_effect_side_requests(ParticleSystem& s, const EffectDef& def, const Vec3& origin, int32_t key) {
    if (def.light_radius != 0 || def.light_radius_rand != 0) {
        // Time is cut into ticks of 1/20 second, and effects within a tick share one flicker
        // value: time 1.23 is tick 24. The draw happens even with flicker switched off, so that
        // setting does not shift the random sequence.
        int64_t t20 = saturating_i64(s.time * 20.0);
        if (t20 != s.flicker_tick) {
            s.flicker_value = static_cast<int32_t>(rand15(s));
            s.flicker_tick = t20;
        }
        float f = 0.5f;
        if (s.settings.light_flicker) {
            // In 64 bits and a Euclidean modulo: a large or negative key keeps f within 0..1.
            int64_t m = (int64_t{key} * 2000 + s.flicker_value) % 65536;
            if (m < 0) m += 65536;
            f = static_cast<float>(m) / 65535.0f;
        }
        ParticleLightRequest r;
        r.die_time = s.time + def.light_time;
        r.key = key;
        r.origin = origin;
        r.radius = def.light_radius + def.light_radius_rand * f;
        r.decay = def.light_radius_fade;
        r.colour = def.light_rgb;
        s.light_requests.push_back(r);
    }
    if (!def.sounds.empty()) {
        float total = 0;
        for (const SoundSpec& sp : def.sounds) total += sp.weight;
        // Picks a sound by weight: with weights 1 and 3 and a draw of 0.5 the target is 2, which
        // the first sum, 1, misses and the second, 4, reaches.
        float target = rand_unit(s) * total;
        float sum = 0;
        for (const SoundSpec& sp : def.sounds) {
            sum += sp.weight;
            if (sum >= target) {
                // A chosen entry without a name or a positive volume ends the search in silence,
                // so its weight acts as the chance of no sound.
                if (sp.name.empty() || !(sp.volume > 0)) return;
                s.sound_requests.push_back({sp.name, origin, sp.volume, sp.attenuation});
                return;
            }
        }
    }
}

} // namespace zpart
