/*
 * Creates impact sparks and moves them. The recipes pick emitters by surface class; the emitters
 * append records to the system's one list, and hitsparks_update ages, moves, bounces and drops
 * them. All randomness comes from the system's single state, so the same start and the same calls
 * in the same order give the same sparks; reordering calls changes them. New sparks go to the back
 * and removal keeps the order, which hitsparks_trim relies on to drop the oldest first.
 */
#include "src/hitfx/hit_sparks.h"

#include <algorithm>
#include <cmath>

namespace zorva::hitfx {

namespace {

// Multiplier and addend of one step of a linear congruential generator, modulo 2^32.
struct Pair {
    uint32_t m, a;
};
// kPn moves the state as far as n steps of kP1. From state 0, one kP2 step gives 1196435762, just
// as two kP1 steps do. Change kP1 and the others must be worked out again.
constexpr Pair kP1{1664525u, 1013904223u}, kP2{389569705u, 1196435762u}, kP3{2940799637u, 3519870697u},
    kP4{158984081u, 2868466484u}, kP5{2862450781u, 1649599747u}, kP6{3211393721u, 2670642822u};

constexpr uint32_t step(uint32_t s, Pair p) {
    return s * p.m + p.a;
}
constexpr float unit(uint32_t x) {
    // Uses the upper 24 bits, which a float holds exactly, so the result stays within 0 and 1 and
    // never rounds up to 1.
    return static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
}

// The numbers of one spark, drawn from the state before its own step with the pairs it did not use.
class SparkDraws {
public:
    SparkDraws(uint32_t before, Pair used) : state_(before) {
        // Pairs are told apart by multiplier alone, which works because all six differ. Leaving
        // one out gives count_ = 5.
        for (const Pair& p : {kP1, kP2, kP3, kP4, kP5, kP6})
            if (p.m != used.m) pairs_[count_++] = p;
    }
    float next() {
        // Each draw steps the previous draw's state with the next pair, so a sixth draw uses the
        // first pair again. The system's own state is not touched.
        state_ = step(state_, pairs_[index_++ % count_]);
        return unit(state_);
    }

private:
    uint32_t state_;
    std::array<Pair, 6> pairs_{};
    std::size_t count_ = 0, index_ = 0;
};

Vec3 add(Vec3 a, Vec3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec3 scaled(Vec3 a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
float dot(Vec3 a, Vec3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 normalised(Vec3 a) {
    const float l = std::sqrt(dot(a, a));
    // The negated test also catches NaN. A zero, overflowing or NaN length gives the zero vector
    // instead of a division that would spread bad values.
    if (!(l > 0) || !std::isfinite(l)) return {};
    return scaled(a, 1 / l);
}

uint8_t channel(uint32_t colour, int c) {
    return static_cast<uint8_t>((colour >> (8 * c)) & 0xFF);
}
uint8_t tinted(uint32_t colour, int c, float k) {
    // Capped before the cast, since converting a float above 255 to uint8_t is undefined: 230 x
    // 1.2 = 276 becomes 255.
    return static_cast<uint8_t>(std::min(255.0f, static_cast<float>(channel(colour, c)) * k));
}

// Turns a fractional amount into a whole count that is right on average: 2.3 gives 3 when the draw
// is below 0.3 and 2 otherwise. A whole number never gains one.
uint32_t count_of(HitSparkSystem& s, float x) {
    // Stepped before the early return, so even an amount of 0 advances the random state.
    s.random = step(s.random, kP1);
    if (!(x > 0)) return 0;
    const float whole = std::floor(x);
    // A huge amount is a caller's mistake, never a reason to allocate without end.
    if (whole > 65536) return 65536;
    return static_cast<uint32_t>(whole) + (x - whole > unit(s.random) ? 1 : 0);
}

uint32_t rgb(std::array<uint8_t, 3> c) {
    return uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16;
}

// c + (t - c) * f per channel, held to 0..255.
std::array<uint8_t, 3> blend(std::array<uint8_t, 3> c, std::array<uint8_t, 3> t, float f) {
    std::array<uint8_t, 3> out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = static_cast<uint8_t>(std::clamp(c[i] + (static_cast<float>(t[i]) - c[i]) * f, 0.0f, 255.0f));
    return out;
}
std::array<uint8_t, 3> times(std::array<uint8_t, 3> c, float f) {
    // Fading towards black by 1 - f leaves f of each channel.
    return blend(c, {0, 0, 0}, 1 - f);
}

} // namespace

// Adds an offset within plus or minus spread on each axis to base and normalises. The three
// numbers are the next three of the kP1 sequence, taken from one old state, and the state moves on
// by three.
Vec3 hitspark_random_dir(HitSparkSystem& s, const Vec3& base, float spread) {
    const uint32_t old = s.random;
    const float rz = unit(step(old, kP3)), ry = unit(step(old, kP2)), rx = unit(step(old, kP1));
    s.random = step(old, kP3);
    Vec3 v = normalised(add(base, {spread * (2 * rx - 1), spread * (2 * ry - 1), spread * (2 * rz - 1)}));
    const float d = dot(v, base);
    // Mirrors a vector that points behind base back to the front; this needs a unit base. With
    // base {0, 0, 1} and v's z at -0.6, d is -0.6 and adding 1.2 gives 0.6.
    if (d < 0) v = normalised(add(v, scaled(base, -2 * d)));
    return v;
}

void hitspark_emit_streaks(HitSparkSystem& s, const HitSparkEmitter& e, float amount, float speed,
                           uint32_t colour, float length, float p1, uint8_t bounces) {
    const uint32_t n = count_of(s, amount * e.rate);
    // Weighting the normal by 1.5 tilts the spray away from the surface more than the reflected
    // path alone would.
    const Vec3 base = normalised(add(e.reflected, scaled(e.normal, 1.5f)));
    for (uint32_t i = 0; i < n; ++i) {
        HitSpark k;
        const Vec3 dir = hitspark_random_dir(s, base, 0.8f);
        // Must be built before the state is stepped: the spark's numbers start from the old state,
        // and the pair that moves the system on is left out of them.
        SparkDraws r(s.random, kP6);
        s.random = step(s.random, kP6);
        k.position = e.origin;
        k.velocity = scaled(dir, speed * (0.4f + 0.8f * r.next()));
        k.lifetime = (1.2f + 1.5f * r.next()) * e.scale;
        k.size = (0.6f + 0.8f * r.next()) * length * e.scale;
        k.p1 = p1;
        k.gravity_factor = 1;
        k.drag = 0.4f;
        k.spin = (2 * r.next() - 1) * 20;
        k.angle = 6.3f * r.next();
        // One factor, 0.7 to 1.2, for all three channels, so brightness varies but the hue holds
        // until a channel reaches 255.
        const float tint = 0.7f + 0.5f * r.next();
        k.r = tinted(colour, 0, tint);
        k.g = tinted(colour, 1, tint);
        k.b = tinted(colour, 2, tint);
        k.bounces_left = bounces;
        k.kind = kSparkStreak;
        s.sparks.push_back(k);
    }
}

void hitspark_emit_chips(HitSparkSystem& s, const HitSparkEmitter& e, float amount, uint32_t colour, float p2,
                         float width, float rise) {
    // Grows with the square root of the rate: four times the rate gives twice the chips. A
    // negative rate counts as 0, as its root would be NaN.
    const uint32_t n = count_of(s, amount * std::sqrt(std::max(e.rate, 0.0f)));
    for (uint32_t i = 0; i < n; ++i) {
        HitSpark k;
        const Vec3 dir = hitspark_random_dir(s, e.normal, 0.6f);
        SparkDraws r(s.random, kP6);
        s.random = step(s.random, kP6);
        k.position = add(e.origin, scaled(e.normal, 2));
        // The rise is along world z whatever way the surface faces.
        k.velocity = add(scaled(dir, 15 + 35 * r.next()), {0, 0, rise});
        k.lifetime = (0.9f + r.next()) * e.scale;
        k.size = (0.7f + 0.6f * r.next()) * width * e.scale;
        k.growth = 3 * width * e.scale;
        k.p2 = p2;
        // Negative, so the update's gravity term lifts chips: at gravity 800 they gain 3.2 units
        // per second each second. bounces_left stays 0, so they are not traced against the world.
        k.gravity_factor = -0.004f;
        k.drag = 2.5f;
        k.spin = (2 * r.next() - 1) * 1.5f;
        k.angle = 6.3f * r.next();
        const float tint = 0.85f + 0.3f * r.next();
        k.r = tinted(colour, 0, tint);
        k.g = tinted(colour, 1, tint);
        k.b = tinted(colour, 2, tint);
        k.kind = kSparkChip;
        s.sparks.push_back(k);
    }
}

void hitspark_emit_puffs(HitSparkSystem& s, const HitSparkEmitter& e, float amount, float speed,
                         uint32_t colour) {
    const uint32_t n = count_of(s, amount * e.rate);
    const Vec3 base = normalised(add(e.reflected, e.normal));
    for (uint32_t i = 0; i < n; ++i) {
        HitSpark k;
        const Vec3 dir = hitspark_random_dir(s, base, 0.9f);
        SparkDraws r(s.random, kP2);
        s.random = step(s.random, kP2);
        k.position = e.origin;
        k.velocity = scaled(dir, speed * (0.4f + 0.9f * r.next()));
        k.lifetime = (0.25f + 0.45f * r.next()) * e.scale;
        k.size = 0.5f * e.scale;
        k.gravity_factor = 0.9f;
        k.drag = 1.2f;
        k.r = channel(colour, 0);
        k.g = channel(colour, 1);
        k.b = channel(colour, 2);
        k.bounces_left = 2;
        k.kind = kSparkPuff;
        s.sparks.push_back(k);
    }
}

// Adds exactly one spark whatever the rate and draws no random number. With no velocity, gravity
// or bounces it stays in place for its 0.07 seconds.
void hitspark_emit_flash(HitSparkSystem& s, const HitSparkEmitter& e) {
    HitSpark k;
    k.position = add(e.origin, e.normal);
    k.lifetime = 0.07f;
    k.size = 5 * e.scale;
    k.r = 255;
    k.g = 210;
    k.b = 140;
    k.kind = kSparkFlash;
    s.sparks.push_back(k);
}

HitSparkLevel hitspark_level(uint8_t level, bool explosion) {
    switch (level) {
    case 1:
        return explosion ? HitSparkLevel{} : HitSparkLevel{1, 0.8f};
    case 2:
        return {2.5f, 1};
    case 3:
        return {5, 1.25f};
    case 4:
        return {10, 1.6f};
    default:
        break;
    }
    return {};
}

void hitspark_impact_recipe(HitSparkSystem& s, uint8_t surface_class, std::array<uint8_t, 3> colour,
                            const HitSparkEmitter& e) {
    // A 35 percent shift towards pale grey: a red of 100 becomes 100 + (200 - 100) x 0.35 = 135.
    const auto stone_chip = blend(colour, {200, 195, 185}, 0.35f);
    switch (surface_class) {
    case 0: // metal
        hitspark_emit_flash(s, e);
        hitspark_emit_puffs(s, e, 3, 420, rgb({255, 200, 110}));
        // At rate 5 this is 0.5 x 2.236 = 1.118, so one chip and now and then two, against 3 x 5 =
        // 15 puffs above.
        hitspark_emit_chips(s, e, 0.5f, rgb({90, 88, 85}), 0.35f, 2.5f, 6);
        hitspark_emit_streaks(s, e, 0.3f, 160, rgb(times(colour, 0.6f)), 0.5f, 1, 2);
        break;
    case 1: // stone
        hitspark_emit_streaks(s, e, 2, 180, rgb(colour), 0.8f, 1, 2);
        hitspark_emit_chips(s, e, 1.5f, rgb(stone_chip), 0.45f, 3.5f, 4);
        hitspark_emit_puffs(s, e, 0.4f, 300, rgb({255, 190, 120}));
        break;
    case 2: // wood
        hitspark_emit_streaks(s, e, 2.5f, 170, rgb(blend(colour, {190, 150, 95}, 0.4f)), 0.55f, 4, 2);
        hitspark_emit_chips(s, e, 0.8f, rgb(blend(stone_chip, {170, 140, 100}, 0.4f)), 0.35f, 3, 3);
        break;
    case 3: // ground
        hitspark_emit_streaks(s, e, 2.5f, 200, rgb(times(colour, 0.8f)), 0.9f, 1, 1);
        hitspark_emit_chips(s, e, 2, rgb(blend(stone_chip, {130, 105, 75}, 0.5f)), 0.5f, 4.5f, 2);
        break;
    case 4:   // water
    case 5: { // slime
        // Slime ignores the surface colour passed in and uses a fixed green.
        const auto base = surface_class == 5 ? std::array<uint8_t, 3>{90, 160, 40} : colour;
        const auto spray = blend(base, {170, 190, 210}, 0.6f);
        hitspark_emit_streaks(s, e, 4, 220, rgb(spray), 0.5f, 2, 0);
        hitspark_emit_chips(s, e, 1, rgb(blend(spray, {230, 235, 240}, 0.6f)), 0.3f, 3, 10);
        break;
    }
    case 6: // lava
        hitspark_emit_puffs(s, e, 3, 200, rgb({255, 120, 30}));
        hitspark_emit_chips(s, e, 1, rgb({45, 38, 35}), 0.5f, 4, 25);
        break;
    default:
        break;
    }
}

void hitspark_explosion_recipe(HitSparkSystem& s, uint8_t surface_class, std::array<uint8_t, 3> colour,
                               const HitSparkEmitter& e) {
    if (surface_class == 6 || surface_class > 6) return;
    if (surface_class == 4 || surface_class == 5) {
        hitspark_emit_streaks(s, e, 8, 380, rgb(blend(colour, {200, 210, 220}, 0.6f)), 0.7f, 2, 0);
        hitspark_emit_chips(s, e, 4, rgb({215, 219, 225}), 0.35f, 8, 20);
        return;
    }
    // Only classes 0 to 3 get here. Wood's p1 of 4 makes its streaks four times as long for their
    // size.
    hitspark_emit_streaks(s, e, 6, 420, rgb(colour), 1.4f, surface_class == 2 ? 4.0f : 1.0f, 3);
    hitspark_emit_chips(s, e, 5, rgb(blend(colour, {200, 195, 185}, 0.35f)), 0.55f, 9, 12);
    if (surface_class == 0) hitspark_emit_puffs(s, e, 8, 600, rgb({255, 200, 110}));
}

void hitsparks_update(HitSparkSystem& s, zpart::FxWorld* world, double now, float gravity) {
    const double elapsed = now - s.last_update;
    // A time step that is not a number (or infinite) moves nothing rather than a whole tenth.
    const double dt_full = std::isfinite(elapsed) ? std::clamp(elapsed, 0.0, 0.1) : 0.0;
    // Stored before the early return, so when the clock jumps back, the next step is measured from
    // the new time.
    s.last_update = now;
    if (!(dt_full > 0)) return;
    const auto dt = static_cast<float>(dt_full);
    // The NaN test is needed because std::max(gravity, 1.0f) would return the NaN.
    const float g = std::isnan(gravity) ? 1.0f : std::max(gravity, 1.0f);
    for (HitSpark& k : s.sparks) {
        k.age += dt;
        if (k.resting) continue;
        // Held at 0 so that strong drag over a long step stops a spark instead of reversing it.
        const float keep = std::max(0.0f, 1 - k.drag * dt);
        k.velocity[0] *= keep;
        k.velocity[1] *= keep;
        k.velocity[2] = (k.velocity[2] - k.gravity_factor * g * dt) * keep;
        k.size += k.growth * dt;
        k.angle += k.spin * dt;
        const Vec3 to = add(k.position, scaled(k.velocity, dt));
        // A spark with no bounces left is not traced and passes through walls and floors.
        if (k.bounces_left > 0 && world) {
            const zpart::FxTrace t = world->fx_trace_line(k.position, to);
            if (t.fraction < 1) {
                const Vec3 n = t.normal;
                // Takes away 1.45 times the normal part, then keeps 55 percent of the whole:
                // falling at 100 onto a floor gives (-100 + 145) x 0.55 = 24.75 upwards.
                k.velocity = scaled(add(k.velocity, scaled(n, -1.45f * dot(k.velocity, n))), 0.55f);
                // Lifted 0.3 off the surface so that the next trace does not start on it. The rest
                // of this step's motion is given up, and the continue below keeps line `position =
                // to` from putting the spark past the surface.
                k.position = add(t.end, scaled(n, 0.3f));
                k.spin *= 0.5f;
                --k.bounces_left;
                // Stops at the last bounce, or on a floor-like surface when slower than 40 units
                // per second (40 squared is 1600). A spark stopped on a wall is not resting, so
                // gravity pulls it down from the next step.
                if (k.bounces_left == 0 || (n[2] > 0.7f && dot(k.velocity, k.velocity) < 1600)) {
                    k.resting = n[2] > 0.7f ? 1 : 0;
                    k.velocity = {};
                    if (k.kind == kSparkPuff) k.lifetime = std::min(k.lifetime, k.age + 0.05f);
                }
                continue;
            }
        }
        k.position = to;
    }
    // The negated comparison also removes a spark whose age or lifetime is NaN.
    std::erase_if(s.sparks, [](const HitSpark& k) { return !(k.age < k.lifetime); });
}

void hitsparks_trim(HitSparkSystem& s, uint64_t budget) {
    if (s.sparks.size() <= budget) return;
    // The early return ensures budget is below the size, so the iterator stays in range; a budget
    // of 0 empties the list.
    s.sparks.erase(s.sparks.begin(), s.sparks.end() - static_cast<std::ptrdiff_t>(budget));
}

} // namespace zorva::hitfx
