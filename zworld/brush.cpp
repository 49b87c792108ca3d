/*
 * Moves a box through a set of convex brushes and reports the first solid one it meets.
 * brush_tree_new copies brushes and planes into flat arrays, and brush_tree_build then reorders
 * the brushes in place so that each leaf is a contiguous range; planes stay put, since every brush
 * carries its own first_plane. brush_trace walks the tree and lets brush_clip_box shorten one
 * shared Trace, so the nearest hit wins whatever the visiting order. world_trace_model wraps this
 * for a model placed at an origin.
 */
#include "zworld/brush.h"

#include "zworld/hull.h"
#include "zworld/vec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

namespace zworld {

namespace {

// Keys in the IEEE 754 total order as signed integers.
int32_t total_order_key(float f) {
    int32_t k = std::bit_cast<int32_t>(f);
    // For a negative float the shift yields all ones, so the low 31 bits flip and larger
    // magnitudes sort lower; positive values pass unchanged. Even a NaN gets a fixed place, which
    // keeps the comparison in nth_element a valid ordering.
    return k ^ ((k >> 31) & 0x7FFFFFFF);
}

bool boxes_meet(Vec3 amins, Vec3 amaxs, Vec3 bmins, Vec3 bmaxs) {
    return amins.x <= bmaxs.x && amins.y <= bmaxs.y && amins.z <= bmaxs.z && amaxs.x >= bmins.x &&
           amaxs.y >= bmins.y && amaxs.z >= bmins.z;
}

Trace fresh_brush_trace(Vec3 end) {
    Trace t = trace_new(end);
    t.allsolid = false;
    return t;
}

} // namespace

BrushTree brush_tree_new(std::span<const zformats::BrushListBrush> brushes) {
    BrushTree tree;
    tree.brushes.reserve(brushes.size());
    for (const auto& b : brushes) {
        CollisionBrush cb;
        cb.mins = {b.mins.x, b.mins.y, b.mins.z};
        cb.maxs = {b.maxs.x, b.maxs.y, b.maxs.z};
        cb.contents = b.contents;
        cb.first_plane = static_cast<uint32_t>(tree.planes.size());
        size_t n = std::min<size_t>(b.planes.size(), std::numeric_limits<uint16_t>::max());
        cb.plane_count = static_cast<uint16_t>(n);
        for (size_t i = 0; i < n; ++i)
            tree.planes.push_back({{b.planes[i][0], b.planes[i][1], b.planes[i][2]}, b.planes[i][3]});
        tree.brushes.push_back(cb);
    }
    // Splitting only above four brushes leaves at least two in each half, so the node count stays
    // below this and the vector does not grow during the build.
    tree.nodes.reserve(tree.brushes.size() * 2);
    if (!tree.brushes.empty())
        brush_tree_build(tree.brushes, 0, static_cast<uint32_t>(tree.brushes.size()), tree.nodes);
    return tree;
}

uint32_t brush_tree_build(std::span<CollisionBrush> brushes, uint32_t start, uint32_t end,
                          std::vector<BrushNode>& nodes) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vec3 mins{inf, inf, inf}, maxs{-inf, -inf, -inf};
    Vec3 cmin{inf, inf, inf}, cmax{-inf, -inf, -inf};
    for (uint32_t i = start; i < end; ++i) {
        const CollisionBrush& b = brushes[i];
        for (int a = 0; a < 3; ++a) {
            if (b.mins[a] < mins[a]) mins[a] = b.mins[a];
            if (b.maxs[a] > maxs[a]) maxs[a] = b.maxs[a];
            float c = (b.mins[a] + b.maxs[a]) * 0.5f;
            if (c < cmin[a]) cmin[a] = c;
            if (c > cmax[a]) cmax[a] = c;
        }
    }
    uint32_t n = end - start;
    // A leaf has a nonzero count and its first is a brush index; an inner node has count 0 and its
    // first and second are node indices.
    if (n <= 4) {
        nodes.push_back({mins, maxs, start, n, 0});
        return static_cast<uint32_t>(nodes.size() - 1);
    }
    Vec3 ext = vsub(cmax, cmin);
    int axis = (ext.x >= ext.y && ext.x >= ext.z) ? 0 : (ext.y >= ext.z ? 1 : 2);
    // Splitting by count, not by position, keeps the tree balanced even when all centres coincide:
    // 5 brushes give 2 and 3.
    uint32_t half = n / 2;
    auto first = brushes.begin() + start;
    std::nth_element(first, first + half, brushes.begin() + end,
                     [axis](const CollisionBrush& a, const CollisionBrush& b) {
                         return total_order_key(a.mins[axis] + a.maxs[axis]) <
                                total_order_key(b.mins[axis] + b.maxs[axis]);
                     });
    // The parent goes in before its children, which puts the root at index 0, where brush_trace
    // starts. The children are filled in by index because the recursion may reallocate the vector.
    nodes.push_back({mins, maxs, 0, 0, 0});
    uint32_t index = static_cast<uint32_t>(nodes.size() - 1);
    uint32_t a = brush_tree_build(brushes, start, start + half, nodes);
    uint32_t b = brush_tree_build(brushes, start + half, end, nodes);
    nodes[index].first = a;
    nodes[index].second = b;
    return index;
}

