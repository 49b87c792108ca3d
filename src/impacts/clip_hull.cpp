/*
 * Turns a clip hull's node tree into drawable polygons. hull_faces_walk visits the nodes while a
 * stack of planes describes the current region, and plane_square_build cuts a square on the node's
 * plane to that region. hull_face_filter then follows each piece down both subtrees and stores it
 * in the walk if it separates solid from non-solid. Walk and filter draw on one shared budget, so
 * a damaged tree ends with fewer faces instead of running on.
 */
#include "src/impacts/clip_hull.h"

#include "src/debris/math/vec.h"

#include <algorithm>
#include <cmath>

namespace zorva::impacts {

namespace {

constexpr float kOnPlane = 0.002f;

float distance(const HullPlane& p, Vec3 v) {
    return dot(p.normal, v) - p.dist;
}

// Describes the same plane with its sides swapped, so polygon_clip_plane keeps what it would
// otherwise cut away.
HullPlane negated(const HullPlane& p) {
    return {p.normal * -1.0f, -p.dist};
}

// Negative indices are leaf contents, not nodes. The plane index is checked here too, so callers
// may index both arrays once this returns true.
bool valid_node(const HullFaceWalk& w, int32_t k) {
    return k >= 0 && static_cast<std::size_t>(k) < w.clip_nodes.size() &&
           w.clip_nodes[static_cast<std::size_t>(k)].plane < w.planes.size();
}

} // namespace

std::array<HullPlane, 6> box_planes_build(const Vec3& mins, const Vec3& maxs) {
    return {{{{1, 0, 0}, maxs.x},
             {{-1, 0, 0}, -mins.x},
             {{0, 1, 0}, maxs.y},
             {{0, -1, 0}, -mins.y},
             {{0, 0, 1}, maxs.z},
             {{0, 0, -1}, -mins.z}}};
}

// Walks the edges from the last corner round, keeping inside corners and adding a point where an
// edge crosses. A crossing needs the ends beyond the tolerance on opposite sides, so da - db is
// never near zero. With da = -3 and db = 1 the new point lies 0.75 of the way from a to b.
Polygon polygon_clip_plane(const Polygon& poly, const HullPlane& plane) {
    Polygon out;
    if (poly.empty()) return out;
    out.reserve(poly.size() + 1);
    Vec3 a = poly.back();
    float da = distance(plane, a);
    for (const Vec3& b : poly) {
        const float db = distance(plane, b);
        if ((da < -kOnPlane && db > kOnPlane) || (da > kOnPlane && db < -kOnPlane))
            out.push_back(a + (b - a) * (da / (da - db)));
        if (db <= kOnPlane) out.push_back(b);
        a = b;
        da = db;
    }
    return out;
}

Polygon plane_square_build(const HullPlane& plane, const Vec3& c, float s, std::span<const HullPlane> clips) {
    const float h = length(plane.normal);
    // Written as a negated comparison so that a NaN length is refused along with a tiny one.
    if (!(h >= kOnPlane) || !std::isfinite(h) || !std::isfinite(plane.dist)) return {};
    const Vec3 l = plane.normal * (1 / h);
    // The reference axis must not be nearly parallel to the normal, or the cross product would
    // have almost no length to normalise.
    const Vec3 ref = std::fabs(l.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
    const Vec3 t = normalise(cross(l, ref));
    // Moves the centre onto the plane along the unit normal. Normal (0,0,2) with dist 20 and
    // centre (5,0,3) gives (5,0,10).
    const Vec3 f = c + l * (plane.dist / h - dot(l, c));
    const Vec3 g = t * s, b = cross(l, g);
    Polygon poly{f + g + b, f - g + b, f - g - b, f + g - b};
    for (const HullPlane& clip : clips) {
        poly = polygon_clip_plane(poly, clip);
        if (poly.size() <= 2) break;
    }
    return poly;
}

// Every plane on the stack bounds the region as n . p <= d, and the stack is restored before
// returning. The caller starts it with 6 box planes, so the size limit lets 122 levels of nodes
// through.
void hull_faces_walk(HullFaceWalk& w, int32_t k, std::vector<HullPlane>& stack) {
    if (w.budget == 0 || stack.size() > kHullRegionPlanes - 1 || !valid_node(w, k)) return;
    --w.budget;
    const zworld::ClipNode node = w.clip_nodes[static_cast<std::size_t>(k)];
    const HullPlane plane = w.planes[node.plane];
    Polygon poly = plane_square_build(plane, w.centre, w.half_size, stack);
    if (poly.size() > 2)
        hull_face_filter(w, std::move(poly), node.children[0], node.children[1], plane.normal, 0);
    // children[0] is the front side, so its region needs the negated plane; children[1] takes the
    // plane as it is.
    stack.push_back(negated(plane));
    hull_faces_walk(w, node.children[0], stack);
    stack.back() = plane;
    hull_faces_walk(w, node.children[1], stack);
    stack.pop_back();
}

// f and b are the subtrees on the two sides of the polygon, with m pointing to the f side. f is
// followed to a leaf first, then b, and a split sends both pieces on with the other cursor
// unchanged.
void hull_face_filter(HullFaceWalk& w, Polygon poly, int32_t f, int32_t b, const Vec3& m, uint32_t depth) {
    if (poly.size() < 3 || depth > 127 || w.budget == 0) return;
    for (;;) {
        const uint64_t before = w.budget;
        if (w.budget > 0) --w.budget;
        const bool front = f >= 0;
        const int32_t o = front ? f : b;
        if (!valid_node(w, o)) break;
        const zworld::ClipNode node = w.clip_nodes[static_cast<std::size_t>(o)];
        const HullPlane& plane = w.planes[node.plane];
        float hi = -INFINITY, lo = INFINITY;
        for (const Vec3& v : poly) {
            const float d = distance(plane, v);
            hi = std::max(hi, d);
            lo = std::min(lo, d);
        }
        int32_t next;
        // The polygon lies in this node's plane, so distance cannot choose a child. Facing does:
        // the f side takes children[0] when the plane normal agrees with m, and the b side takes
        // children[1].
        if (lo >= -kOnPlane && hi <= kOnPlane) {
            const float agree = dot(plane.normal, m);
            next = (front ? agree < 0 : agree > 0) ? node.children[1] : node.children[0];
        } else if (lo >= -kOnPlane) {
            next = node.children[0];
        } else if (hi <= kOnPlane) {
            next = node.children[1];
        } else {
            Polygon in_front = polygon_clip_plane(poly, negated(plane));
            Polygon behind = polygon_clip_plane(poly, plane);
            if (front) {
                hull_face_filter(w, std::move(in_front), node.children[0], b, m, depth + 1);
                hull_face_filter(w, std::move(behind), node.children[1], b, m, depth + 1);
            } else {
                hull_face_filter(w, std::move(in_front), f, node.children[0], m, depth + 1);
                hull_face_filter(w, std::move(behind), f, node.children[1], m, depth + 1);
            }
            return;
        }
        (front ? f : b) = next;
        // Running out of budget or depth drops the polygon, since its sides are not yet known.
        if (before <= 1 || depth > 126) return;
        ++depth;
    }
    // Both cursors must have reached leaves, and exactly one of them must be solid (-2).
    if (f < 0 && b < 0 && ((f == -2) != (b == -2))) w.faces.push_back(std::move(poly));
}

uint32_t clip_hull_index(const zcore::CvarRegistry& cvars) {
    const float v = zcore::cvar_value(cvars, "r_showclip").value_or(0.0f);
    // NaN and negative values give 0, and fractions are cut off: 0.5 gives 0 and 1.7 gives 1.
    if (!(v > 0)) return 0;
    return v >= 2 ? 2 : static_cast<uint32_t>(v);
}

ClipHullFaces clip_hull_faces_build(const zformats::BspFile& map, const zworld::HullModel& hulls,
                                    uint32_t hull) {
    ClipHullFaces out;
    out.hull = hull;
    if ((hull != 1 && hull != 2) || hulls.submodels.empty()) return out;
    const zworld::SubModel& world = hulls.submodels[0];
    const Vec3 extent = hull == 1 ? Vec3{16, 16, 32} : Vec3{32, 32, 64};
    // Hull 1 grows the world box by (32,32,48), so faces pushed out by the hull's size still fit
    // inside the starting region.
    const Vec3 grow = extent + Vec3{16, 16, 16};
    const Vec3 mins = world.mins - grow, maxs = world.maxs + grow;
    HullFaceWalk walk;
    walk.planes.reserve(hulls.planes.size());
    for (const auto& p : hulls.planes) walk.planes.push_back({p.normal, p.dist});
    walk.clip_nodes = hulls.clip_nodes;
    walk.centre = (mins + maxs) * 0.5f;
    walk.half_size = std::max(length(maxs - mins), 1.0f);
    const auto box = box_planes_build(mins, maxs);
    std::vector<HullPlane> stack(box.begin(), box.end());
    hull_faces_walk(walk, world.head_nodes[hull], stack);
    out.faces = std::move(walk.faces);
    if (map.brush_list) {
        for (const auto& model : *map.brush_list) {
            if (model.model != 0) continue;
            for (const auto& brush : model.brushes) {
                if (brush.contents != -8) continue;
                std::vector<HullPlane> planes;
                for (const auto& p : brush.planes) planes.push_back({{p[0], p[1], p[2]}, p[3]});
                const Vec3 centre = (brush.mins + brush.maxs) * 0.5f;
                const float half = std::max(length(brush.maxs - brush.mins), 1.0f);
                for (const HullPlane& p : planes) {
                    // The list of clips includes p itself, which does no harm: the square lies on
                    // p, within the tolerance that counts as inside.
                    Polygon poly = plane_square_build(p, centre, half, planes);
                    if (poly.size() > 2) out.faces.push_back(std::move(poly));
                }
            }
        }
    }
    return out;
}

} // namespace zorva::impacts
