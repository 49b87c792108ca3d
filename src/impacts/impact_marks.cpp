/*
 * Turns line traces into surface marks and nails, with the settings that control them read from
 * cvars. Both tracing functions find the nearest world or brush hit first, then ask the effect
 * world for the polygons around it in the brush model's own coordinates. Nails also test posed
 * alias models in front of that hit, and those win. New entries go to the back of the caller's
 * deque; nothing here removes old ones or applies the limit.
 */
#include "src/impacts/impact_marks.h"

#include "src/debris/math/vec.h"
#include "src/impacts/surfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::impacts {

namespace {

// An unregistered cvar reads as 0, so flags are off and ranged settings fall to their lower bound.
float number(const zcore::CvarRegistry& c, std::string_view name) {
    return zcore::cvar_value(c, name).value_or(0.0f);
}

bool flag(const zcore::CvarRegistry& c, std::string_view name) {
    const float v = number(c, name);
    return v != 0 && !std::isnan(v);
}

// Not a number reads as the lower bound, never as a limit of NaN.
double held(float v, double lo, double hi) {
    if (std::isnan(v)) return lo;
    return std::clamp(static_cast<double>(v), lo, hi);
}

// Entity 0 is the world, whose origin is zero. An empty result means the brush entity cannot be
// placed, and callers then add nothing.
std::optional<Vec3> entity_origin(EffectWorld& world, uint32_t entity) {
    if (entity == 0) return Vec3{};
    auto o = world.fx_brush_model_origin(static_cast<int32_t>(entity));
    if (!o) return std::nullopt;
    return from_fx(*o);
}

} // namespace

ImpactFlags impact_flags_read(const zcore::CvarRegistry& c) {
    const bool enhanced = flag(c, "r_enhancedfx") && flag(c, "r_enhancedparticles");
    return {static_cast<uint8_t>(enhanced && flag(c, "r_impact_bullets")),
            static_cast<uint8_t>(enhanced && flag(c, "r_impact_nails")),
            static_cast<uint8_t>(enhanced && flag(c, "r_impact_scorches"))};
}

ImpactSettings impact_settings_read(const zcore::CvarRegistry& c) {
    ImpactSettings s;
    s.lifetime = held(number(c, "r_impact_lifetime"), 5, 600);
    s.limit = static_cast<uint64_t>(held(number(c, "r_impact_limit"), 32, 2048));
    const int32_t quality = std::clamp(zcore::float_to_int(number(c, "r_particle_quality")), 0, 2);
    static constexpr uint64_t kBudgets[] = {1024, 2500, 6000};
    s.particle_budget = kBudgets[quality];
    s.rate_scale = quality == 0 ? 0.5f : 1.0f;
    int32_t level = 0;
    if (flag(c, "r_enhancedfx") && flag(c, "r_enhancedparticles"))
        level = std::clamp(zcore::float_to_int(number(c, "r_impact_fx")), 0, 4);
    // Low quality caps the effect level whatever the cvar asks: a request for 4 becomes 2 at
    // quality 0 and 3 at quality 1.
    if (quality == 0) level = std::min(level, 2);
    if (quality == 1) level = std::min(level, 3);
    s.effect_level = static_cast<uint8_t>(level);
    return s;
}

