/*
 * Answers what particle and decal effects ask about the map: where a line stops, what a point is
 * in, which faces a sphere touches and which texture was hit. Lines and points go through the hull
 * 0 nodes, while faces and textures come from the map's own tree and lists. Brush entities are
 * handled by moving the query into their model's space and the result back to the world. A trace
 * result carries the entity number that fx_surface_at later uses to find the same model again. The
 * remaining functions clip decals to polygons, test segments against triangles and pose model
 * vertices.
 */
#include "src/impacts/effect_world.h"

#include "src/debris/math/vec.h"

#include <algorithm>
#include <cmath>

namespace zorva::impacts {

namespace {

zworld::Hull point_hull(const zworld::HullModel& hulls, uint64_t submodel) {
    zworld::Hull h;
    h.clip_nodes = hulls.hull0_nodes;
    h.planes = hulls.planes;
    // A submodel number outside the list falls back to node 0.
    h.first_clip_node = submodel < hulls.submodels.size() ? hulls.submodels[submodel].head_nodes[0] : 0;
    return h;
}

zworld::Trace hull_line(const zworld::Hull& hull, Vec3 start, Vec3 end) {
    zworld::Trace t = zworld::trace_new(end);
    zworld::hull_recursive_check(hull, hull.first_clip_node, 0, 1, start, end, t);
    return t;
}

// An index that is negative when read as signed selects texture 0: 0xFFFFFFFF is -1 and becomes 0.
int32_t texture_index(uint32_t miptex) {
    const auto i = static_cast<int32_t>(miptex);
    return i < 0 ? 0 : i;
}

} // namespace

// Local y points left while basis[1] points right, hence the minus sign. With forward (0,1,0) and
// right (1,0,0), a point 5 units along world y from the origin becomes (5,0,0).
Vec3 brush_to_local(const BrushEntityBox& e, Vec3 p) {
    const Vec3 d = p - e.origin;
    if (e.rotated != 1) return d;
    return {dot(d, e.basis[0]), -dot(d, e.basis[1]), dot(d, e.basis[2])};
}

// Inverse of the rotation in brush_to_local, with the same sign on y. Directions take no origin,
// so normals go through here and points through brush_to_world.
Vec3 brush_direction_to_world(const BrushEntityBox& e, Vec3 d) {
    if (e.rotated != 1) return d;
    return e.basis[0] * d.x - e.basis[1] * d.y + e.basis[2] * d.z;
}

Vec3 brush_to_world(const BrushEntityBox& e, Vec3 p) {
    return brush_direction_to_world(e, p) + e.origin;
}

// The pointer refers into entities_ and lasts only as long as that list is unchanged.
const BrushEntityBox* EffectWorld::entity(uint32_t number) const {
    for (const auto& e : entities_)
        if (e.entity == number) return &e;
    return nullptr;
}

zpart::FxTrace EffectWorld::fx_trace_line(const zpart::Vec3& start, const zpart::Vec3& end) {
    return trace(from_fx(start), from_fx(end));
}

// Tries the world first, then each brush entity, and keeps the smallest fraction. Entity 0 in the
// result stands for the world, or for no hit when the fraction is 1.
zpart::FxTrace EffectWorld::trace(const Vec3& start, const Vec3& end) {
    zpart::FxTrace best{1, to_fx(end), {0, 0, 1}, 0};
    const zworld::Trace world = hull_line(point_hull(hulls_, 0), start, end);
    // A line that starts inside the world's solid stops where it starts; nothing behind it is tried.
    if (world.startsolid) {
        best.fraction = 0;
        best.end = to_fx(start);
        return best;
    }
    if (world.fraction < 1) {
        best.fraction = world.fraction;
        best.end = to_fx(world.endpos);
        best.normal = to_fx(world.plane_normal);
        // Nothing can be nearer than fraction 0, so the entities need no test.
        if (world.fraction <= 0) return best;
    }
    // The box test uses the line only up to the nearest hit so far, so each hit lets more entities
    // be skipped.
    Vec3 reach = from_fx(best.end);
    for (const auto& e : entities_) {
        bool apart = false;
        // One unit of slack on each side keeps touching boxes in: if the line's largest x is 10, a
        // box starting at x = 11 is still traced and one at 11.5 is not.
        for (int c = 0; c < 3 && !apart; ++c)
            apart = std::max(start[c], reach[c]) + 1 < e.absmin[c] ||
                    std::min(start[c], reach[c]) - 1 > e.absmax[c];
        if (apart) continue;
        // The full line is traced, not the part up to reach, because fractions can be compared
        // only when they measure the same length.
        const zworld::Trace t =
            hull_line(point_hull(hulls_, e.model), brush_to_local(e, start), brush_to_local(e, end));
        // A tie keeps the earlier hit, so the world wins over an entity flush with it.
        if (!(t.fraction < best.fraction)) continue;
        best.fraction = t.fraction;
        best.end = to_fx(brush_to_world(e, t.endpos));
        best.normal = to_fx(brush_direction_to_world(e, t.plane_normal));
        best.entity = static_cast<int32_t>(e.entity);
        reach = from_fx(best.end);
        if (t.fraction <= 0) break;
    }
    return best;
}

// Descends from node 0 and returns the negative leaf contents. An empty tree, a bad node or plane
// index, or too many steps gives no value.
std::optional<int32_t> point_hull_contents(const zworld::HullModel& hulls, Vec3 p) {
    const auto& nodes = hulls.hull0_nodes;
    int32_t node = 0;
    // A sane tree reaches a leaf within as many steps as it has nodes; a downloaded map whose child
    // points back up would loop for ever.
    for (std::size_t steps = 0; steps <= nodes.size(); ++steps) {
        if (node < 0) return node;
        if (static_cast<std::size_t>(node) >= nodes.size()) return std::nullopt;
        const zworld::ClipNode& n = nodes[static_cast<std::size_t>(node)];
        if (n.plane >= hulls.planes.size()) return std::nullopt;
        const zworld::Plane& pl = hulls.planes[n.plane];
        double d;
        // Types 0 to 2 are planes across x, y or z, where one coordinate replaces the dot product.
        // Both forms work in double to limit rounding close to a plane.
        if (pl.type >= 0 && pl.type <= 2)
            d = static_cast<double>(p[pl.type]) - pl.dist;
        else
            d = (static_cast<double>(pl.normal.x) * p.x + static_cast<double>(pl.normal.y) * p.y) +
                static_cast<double>(pl.normal.z) * p.z - pl.dist;
        // A point exactly on the plane counts as in front.
        node = d < 0 ? n.children[1] : n.children[0];
    }
    return std::nullopt;
}

uint32_t fx_contents_of(int32_t contents) {
    switch (contents) {
    case -1:
        return 0;
    case -2:
        return zpart::kContentsSolid;
    case -3:
        return zpart::kContentsWater;
    case -4:
        return zpart::kContentsSlime;
    case -5:
        return zpart::kContentsLava;
    case -6:
        return zpart::kContentsSky;
    default:
        break;
    }
    // Currents are water; anything else a damaged map holds counts as solid.
    return contents < -6 ? zpart::kContentsWater : zpart::kContentsSolid;
}

uint32_t EffectWorld::fx_point_contents(const zpart::Vec3& point) {
    const auto c = point_hull_contents(hulls_, from_fx(point));
    // A point whose leaf cannot be found is treated as solid.
    return c ? fx_contents_of(*c) : zpart::kContentsSolid;
}

std::optional<zpart::Vec3> EffectWorld::fx_brush_model_origin(int32_t entity) {
    // Rotated entities give no origin, as an offset alone cannot place something on them;
    // decal_project leaves them out too. Comparing as 64-bit keeps a negative number from matching
    // a large unsigned one.
    for (const auto& e : entities_)
        if (static_cast<int64_t>(e.entity) == entity && e.rotated != 1) return to_fx(e.origin);
    return std::nullopt;
}

// Bad edges are skipped and true is still returned, so callers must check the corner count
// themselves. False means only that the face number is out of range.
bool face_polygon(const zformats::BspFile& map, uint64_t face, std::vector<Vec3>& out) {
    out.clear();
    if (face >= map.faces.size()) return false;
    const zformats::BspFace& f = map.faces[face];
    for (uint64_t i = 0; i < f.num_edges; ++i) {
        const uint64_t se = static_cast<uint64_t>(f.first_edge) + i;
        if (se >= map.surf_edges.size()) break;
        const int64_t e = map.surf_edges[se];
        // The sign gives the direction along the edge: 7 takes the first vertex of edge 7, and -7
        // takes its second.
        const uint64_t edge = static_cast<uint64_t>(e >= 0 ? e : -e);
        if (edge >= map.edges.size()) continue;
        const uint32_t v = map.edges[edge].vertices[e >= 0 ? 0 : 1];
        if (v >= map.vertexes.size()) continue;
        out.push_back(map.vertexes[v]);
    }
    return true;
}

const zformats::MipTexture* face_texture(const zformats::BspFile& map, const zformats::BspFace& face) {
    if (face.texinfo >= map.texinfo.size()) return nullptr;
    const auto t = static_cast<std::size_t>(texture_index(map.texinfo[face.texinfo].miptex));
    if (t >= map.textures.size() || !map.textures[t]) return nullptr;
    return &*map.textures[t];
}

namespace {

// A face in the node's plane may lie far from the sphere (a whole floor sits on one node): only the faces
// whose box the sphere reaches are handed on.
bool box_reached(const std::vector<Vec3>& corners, Vec3 centre, float radius) {
    // Needs at least one corner; decal_project checks the count before calling.
    Vec3 lo = corners[0], hi = corners[0];
    for (const Vec3& c : corners)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    float d2 = 0;
    for (int k = 0; k < 3; ++k) {
        // Each axis adds the distance outside the box, or 0 within it. A centre 3 units off in x
        // and 4 in y is 5 away, so a radius of 5 still reaches.
        const float d = centre[k] < lo[k] ? lo[k] - centre[k] : centre[k] > hi[k] ? centre[k] - hi[k] : 0.0f;
        d2 += d * d;
    }
    return !(d2 > radius * radius);
}

} // namespace

// Walks the model's node tree with its own stack and passes on the faces near the sphere. The
// centre is compared with the model's planes as given, with no entity origin taken off, so for a
// brush entity it must already be in model space. An unknown or rotated entity yields nothing.
void EffectWorld::decal_project(int32_t entity, const zpart::Vec3& centre_in, float radius,
                                const zpart::Vec3& direction_in, bool front_only,
                                const zpart::DecalPolygonCallback& visitor) {
    uint64_t submodel = 0;
    if (entity != 0) {
        const BrushEntityBox* found = nullptr;
        for (const auto& e : entities_)
            if (static_cast<int64_t>(e.entity) == entity && e.rotated != 1) {
                found = &e;
                break;
            }
        if (!found) return;
        submodel = found->model;
    }
    if (submodel >= map_.models.size()) return;
    const Vec3 centre = from_fx(centre_in), direction = from_fx(direction_in);
    std::vector<int32_t> stack{map_.models[submodel].head_nodes[0]};
    if (corners_.capacity() < 32) corners_.reserve(32);
    // Each node of a sane tree is looked at once; a looping tree stops after as many visits.
    uint64_t visits = 0;
    while (!stack.empty()) {
        const int32_t top = stack.back();
        // Leaves and damaged nodes are dropped here, before the visit is counted or the plane
        // read.
        if (top < 0 || static_cast<std::size_t>(top) >= map_.nodes.size() ||
            map_.nodes[static_cast<std::size_t>(top)].plane >= map_.planes.size()) {
            stack.pop_back();
            continue;
        }
        if (++visits > map_.nodes.size()) return;
        const zformats::BspNode& node = map_.nodes[static_cast<std::size_t>(top)];
        const zformats::BspPlane& plane = map_.planes[node.plane];
        const float d = dot(plane.normal, centre) - plane.dist;
        // The sphere is wholly in front, so the one child replaces the node on the stack. Faces in
        // this node's plane are out of reach and are not looked at.
        if (d > radius) {
            stack.back() = node.children[0];
            continue;
        }
        if (d < -radius) {
            stack.back() = node.children[1];
            continue;
        }
        for (uint64_t i = 0; i < node.num_faces; ++i) {
            const uint64_t fi = static_cast<uint64_t>(node.first_face) + i;
            if (fi >= map_.faces.size()) continue;
            const zformats::BspFace& face = map_.faces[fi];
            // Sky and liquid take no decals, but a face whose texture is missing still does.
            if (const zformats::MipTexture* tex = face_texture(map_, face))
                if (tex->kind == zformats::TextureKind::Sky || tex->kind == zformats::TextureKind::Liquid)
                    continue;
            if (front_only && face.plane < map_.planes.size()) {
                Vec3 n = map_.planes[face.plane].normal;
                if (face.side != 0) n = n * -1.0f;
                // With unit vectors, a face is kept only if the direction runs within 60 degrees
                // of straight into it, as cos 120 is -0.5.
                if (dot(n, direction) > -0.5f) continue;
            }
            face_polygon(map_, fi, corners_);
            if (corners_.size() <= 2 || !box_reached(corners_, centre, radius)) continue;
            // corners_ and polygon_ are members refilled from face to face to avoid allocations,
            // so the visitor must not start another decal_project on the same object.
            polygon_.clear();
            for (const Vec3& c : corners_) polygon_.push_back(to_fx(c));
            visitor(polygon_);
        }
        // The sphere straddles the plane, so both children are needed; children[1] is on top and
        // goes first.
        stack.back() = node.children[0];
        stack.push_back(node.children[1]);
    }
}

// Finds the face under a trace hit by searching the hit model's faces for one that matches the
// plane and contains the point. Null can mean that no face matched or that the matching face has
// no texture.
const zformats::MipTexture* fx_surface_at(const EffectWorld& world, const zpart::FxTrace& hit) {
    const zformats::BspFile& map = world.map();
    uint64_t submodel = 0;
    Vec3 point = from_fx(hit.end), normal = from_fx(hit.normal);
    if (hit.entity != 0) {
        const BrushEntityBox* e = hit.entity > 0 ? world.entity(static_cast<uint32_t>(hit.entity)) : nullptr;
        if (!e) return nullptr;
        const Vec3 local = brush_to_local(*e, point);
        // brush_to_local takes off the origin, so the normal is rotated as the difference of two
        // points, which cancels it.
        normal = brush_to_local(*e, point + normal) - local;
        point = local;
        submodel = e->model;
    }
    if (submodel >= map.models.size()) return nullptr;
    const zformats::BspModel& model = map.models[submodel];
    if (model.first_face < 0 || model.num_faces <= 0) return nullptr;
    std::vector<Vec3> corners;
    for (int64_t i = 0; i < model.num_faces; ++i) {
        const uint64_t fi = static_cast<uint64_t>(model.first_face) + static_cast<uint64_t>(i);
        if (fi >= map.faces.size()) break;
        const zformats::BspFace& face = map.faces[fi];
        if (face.plane >= map.planes.size()) continue;
        const zformats::BspPlane& plane = map.planes[face.plane];
        const Vec3 n = face.side != 0 ? plane.normal * -1.0f : plane.normal;
        // The face must look within 60 degrees of the hit normal, and the point may lie 0.15 units
        // off its plane. The negated comparisons also refuse NaN.
        if (!(dot(n, normal) >= 0.5f) || !(std::fabs(dot(plane.normal, point) - plane.dist) <= 0.15f))
            continue;
        face_polygon(map, fi, corners);
        // The convex face is split into a fan around corner 0, so 5 corners make 3 triangles and
        // fewer than 3 make none.
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
            // The segment runs one normal length to each side of the point, so it crosses the face
            // despite the distance allowed above.
            if (segment_triangle_hit(point + normal, point - normal, {corners[0], corners[k], corners[k + 1]})
                    .hit)
                return face_texture(map, face);
        }
    }
    return nullptr;
}

