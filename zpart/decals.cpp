/*
 * Projects a decal box onto world surfaces and stores the resulting triangles in the decal pool.
 * part_spawn_decal turns the decal's three axes into six inward-facing planes and passes a
 * callback to the world's decal_project; the callback hands each polygon to part_decal_fragment,
 * which clips it with clip_polygon and appends triangles to a shared list. Only after the
 * projection returns does part_spawn_decal give each triangle a pool entry, a random colour and
 * lifetime, and a place in its effect's bucket.
 */
#include "zpart/effects.h"
#include "zpart/particles.h"
#include "zpart/runtime.h"
#include "zpart/vec_ops.h"

#include <array>
#include <cmath>

namespace zpart {

using namespace vec;

namespace {

// Points within this distance of a plane count as lying on it: they are kept, and no crossing
// point is computed next to them, which avoids sliver edges.
constexpr float kOnPlane = 1.0f / 32.0f;
constexpr std::size_t kMaxPolygonPoints = 384;

// One Sutherland-Hodgman pass; false when the polygon vanished or fell below 3 points.
bool clip_polygon(const DecalPlane& plane, std::vector<Vec3>& poly, std::vector<Vec3>& out,
                  std::vector<float>& dists) {
    const std::size_t n = poly.size();
    dists.resize(n);
    std::size_t outside = 0;
    for (std::size_t i = 0; i < n; ++i) {
        dists[i] = dot(poly[i], plane.normal) - plane.dist;
        if (dists[i] < -kOnPlane) ++outside;
    }
    if (outside == n) return false;
    // Nothing to cut, so the polygon stays as it is and out is not touched.
    if (outside == 0) return true;
    out.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = poly[i];
        const Vec3& b = poly[(i + 1) % n];
        const float da = dists[i], db = dists[(i + 1) % n];
        const bool a_on = da >= -kOnPlane && da <= kOnPlane;
        const bool b_on = db >= -kOnPlane && db <= kOnPlane;
        if (da >= -kOnPlane) out.push_back(a);
        if (a_on || b_on) continue;
        // The edge passes from one side to the other, so the crossing point is added: with da = 3
        // and db = -1 it lies 3 / 4 of the way from a to b.
        if ((da > 0) != (db > 0)) out.push_back(add(a, mul(sub(b, a), da / (da - db))));
    }
    poly.swap(out);
    return poly.size() >= 3;
}

} // namespace

void part_decal_fragment(std::span<const DecalPlane, 6> planes, const DecalInfo& info, bool cull,
                         std::vector<DecalTriangle>& fragments, std::span<const Vec3> points) {
    if (points.size() < 3 || points.size() > kMaxPolygonPoints) return;
    if (cull) {
        const Vec3& p0 = points[0];
        const Vec3 e1 = sub(points[1], p0);
        std::optional<Vec3> c;
        // The first corner with a cross product long enough to give a reliable normal decides the
        // facing. A polygon without one is dropped, as is one that faces away from the decal or is
        // nearly edge-on to it.
        for (std::size_t k = 2; k < points.size() && !c; ++k) {
            Vec3 x = cross(e1, sub(points[k], p0));
            if (dot(x, x) > 0.1f) c = x;
        }
        if (!c || dot(normalize(*c), info.normal) < 0.1f) return;
    }
    std::vector<Vec3> poly(points.begin(), points.end());
    std::vector<Vec3> scratch;
    std::vector<float> dists;
    // Cutting a convex polygon with one plane adds at most one point net, so six planes add at
    // most six.
    scratch.reserve(poly.size() + 6);
    for (const DecalPlane& plane : planes)
        if (!clip_polygon(plane, poly, scratch, dists)) return;
    // A fan around the first point, last triangle first: 5 points give (0,3,4), (0,2,3), (0,1,2).
    // At least 3 points are left here, so the unsigned k starts at 2 or more.
    for (std::size_t k = poly.size() - 1; k >= 2; --k) fragments.push_back({poly[0], poly[k - 1], poly[k]});
}