void impact_mark_trace(std::deque<ImpactMark>& marks, EffectWorld& world, const Vec3& start, const Vec3& end,
                       uint8_t kind, double now) {
    const zpart::FxTrace t = world.trace(start, end);
    // A fraction of 0 or 1 leaves no mark: the line was blocked at its start or reached its end
    // freely.
    if (!(t.fraction > 0 && t.fraction < 1)) return;
    const auto entity = static_cast<uint32_t>(std::max(t.entity, 0));
    const auto origin = entity_origin(world, entity);
    if (!origin) return;
    // The projection works in the model's own space, so the hit point loses the entity origin. The
    // normal needs no change, because rotated entities were turned away above.
    const Vec3 point = from_fx(t.end) - *origin;
    const Vec3 normal = from_fx(t.normal);
    const float half = kind != 0 ? 32.0f : 1.5f;
    const auto angle = static_cast<float>(17.0f * static_cast<float>(now));
    // Polygons are gathered from a wider radius than the size they are clipped to: 48 for a
    // scorch, 2.25 for a bullet hole.
    world.decal_project(
        static_cast<int32_t>(entity), to_fx(point), 1.5f * half, t.normal, false,
        [&](std::span<const zpart::Vec3> poly) {
            std::vector<Vec3> corners;
            corners.reserve(poly.size());
            for (const auto& v : poly) {
                const Vec3 c = from_fx(v);
                // One corner more than half a unit off the hit plane rejects the whole polygon,
                // which keeps marks from bending round edges. The return leaves only this
                // callback, so later polygons are still tried.
                if (!(std::fabs(dot(c - point, normal)) <= 0.5f)) return;
                corners.push_back(c);
            }
            auto clipped = decal_clip_polygon(corners, point, normal, half, angle, 1);
            if (clipped.size() < 3) return;
            Vec3 lo = clipped[0].position, hi = lo;
            for (const auto& v : clipped)
                for (int c = 0; c < 3; ++c) {
                    lo[c] = std::min(lo[c], v.position[c]);
                    hi[c] = std::max(hi[c], v.position[c]);
                }
            // The bounding sphere is centred on the box of the clipped vertices and reaches the
            // farthest one, plus a small margin.
            const Vec3 centre = (lo + hi) * 0.5f;
            float r2 = 0;
            for (const auto& v : clipped) r2 = std::max(r2, dot(v.position - centre, v.position - centre));
            // Each accepted polygon adds its own mark, so one trace can add several. The polygon
            // is moved away here, after the bounds have been taken from it.
            marks.push_back({std::move(clipped), now, entity, normal, centre, std::sqrt(r2) + 0.25f, kind});
        });
}

namespace {

// The closest distance from `p` to the segment a..b.
float segment_distance(Vec3 a, Vec3 b, Vec3 p) {
    const Vec3 d = b - a;
    const float len2 = dot(d, d);
    // A segment of almost no length is treated as a point, which avoids dividing by a near-zero
    // square.
    if (!(length(d) >= 0.0001f)) return length(p - a);
    const float t = std::clamp(dot(p - a, d) / len2, 0.0f, 1.0f);
    return length(p - (a + d * t));
}

struct ModelHit {
    uint32_t entity = 0;
    zframe::ModelId model = 0;
    std::array<uint64_t, 3> corners{};
    float fraction = 0;
    std::array<float, 3> weights{};
    float facing = 1;
};

} // namespace

