/*
 * Answers line and point questions against the map by descending its plane trees, the world first
 * and then the listed movers. A point query walks from a head node to a leaf, whose negative
 * number is the contents; a line query hands the same kind of tree to hull_recursive_check. Movers
 * share the world's node and plane tables, so a query enters at the mover's own head node with its
 * origin subtracted, and a line's end is moved back afterwards. Nothing is stored between calls.
 */
#include "src/debris/collision.h"

#include "src/debris/math/vec.h"

#include "zformats/contents.h"
#include "zworld/trace.h"

#include <algorithm>

namespace zorva::debris {

int32_t hull_walk(std::span<const zworld::ClipNode> nodes, std::span<const zworld::Plane> planes,
                  int32_t first, Vec3 p) {
    // A tree visits each node at most once on the way to a leaf; more steps than nodes means a cycle.
    std::size_t steps = nodes.size() + 1;
    int32_t node = first;
    while (node >= 0) {
        if (steps-- == 0 || static_cast<std::size_t>(node) >= nodes.size()) return zformats::kContentsSolid;
        const zworld::ClipNode& c = nodes[static_cast<std::size_t>(node)];
        if (c.plane >= planes.size()) return zformats::kContentsSolid;
        const zworld::Plane& pl = planes[c.plane];
        float d;
        if (pl.type >= 0 && pl.type <= 2) {
            d = p[pl.type] - pl.dist;
        } else {
            // The sum is formed in double and rounded to float once, at the end.
            d = static_cast<float>(static_cast<double>(pl.normal.x) * p.x +
                                   static_cast<double>(pl.normal.y) * p.y +
                                   static_cast<double>(pl.normal.z) * p.z - pl.dist);
        }
        // A point exactly on the plane, d == 0, goes to child 0.
        node = c.children[d < 0 ? 1 : 0];
    }
    return node;
}

namespace {

// A model number past the table falls back to node 0.
int32_t first_node(const zworld::HullModel& h, uint64_t model) {
    return model < h.submodels.size() ? h.submodels[static_cast<std::size_t>(model)].head_nodes[0] : 0;
}

zworld::Trace point_trace(const zworld::HullModel& h, int32_t first, Vec3 start, Vec3 end) {
    zworld::Hull hull;
    hull.clip_nodes = h.hull0_nodes;
    hull.planes = h.planes;
    hull.first_clip_node = first;
    zworld::Trace t = zworld::trace_new(end);
    zworld::hull_recursive_check(hull, first, 0, 1, start, end, t);
    return t;
}

bool in_box(Vec3 p, const DebrisMover& m) {
    return m.mins.x <= p.x && p.x <= m.maxs.x && m.mins.y <= p.y && p.y <= m.maxs.y && m.mins.z <= p.z &&
           p.z <= m.maxs.z;
}

} // namespace

DebrisTrace DebrisCollision::debris_trace(Vec3 start, Vec3 end) const {
    DebrisTrace out;
    out.end = end;
    if (!hulls) return out;
    const zworld::Trace w = point_trace(*hulls, first_node(*hulls, 0), start, end);
    // A start inside the world's solid gives fraction 0, no movement and an upward normal.
    if (w.allsolid || w.startsolid) return {0, start, {0, 0, 1}};
    out = {w.fraction, w.endpos, w.plane_normal};
    if (out.fraction == 0) return out;
    const Vec3 lo{std::min(start.x, end.x), std::min(start.y, end.y), std::min(start.z, end.z)};
    const Vec3 hi{std::max(start.x, end.x), std::max(start.y, end.y), std::max(start.z, end.z)};
    for (const DebrisMover& m : movers) {
        if (!(m.maxs.x >= lo.x && hi.x >= m.mins.x && m.maxs.y >= lo.y && hi.y >= m.mins.y &&
              m.maxs.z >= lo.z && hi.z >= m.mins.z))
            continue;
        // With a mover raised to z 64, a start at z 100 is tested at z 36.
        const zworld::Trace t =
            point_trace(*hulls, first_node(*hulls, m.model), start - m.origin, end - m.origin);
        // A line that begins inside a mover ignores that mover, whereas the world above stops it.
        if (t.allsolid || t.startsolid) continue;
        // Strictly less: on a tie the world, or the earlier mover, keeps the hit. Translation
        // leaves the normal unchanged.
        if (t.fraction < out.fraction) out = {t.fraction, t.endpos + m.origin, t.plane_normal};
    }
    return out;
}

bool DebrisCollision::debris_point_solid(Vec3 p) const {
    return debris_point_solid(p, debris_world_contents(p));
}

int32_t DebrisCollision::debris_world_contents(Vec3 p) const {
    return hulls ? hull_walk(hulls->hull0_nodes, hulls->planes, 0, p) : 0;
}

bool DebrisCollision::debris_liquid(int32_t c) {
    return c == zformats::kContentsWater || c == zformats::kContentsSlime || c == zformats::kContentsLava;
}

bool DebrisCollision::debris_point_solid(Vec3 p, int32_t world_contents) const {
    if (!hulls) return false;
    if (world_contents == zformats::kContentsSolid) return true;
    for (const DebrisMover& m : movers) {
        // The box test, edges included, spares a tree walk for movers that can't hold the point.
        if (!in_box(p, m)) continue;
        if (hull_walk(hulls->hull0_nodes, hulls->planes, first_node(*hulls, m.model), p - m.origin) ==
            zformats::kContentsSolid)
            return true;
    }
    return false;
}

bool DebrisCollision::debris_point_contents(Vec3 p) const {
    return hulls && debris_liquid(debris_world_contents(p));
}

} // namespace zorva::debris
