/*
 * Turns the faces of a parsed map into self-contained polygons, then answers geometric queries on
 * them without going back to the map. model_surfaces_build resolves edges, planes and textures
 * once and fills in fallbacks for broken references. Later lookups take a submodel and a surface
 * number relative to it, and submodel_span maps that pair to a range of the shared surface list.
 * The nearest-point queries share one clipping routine and pass distances as squares. Queries only
 * read the set, so they can come in any order once it is built.
 */
#include "zserver/surface_query.h"

#include <cmath>
#include <limits>

namespace zserver {

namespace {

using zcore::Vec3;

Vec3 sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 scale(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 to_vec(const zformats::Vec3f& v) {
    return {v.x, v.y, v.z};
}

// The surfaces of a submodel: first .. first + count, the sum saturating and the end cut to the set.
struct Span {
    // Half open, with end never below first, so end - first is the surface count and cannot wrap.
    uint64_t first = 0, end = 0;
};

Span submodel_span(const SurfaceSet& set, uint64_t submodel) {
    if (submodel >= set.submodels.size()) return {};
    const SurfaceRange& r = set.submodels[submodel];
    // An unsigned sum smaller than its first operand has wrapped, so it is replaced by the largest
    // value before the cut to the set.
    uint64_t end = r.first + r.count < r.first ? UINT64_MAX : r.first + r.count;
    end = std::min<uint64_t>(end, set.surfaces.size());
    // Without this, a range starting past the cut would have end below first, and the count would
    // wrap to a huge number. With 8 surfaces, first 10 and count 5, end is cut to 8 and the span
    // is empty.
    if (r.first >= end) return {};
    return {r.first, end};
}

// Removes the part of axis along n, which must have unit length, and normalizes the rest. An axis
// parallel to n leaves almost nothing and gives the zero vector; the negated test catches NaN as
// well.
Vec3 perpendicular_unit(Vec3 axis, Vec3 n) {
    Vec3 v = sub(axis, scale(n, dot(axis, n)));
    float len = std::sqrt(dot(v, v));
    if (!(len > 0.000001f)) return {};
    return scale(v, 1.0f / len);
}

} // namespace

SurfaceSet model_surfaces_build(const zformats::BspFile& map) {
    SurfaceSet set;
    set.surfaces.reserve(map.faces.size());
    for (const zformats::BspFace& face : map.faces) {
        Surface s;
        for (uint64_t j = 0; j < face.num_edges; ++j) {
            uint64_t se = static_cast<uint64_t>(face.first_edge) + j;
            if (se >= map.surf_edges.size()) break;
            int64_t e = map.surf_edges[se];
            // The sign picks the direction of travel: 7 takes the first vertex of edge 7, -7 the
            // second vertex of the same edge.
            uint64_t edge = static_cast<uint64_t>(e < 0 ? -e : e);
            std::array<uint32_t, 2> pair{0, 0};
            if (edge < map.edges.size()) pair = map.edges[edge].vertices;
            uint32_t v = e >= 0 ? pair[0] : pair[1];
            // A bad reference still adds a vertex, so the polygon keeps its count: a missing edge
            // falls back to vertex 0, a missing vertex to the origin.
            s.vertices.push_back(v < map.vertexes.size() ? to_vec(map.vertexes[v]) : Vec3{});
        }
        if (face.plane < map.planes.size()) {
            s.normal = to_vec(map.planes[face.plane].normal);
            s.dist = map.planes[face.plane].dist;
        }
        if (face.texinfo < map.texinfo.size()) {
            const zformats::BspTexinfo& ti = map.texinfo[face.texinfo];
            s.s_axis = {ti.s_axis[0], ti.s_axis[1], ti.s_axis[2]};
            s.s_offset = ti.s_axis[3];
            s.t_axis = {ti.t_axis[0], ti.t_axis[1], ti.t_axis[2]};
            s.t_offset = ti.t_axis[3];
            // The reader widens the texture number unsigned; a negative one in the file reads as 0.
            uint32_t tex = ti.miptex > 0x7fffffffu ? 0 : ti.miptex;
            if (tex < map.textures.size() && map.textures[tex]) {
                const zformats::MipTexture& mt = *map.textures[tex];
                s.texture_name = mt.name;
                // The size becomes a divisor for texture coordinates, hence 1 in place of 0. A
                // face without a texture keeps the 16 by 16 default.
                s.texture_width = mt.width == 0 ? 1.0f : static_cast<float>(mt.width);
                s.texture_height = mt.height == 0 ? 1.0f : static_cast<float>(mt.height);
            }
        }
        s.back_side = face.side != 0 ? 1 : 0;
        // Even a broken face adds a surface, because submodel ranges index this list by the map's
        // face numbers.
        set.surfaces.push_back(std::move(s));
    }
    for (const zformats::BspModel& m : map.models) {
        set.submodels.push_back({m.first_face < 0 ? 0u : static_cast<uint64_t>(m.first_face),
                                 m.num_faces < 0 ? 0u : static_cast<uint64_t>(m.num_faces)});
    }
    return set;
}

// The result points into set.surfaces, so it is valid only while the set lives and that list is
// unchanged.
const Surface* surface_get(const SurfaceSet& set, uint64_t submodel, uint64_t surface) {
    Span span = submodel_span(set, submodel);
    if (surface >= span.end - span.first) return nullptr;
    return &set.surfaces[span.first + surface];
}

std::optional<Vec3> surface_point_get(const SurfaceSet& set, uint64_t submodel, uint64_t surface,
                                      uint64_t point) {
    const Surface* s = surface_get(set, submodel, surface);
    if (!s || point >= s->vertices.size()) return std::nullopt;
    return s->vertices[point];
}

// Drops p onto the plane, then pulls the result back inside each edge in turn. For the square
// (0,0) (0,16) (16,16) (16,0) at z = 0 with normal +z, p = (-5,8,3) drops to (-5,8,0), the first
// edge moves it to (0,8,0), and the squared distance is 34.
std::optional<NearestPoint> surface_nearest_point(const Surface& surface, Vec3 p, float limit) {
    const auto& v = surface.vertices;
    if (v.size() < 3) return std::nullopt;
    const Vec3 n = surface.normal;
    float d = dot(n, p) - surface.dist;
    // No point of the polygon is closer than its plane, so this rejects far surfaces before the
    // edge loop. Equality is rejected too.
    if (limit <= d * d) return std::nullopt;
    Vec3 q = sub(p, scale(n, d));
    for (size_t i = 0; i < v.size(); ++i) {
        const Vec3 start = v[i];
        const Vec3 end = v[(i + 1) % v.size()];
        Vec3 e = sub(end, start);
        // m points out of the polygon: vertices run clockwise seen from the normal's side, and the
        // other way for a back-side face, so the operands swap.
        Vec3 m = surface.back_side ? cross(e, n) : cross(n, e);
        float len = std::sqrt(dot(m, m));
        // Repeated vertices give an edge without direction, which cannot be normalized and bounds
        // nothing.
        if (!(len > 0.000001f)) continue;
        m = scale(m, 1.0f / len);
        float k = dot(m, sub(end, q));
        if (k < 0) q = add(q, scale(m, k));
    }
    Vec3 diff = sub(q, p);
    float s = dot(diff, diff);
    if (limit > s) return NearestPoint{s, q};
    return std::nullopt;
}

std::optional<uint64_t> surface_find_nearest(const SurfaceSet& set, uint64_t submodel, Vec3 p) {
    Span span = submodel_span(set, submodel);
    // 16 squared. Every hit lowers the limit, and since it must be beaten strictly, the lower
    // index wins a tie.
    float limit = 256.0f;
    std::optional<uint64_t> best;
    for (uint64_t i = span.first; i < span.end; ++i) {
        auto r = surface_nearest_point(set.surfaces[i], p, limit);
        if (!r) continue;
        limit = r->distance_squared;
        best = i - span.first;
    }
    return best;
}

Vec3 surface_clipped_point(const SurfaceRef* ref, int64_t surface, Vec3 p) {
    if (!ref || !ref->set || surface < 0) return p;
    const Surface* s = surface_get(*ref->set, ref->submodel, static_cast<uint64_t>(surface));
    if (!s) return p;
    auto r = surface_nearest_point(*s, p, std::numeric_limits<float>::max());
    return r ? r->point : p;
}

Vec3 surface_point_attribute(const SurfaceSet& set, uint64_t submodel, uint64_t surface, uint64_t point,
                             uint32_t attribute) {
    const Surface* s = surface_get(set, submodel, surface);
    if (!s || point >= s->vertices.size()) return {};
    const Vec3 v = s->vertices[point];
    switch (attribute) {
    case 0:
        return v;
    case 1:
        return perpendicular_unit(s->s_axis, s->normal);
    case 2:
        return perpendicular_unit(s->t_axis, s->normal);
    case 3:
        // The stored normal is the plane's; a back-side face looks the opposite way.
        return s->back_side ? scale(s->normal, -1.0f) : s->normal;
    case 4:
        // Texels become fractions of the texture: 24 texels along a texture 16 wide give 1.5.
        return {(dot(v, s->s_axis) + s->s_offset) / std::max(s->texture_width, 1.0f),
                (dot(v, s->t_axis) + s->t_offset) / std::max(s->texture_height, 1.0f), 0.0f};
    case 6:
        return {1, 1, 1};
    default:
        return {};
    }
}

} // namespace zserver