// The world trace comes first, and its fraction bounds the model search. Only the nearest triangle
// in front of the wall counts.
bool nail_impacts_update(std::deque<NailImpact>& nails, NailContext& ctx, const Vec3& start, const Vec3& end,
                         double now, bool mark_world) {
    const zpart::FxTrace t = ctx.world.trace(start, end);
    const float f = t.fraction;
    const Vec3 dir = normalise(end - start);
    std::optional<ModelHit> best;
    if (!ctx.poses.empty() && !ctx.models.empty()) {
        // The sphere test uses the line only as far as the wall, so models wholly behind it are
        // skipped before posing.
        const Vec3 reach = start + (end - start) * f;
        for (std::size_t k = ctx.poses.size(); k-- > 0;) {
            const PosedEntity& pe = ctx.poses[k];
            if (!pe.instance || pe.entity == 0 || pe.hit_exempt) continue;
            const zframe::RenderEntity& pose = *pe.instance;
            auto it = ctx.models.find(pose.model);
            if (it == ctx.models.end() || it->second.kind != 1 || !it->second.model) continue;
            const zformats::AliasModel& model = *it->second.model;
            // An infinite radius means no culling; it stays so for a pre-posed entity that gives
            // no vertex radius.
            float radius = std::numeric_limits<float>::infinity();
            if (pose.kind == 1) {
                if (pose.vertex_radius > 0) radius = pose.vertex_radius + 1;
            } else {
                radius = it->second.radius + 1;
            }
            if (segment_distance(start, reach, from_fx(pose.origin)) > radius) continue;
            // Vertices are posed once per entity and then reused, so the cache is valid only for
            // the clock and poses it was filled with.
            auto cached = ctx.posed.find(pe.entity);
            if (cached == ctx.posed.end())
                cached = ctx.posed.emplace(pe.entity, entity_pose_vertices(model, pose, ctx.packed, ctx.time))
                             .first;
            const std::vector<Vec3>& v = cached->second;
            for (const auto& tri : model.triangles) {
                // A corner past the model's vertices is damaged input: the triangle is skipped.
                bool bad = false;
                for (int32_t c : tri.vertices) bad = bad || c < 0 || static_cast<std::size_t>(c) >= v.size();
                if (bad) continue;
                const std::array<Vec3, 3> corners{v[static_cast<std::size_t>(tri.vertices[0])],
                                                  v[static_cast<std::size_t>(tri.vertices[1])],
                                                  v[static_cast<std::size_t>(tri.vertices[2])]};
                const SegmentHit h = segment_triangle_hit(start, end, corners);
                // Both fractions run along the full start-to-end line, so they compare directly.
                // The strict test keeps the first triangle found on a tie.
                if (!h.hit || !(h.fraction < f) || (best && !(h.fraction < best->fraction))) continue;
                ModelHit m;
                m.entity = pe.entity;
                m.model = pose.model;
                for (int c = 0; c < 3; ++c)
                    m.corners[static_cast<std::size_t>(c)] =
                        static_cast<uint64_t>(tri.vertices[static_cast<std::size_t>(c)]);
                m.fraction = h.fraction;
                const Vec3 p = start + (end - start) * h.fraction;
                // Solves for the hit's barycentric weights. If the hit lies on the second corner,
                // e2 equals e0, so wb is 1, wc is 0 and the weights are {0, 1, 0}.
                const Vec3 e0 = corners[1] - corners[0], e1 = corners[2] - corners[0], e2 = p - corners[0];
                const float d00 = dot(e0, e0), d01 = dot(e0, e1), d11 = dot(e1, e1), d20 = dot(e2, e0),
                            d21 = dot(e2, e1);
                const float det = d00 * d11 - d01 * d01;
                float wb = 0, wc = 0;
                // A triangle without area keeps both at 0, putting all weight on the first corner.
                if (det != 0) {
                    wb = (d11 * d20 - d01 * d21) / det;
                    wc = (d00 * d21 - d01 * d20) / det;
                }
                m.weights = {1 - wb - wc, wb, wc};
                m.facing = dot(cross(e0, e1), dir) <= 0 ? 1.0f : -1.0f;
                best = m;
            }
        }
    }
    // A model hit is handled before `mark_world` is looked at, so nails stick in models even when
    // world marks are off.
    if (best) {
        NailImpact n;
        n.time = now;
        n.kind = 1;
        n.entity = best->entity;
        n.model = best->model;
        n.weights = best->weights;
        n.facing = best->facing;
        n.corners = best->corners;
        n.position = start + (end - start) * best->fraction;
        n.direction = dir;
        n.stuck = 1;
        nails.push_back(n);
        return true;
    }
    if (!mark_world || !(f > 0 && f < 1)) return false;
    const auto entity = static_cast<uint32_t>(std::max(t.entity, 0));
    const auto origin = entity_origin(ctx.world, entity);
    if (!origin) return false;
    const Vec3 hit = from_fx(t.end), normal = from_fx(t.normal), local = hit - *origin;
    bool found = false;
    ctx.world.decal_project(static_cast<int32_t>(entity), to_fx(local), 1, t.normal, false,
                            [&](std::span<const zpart::Vec3> poly) {
                                for (const auto& v : poly)
                                    if (!(std::fabs(dot(from_fx(v) - local, normal)) < 0.5f)) return;
                                // One polygon lying wholly in the hit plane is enough; without it
                                // no nail is placed.
                                found = true;
                            });
    if (!found) return false;
    NailImpact n;
    n.time = now;
    n.entity = entity;
    n.direction = dir;
    const zformats::MipTexture* tex = fx_surface_at(ctx.world, t);
    if (tex && is_wood_texture(tex->name)) {
        n.kind = 0;
        // A stuck nail is stored in the brush model's coordinates, while the ricochet below starts
        // in world coordinates. Both are lifted 0.4 off the surface.
        n.position = local + normal * 0.4f;
        n.stuck = 1;
    } else {
        n.kind = 2;
        n.position = hit + normal * 0.4f;
        // Mirrors the direction about the surface and adds a push outward. Straight down onto a
        // floor gives 100 + 25 = 125 upward; skimming along it keeps 100 sideways and 25 upward.
        n.velocity = normal * 25 + (dir - normal * (2 * dot(dir, normal))) * 100;
        n.stuck = 0;
    }
    nails.push_back(n);
    // The nail was added, but false tells the caller that it did not hit a model.
    return false;
}

} // namespace zorva::impacts
