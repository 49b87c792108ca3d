/*
 * Turns the client's hits into sparks, then moves, caps and draws them. hit_effects_frame takes
 * the hits and sends kind 2 to surface_search and the others to direct_hit; both work out a
 * surface class, colour, origin and direction, from which a recipe of the spark library makes new
 * sparks. The update, the trim and sparks_draw then run over the whole system, so new sparks can
 * show in the frame of their hit. The atlas texture is made when there are first sparks to draw
 * and stays in the state.
 */
#include "src/view/frame_hits.h"

#include "src/view/frame_geometry.h"
#include "src/view/frame_lines.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
uint32_t rgb_of(uint8_t r, uint8_t g, uint8_t b) {
    return pack_colour(r, g, b, 0);
}

// A fraction of 1 is a trace that met nothing, and 0 one stopped at its start; neither counts as a
// surface found.
bool hit(const zpart::FxTrace& t) {
    return t.fraction > 0 && t.fraction < 1;
}

// A hit with no surface of its own (an explosion): the nearest surface within 96 units along the axes.
void surface_search(HitEffectsState& state, impacts::EffectWorld& world, Vec3 h, const HitFrameIo& io) {
    const hitfx::HitSparkLevel level = hitfx::hitspark_level(io.settings.effect_level, true);
    if (!(level.rate > 0)) return;
    static constexpr Vec3 kDirs[6] = {{0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    std::optional<zpart::FxTrace> best;
    for (const Vec3& d : kDirs) {
        const zpart::FxTrace t = world.fx_trace_line(a3(h), a3(add(h, mul(d, 96))));
        if (hit(t) && (!best || t.fraction < best->fraction)) best = t;
    }
    if (!best) return;
    const impacts::HitFxSurface sf = impacts::hitfx_surface_info(state.surfaces, world, *best);
    hitfx::HitSparkEmitter at;
    at.origin = a3(add(v3(best->end), mul(v3(best->normal), 2)));
    at.normal = at.reflected = best->normal;
    at.rate = level.rate * io.settings.rate_scale;
    at.scale = level.scale;
    hitfx::hitspark_explosion_recipe(state.system, static_cast<uint8_t>(sf.surface), {sf.r, sf.g, sf.b}, at);
}

void direct_hit(HitEffectsState& state, impacts::EffectWorld& world, uint8_t kind, Vec3 h, Vec3 g,
                const HitFrameIo& io) {
    const hitfx::HitSparkLevel level = hitfx::hitspark_level(io.settings.effect_level, false);
    if (!(level.rate > 0)) return;
    Vec3 d = normalize_or_zero(sub(h, g));
    // A unit vector has a squared length of 1 and a failed one 0, so 0.5 tells them apart. A
    // source that coincides with the hit gets a shot straight down.
    if (!(dot(d, d) > 0.5f)) d = {0, 0, -1};
    // The trace starts 8 units short of the hit, so a surface right at the hit point lies at a
    // fraction of 1/3 and passes the test in hit; starting on it could give 0.
    const zpart::FxTrace t = world.fx_trace_line(a3(sub(h, mul(d, 8))), a3(add(h, mul(d, 16))));
    // Nothing found along the shot: a stone burst aimed back along its travel.
    impacts::HitFxSurface sf;
    Vec3 n = mul(d, -1);
    if (hit(t)) {
        sf = impacts::hitfx_surface_info(state.surfaces, world, t);
        n = v3(t.normal);
    }
    hitfx::HitSparkEmitter at;
    at.origin = a3(add(h, mul(n, 0.5f)));
    at.normal = a3(n);
    const bool liquid =
        sf.surface == impacts::SurfaceClass::water || sf.surface == impacts::SurfaceClass::slime;
    // Mirrors the travel on the surface: d = (0.6, 0, -0.8) on a floor with n = (0, 0, 1) leaves
    // as (0.6, 0, 0.8). With no surface found n is -d, and so is the result. Water and slime throw
    // along their normal instead.
    at.reflected = liquid ? a3(n) : a3(sub(d, mul(n, 2 * dot(d, n))));
    at.rate = level.rate * (kind == 1 ? 1.6f : 1.0f) * io.settings.rate_scale;
    at.scale = level.scale;
    hitfx::hitspark_impact_recipe(state.system, static_cast<uint8_t>(sf.surface), {sf.r, sf.g, sf.b}, at);
}

} // namespace

std::vector<uint8_t> spark_atlas_pixels() {
    // Every texel starts white and only alpha is written afterwards, which leaves the tint to the
    // vertex colour.
    std::vector<uint8_t> px(96 * 32 * 4, 255);
    auto alpha = [&](int f, int c, int r, float a) {
        px[static_cast<std::size_t>((r * 96 + f * 32 + c) * 4 + 3)] =
            static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f));
    };
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            const float x = (c - 15.5f) / 15.5f, y = (r - 15.5f) / 15.5f, rad = std::sqrt(x * x + y * y);
            alpha(0, c, r, 255 * std::pow(std::max(0.0f, 1 - rad), 1.8f));
            // The edge sits between 0.8 and 0.92 of the half width, shifted per texel by a
            // repeating pattern for a rough outline; the factor 10 fades it over a tenth of that
            // half width.
            const float sq = 0.15f * static_cast<float>((7 * c + 13 * r) % 5) / 5 + 0.8f -
                             std::max(std::abs(x), std::abs(y));
            alpha(1, c, r, 255 * std::clamp(sq * 10, 0.0f, 1.0f));
            // A fixed hash takes up to 0.48 off the blob, so halfway out its value lies between
            // about 0.32 and 0.8.
            const uint32_t h = (11u * static_cast<uint32_t>(r) + 37u) * static_cast<uint32_t>(c) +
                               61u * static_cast<uint32_t>(r);
            const float blob =
                std::clamp(0.5f * -static_cast<float>(h % 23) / 23 + 1.6f * (1 - rad), 0.0f, 1.0f);
            alpha(2, c, r, 255 * std::pow(blob, 1.3f));
        }
    return px;
}

