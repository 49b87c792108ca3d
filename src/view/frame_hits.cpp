#include "src/view/frame_hits.h"

#include "src/view/frame_geometry.h"
#include "src/view/frame_lines.h"
#include "src/view/view_settings.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

using namespace geometry;

using Rgb = std::array<uint8_t, 3>;

zpart::Vec3 a3(Vec3 v) {
    return {v.x, v.y, v.z};
}
Vec3 v3(const zpart::Vec3& v) {
    return {v[0], v[1], v[2]};
}

uint8_t channel(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}
Rgb lerp(Rgb c, Rgb t, float f) {
    return {channel(c[0] + (t[0] - c[0]) * f), channel(c[1] + (t[1] - c[1]) * f),
            channel(c[2] + (t[2] - c[2]) * f)};
}
Rgb scaled(Rgb c, float f) {
    return {channel(c[0] * f), channel(c[1] * f), channel(c[2] * f)};
}
uint32_t rgb_of(Rgb c) {
    return pack_colour(c[0], c[1], c[2], 0);
}

bool hit(const zpart::FxTrace& t) {
    return t.fraction > 0 && t.fraction < 1;
}

// Count and size scales by level: kind 2 (no surface of its own) makes nothing at level 1.
std::pair<float, float> level_scales(uint8_t level) {
    switch (level) {
    case 1:
        return {1.0f, 0.8f};
    case 2:
        return {2.5f, 1.0f};
    case 3:
        return {5.0f, 1.25f};
    default:
        return {10.0f, 1.6f};
    }
}

struct Surface {
    uint8_t cls = 1;
    Rgb colour{120, 115, 105};
};

Surface surface_of(StandInNotes& notes, zpart::FxWorld& world, const zpart::FxTrace& t) {
    const uint32_t info = hitfx_surface_info(notes, world, t);
    return {static_cast<uint8_t>(info & 0xFF),
            {static_cast<uint8_t>(info >> 8), static_cast<uint8_t>(info >> 16),
             static_cast<uint8_t>(info >> 24)}};
}