// Maps the polygon into decal coordinates and cuts it to the square from 0 to 1. The centre lands
// on (0.5, 0.5), and the result is empty if nothing overlaps. size and aspect must not be zero, as
// both are divided by.
std::vector<DecalVertex> decal_clip_polygon(std::span<const Vec3> vertices, Vec3 centre, Vec3 normal,
                                            float size, float angle, float aspect) {
    const Vec3 up = std::fabs(normal.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    const Vec3 t = normalise(cross(normal, up));
    const Vec3 b = cross(normal, t);
    const float ca = std::cos(angle), sa = std::sin(angle);
    // Dividing by aspect stretches the decal along U. With size 8, aspect 2 and angle 0, a corner
    // 16 units along t has d . U = 8 and u = 8 / 16 + 0.5 = 1.
    const Vec3 U = (t * ca + b * sa) * (1.0f / aspect);
    const Vec3 V = b * ca - t * sa;
    std::vector<DecalVertex> poly;
    poly.reserve(vertices.size() + 4);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        DecalVertex dv;
        const Vec3 d = vertices[i] - centre;
        dv.u = dot(d, U) / (2 * size) + 0.5f;
        dv.v = dot(d, V) / (2 * size) + 0.5f;
        dv.position = vertices[i];
        // For a triangle, each corner starts with full weight on itself, and clipping blends the
        // weights so that per-corner values can be interpolated later. The test keeps further
        // corners from writing past the three weights.
        if (i < 3) dv.weights[i] = 1;
        poly.push_back(dv);
    }
    std::vector<DecalVertex> next;
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
        // Gives the signed distance inside one edge of the square, so a single loop can clip all
        // four sides.
        auto value = [side](const DecalVertex& v) {
            switch (side) {
            case 0:
                return v.u;
            case 1:
                return 1 - v.u;
            case 2:
                return v.v;
            default:
                return 1 - v.v;
            }
        };
        next.clear();
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const DecalVertex& cur = poly[i];
            const DecalVertex& nxt = poly[(i + 1) % poly.size()];
            const float vc = value(cur), vn = value(nxt);
            const bool in_c = vc >= 0, in_n = vn >= 0;
            if (in_c) next.push_back(cur);
            if (in_c != in_n) {
                // One value is below zero and the other is not, so the divisor cannot be zero.
                // With vc = 0.25 and vn = -0.75 the cut is a quarter of the way along.
                const float s = vc / (vc - vn);
                DecalVertex x;
                x.u = cur.u + (nxt.u - cur.u) * s;
                x.v = cur.v + (nxt.v - cur.v) * s;
                x.position = cur.position + (nxt.position - cur.position) * s;
                for (int w = 0; w < 3; ++w)
                    x.weights[w] = cur.weights[w] + (nxt.weights[w] - cur.weights[w]) * s;
                next.push_back(x);
            }
        }
        std::swap(poly, next);
    }
    return poly;
}