void brush_clip_box(const CollisionBrush& brush, std::span<const BrushPlane> planes, Vec3 start, Vec3 mins,
                    Vec3 maxs, Vec3 end, Trace& trace) {
    float enter = -1.0f, leave = 1.0f;
    bool startout = false, getout = false, have_clip = false;
    BrushPlane clip{};
    const BrushPlane bounds[6] = {
        {{1, 0, 0}, brush.maxs.x},   {{-1, 0, 0}, -brush.mins.x}, {{0, 1, 0}, brush.maxs.y},
        {{0, -1, 0}, -brush.mins.y}, {{0, 0, 1}, brush.maxs.z},   {{0, 0, -1}, -brush.mins.z},
    };
    size_t own_first = brush.first_plane;
    size_t own_count =
        own_first < planes.size() ? std::min<size_t>(brush.plane_count, planes.size() - own_first) : 0;
    for (size_t i = 0; i < 6 + own_count; ++i) {
        const BrushPlane& p = i < 6 ? bounds[i] : planes[own_first + i - 6];
        float off = 0;
        // Pushing each plane out by the box corner that reaches it first lets the move be tested
        // as a point. With normal (1,0,0), dist 64 and mins.x -16, off is -16 and d becomes 80.
        for (int a = 0; a < 3; ++a) off += p.normal[a] * (p.normal[a] < 0 ? maxs[a] : mins[a]);
        float d = p.dist - off;
        float d1 = vdot_minus_d(p.normal, start, d);
        float d2 = vdot_minus_d(p.normal, end, d);
        if (d1 > 0) {
            // The move starts in front of this plane and does not get behind it, so it misses the
            // whole convex brush and the trace stays untouched.
            if (d2 >= kDistEpsilon || d2 >= d1) return;
            startout = true;
        }
        if (d2 > 0) getout = true;
        if (d1 <= 0 && d2 <= 0) continue;
        if (d1 > d2) {
            // Stops kDistEpsilon short of the plane: d1 = 10 and d2 = -10 give a little under 0.5.
            // A start already closer than that would go negative, hence the clamp to 0.
            float f = std::max((d1 - kDistEpsilon) / (d1 - d2), 0.0f);
            if (f > enter) {
                enter = f;
                clip = {p.normal, d};
                have_clip = true;
            }
        } else {
            float f = std::min((d1 + kDistEpsilon) / (d1 - d2), 1.0f);
            if (f < leave) leave = f;
        }
    }
    // The start is behind every plane, so it lies inside the brush; if the end does too, the whole
    // move is solid.
    if (!startout) {
        trace.startsolid = true;
        if (!getout) {
            trace.allsolid = true;
            trace.fraction = 0;
        }
        return;
    }
    // The last entry must come before the first exit, and a hit replaces an earlier brush's only
    // if it is strictly nearer.
    if (have_clip && enter < leave && enter > -1.0f && enter < trace.fraction) {
        trace.fraction = std::max(enter, 0.0f);
        trace.plane_normal = clip.normal;
        trace.plane_dist = clip.dist;
    }
}