void part_spawn_decal(ParticleSystem& s, const EffectLibrary& lib, FxWorld& world, const DecalInfo& info,
                      float size) {
    // A zero, negative or non-finite size would divide by zero in the texture scales and the fade.
    if (!std::isfinite(size) || !(size > 0) || info.effect >= lib.effects.size()) return;
    const EffectDef& d = lib.effects[info.effect];
    part_ensure_buckets(s, lib);

    std::array<DecalPlane, 6> planes;
    float radius = 0;
    const std::array<const Vec3*, 3> axes{&info.tangent_s, &info.tangent_t, &info.normal};
    for (int i = 0; i < 3; ++i) {
        const float len = length(*axes[i]);
        const Vec3 unit = len > 0 ? mul(*axes[i], 1.0f / len) : Vec3{0, 0, 0};
        const float e = len * size / 2;
        const float od = dot(unit, info.origin);
        // The pair keeps points within e of the origin along this axis. With a unit axis, size 16
        // and od = 100, the distances are 92 and -108, which keeps 92 to 108. A zero-length axis
        // gives planes that every point lies on, so it cuts nothing.
        planes[2 * i] = {unit, od - e};
        planes[2 * i + 1] = {mul(unit, -1), -od - e};
        radius = std::max(radius, e);
    }

    const bool cull = s.settings.decal_noperpendicular;
    std::vector<DecalTriangle> fragments;
    world.decal_project(info.entity, info.origin, radius, info.normal, cull, [&](std::span<const Vec3> pts) {
        part_decal_fragment(planes, info, cull, fragments, pts);
    });

    const uint64_t cap = particle_cap(s.settings.max_decals);
    ParticleBucket& bucket = s.buckets[info.effect];
    for (const DecalTriangle& tri : fragments) {
        // Given-back entries are reused first, and the pool grows only below the cap. When neither
        // is possible, the remaining triangles are dropped.
        if (s.free_decals.empty() && s.decals.size() >= cap) break;
        uint32_t index;
        if (!s.free_decals.empty()) {
            index = s.free_decals.back();
            s.free_decals.pop_back();
        } else {
            index = static_cast<uint32_t>(s.decals.size());
            s.decals.emplace_back();
        }
        // Taken after emplace_back, which may move the pool. The entry is then cleared, since a
        // reused one still holds its former decal.
        Decal& dc = s.decals[index];
        dc = Decal{};
        dc.next = bucket.decal_head;
        bucket.decal_head = index;

        // The decal starts as if it were already t old: alpha and colour are moved on by t, and
        // its end time below comes t sooner.
        const float t = rand_unit(s) * d.die_rand;
        float a = d.alpha;
        if (d.die != 0) a += d.alpha_delta * t;
        a += rand_unit(s) * d.alpha_rand;
        Vec3 rgb;
        if (d.color_index < 0) {
            rgb = d.rgb;
        } else {
            int64_t k = d.color_index_rand >= 1 ? rand15(s) % static_cast<uint32_t>(d.color_index_rand) : 0;
            int64_t i = int64_t{d.color_index} + k;
            if (lib.palette) {
                // Indices wrap at 256, with 3 bytes to an entry: 260 reads entry 4 at byte 12, and
                // being above 255 it also halves the alpha.
                auto e = static_cast<std::size_t>(((i % 256) + 256) % 256) * 3;
                rgb = {(*lib.palette)[e] / 255.0f, (*lib.palette)[e + 1] / 255.0f,
                       (*lib.palette)[e + 2] / 255.0f};
            } else {
                rgb = {1, 1, 1};
            }
            if (i > 255) a *= 0.5f;
        }
        const float r3 = rand_unit(s);
        const std::array<float, 3> own{rand_unit(s), rand_unit(s), rand_unit(s)};
        // rgb_rand_sync blends one shared random number with one per channel: at 1 the channels
        // vary together, at 0 independently. With sync 0.25, a shared 0.8 and an own 0.4, the
        // factor is 0.2 + 0.3 = 0.5.
        for (int c = 0; c < 3; ++c)
            rgb[c] += (r3 * d.rgb_rand_sync[c] + own[c] * (1 - d.rgb_rand_sync[c])) * d.rgb_rand[c] +
                      t * d.rgb_delta[c];
        dc.rgba = {rgb[0], rgb[1], rgb[2], a};

        for (int v = 0; v < 3; ++v) {
            const Vec3 rel = sub(tri[v], info.origin);
            dc.st[v] = {dot(rel, info.tangent_s) * info.s_scale + info.s_centre,
                        dot(rel, info.tangent_t) * info.t_scale + info.t_centre};
            // Without culling, a vertex fades with its distance from the decal's plane: 4 units
            // off with inv_half_size 0.125 gives 0.5.
            dc.fade[v] = cull ? 1.0f : 1.0f - std::abs(dot(rel, info.normal) * info.inv_half_size);
        }
        dc.die = s.clock + d.die - t + (d.type != kTypeDecal ? 20.0f : 0.0f);
        dc.entity = info.entity;
        dc.verts = tri;

        // The flag keeps an effect from entering the active list twice.
        if (!bucket.active) {
            s.active_effects.insert(s.active_effects.begin(), info.effect);
            bucket.active = true;
        }
    }
}

} // namespace zpart
