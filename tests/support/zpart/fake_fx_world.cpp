/*
 * Plays a collision world made of two planes and a box, so particle tests can work out each hit by
 * hand. Traces and contents are computed from floor_z, wall_x and the water bounds, while decals
 * are offered the separate surfaces list. A test that moves a plane must therefore change its
 * polygon as well. Two helpers build a decal record and reduce a frame's geometry to one
 * comparable number.
 */
#include "tests/support/zpart/fake_fx_world.h"

#include <cmath>
#include <cstring>

namespace zsupport {

using zpart::Vec3;

FakeFxWorld::FakeFxWorld() {
    surfaces.push_back({0, {0, 0, 1}, {{-1024, -1024, 0}, {-1024, 1024, 0}, {64, 1024, 0}, {64, -1024, 0}}});
    surfaces.push_back({0, {-1, 0, 0}, {{64, -1024, 0}, {64, 1024, 0}, {64, 1024, 1024}, {64, -1024, 1024}}});
}

zpart::FxTrace FakeFxWorld::fx_trace_line(const Vec3& a, const Vec3& b) {
    ++traces;
    zpart::FxTrace best;
    best.end = b;
    auto consider = [&](float da, float db, const Vec3& normal) {
        // da, db: signed distances in front of the surface; a hit when the segment goes from front to behind.
        if (!(da >= 0 && db < 0)) return;
        // From z = 10 to z = -30 over a floor at 0, da is 10 and db is -30, so f is 10 / 40 =
        // 0.25. The divisor cannot be 0, since da >= 0 and db < 0.
        const float f = da / (da - db);
        if (f < best.fraction) {
            best.fraction = f;
            best.normal = normal;
            for (int k = 0; k < 3; ++k) best.end[k] = a[k] + (b[k] - a[k]) * f;
        }
    };
    consider(a[2] - floor_z, b[2] - floor_z, {0, 0, 1});
    // The wall faces -x, so the distance in front of it grows as x falls.
    consider(wall_x - a[0], wall_x - b[0], {-1, 0, 0});
    return best;
}

uint32_t FakeFxWorld::fx_point_contents(const Vec3& p) {
    // Solid is tested before water, so a part of the water box below the floor or past the wall
    // counts as solid. A point exactly on either plane is not solid.
    if (p[2] < floor_z || p[0] > wall_x) return zpart::kContentsSolid;
    bool in_water = true;
    for (int k = 0; k < 3; ++k) in_water = in_water && p[k] >= water_mins[k] && p[k] <= water_maxs[k];
    return in_water ? zpart::kContentsWater : 0;
}

std::optional<Vec3> FakeFxWorld::fx_brush_model_origin(int32_t entity) {
    if (entity == 3) return brush3_origin;
    return std::nullopt;
}

void FakeFxWorld::decal_project(int32_t entity, const Vec3& centre, float radius, const Vec3& normal,
                                bool cull, const zpart::DecalPolygonCallback& polygon) {
    // The call is noted before the entity check, so calls that offer no polygon are counted too.
    ++projects;
    last_entity = entity;
    last_centre = centre;
    last_normal = normal;
    last_cull = cull;
    if (entity != 0 && entity != 3) return;
    for (const FakeSurface& s : surfaces) {
        if (s.entity != entity || s.points.size() < 3) continue;
        const float dist = (centre[0] - s.points[0][0]) * s.normal[0] +
                           (centre[1] - s.points[0][1]) * s.normal[1] +
                           (centre[2] - s.points[0][2]) * s.normal[2];
        if (std::abs(dist) > radius) continue;
        // The decal's normal points into the surface, so a matching pair gives -1. With
        // floor_decal's (0, 0, -1) the floor is kept at -1 and the wall skipped at 0.
        if (cull && s.normal[0] * normal[0] + s.normal[1] * normal[1] + s.normal[2] * normal[2] > -0.5f)
            continue;
        polygon(s.points);
    }
}

FakeSurface FakeFxWorld::ring_polygon(std::size_t n) {
    FakeSurface s{0, {0, 0, 1}, {}};
    for (std::size_t i = 0; i < n; ++i) {
        // The negative angle winds the points clockwise seen from above, so their cross product
        // points down into the floor.
        const double a = -2.0 * 3.14159265358979 * static_cast<double>(i) / static_cast<double>(n);
        s.points.push_back({static_cast<float>(16 * std::cos(a)), static_cast<float>(16 * std::sin(a)), 0});
    }
    return s;
}

zpart::DecalInfo floor_decal(zpart::EffectId effect, Vec3 origin, float size, int32_t entity) {
    zpart::DecalInfo info;
    info.effect = effect;
    info.entity = entity;
    info.origin = origin;
    info.normal = {0, 0, -1};
    info.tangent_s = {1, 0, 0};
    info.tangent_t = {0, 1, 0};
    info.s_scale = info.t_scale = 1 / size;
    info.s_centre = info.t_centre = 0.5f;
    info.inv_half_size = 2 / size;
    return info;
}

uint64_t geometry_hash(const zpart::ParticleGeometry& g) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* data, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    // Fields are mixed one by one, so padding bytes inside the structs cannot change the hash.
    for (const zpart::ParticleVertex& v : g.vertices) {
        mix(v.position.data(), sizeof(float) * 3);
        mix(v.uv.data(), sizeof(float) * 2);
        mix(&v.colour, sizeof v.colour);
    }
    mix(g.indices.data(), g.indices.size() * sizeof(uint32_t));
    for (const zpart::ParticleDraw& d : g.draws) {
        mix(&d.texture, sizeof d.texture);
        mix(&d.first_index, sizeof d.first_index);
        mix(&d.index_count, sizeof d.index_count);
        const unsigned char modes[3] = {d.blend, d.line, d.normal};
        mix(modes, 3);
    }
    return h;
}

} // namespace zsupport
