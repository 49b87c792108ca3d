/*
 * Runs particle effects against a real BSP level built by a test's MapBuilder. The constructor
 * reads the map and derives its collision hulls once; traces and contents then query those hulls,
 * and decals walk the faces of model 0. The two small converters bridge the particle library's
 * indexed vectors and the world code's x, y, z ones.
 */
#include "tests/support/zpart/world_fx.h"

#include <cmath>
#include <gtest/gtest.h>

namespace zsupport {

namespace {

zcore::Vec3 v3(const zpart::Vec3& v) {
    return {v[0], v[1], v[2]};
}
zpart::Vec3 a3(const zcore::Vec3& v) {
    return {v.x, v.y, v.z};
}

} // namespace

WorldFx::WorldFx(const MapBuilder& map) {
    auto read = zformats::bsp_read(map.build());
    // A failed read is reported without stopping the test, and bsp then stays empty.
    EXPECT_TRUE(read.ok());
    if (read.ok()) bsp = std::move(*read);
    hulls = zworld::model_build_hulls(bsp);
}

zpart::FxTrace WorldFx::fx_trace_line(const zpart::Vec3& start, const zpart::Vec3& end) {
    ++traces;
    const zworld::Trace t = zworld::hull_trace_line(zworld::model_hull(hulls, 0, 0), v3(start), v3(end));
    zpart::FxTrace out;
    out.fraction = t.fraction;
    // A trace that hits nothing returns the requested end itself, with no rounding from the hull
    // trace.
    out.end = t.fraction < 1 ? a3(t.endpos) : end;
    out.normal = a3(t.plane_normal);
    return out;
}

uint32_t WorldFx::fx_point_contents(const zpart::Vec3& p) {
    const zworld::Hull hull = zworld::model_hull(hulls, 0, 0);
    switch (zworld::hull_point_contents(hull, hull.first_clip_node, v3(p))) {
    case zformats::kContentsSolid:
        return zpart::kContentsSolid;
    case zformats::kContentsWater:
        return zpart::kContentsWater;
    case zformats::kContentsSlime:
        return zpart::kContentsSlime;
    case zformats::kContentsLava:
        return zpart::kContentsLava;
    case zformats::kContentsSky:
        return zpart::kContentsSky;
    // Contents without a particle counterpart, open space among them, become 0.
    default:
        return 0;
    }
}

void WorldFx::decal_project(int32_t entity, const zpart::Vec3& centre, float radius,
                            const zpart::Vec3& normal, bool cull,
                            const zpart::DecalPolygonCallback& polygon) {
    if (entity != 0 || bsp.models.empty()) return;
    const zformats::BspModel& m = bsp.models[0];
    std::vector<zpart::Vec3> points;
    for (int32_t f = m.first_face; f < m.first_face + m.num_faces; ++f) {
        if (f < 0 || static_cast<std::size_t>(f) >= bsp.faces.size()) break;
        const zformats::BspFace& face = bsp.faces[f];
        if (face.plane >= bsp.planes.size()) continue;
        zcore::Vec3 n = bsp.planes[face.plane].normal;
        float dist = bsp.planes[face.plane].dist;
        // A face on the back of its plane needs both normal and distance negated. Plane x = 64
        // becomes (-1, 0, 0) with -64, and a centre at x = 60 is then 4 in front of it.
        if (face.side) {
            n = {-n.x, -n.y, -n.z};
            dist = -dist;
        }
        const float d = n.x * centre[0] + n.y * centre[1] + n.z * centre[2] - dist;
        // This measures against the endless plane, so faces far off to the side still pass; the
        // bounds check further down drops them.
        if (std::abs(d) > radius) continue;
        if (cull && n.x * normal[0] + n.y * normal[1] + n.z * normal[2] > -0.5f) continue;
        points.clear();
        // Inverted bounds, so the first vertex sets both ends.
        zcore::Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (uint32_t e = 0; e < face.num_edges; ++e) {
            const std::size_t se = face.first_edge + e;
            if (se >= bsp.surf_edges.size()) break;
            const int32_t ref = bsp.surf_edges[se];
            // A negative reference means the edge is walked backwards: -5 is edge 5 starting at
            // its vertex 1. Widening before the negation keeps the lowest int32 value from
            // overflowing.
            const auto edge = static_cast<std::size_t>(ref < 0 ? -static_cast<int64_t>(ref) : ref);
            if (edge >= bsp.edges.size()) break;
            const uint32_t vi = bsp.edges[edge].vertices[ref < 0 ? 1 : 0];
            if (vi >= bsp.vertexes.size()) break;
            const zcore::Vec3 v = bsp.vertexes[vi];
            points.push_back(a3(v));
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
        // Only faces whose bounds come within the radius of the centre.
        bool near = true;
        for (int k = 0; k < 3; ++k) near = near && centre[k] + radius >= lo[k] && centre[k] - radius <= hi[k];
        // points is refilled for the next face, so a callback should copy what it wants to keep.
        if (near && points.size() >= 3) polygon(points);
    }
}

} // namespace zsupport