// Solves for the barycentric coordinates u and v and the fraction f together. The sign of det is
// not tested, so both sides of the triangle can be hit.
SegmentHit segment_triangle_hit(Vec3 start, Vec3 end, const std::array<Vec3, 3>& tri) {
    const Vec3 e1 = tri[1] - tri[0], e2 = tri[2] - tri[0], d = end - start;
    const Vec3 h = cross(d, e2);
    const float det = dot(e1, h);
    SegmentHit r;
    // A determinant near zero means the segment is parallel to the triangle or the triangle has no
    // area; NaN is refused here as well.
    if (!(std::fabs(det) >= 0.000001f)) return r;
    const Vec3 s = start - tri[0];
    const float u = dot(s, h) / det;
    const Vec3 q = cross(s, e1);
    const float v = dot(d, q) / det;
    const float f = dot(e2, q) / det;
    if (!(u >= 0 && v >= 0 && u + v <= 1 && f >= 0 && f <= 1)) return r;
    r.hit = true;
    r.fraction = f;
    // The normal follows the triangle's winding and is not turned towards the start.
    r.normal = normalise(cross(e1, e2));
    return r;
}

namespace {

// Picks the frame of a group that is showing at the given time; an index past the end uses the
// last group. Intervals are end times within the cycle: with 0.1, 0.2, 0.3 and time 0.75, the
// remainder 0.15 selects frame 1.
const zformats::AliasFrame* frame_at(const zformats::AliasModel& m, uint32_t index, double time) {
    if (m.frames.empty()) return nullptr;
    const auto& group = m.frames[std::min<std::size_t>(index, m.frames.size() - 1)];
    if (group.frames.empty()) return nullptr;
    std::size_t sub = 0;
    if (!group.intervals.empty()) {
        // The lower limit keeps fmod from dividing by zero when the last interval is 0.
        const double period = std::max<double>(group.intervals.back(), 0.001);
        double t = std::fmod(time, period);
        // fmod keeps the sign of the time, so a negative remainder is moved into the cycle.
        if (t < 0) t += period;
        sub = group.intervals.size();
        for (std::size_t j = 0; j < group.intervals.size(); ++j)
            if (group.intervals[j] > t) {
                sub = j;
                break;
            }
        if (sub == group.intervals.size()) sub = 0;
    }
    return &group.frames[std::min(sub, group.frames.size() - 1)];
}

// A vertex a short frame does not hold reads as the packed origin.
std::array<float, 3> packed_of(const zformats::AliasFrame* f, std::size_t i) {
    if (!f || i >= f->verts.size()) return {0, 0, 0};
    const auto& v = f->verts[i];
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

} // namespace

// Returns world-space vertices for kind 0 style poses and, for kind 1, vertices only scaled and
// offset from the packed words. There is one output per model vertex in either case.
std::vector<Vec3> entity_pose_vertices(const zformats::AliasModel& model, const zframe::RenderEntity& pose,
                                       std::span<const uint32_t> packed, double time) {
    std::vector<Vec3> out(model.num_verts);
    if (pose.kind == 1) {
        const Vec3 scale = from_fx(pose.vertex_scale), offset = from_fx(pose.vertex_translation);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The sum is made in 64 bits so a large offset cannot wrap, and an index past the end
            // reads as 0, which puts the vertex at the offset.
            const uint64_t at = static_cast<uint64_t>(pose.vertex_word_offset) + i;
            const uint32_t w = at < packed.size() ? packed[at] : 0;
            // x, y and z sit in the low three bytes and the top byte is ignored: 0x00030201
            // unpacks to (1, 2, 3).
            out[i] = {static_cast<float>(w & 0xFF) * scale.x + offset.x,
                      static_cast<float>((w >> 8) & 0xFF) * scale.y + offset.y,
                      static_cast<float>((w >> 16) & 0xFF) * scale.z + offset.z};
        }
        return out;
    }
    const double clock = static_cast<double>(pose.time_offset) + time;
    const zformats::AliasFrame* a = frame_at(model, pose.previous_frame, clock);
    const zformats::AliasFrame* b = frame_at(model, pose.frame, clock);
    constexpr float kRad = 3.14159265358979323846f / 180.0f;
    // Angles come in degrees as pitch, yaw and roll, and pitch changes sign before the axes are
    // built.
    const float p = -pose.angles[0] * kRad, y = pose.angles[1] * kRad, r = pose.angles[2] * kRad;
    const double sp = std::sin(static_cast<double>(p)), cp = std::cos(static_cast<double>(p));
    const double sy = std::sin(static_cast<double>(y)), cy = std::cos(static_cast<double>(y));
    const double sr = std::sin(static_cast<double>(r)), cr = std::cos(static_cast<double>(r));
    const Vec3 forward{static_cast<float>(cp * cy), static_cast<float>(cp * sy), static_cast<float>(-sp)};
    const Vec3 right{static_cast<float>(-sr * sp * cy + cr * sy), static_cast<float>(-sr * sp * sy - cr * cy),
                     static_cast<float>(-sr * cp)};
    const Vec3 up{static_cast<float>(cr * sp * cy + sr * sy), static_cast<float>(cr * sp * sy - sr * cy),
                  static_cast<float>(cr * cp)};
    const Vec3 origin = from_fx(pose.origin);
    const float blend = pose.frame_blend;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto pa = packed_of(a, i), pb = packed_of(b, i);
        Vec3 m;
        // Blends in packed units, then scales. Packed values 100 and 110 at blend 0.5 give 105,
        // and with scale 0.5 and translate -20 that is 32.5.
        for (int c = 0; c < 3; ++c)
            m[c] = (pa[static_cast<std::size_t>(c)] +
                    (pb[static_cast<std::size_t>(c)] - pa[static_cast<std::size_t>(c)]) * blend) *
                       model.scale[c] +
                   model.translate[c];
        // Model y points left, so right is subtracted, as in brush_direction_to_world.
        out[i] = origin + forward * m.x - right * m.y + up * m.z;
    }
    return out;
}

} // namespace zorva::impacts