void surface_search(HitEffectsState& state, zpart::FxWorld& world, Vec3 h, const HitSettings& s,
                    StandInNotes& notes) {
    if (s.level < 2) return;
    static constexpr Vec3 kDirs[6] = {{0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    std::optional<zpart::FxTrace> best;
    for (const Vec3& d : kDirs) {
        const zpart::FxTrace t = world.fx_trace_line(a3(h), a3(add(h, mul(d, 96))));
        if (hit(t) && (!best || t.fraction < best->fraction)) best = t;
    }
    if (!best) return;
    const Surface sf = surface_of(notes, world, *best);
    if (sf.cls >= 6) return; // lava and none make nothing
    const Vec3 n = v3(best->normal);
    auto [count, size] = level_scales(s.level);
    const HitEmitter at{add(v3(best->end), mul(n, 2)), n, n, count * s.intensity, size};
    auto& sp = state.sparks;
    if (sf.cls <= 3) {
        hitspark_emit_debris(notes, sp, at, 6, 420, sf.colour, 1.4f, sf.cls == 2 ? 4.0f : 1.0f, 3);
        hitspark_emit_dust(notes, sp, at, 5, lerp(sf.colour, {200, 195, 185}, 0.35f), 0.55f, 9, 12);
        if (sf.cls == 0) hitspark_emit_hot(notes, sp, at, 8, 600, {255, 200, 110});
    } else {
        const Rgb w = lerp(sf.colour, {200, 210, 220}, 0.6f);
        hitspark_emit_debris(notes, sp, at, 8, 380, w, 0.7f, 2, 0);
        hitspark_emit_dust(notes, sp, at, 4, {215, 220, 225}, 0.35f, 8, 20);
    }
}

void direct_hit(HitEffectsState& state, zpart::FxWorld& world, uint8_t kind, Vec3 h, Vec3 g,
                const HitSettings& s, StandInNotes& notes) {
    Vec3 d = normalize_or_zero(sub(h, g));
    if (!(dot(d, d) > 0.5f)) d = {0, 0, -1};
    const zpart::FxTrace t = world.fx_trace_line(a3(sub(h, mul(d, 8))), a3(add(h, mul(d, 16))));
    Surface sf;
    Vec3 n = mul(d, -1);
    if (hit(t)) {
        sf = surface_of(notes, world, t);
        n = v3(t.normal);
    }
    auto [count, size] = level_scales(s.level);
    if (kind == 1) count *= 1.6f;
    HitEmitter at{add(h, mul(n, 0.5f)), n, sub(d, mul(n, 2 * dot(d, n))), count * s.intensity, size};
    const Rgb m = lerp(sf.colour, {200, 195, 185}, 0.35f);
    auto& sp = state.sparks;
    switch (sf.cls) {
    case 0: {
        Spark flash;
        flash.position = add(at.origin, n);
        flash.life = 0.07f;
        flash.size = 5 * size;
        flash.extent = 1;
        flash.colour = {255, 210, 140};
        flash.kind = kSparkFlash;
        sp.push_back(flash);
        hitspark_emit_hot(notes, sp, at, 3, 420, {255, 200, 110});
        hitspark_emit_dust(notes, sp, at, 0.5f, {90, 88, 85}, 0.35f, 2.5f, 6);
        hitspark_emit_debris(notes, sp, at, 0.3f, 160, scaled(sf.colour, 0.6f), 0.5f, 1, 2);
        break;
    }
    case 1:
        hitspark_emit_debris(notes, sp, at, 2, 180, sf.colour, 0.8f, 1, 2);
        hitspark_emit_dust(notes, sp, at, 1.5f, m, 0.45f, 3.5f, 4);
        hitspark_emit_hot(notes, sp, at, 0.4f, 300, {255, 190, 120});
        break;
    case 2:
        hitspark_emit_debris(notes, sp, at, 2.5f, 170, lerp(sf.colour, {190, 150, 95}, 0.4f), 0.55f, 4, 2);
        hitspark_emit_dust(notes, sp, at, 0.8f, lerp(m, {170, 140, 100}, 0.4f), 0.35f, 3, 3);
        break;
    case 3:
        hitspark_emit_debris(notes, sp, at, 2.5f, 200, scaled(sf.colour, 0.8f), 0.9f, 1, 1);
        hitspark_emit_dust(notes, sp, at, 2, lerp(m, {130, 105, 75}, 0.5f), 0.5f, 4.5f, 2);
        break;
    case 4:
    case 5: {
        const Rgb w = sf.cls == 4 ? lerp(sf.colour, {170, 190, 210}, 0.6f) : Rgb{90, 160, 40};
        at.direction = n;
        hitspark_emit_debris(notes, sp, at, 4, 220, w, 0.5f, 2, 0);
        hitspark_emit_dust(notes, sp, at, 1, lerp(w, {230, 235, 240}, 0.6f), 0.3f, 3, 10);
        break;
    }
    case 6:
        hitspark_emit_hot(notes, sp, at, 3, 200, {255, 120, 30});
        hitspark_emit_dust(notes, sp, at, 1, {45, 38, 35}, 0.5f, 4, 25);
        break;
    default:
        break;
    }
}

} // namespace

HitSettings hit_settings_read(const zcore::CvarRegistry& cv) {
    HitSettings s;
    const float q = std::round(cvar_number(cv, "r_particle_quality"));
    const int quality = q >= 2 ? 2 : q >= 1 ? 1 : 0;
    s.cap = quality == 0 ? 1024 : quality == 1 ? 2500 : 6000;
    s.intensity = quality == 0 ? 0.5f : 1.0f;
    const bool enhanced = cvar_number(cv, "r_enhancedfx") != 0 && cvar_number(cv, "r_enhancedparticles") != 0;
    const float fx = cvar_number(cv, "r_impact_fx");
    int level = enhanced && fx > 0 ? static_cast<int>(std::min(fx, 4.0f)) : 0;
    level = std::min(level, quality == 0 ? 2 : quality == 1 ? 3 : 4);
    s.level = static_cast<uint8_t>(level);
    return s;
}

void sparks_update(std::vector<Spark>& sparks, zpart::FxWorld& world, float dt, float g) {
    if (!(dt > 0)) return;
    for (Spark& s : sparks) {
        s.age += dt;
        if (s.stuck) continue;
        const float k = std::max(0.0f, 1 - s.drag * dt);
        s.velocity.x *= k;
        s.velocity.y *= k;
        s.velocity.z = (s.velocity.z - s.gravity * g * dt) * k;
        s.size += s.growth * dt;
        s.rotation += s.spin * dt;
        const Vec3 target = add(s.position, mul(s.velocity, dt));
        if (s.bounces > 0) {
            const zpart::FxTrace t = world.fx_trace_line(a3(s.position), a3(target));
            if (t.fraction < 1) {
                const Vec3 n = v3(t.normal);
                s.velocity = mul(sub(s.velocity, mul(n, 1.45f * dot(s.velocity, n))), 0.55f);
                s.position = add(v3(t.end), mul(n, 0.3f));
                s.spin *= 0.5f;
                s.bounces -= 1;
                if (s.bounces == 0 || (n.z > 0.7f && dot(s.velocity, s.velocity) < 1600)) {
                    s.stuck = n.z > 0.7f;
                    s.velocity = {};
                    if (s.kind == kSparkStreak) s.life = std::min(s.life, s.age + 0.05f);
                }
                continue;
            }
        }
        s.position = target;
    }
    std::erase_if(sparks, [](const Spark& s) { return !(s.age < s.life); });
}

void sparks_cap(std::vector<Spark>& sparks, std::size_t cap) {
    if (sparks.size() <= cap) return;
    sparks.erase(sparks.begin(), sparks.end() - static_cast<std::ptrdiff_t>(cap));
}

std::vector<uint8_t> spark_atlas_pixels() {
    std::vector<uint8_t> px(96 * 32 * 4, 255);
    auto alpha = [&](int f, int c, int r, float a) {
        px[static_cast<std::size_t>((r * 96 + f * 32 + c) * 4 + 3)] =
            static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f));
    };
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            const float x = (c - 15.5f) / 15.5f, y = (r - 15.5f) / 15.5f, rad = std::sqrt(x * x + y * y);
            alpha(0, c, r, 255 * std::pow(std::max(0.0f, 1 - rad), 1.8f));
            const float sq = 0.15f * static_cast<float>((7 * c + 13 * r) % 5) / 5 + 0.8f -
                             std::max(std::abs(x), std::abs(y));
            alpha(1, c, r, 255 * std::clamp(sq * 10, 0.0f, 1.0f));
            const uint32_t h = (11u * static_cast<uint32_t>(r) + 37u) * static_cast<uint32_t>(c) +
                               61u * static_cast<uint32_t>(r);
            const float blob =
                std::clamp(0.5f * -static_cast<float>(h % 23) / 23 + 1.6f * (1 - rad), 0.0f, 1.0f);
            alpha(2, c, r, 255 * std::pow(blob, 1.3f));
        }
    return px;
}

