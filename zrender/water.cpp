/*
 * Simulates ripples, splash drops and eruption spray on liquid surfaces, all held in one
 * WaterState that lives across frames. Each frame, water_frame checks the clock, then passes
 * tracked bodies and after them the sources to a short-lived Frame, which compares the liquid at
 * two points to find a surface being crossed and adds effects there. Its update step comes last,
 * ageing, moving and trimming everything before the drops are copied out. The random numbers come
 * from one generator in the state, so the order of draws shapes the result. water_uniforms reads
 * the ripples left by the latest frame.
 */
#include "zrender/water.h"

#include "zrender/numeric.h"

#include <algorithm>
#include <cmath>

namespace zrender {

namespace {

using Vec3 = std::array<float, 3>;

constexpr float kTwoPi = 6.2831853f;

bool finite(const Vec3& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Bit 4 is a flag, not part of the kind, so 5 and 1 compare as the same liquid. Zero stands for no
// liquid, and a bare 4 also reads as zero.
uint32_t kind_of(const std::optional<LiquidLevel>& l) {
    return l ? (l->kind & ~4u) : 0;
}

// Expects a kind with the flag bit already removed: 5 would pick the third colour where 1 picks
// the first.
uint32_t colour_word(const WaterState& s, uint32_t kind) {
    if (kind == 0 || kind == 1) return s.colours[0];
    if (kind == 2) return s.colours[1];
    return s.colours[2];
}

// The word packs four palette indices, lowest byte first. With u = 0.5 the byte is 2 and the shift
// 16; the mask keeps the shift at 24 or less even for u = 1.
uint8_t palette_byte(uint32_t word, float u) {
    uint32_t byte = saturate_u32(4.0 * u) & 3u;
    return static_cast<uint8_t>(word >> (8 * byte));
}

// Comparing first keeps the unsigned subtraction from wrapping: 500 of 512 leaves 12, and 600 of
// 512 leaves 0.
uint32_t room_in(size_t count, uint32_t budget) {
    return count >= budget ? 0 : budget - static_cast<uint32_t>(count);
}

// The index of the ripple with the smallest start: a total order of floats, the first of equal ones.
size_t oldest_ripple(const std::vector<Ripple>& ripples) {
    // An empty list also gives 0, so callers must hold at least one ripple before erasing at this
    // index.
    size_t best = 0;
    // A NaN start ranks after every number, so it is chosen only when all the starts are NaN.
    for (size_t i = 1; i < ripples.size(); ++i)
        if (std::isless(ripples[i].start, ripples[best].start) ||
            (std::isnan(ripples[best].start) && !std::isnan(ripples[i].start)))
            best = i;
    return best;
}

// Emits a central column of nc particles and then a ring of nr. At k2 = 1 that is 32 and 44. The
// column comes first, so a tight budget cuts the ring before it.
void eruption_spray(WaterState& s, const Vec3& src, float k2, float height, uint32_t kind, double time,
                    uint32_t budget) {
    uint32_t nc = saturate_u32(24.0f * k2 + 8.0f), nr = saturate_u32(30.0f * k2 + 14.0f);
    // Summed in 64 bits because two saturated 32-bit counts could wrap.
    uint64_t total = uint64_t{nc} + nr;
    uint64_t room = room_in(s.spray.size(), budget);
    for (uint64_t i = 0; i < total && i < room; ++i) {
        SprayParticle p;
        p.start = time;
        p.z = height + 2.0f;
        p.surface = height;
        p.kind = kind;
        float u1 = water_random(s);
        float angle, r, hs;
        if (i < nc) {
            // f climbs from 0 towards 1 through the column, so early particles start wide and slow
            // and later ones narrow and fast.
            float f = static_cast<float>(i) / static_cast<float>(nc);
            angle = kTwoPi * u1;
            // The square root spreads points evenly over the disc; a plain random radius would
            // crowd the centre.
            r = std::sqrt(water_random(s)) * ((1.0f - f) * 14.0f + 4.0f) * k2;
            hs = water_random(s) * (50.0f * (1.0f - f) + 10.0f);
            p.vz = (0.35f + 0.65f * k2) * (420.0f * f + 90.0f + 60.0f * water_random(s));
            p.size = (0.5f + 0.5f * k2) * (16.0f - 7.0f * f + 6.0f * water_random(s));
            p.lifetime = 0.9f + 0.6f * water_random(s);
        } else {
            float j = static_cast<float>(i - nc);
            // Even spacing around the circle, with up to 0.3 radians of jitter to hide the
            // regularity.
            angle = kTwoPi * j / static_cast<float>(nr) + 0.3f * water_random(s);
            hs = (110.0f * water_random(s) + 50.0f) * (0.6f * k2 + 0.4f);
            p.vz = (0.6f * k2 + 0.4f) * (110.0f * water_random(s) + 30.0f);
            p.size = (0.5f + 0.5f * k2) * (8.0f * water_random(s) + 10.0f);
            r = 6.0f + 10.0f * k2 * water_random(s);
            p.lifetime = 0.7f + 0.5f * water_random(s);
        }
        p.x = src[0] + std::cos(angle) * r;
        p.y = src[1] + std::sin(angle) * r;
        p.vx = std::cos(angle) * hs;
        p.vy = std::sin(angle) * hs;
        s.spray.push_back(p);
    }
}

void eruption_drops(WaterState& s, const Vec3& src, float k2, float height, uint32_t kind, double time,
                    uint32_t budget) {
    uint32_t count = std::min(saturate_u32(100.0f * k2 + 20.0f), room_in(s.drops.size(), budget));
    uint32_t word = colour_word(s, kind);
    for (uint32_t m = 0; m < count; ++m) {
        float angle = kTwoPi * water_random(s);
        float r, hs, vz;
        // Two drops in three rise steeply near the centre; every third one flies wider and lower.
        if (m % 3 != 0) {
            r = 12.0f * k2 * water_random(s);
            hs = 40.0f * water_random(s);
            vz = (0.35f + 0.65f * k2) * (200.0f + 400.0f * water_random(s));
        } else {
            r = 8.0f + 24.0f * k2 * water_random(s);
            hs = (80.0f + 180.0f * water_random(s)) * k2;
            vz = k2 * (120.0f + 160.0f * water_random(s));
        }
        SplashDrop d;
        d.palette_index = palette_byte(word, water_random(s));
        d.expiry = time + 1.0 + 0.8 * water_random(s);
        d.x = src[0] + std::cos(angle) * r;
        d.y = src[1] + std::sin(angle) * r;
        d.z = height + 1.0f;
        d.vx = std::cos(angle) * hs;
        d.vy = std::sin(angle) * hs;
        d.vz = vz;
        d.surface = height;
        s.drops.push_back(d);
    }
}

// Lives for one water_frame call and borrows its arguments. h is the time step in seconds, from 0
// to 0.1. Bodies and sources must be handed over before update runs.
struct Frame {
    WaterState& s;
    const LiquidLookup& liquid;
    const WaterFrameInputs& in;
    double h;
    WaterBudgets budgets;

    // An unset lookup counts as no liquid anywhere.
    std::optional<LiquidLevel> at(const Vec3& p) const { return liquid ? liquid(p) : std::nullopt; }

    // Compares a body with its last position. A first sighting is just recorded, so something that
    // appears in water makes no splash.
    void body(int32_t key, const Vec3& p) {
        auto found = s.bodies.find(key);
        if (found == s.bodies.end()) {
            TrackedBody b;
            b.key = key;
            b.last_seen = s.frame_counter;
            b.x = p[0];
            b.y = p[1];
            b.z = p[2];
            b.kind = kind_of(at(p));
            s.bodies.emplace(key, b);
            return;
        }
        TrackedBody& b = found->second;
        // Stamped before the early returns, or update would forget a body that stands still.
        b.last_seen = s.frame_counter;
        if (b.x == p[0] && b.y == p[1] && b.z == p[2]) return;
        auto level = at(p);
        uint32_t kind = kind_of(level);
        Vec3 o{b.x, b.y, b.z};
        uint32_t old_kind = b.kind;
        b.x = p[0];
        b.y = p[1];
        b.z = p[2];
        b.kind = kind;
        float dx = p[0] - o[0], dy = p[1] - o[1], dz = p[2] - o[2];
        // A move of more than 256 units in one frame (65536 is 256 squared) is taken as a teleport
        // and makes no effect.
        if (dx * dx + dy * dy + dz * dz > 65536.0f) {
            b.last_ripple = 0;
            return;
        }
        // Guards the divisions by the step below.
        if (h == 0) return;
        float hf = static_cast<float>(h);
        if (kind == old_kind) {
            if (kind == 0 || !in.ripples_on || !level) return;
            float v = std::sqrt(dx * dx + dy * dy) / hf;
            // A wake needs horizontal speed above 40, 0.3 seconds since the last one, an unflagged
            // surface and a depth under 48. A speed of 160 gives strength 0.5.
            if (v > 40.0f && in.time - b.last_ripple > 0.3 && !(level->kind & 4) &&
                level->height - p[2] < 48.0f) {
                b.last_ripple = in.time;
                ripple_add(s, {p[0], p[1], level->height}, in.time, std::clamp(v / 320.0f, 0.2f, 0.6f),
                           budgets.ripples);
            }
            return;
        }
        float total = std::sqrt(dx * dx + dy * dy + dz * dz) / hf;
        float vz = std::fabs(dz) / hf;
        float half = 0.5f * total;
        // A straight drop at 350 units a second gives 1.0, while level movement counts half. The
        // NaN test is needed because std::max would return a NaN first argument.
        float strength = std::clamp((std::isnan(half) ? vz : std::max(half, vz)) / 350.0f, 0.25f, 1.5f);
        float surface;
        uint32_t splash_kind;
        if (kind != 0) {
            surface = level->height;
            splash_kind = kind;
        } else {
            // On leaving, the new point has no surface, so the height comes from the old position
            // and the effect is halved.
            auto lo = at(o);
            if (!lo) return;
            surface = lo->height;
            strength *= 0.5f;
            splash_kind = old_kind;
        }
        if (in.ripples_on) ripple_add(s, {p[0], p[1], surface}, in.time, 1.6f * strength, budgets.ripples);
        if (in.splash_on && vz > 80.0f)
            splash_drops_emit(s, {p[0], p[1], surface}, splash_kind, strength, in.time, budgets.drops);
    }

    // 0.35 gives about 15 drops, budget permitting.
    void hit(const Vec3& point, const LiquidLevel& n) {
        if (in.ripples_on) ripple_add(s, {point[0], point[1], n.height}, in.time, 0.42f, budgets.ripples);
        if (in.splash_on)
            splash_drops_emit(s, {point[0], point[1], n.height}, n.kind & ~4u, 0.35f, in.time, budgets.drops);
    }

    void source(const zframe::WaterSource& src) {
        const Vec3& p = src.position;
        const Vec3& e = in.eye;
        if (!finite(p)) return;
        std::optional<Vec3> m;
        if (finite(e)) {
            Vec3 d{e[0] - p[0], e[1] - p[1], e[2] - p[2]};
            float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // m lies one unit from p towards the eye, a second place to look when p itself shows
            // no liquid. The distance test keeps it short of the eye and avoids dividing by zero.
            if (dist > 1.0f) m = Vec3{p[0] + d[0] / dist, p[1] + d[1] / dist, p[2] + d[2] / dist};
        }
        if (src.eruption) {
            auto q = at(p);
            if (!q && m) q = at(*m);
            if (q && !(q->kind & 4)) {
                float depth = q->height - p[2];
                // Strength fades to nothing at 200 units deep: a depth of 100 gives k = 0.5 and a
                // ripple of 1.25. k2 below treats points above the surface as depth 0, so it never
                // exceeds 1.
                float k = 1.0f - depth / 200.0f;
                if (k > 0) {
                    if (in.ripples_on)
                        ripple_add(s, {p[0], p[1], q->height}, in.time, 2.5f * k, budgets.ripples);
                    if (in.splash_on) {
                        float k2 = 1.0f - std::max(depth, 0.0f) / 200.0f;
                        if (k2 > 0) {
                            eruption_spray(s, p, k2, q->height, q->kind, in.time, budgets.spray);
                            eruption_drops(s, p, k2, q->height, q->kind, in.time, budgets.drops);
                        }
                    }
                }
                return;
            }
        }
        // A crossing needs the eye's end of the line.
        if (!finite(e)) return;
        uint32_t k_eye = kind_of(at(e));
        Vec3 t = p;
        uint32_t k_end = kind_of(at(p));
        if (k_end == 0 && m) {
            uint32_t km = kind_of(at(*m));
            if (km != 0) {
                t = *m;
                k_end = km;
            }
        }
        // With the same liquid at both ends nothing is crossed, but an end less than 2 units below
        // the surface still disturbs it.
        if (k_eye == k_end) {
            if (k_eye == 0) return;
            auto n = at(t);
            if (n && !(n->kind & 4) && n->height - t[2] < 2.0f) hit(t, *n);
            return;
        }
        Vec3 w = e, v = t;
        // Bisection: w stays on the eye's side and v on the other. Twelve halvings narrow a
        // 4096-unit line to 1 unit.
        for (int step = 0; step < 12; ++step) {
            Vec3 mid{(w[0] + v[0]) / 2, (w[1] + v[1]) / 2, (w[2] + v[2]) / 2};
            if (kind_of(at(mid)) == k_eye)
                w = mid;
            else
                v = mid;
        }
        // x is whichever end lies in liquid, so the lookup can find a level there; z is taken from
        // the other end. A crossing 4 or more units from that level, as through the side of a
        // volume, is ignored.
        Vec3 x = k_eye != 0 ? w : v;
        float z = k_eye != 0 ? v[2] : w[2];
        auto n = at(x);
        if (n && !(n->kind & 4) && std::fabs(n->height - z) < 4.0f) hit(x, *n);
    }

    void update() {
        double t = in.time;
        float t32 = static_cast<float>(t);
        for (auto it = s.bodies.begin(); it != s.bodies.end();) {
            if (it->second.last_seen != s.frame_counter)
                it = s.bodies.erase(it);
            else
                ++it;
        }
        // Written as a negation so that a NaN start also fails and is removed, as is a start in
        // the future.
        std::erase_if(s.ripples,
                      [t32](const Ripple& r) { return !(t32 >= r.start && t32 - r.start < 2.5f); });
        // The list can exceed its budget when quality is switched down between frames.
        while (s.ripples.size() > budgets.ripples)
            s.ripples.erase(s.ripples.begin() + oldest_ripple(s.ripples));
        float hf = static_cast<float>(h);
        s.landings.clear();
        std::vector<SplashDrop> kept;
        kept.reserve(s.drops.size());
        for (SplashDrop d : s.drops) {
            d.vz -= 800.0f * hf;
            d.x += d.vx * hf;
            d.y += d.vy * hf;
            d.z += d.vz * hf;
            // Only falling drops can land. A landed drop is removed whatever its expiry.
            if (d.vz < 0 && d.z < d.surface) {
                s.landings.push_back({d.x, d.y, d.surface});
                continue;
            }
            if (t < d.expiry) kept.push_back(d);
        }
        if (kept.size() > budgets.drops) kept.resize(budgets.drops);
        s.drops = std::move(kept);
        // Horizontal drag: a step of 0.1 keeps 0.85 of the speed.
        float damp = std::max(1.0f - 1.5f * hf, 0.0f);
        std::vector<SprayParticle> spray;
        spray.reserve(s.spray.size());
        for (SprayParticle p : s.spray) {
            p.vz -= 640.0f * hf;
            p.vx *= damp;
            p.vy *= damp;
            p.x += p.vx * hf;
            p.y += p.vy * hf;
            p.z += p.vz * hf;
            bool alive = p.lifetime > static_cast<float>(t - p.start);
            if (alive && !(p.vz < 0 && p.z < p.surface - 4.0f)) spray.push_back(p);
        }
        s.spray = std::move(spray);
        if (s.spray.size() > budgets.spray) s.spray.resize(budgets.spray);
        if (in.ripples_on) {
            // At most two landings a frame make ripples, and only into free slots, so they never
            // push out an older ripple.
            for (size_t i = 0; i < s.landings.size() && i < 2; ++i)
                if (s.ripples.size() < budgets.ripples)
                    ripple_add(s, s.landings[i], t, 0.25f, budgets.ripples);
        }
    }
};

} // namespace

WaterBudgets water_budgets(bool high_quality) {
    return high_quality ? WaterBudgets{16, 1024, 256} : WaterBudgets{8, 512, 128};
}

// A xorshift step. Zero would map to itself forever, so it is replaced by 1, which leads to
// 270369. The top 24 bits fit a float exactly, so the result is at least 0 and below 1.
float water_random(WaterState& s) {
    uint32_t x = s.random == 0 ? 1 : s.random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s.random = x;
    return static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
}

// Leaves the random state and the frame counter running.
void water_reset(WaterState& s) {
    s.bodies.clear();
    s.spray.clear();
    s.ripples.clear();
    s.drops.clear();
    s.landings.clear();
    s.last_time = 0;
}

void ripple_add(WaterState& s, const Vec3& point, double time, float strength, uint32_t budget) {
    // At the budget, the oldest ripple makes way for the new one.
    while (!s.ripples.empty() && s.ripples.size() >= budget)
        s.ripples.erase(s.ripples.begin() + oldest_ripple(s.ripples));
    s.ripples.push_back({point[0], point[1], point[2], static_cast<float>(time), strength});
}

void splash_drops_emit(WaterState& s, const Vec3& point, uint32_t kind, float strength, double time,
                       uint32_t drop_budget) {
    // Strength 1 asks for 32 drops, cut to the room left. The speed floors of 0.4 below keep weak
    // splashes visible.
    uint32_t count = std::min(saturate_u32(26.0f * strength + 6.0f), room_in(s.drops.size(), drop_budget));
    uint32_t word = colour_word(s, kind);
    for (uint32_t i = 0; i < count; ++i) {
        float angle = kTwoPi * water_random(s);
        float r = 10.0f * water_random(s) + 4.0f;
        float hs = (70.0f * water_random(s) + 25.0f) * std::max(strength, 0.4f);
        float vz = (170.0f * water_random(s) + 110.0f) * std::clamp(strength, 0.4f, 1.4f);
        SplashDrop d;
        d.palette_index = palette_byte(word, water_random(s));
        d.expiry = time + 0.8 + 0.6 * water_random(s);
        d.x = point[0] + std::cos(angle) * r;
        d.y = point[1] + std::sin(angle) * r;
        d.z = point[2] + 1.0f;
        d.vx = std::cos(angle) * hs;
        d.vy = std::sin(angle) * hs;
        d.vz = vz;
        d.surface = point[2];
        s.drops.push_back(d);
    }
}

std::vector<WaterDropInstance> water_frame(WaterState& s, const LiquidLookup& liquid,
                                           const WaterFrameInputs& in) {
    double dt = in.time - s.last_time;
    // Negated so that NaN also clears. A clock that runs back or jumps by more than a second drops
    // all effects.
    if (!(dt >= 0 && dt <= 1)) {
        s.bodies.clear();
        s.spray.clear();
        s.ripples.clear();
        s.drops.clear();
    }
    s.last_time = in.time;
    ++s.frame_counter;
    s.random ^= saturate_u32(std::clamp(in.time * 1000.0, 0.0, 4294967295.0));
    if (!in.ripples_on && !in.splash_on) {
        water_reset(s);
        return {};
    }
    // A half-second gap keeps the effects but moves them by just 0.1 seconds.
    double h = std::isnan(dt) ? 0.0 : std::clamp(dt, 0.0, 0.1);
    Frame f{s, liquid, in, h, water_budgets(in.high_quality)};
    for (const zframe::RenderEntity& e : in.entities) {
        // Skipping keys with this bit also keeps 0xFFFFFFFF out, which would become -1, the key
        // used for the view point below.
        if (e.key == 0 || (e.key & 0x01000000u)) continue;
        if (e.exclusion[0] || e.exclusion[1] || e.exclusion[2]) continue;
        if (!in.is_mesh || !in.is_mesh(e.model)) continue;
        if (!finite(e.origin)) continue;
        f.body(static_cast<int32_t>(e.key), e.origin);
    }
    if (in.view_state.tag == 1) {
        Vec3 p = in.view_state.point;
        p[2] -= 23.0f;
        if (finite(p)) f.body(-1, p);
    }
    // While the clock stands still, sources add nothing.
    if (h > 0)
        for (const zframe::WaterSource& src : in.sources) f.source(src);
    f.update();
    std::vector<WaterDropInstance> out;
    out.reserve(s.drops.size());
    for (const SplashDrop& d : s.drops) out.push_back({d.x, d.y, d.z, 1.0f, d.palette_index});
    return out;
}

WaterUniforms water_uniforms(const WaterState& s, const zframe::RenderSettings& settings) {
    // NaN is tested apart because std::clamp would pass it through.
    auto amount = [](float a) { return std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 4.0f); };
    WaterUniforms u;
    float ripples = amount(settings.water_ripples_amount), caustics = amount(settings.water_caustics_amount);
    u.water = {ripples, caustics, ripples > 0 || caustics > 0 ? static_cast<float>(s.ripples.size()) : 0.0f,
               settings.water_quality_high ? 1.0f : 0.0f};
    for (size_t i = 0; i < s.ripples.size() && i < 32; ++i) {
        const Ripple& r = s.ripples[i];
        u.ripples[i] = {r.x, r.y, r.z, r.start};
        // Strengths are packed four to a vector: ripple 5 goes to [1][1].
        u.strengths[i / 4][i % 4] = r.strength;
    }
    return u;
}

} // namespace zrender