Trace brush_trace(const BrushTree& tree, Vec3 start, Vec3 mins, Vec3 maxs, Vec3 end) {
    Trace trace = fresh_brush_trace(end);
    if (tree.nodes.empty()) {
        trace.inopen = true;
        return trace;
    }
    bool sized = !(mins == maxs);
    Vec3 lo = vsub(vadd(vmin(start, end), mins), {1, 1, 1});
    Vec3 hi = vadd(vadd(vmax(start, end), maxs), {1, 1, 1});

    std::array<uint32_t, 64> stack;
    size_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
        bool was_full = top == stack.size();
        uint32_t ni = stack[--top];
        if (ni >= tree.nodes.size()) continue;
        const BrushNode& node = tree.nodes[ni];
        if (!boxes_meet(node.mins, node.maxs, lo, hi)) continue;
        if (node.count == 0) {
            // One pop and two pushes would overrun a full stack. Halving a 32-bit count gives
            // about 31 levels, each adding one entry, so trees from brush_tree_build stay well
            // under 64.
            if (was_full) continue;
            stack[top++] = node.second;
            stack[top++] = node.first;
            continue;
        }
        for (uint64_t bi = node.first; bi < uint64_t{node.first} + node.count && bi < tree.brushes.size();
             ++bi) {
            const CollisionBrush& b = tree.brushes[static_cast<size_t>(bi)];
            if (!boxes_meet(b.mins, b.maxs, lo, hi)) continue;
            switch (b.contents) {
            case kContentsWater:
            case kContentsSlime:
            case kContentsLava: {
                // Liquids are clipped into a trace of their own, so touching one sets inwater
                // without stopping the move.
                Trace wt = fresh_brush_trace(end);
                brush_clip_box(b, tree.planes, start, mins, maxs, end, wt);
                if (wt.startsolid || wt.fraction < 1.0f) trace.inwater = true;
                break;
            }
            case kContentsClip:
                if (!sized) break;
                [[fallthrough]];
            case kContentsSolid:
                brush_clip_box(b, tree.planes, start, mins, maxs, end, trace);
                if (trace.allsolid) {
                    trace.fraction = 0;
                    trace.endpos = start;
                    return trace;
                }
                break;
            default:
                break;
            }
        }
    }
    trace.inopen = !trace.inwater;
    if (trace.fraction < 1.0f) trace.endpos = vma(start, trace.fraction, vsub(end, start));
    return trace;
}

std::optional<Trace> world_trace_model(const HullModel& model, uint64_t submodel, Vec3 origin, Vec3 start,
                                       Vec3 mins, Vec3 maxs, Vec3 end) {
    if (!model.brush_trees) return std::nullopt;
    Vec3 s = vsub(start, origin), e = vsub(end, origin);
    Trace t;
    if (submodel < model.brush_trees->size()) {
        t = brush_trace((*model.brush_trees)[static_cast<size_t>(submodel)], s, mins, maxs, e);
    } else {
        t = fresh_brush_trace(e);
        t.inopen = true;
    }
    if (t.fraction != 1.0f || t.startsolid) {
        t.endpos = vadd(t.endpos, origin);
        // Moving a plane by origin adds their dot product to its distance: normal (1,0,0), dist 80
        // and origin.x 100 give 180.
        t.plane_dist += vdot(origin, t.plane_normal);
    } else {
        // The caller's end is used as given, because subtracting and re-adding origin could round
        // it.
        t.endpos = end;
    }
    return t;
}

} // namespace zworld