void sparks_draw(const std::vector<Spark>& sparks, const ViewBlock& view, zframe::TextureId atlas,
                 zframe::LineBatch& lines) {
    const auto av = zcore::angle_vectors(view.angles.x, view.angles.y, view.angles.z);
    const Vec3 R = av.right, U = av.up, E = view.origin;
    auto turned = [&](const Spark& s, float frame, float alpha) {
        const float c = std::cos(s.rotation), sn = std::sin(s.rotation);
        const Vec3 a = mul(sub(mul(R, c), mul(U, sn)), s.size), b = mul(add(mul(R, sn), mul(U, c)), s.size);
        const Vec3 q[4] = {sub(sub(s.position, a), b), sub(add(s.position, a), b), add(add(s.position, a), b),
                           add(sub(s.position, a), b)};
        line_batch_strip_quad(lines, q, frame, rgb_of(s.colour), alpha);
    };
    uint32_t first = static_cast<uint32_t>(lines.indices.size());
    for (const Spark& s : sparks) {
        if (s.kind != kSparkDust) continue;
        const float t = s.age / s.life;
        turned(s, 2, std::pow(1 - t, 1.5f) * std::min(10 * s.age, 1.0f) * s.alpha_factor);
    }
    line_batch_push_range(lines, atlas, first, 0, 0, 1);
    first = static_cast<uint32_t>(lines.indices.size());
    for (const Spark& s : sparks)
        if (s.kind == kSparkChip) turned(s, 1, std::min((s.life - s.age) / 0.4f, 1.0f));
    line_batch_push_range(lines, atlas, first, 0, 0);
    first = static_cast<uint32_t>(lines.indices.size());
    for (const Spark& s : sparks) {
        const float t = s.age / s.life, f = 0.6f + 0.4f * (1 - t);
        if (s.kind == kSparkFlash) {
            const float h = f * s.size;
            const Vec3 a = mul(R, h), b = mul(U, h);
            const Vec3 q[4] = {sub(sub(s.position, a), b), sub(add(s.position, a), b),
                               add(add(s.position, a), b), add(sub(s.position, a), b)};
            line_batch_strip_quad(lines, q, 0, rgb_of(s.colour), 1 - t);
        } else if (s.kind == kSparkStreak) {
            const Vec3 tail = mul(s.velocity, -0.03f);
            const float l = std::sqrt(dot(tail, tail));
            const Vec3 u = l > 0.1f ? mul(tail, -1 / l) : R;
            Vec3 side = normalize_or_zero(cross(u, sub(E, s.position)));
            if (!(dot(side, side) > 0.5f)) side = U;
            const Vec3 from = sub(add(s.position, tail), mul(u, s.size)),
                       to = add(s.position, mul(u, s.size));
            const Vec3 w = mul(side, s.size);
            const Vec3 q[4] = {sub(from, w), sub(to, w), add(to, w), add(from, w)};
            const Rgb c{s.colour[0], channel(s.colour[1] * f), channel(s.colour[2] * (1 - t))};
            line_batch_strip_quad(lines, q, 0, rgb_of(c), std::sqrt(std::max(0.0f, 1 - t)));
        }
    }
    line_batch_push_range(lines, atlas, first, 2, 0);
}

