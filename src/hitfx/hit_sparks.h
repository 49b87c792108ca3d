// Hit sparks: the streaks, chips, puffs and flashes an impact throws, tinted by the surface hit, and
// their motion.
//
//   HitSpark, HitSparkSystem, HitSparkEmitter   the records, the list with its random state, an emitter
//   hitspark_random_dir(system, base, spread)   a unit direction around base, never behind it
//   hitspark_emit_streaks / _chips / _puffs     the three emitters; hitspark_emit_flash the metal flash
//   HitSparkLevel, hitspark_level(level, explosion)   rate and scale of an impact effect level
//   hitspark_impact_recipe(system, class, rgb, emitter, nail)   a bullet's or nail's sparks by surface class
//   hitspark_explosion_recipe(system, class, rgb, emitter)      an explosion's sparks on the nearest surface
//   hitsparks_update(system, world, now, gravity)   one motion step: drag, gravity, bounces, resting, expiry
//   hitsparks_trim(system, budget)              only the newest `budget` sparks stay
// Surface classes are the codes 0 metal .. 7 none.
#pragma once

#include "zpart/runtime.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zorva::hitfx {

using Vec3 = std::array<float, 3>;

inline constexpr uint8_t kSparkPuff = 0, kSparkFlash = 1, kSparkChip = 2, kSparkStreak = 3;

struct HitSpark {
    Vec3 position{}, velocity{};
    float age = 0, lifetime = 0, size = 0, growth = 0;
    float p1 = 1;             // a streak's length as a multiple of its size
    float p2 = 1;             // a chip's opacity factor
    float gravity_factor = 0; // multiplies the world gravity
    float drag = 0;           // velocity scale lost per second
    float spin = 0, angle = 0;
    uint8_t r = 0, g = 0, b = 0;
    uint8_t bounces_left = 0;
    uint8_t kind = kSparkPuff;
    uint8_t resting = 0;
};

struct HitSparkSystem {
    std::vector<HitSpark> sparks;
    uint32_t random = 0;
    double last_update = 0;
};

struct HitSparkEmitter {
    Vec3 origin{}, normal{}, reflected{};
    float rate = 1, scale = 1;
};

Vec3 hitspark_random_dir(HitSparkSystem& system, const Vec3& base, float spread);
// Colours are 0xBBGGRR.
void hitspark_emit_streaks(HitSparkSystem& system, const HitSparkEmitter& emitter, float amount, float speed,
                           uint32_t colour, float length, float p1, uint8_t bounces);
void hitspark_emit_chips(HitSparkSystem& system, const HitSparkEmitter& emitter, float amount,
                         uint32_t colour, float p2, float width, float rise);
void hitspark_emit_puffs(HitSparkSystem& system, const HitSparkEmitter& emitter, float amount, float speed,
                         uint32_t colour);
void hitspark_emit_flash(HitSparkSystem& system, const HitSparkEmitter& emitter);

struct HitSparkLevel {
    float rate = 0, scale = 0;
};
// Level 0 (and an explosion at level 1) makes no sparks: rate 0.
HitSparkLevel hitspark_level(uint8_t level, bool explosion);

void hitspark_impact_recipe(HitSparkSystem& system, uint8_t surface_class, std::array<uint8_t, 3> colour,
                            const HitSparkEmitter& emitter);
void hitspark_explosion_recipe(HitSparkSystem& system, uint8_t surface_class, std::array<uint8_t, 3> colour,
                               const HitSparkEmitter& emitter);

// `world` may be null (no map): nothing bounces then. `gravity` is `sv_gravity` (at least 1 is used).
void hitsparks_update(HitSparkSystem& system, zpart::FxWorld* world, double now, float gravity);
void hitsparks_trim(HitSparkSystem& system, uint64_t budget);

} // namespace zorva::hitfx
