/*
 * Turns a parsed map into flat node and plane arrays, then answers point, line and box queries by
 * walking them as binary trees. Clip nodes end in negative contents values, while node_children
 * keeps the map's leaf references for the walks that need to know which leaf was reached. A Hull
 * only borrows spans from its HullModel, so the model must outlive it. Indices are checked during
 * the walks instead of at build time, and each walk carries a step or node budget so a looping
 * graph still ends.
 */
#include "zworld/hull.h"

#include "zworld/vec.h"

#include <algorithm>

namespace zworld {

namespace {

// The extra step lets a walk through every node still read the value it ends on. The cap bounds
// the walk on large maps.
uint32_t walk_limit(size_t nodes) {
    return static_cast<uint32_t>(std::min<size_t>(nodes + 1, kMaxWalkDepth));
}

// Node visits left for one trace; a tree visits every node at most once, so running out means a loop.
struct TraceWalk {
    // Passed by reference through the recursion, so both halves of a split segment draw on the
    // same count; depth separately bounds the stack.
    uint64_t budget = 0;
};

// Traces the part of a move from p1 to p2, where p1f and p2f are those points' fractions of the
// whole move. True means the caller may go on to the far side of its split; false means the trace
// is finished and the recursion unwinds without touching it again.
bool recursive_check(const Hull& hull, int32_t num, float p1f, float p2f, Vec3 p1, Vec3 p2, Trace& trace,
                     TraceWalk& walk, uint32_t depth) {
    if (depth >= kMaxWalkDepth) {
        trace.startsolid = true;
        return true;
    }
    const ClipNode* node = nullptr;
    const Plane* plane = nullptr;
    float t1 = 0, t2 = 0;
    for (;;) {
        // The segment lies wholly in one leaf. Any leaf that is not solid clears allsolid, which
        // later tells a real impact from a move that never left solid.
        if (num < 0) {
            if (num == kContentsSolid) {
                trace.startsolid = true;
            } else {
                trace.allsolid = false;
                if (num == kContentsEmpty)
                    trace.inopen = true;
                else
                    trace.inwater = true;
            }
            return true;
        }
        if (walk.budget == 0 || static_cast<size_t>(num) >= hull.clip_nodes.size()) {
            trace.startsolid = true;
            return true;
        }
        --walk.budget;
        node = &hull.clip_nodes[static_cast<size_t>(num)];
        if (node->plane >= hull.planes.size()) {
            trace.startsolid = true;
            return true;
        }
        plane = &hull.planes[node->plane];
        t1 = plane_distance(*plane, p1);
        t2 = plane_distance(*plane, p2);
        // With both ends on one side the loop descends without recursing, so depth grows only at
        // real splits. A distance of exactly 0 counts as front.
        if (t1 >= 0 && t2 >= 0) {
            num = node->children[0];
        } else if (t1 < 0 && t2 < 0) {
            num = node->children[1];
        } else {
            break;
        }
    }

    // Places the split kDistEpsilon short of the plane on the near side, so the end position does
    // not rest on the surface. From 10 in front to 10 behind, frac is (10 - 0.03125) / 20, about
    // 0.498. A start closer than the epsilon gives a negative value, which is clamped to 0.
    float frac = t1 < 0 ? (t1 + kDistEpsilon) / (t1 - t2) : (t1 - kDistEpsilon) / (t1 - t2);
    // A NaN from a damaged plane counts as no progress.
    if (!(frac >= 0.0f)) frac = 0.0f;
    if (frac > 1.0f) frac = 1.0f;
    float midf = p1f + (p2f - p1f) * frac;
    Vec3 mid = vma(p1, frac, vsub(p2, p1));
    int side = t1 < 0 ? 1 : 0;

    // The near half goes first so that the earliest impact along the move is the one recorded.
    if (!recursive_check(hull, node->children[static_cast<size_t>(side)], p1f, midf, p1, mid, trace, walk,
                         depth + 1))
        return false;
    // Only a solid far side at the split point makes this plane an impact; otherwise the trace
    // goes on from there.
    if (hull_point_contents(hull, node->children[static_cast<size_t>(1 - side)], mid) != kContentsSolid)
        return recursive_check(hull, node->children[static_cast<size_t>(1 - side)], midf, p2f, mid, p2, trace,
                               walk, depth + 1);
    // Nothing open has been seen yet, so there is no surface to report and allsolid stays set for
    // the caller.
    if (trace.allsolid) return false;

    // The reported plane must face the side the move came from, so a hit from behind negates both
    // normal and distance.
    if (side == 0) {
        trace.plane_normal = plane->normal;
        trace.plane_dist = plane->dist;
    } else {
        trace.plane_normal = vscale(plane->normal, -1.0f);
        trace.plane_dist = -plane->dist;
    }
    // The split point may still test solid when walked from the hull's first node. Back off by a
    // tenth of this segment at a time, which ends after about ten tries.
    while (hull_point_contents(hull, hull.first_clip_node, mid) == kContentsSolid) {
        frac -= 0.1f;
        if (frac < 0) break;
        midf = p1f + (p2f - p1f) * frac;
        mid = vma(p1, frac, vsub(p2, p1));
    }
    trace.fraction = midf;
    trace.endpos = mid;
    return false;
}

// Appends the leaves the box reaches, numbered from leaf - 1 to match visibility bits. The front
// child is visited by recursion and the back child by the loop; budget is shared across branches,
// while depth belongs to each path.
void touched_leafs(const HullModel& model, int32_t node, Vec3 mins, Vec3 maxs, std::vector<uint32_t>& out,
                   size_t limit, uint64_t& budget, uint32_t depth) {
    for (;;) {
        if (out.size() >= limit) return;
        if (node < 0) {
            // Widened first because negating the lowest int32 would overflow. Node -3 is leaf 2
            // and is stored as 1; leaf 0 is skipped.
            int64_t leaf = -1 - static_cast<int64_t>(node);
            if (leaf == 0 || static_cast<uint64_t>(leaf) >= model.leaf_contents.size()) return;
            if (model.leaf_contents[static_cast<size_t>(leaf)] == kContentsSolid) return;
            out.push_back(static_cast<uint32_t>(leaf - 1));
            return;
        }
        if (static_cast<size_t>(node) >= model.node_children.size() || budget == 0 || depth >= kMaxWalkDepth)
            return;
        --budget;
        ++depth;
        uint32_t pi = static_cast<size_t>(node) < model.hull0_nodes.size()
                          ? model.hull0_nodes[static_cast<size_t>(node)].plane
                          : UINT32_MAX;
        // A node without a valid plane leads nowhere.
        if (pi >= model.planes.size()) return;
        int sides = box_on_plane_side(mins, maxs, model.planes[pi]);
        const auto& ch = model.node_children[static_cast<size_t>(node)];
        if (sides & 1) touched_leafs(model, ch[0], mins, maxs, out, limit, budget, depth);
        if (!(sides & 2)) return;
        node = ch[1];
    }
}

// Descends like touched_leafs but stops at the first leaf whose bit is set in row, so no list is
// needed.
bool box_visible(const HullModel& model, int32_t node, Vec3 mins, Vec3 maxs, std::span<const uint8_t> row,
                 uint64_t& budget, uint32_t depth) {
    while (node >= 0) {
        if (static_cast<size_t>(node) >= model.node_children.size() || budget == 0 || depth >= kMaxWalkDepth)
            return false;
        --budget;
        ++depth;
        uint32_t pi = static_cast<size_t>(node) < model.hull0_nodes.size()
                          ? model.hull0_nodes[static_cast<size_t>(node)].plane
                          : UINT32_MAX;
        if (pi >= model.planes.size()) return false;
        int sides = box_on_plane_side(mins, maxs, model.planes[pi]);
        const auto& ch = model.node_children[static_cast<size_t>(node)];
        if ((sides & 1) && box_visible(model, ch[0], mins, maxs, row, budget, depth)) return true;
        if (sides < 2) return false;
        node = ch[1];
    }
    int64_t leaf = -1 - static_cast<int64_t>(node);
    if (leaf == 0 || static_cast<uint64_t>(leaf) >= model.leaf_contents.size()) return false;
    if (model.leaf_contents[static_cast<size_t>(leaf)] == kContentsSolid) return false;
    // Leaf 10 uses bit 9, which is bit 1 of byte 1. A row too short to hold the bit counts as not
    // visible.
    uint64_t bit = static_cast<uint64_t>(leaf - 1);
    if ((bit >> 3) >= row.size()) return false;
    return (row[static_cast<size_t>(bit >> 3)] >> (bit & 7)) & 1;
}

} // namespace

// For axis types the normal is not read, so the type must agree with a normal pointing along the
// positive axis.
float plane_distance(const Plane& plane, Vec3 p) {
    if (plane.type >= 0 && plane.type < 3) return p[plane.type] - plane.dist;
    return vdot_minus_d(plane.normal, p, plane.dist);
}

// Axial planes need only one coordinate: with dist 10, a box starting at 10 is front only and one
// ending at 10 is back only.
int box_on_plane_side(Vec3 mins, Vec3 maxs, const Plane& plane) {
    if (plane.type >= 0 && plane.type < 3) {
        if (plane.dist <= mins[plane.type]) return 1;
        if (plane.dist >= maxs[plane.type]) return 2;
        return 3;
    }
    // For a general plane, a is the projection of the corner farthest along the normal and b of
    // the nearest, so two sums stand in for eight corners.
    float a = 0, b = 0;
    for (int i = 0; i < 3; ++i) {
        float n = plane.normal[i];
        a += n * (n >= 0 ? maxs[i] : mins[i]);
        b += n * (n >= 0 ? mins[i] : maxs[i]);
    }
    return (a >= plane.dist ? 1 : 0) + (b < plane.dist ? 2 : 0);
}

HullModel model_build_hulls(const zformats::BspFile& map) {
    HullModel m;
    m.planes.reserve(map.planes.size());
    for (const auto& p : map.planes) m.planes.push_back({p.normal, p.dist, p.axis_type});

    m.hull0_nodes.reserve(map.nodes.size());
    m.node_children.reserve(map.nodes.size());
    for (const auto& n : map.nodes) {
        ClipNode c;
        c.plane = n.plane;
        for (size_t i = 0; i < 2; ++i) {
            int32_t ch = n.children[i];
            if (ch >= 0) {
                c.children[i] = ch;
            } else {
                // Leaf references become contents here so hull 0 can be walked by the same code as
                // the clip hulls. A leaf out of range becomes solid.
                uint64_t leaf = static_cast<uint64_t>(-1 - static_cast<int64_t>(ch));
                c.children[i] = leaf < map.leafs.size() ? map.leafs[leaf].contents : kContentsSolid;
            }
        }
        m.hull0_nodes.push_back(c);
        m.node_children.push_back(n.children);
    }
    m.clip_nodes.reserve(map.clipnodes.size());
    for (const auto& c : map.clipnodes) m.clip_nodes.push_back({c.children, c.plane});
    m.leaf_contents.reserve(map.leafs.size());
    for (const auto& l : map.leafs) m.leaf_contents.push_back(l.contents);

    m.submodels.reserve(map.models.size());
    for (const auto& s : map.models) {
        SubModel sm;
        sm.head_nodes = s.head_nodes;
        sm.origin = s.origin;
        // Bounds grow by one unit on each side.
        sm.mins = vsub(s.mins, {1, 1, 1});
        sm.maxs = vadd(s.maxs, {1, 1, 1});
        m.submodels.push_back(sm);
    }

    if (map.brush_list) {
        size_t count = m.submodels.size();
        // The cap stops one huge model number from sizing the tree list. With 3 submodels and a
        // brush entry for model 7, count becomes 8 and unlisted models get empty trees.
        size_t cap = std::max<size_t>(count, kMaxBrushTreeModels);
        for (const auto& bm : *map.brush_list)
            if (bm.model >= 0 && static_cast<size_t>(bm.model) < cap)
                count = std::max(count, static_cast<size_t>(bm.model) + 1);
        std::vector<BrushTree> trees(count);
        // If a model number appears twice, the later entry replaces the earlier tree.
        for (const auto& bm : *map.brush_list)
            if (bm.model >= 0 && static_cast<size_t>(bm.model) < count)
                trees[static_cast<size_t>(bm.model)] = brush_tree_new(bm.brushes);
        m.brush_trees = std::move(trees);
    }
    return m;
}

// A hull number outside 0 to 2 is clamped, and an unknown submodel starts at node 0.
Hull model_hull(const HullModel& model, uint64_t submodel, int hull) {
    Hull h;
    h.planes = model.planes;
    int index = std::clamp(hull, 0, 2);
    h.clip_nodes = index == 0 ? std::span<const ClipNode>(model.hull0_nodes)
                              : std::span<const ClipNode>(model.clip_nodes);
    h.first_clip_node =
        submodel < model.submodels.size()
            ? model.submodels[static_cast<size_t>(submodel)].head_nodes[static_cast<size_t>(index)]
            : 0;
    h.clip_mins = kHullMins[static_cast<size_t>(index)];
    h.clip_maxs = kHullMaxs[static_cast<size_t>(index)];
    return h;
}

// Returns a negative contents value; a negative node is already the answer and comes back
// unchanged. A point exactly on a plane goes to the front child.
int32_t hull_point_contents(const Hull& hull, int32_t node, Vec3 p) {
    uint32_t steps = walk_limit(hull.clip_nodes.size());
    while (node >= 0) {
        if (steps-- == 0 || static_cast<size_t>(node) >= hull.clip_nodes.size()) return kContentsSolid;
        const ClipNode& c = hull.clip_nodes[static_cast<size_t>(node)];
        if (c.plane >= hull.planes.size()) return kContentsSolid;
        node = plane_distance(hull.planes[c.plane], p) < 0 ? c.children[1] : c.children[0];
    }
    return node;
}

// Starts a fresh budget for each call. The trace must arrive with allsolid set, since the walk
// only ever clears it.
bool hull_recursive_check(const Hull& hull, int32_t num, float p1f, float p2f, Vec3 p1, Vec3 p2,
                          Trace& trace) {
    TraceWalk walk{hull.clip_nodes.size() + 1};
    return recursive_check(hull, num, p1f, p2f, p1, p2, trace, walk, 0);
}

// If nothing is hit, fraction and endpos keep what trace_new(end) gave them.
Trace hull_trace_line(const Hull& hull, Vec3 start, Vec3 end) {
    Trace t = trace_new(end);
    hull_recursive_check(hull, hull.first_clip_node, 0.0f, 1.0f, start, end, t);
    return t;
}

void hull_touched_leafs(const HullModel& model, int32_t node, Vec3 mins, Vec3 maxs,
                        std::vector<uint32_t>& out, size_t limit) {
    // One budget covers the whole query, so branches of a looping graph cannot each start over.
    uint64_t budget = model.node_children.size() + 1;
    touched_leafs(model, node, mins, maxs, out, limit, budget, 0);
}

bool hull_box_visible(const HullModel& model, int32_t node, Vec3 mins, Vec3 maxs,
                      std::span<const uint8_t> row) {
    uint64_t budget = model.node_children.size() + 1;
    return box_visible(model, node, mins, maxs, row, budget, 0);
}

} // namespace zworld