void hit_effects_frame(HitEffectsState& state, zclient::ClientState& client, zpart::FxWorld& world,
                       const HitSettings& settings, float gravity, const ViewBlock& view,
                       FrameRenderPort* port, zframe::LineBatch& lines, StandInNotes& notes) {
    std::vector<zclient::Hit> hits;
    hits.swap(client.hits);
    if (settings.level == 0) {
        state.sparks.clear();
        return;
    }
    const double now = client.time;
    if (now < state.last_time) state.sparks.clear();
    double d = now - state.last_time;
    if (!std::isfinite(d)) d = 0;
    const float dt = static_cast<float>(std::clamp(d, 0.0, 0.1));
    state.last_time = now;
    if (world.fx_world_ready())
        for (const zclient::Hit& h : hits) {
            const Vec3 g = v3(hit_source_estimate(notes, a3(view.origin), a3(h.origin)));
            if (h.kind == 2)
                surface_search(state, world, h.origin, settings, notes);
            else
                direct_hit(state, world, h.kind, h.origin, g, settings, notes);
        }
    sparks_update(state.sparks, world, dt, std::max(gravity, 1.0f));
    sparks_cap(state.sparks, settings.cap);
    if (state.sparks.empty()) return;
    if (!state.atlas_built) {
        if (!port) return;
        auto made = port->create_texture(96, 32, spark_atlas_pixels(), 3);
        if (!made) return;
        state.atlas = *made;
        state.atlas_built = true;
    }
    sparks_draw(state.sparks, view, state.atlas, lines);
}

} // namespace zorva::view