void sparks_draw(const std::vector<hitfx::HitSpark>& sparks, const ViewBlock& view, zframe::TextureId atlas,
                 zframe::LineBatch& lines) {
    const auto av = zcore::angle_vectors(view.angles.x, view.angles.y, view.angles.z);
    const Vec3 R = av.right, U = av.up, E = view.origin;
    // A square of half-size `size` in the view plane turned by the spark's angle; `stretch` lengthens it
    // along that angle (a streak's splinter or spray shape).
    auto turned = [&](const hitfx::HitSpark& s, float frame, float alpha, float stretch = 1) {
        const float c = std::cos(s.angle), sn = std::sin(s.angle);
        const Vec3 at = v3(s.position);
        const Vec3 a = mul(sub(mul(R, c), mul(U, sn)), stretch * s.size),
                   b = mul(add(mul(R, sn), mul(U, c)), s.size);
        const Vec3 q[4] = {sub(sub(at, a), b), sub(add(at, a), b), add(add(at, a), b), add(sub(at, a), b)};
        line_batch_strip_quad(lines, q, frame, rgb_of(s.r, s.g, s.b), alpha);
    };
    // Growing chips of dust first, then the tumbling streaks, then the hot sparks and flashes.
    auto first = static_cast<uint32_t>(lines.indices.size());
    for (const hitfx::HitSpark& s : sparks) {
        if (s.kind != hitfx::kSparkChip) continue;
        const float t = s.age / s.lifetime;
        // Chips fade in over their first 0.1 s and out over their life: at age 0.05 of a 1 s life
        // the alpha is about 0.93 * 0.5 * p2.
        turned(s, 2, std::pow(std::max(0.0f, 1 - t), 1.5f) * std::min(10 * s.age, 1.0f) * s.p2);
    }
    line_batch_push_range(lines, atlas, first, 0, 0, 1);
    first = static_cast<uint32_t>(lines.indices.size());
    for (const hitfx::HitSpark& s : sparks)
        if (s.kind == hitfx::kSparkStreak) turned(s, 1, std::min((s.lifetime - s.age) / 0.4f, 1.0f), s.p1);
    line_batch_push_range(lines, atlas, first, 0, 0);
    first = static_cast<uint32_t>(lines.indices.size());
    for (const hitfx::HitSpark& s : sparks) {
        const float t = s.age / s.lifetime, f = 0.6f + 0.4f * (1 - t);
        const Vec3 p = v3(s.position);
        if (s.kind == hitfx::kSparkFlash) {
            const float h = f * s.size;
            const Vec3 a = mul(R, h), b = mul(U, h);
            const Vec3 q[4] = {sub(sub(p, a), b), sub(add(p, a), b), add(add(p, a), b), add(sub(p, a), b)};
            line_batch_strip_quad(lines, q, 0, rgb_of(s.r, s.g, s.b), 1 - t);
        } else if (s.kind == hitfx::kSparkPuff) {
            // A hot streak: 30 ms of flight behind it, cooling from yellow toward red.
            const Vec3 tail = mul(v3(s.velocity), -0.03f);
            const float l = length(tail);
            const Vec3 u = l > 0.1f ? mul(tail, -1 / l) : R;
            // The side is perpendicular to both the flight and the line to the eye, so the strip
            // faces the viewer. A streak flying straight at the eye has no such side and takes the
            // view's up axis.
            Vec3 side = normalize_or_zero(cross(u, sub(E, p)));
            if (!(dot(side, side) > 0.5f)) side = U;
            const Vec3 from = sub(add(p, tail), mul(u, s.size)), to = add(p, mul(u, s.size));
            const Vec3 w = mul(side, s.size);
            const Vec3 q[4] = {sub(from, w), sub(to, w), add(to, w), add(from, w)};
            // Red stays while green falls to 60% and blue to nothing: at t = 0.75 they are at 70%
            // and 25%, with an alpha of 0.5.
            line_batch_strip_quad(lines, q, 0, rgb_of(s.r, channel(s.g * f), channel(s.b * (1 - t))),
                                  std::sqrt(std::max(0.0f, 1 - t)));
        }
    }
    line_batch_push_range(lines, atlas, first, 2, 0);
}

void hit_effects_frame(HitEffectsState& state, zclient::ClientState& client, HitFrameIo& io,
                       zframe::LineBatch& lines) {
    std::vector<zclient::Hit> hits;
    // Taken before any return, so that hits do not pile up while effects are off or no world is
    // loaded.
    hits.swap(client.hits);
    if (io.settings.effect_level == 0) {
        state.system.sparks.clear();
        return;
    }
    const double now = client.time;
    // A clock behind the last update means time has jumped back; the sparks of the old timeline
    // are dropped before anything is moved.
    if (now < state.system.last_update) state.system.sparks.clear();
    if (!state.palette_read && io.files) {
        // Set before the load, so a palette that fails to load is not asked for again each frame.
        state.palette_read = true;
        state.surfaces.palette = io.files->load("gfx/palette.lmp");
    }
    if (io.world)
        for (const zclient::Hit& h : hits) {
            const Vec3 g = impacts::hit_source_estimate(io.sources, io.view.origin, h.origin);
            if (h.kind == 2)
                surface_search(state, *io.world, h.origin, io);
            else
                direct_hit(state, *io.world, h.kind, h.origin, g, io);
        }
    hitfx::hitsparks_update(state.system, io.world, now, io.gravity);
    hitfx::hitsparks_trim(state.system, io.settings.particle_budget);
    if (state.system.sparks.empty()) return;
    if (!state.atlas_built) {
        if (!io.port) return;
        auto made = io.port->create_texture(96, 32, spark_atlas_pixels(), 3);
        if (!made) return; // tried again on the next frame
        state.atlas = *made;
        state.atlas_built = true;
    }
    sparks_draw(state.system.sparks, io.view, state.atlas, lines);
}

} // namespace zorva::view
