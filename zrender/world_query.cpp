// World queries: the leaf of a point, the light at a point, the liquid above a point and the surfaces
// visible from a leaf or a view. Every walk of the tree is bounded by its node count.
#include "zformats/lightgrid.h"
#include "zrender/numeric.h"
#include "zrender/world.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zrender {

namespace {

using Vec = std::array<float, 3>;

// The sign tells the side of the plane: positive on the side the normal points to, negative behind
// it, zero on the plane. The size is a true distance only when the normal has unit length.
float plane_side(const zformats::BspPlane& p, const Vec& v) {
    return p.normal.x * v[0] + p.normal.y * v[1] + p.normal.z * v[2] - p.dist;
}

// An index past the leaves reads as contents -2, which is none of the liquid values, so a liquid
// march ends there instead of reading out of range.
int32_t leaf_contents(const RenderWorld& w, uint32_t leaf) {
    return leaf < w.leaves.size() ? w.leaves[leaf].contents : -2;
}

} // namespace

// A child number of zero or more is a node, a negative one is leaf -1 - child, so -1 is leaf 0 and
// -5 is leaf 4. The returned leaf is not checked against the leaf list; callers have to do that.
// Leaf 0 is also the answer for an empty or broken tree.
uint32_t world_leaf_walk(const RenderWorld& w, const Vec& p) {
    if (w.nodes.empty()) return 0;
    int64_t node = 0;
    // A sound tree reaches a leaf in fewer steps than it has nodes; a damaged one with a cycle stops here.
    for (size_t steps = 0; steps <= w.nodes.size(); ++steps) {
        if (node < 0) return static_cast<uint32_t>(-1 - node);
        if (static_cast<uint64_t>(node) >= w.nodes.size()) return 0;
        const zformats::BspNode& n = w.nodes[static_cast<size_t>(node)];
        // A plane number out of range falls back to plane 0, which is why an empty plane list has
        // to be ruled out before the lookup below.
        uint32_t plane = n.plane < w.planes.size() ? n.plane : 0;
        if (w.planes.empty()) return 0;
        // A point exactly on the plane goes to the first child; a NaN distance fails the
        // comparison and goes to the second.
        node = plane_side(w.planes[plane], p) >= 0 ? n.children[0] : n.children[1];
    }
    return 0;
}

// The override replaces the view's leaf only. Liquid, light and point queries use the tree
// directly and do not see it.
uint32_t world_leaf_at(const RenderWorld& w, const Vec& p) {
    if (w.view_leaf_override) return *w.view_leaf_override;
    return world_leaf_walk(w, p);
}

// Walks the segment front to back with an explicit stack. A split node becomes two frames: the
// near half, and a stage 1 frame that later tests the node's faces at the split point and then
// queues the far half. The first answer found is therefore the nearest along the ray.
TraceHit world_light_trace(const RenderWorld& w, const Vec& start, const Vec& end) {
    struct Frame {
        int32_t node;
        Vec from, to;
        Vec mid;   // the split point of a node whose faces and far side are still to come
        int stage; // 0 descend, 1 faces and far side
        int32_t far;
    };
    // Upper limit on the distance of an acceptable lit surface. It shrinks when the ray passes a
    // surface that has a light rectangle but no samples.
    float best = 8192.0f;
    // Every moving model traces each frame. A trace keeps a few dozen frames at most on real trees, so
    // they live on the stack and only a deeper tree spills onto the heap.
    std::array<Frame, 64> fixed;
    size_t used = 0;
    std::vector<Frame> spill;
    auto push = [&](const Frame& f) {
        if (used < fixed.size())
            fixed[used++] = f;
        else
            spill.push_back(f);
    };
    push({0, start, end, {}, 0, 0});
    // Each node is entered at most once by a segment through a tree; more visits mean a damaged tree.
    size_t budget = w.nodes.size() + 1;
    while (used > 0 || !spill.empty()) {
        Frame fr;
        // The spill is filled only while the fixed array is full and is drained first, so its last
        // entry is always the newest frame and last-in, first-out order holds across both stores.
        if (!spill.empty()) {
            fr = spill.back();
            spill.pop_back();
        } else {
            fr = fixed[--used];
        }
        if (fr.stage == 1) {
            // No bounds check is needed here, since a stage 1 frame is pushed only after its node
            // number and plane passed the checks in the descent.
            const zformats::BspNode& n = w.nodes[static_cast<size_t>(fr.node)];
            // The sum is taken in 64 bits so a large first face plus count cannot wrap round
            // before it is clamped.
            uint64_t last = std::min<uint64_t>(uint64_t{n.first_face} + n.num_faces, w.surfaces.size());
            for (uint64_t s = n.first_face; s < last; ++s) {
                const WorldSurface& surf = w.surfaces[s];
                if (surf.block == kNone || surf.lm_width == 0 || surf.lm_height == 0) continue;
                double ls = double(fr.mid[0]) * surf.lm_s[0] + double(fr.mid[1]) * surf.lm_s[1] +
                            double(fr.mid[2]) * surf.lm_s[2] + surf.lm_s[3];
                double lt = double(fr.mid[0]) * surf.lm_t[0] + double(fr.mid[1]) * surf.lm_t[1] +
                            double(fr.mid[2]) * surf.lm_t[2] + surf.lm_t[3];
                // Written as a negated range test so that a NaN coordinate is rejected too.
                if (!(ls >= 0 && ls <= double(surf.lm_width) - 1 && lt >= 0 &&
                      lt <= double(surf.lm_height) - 1))
                    continue;
                // Distance from the trace start to the surface plane along the ray.
                const auto& pl = surf.plane;
                Vec dir{end[0] - start[0], end[1] - start[1], end[2] - start[2]};
                float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
                // With a floor at height 0 and a start 100 above it, looking straight down, ds is
                // 100 and dd is -1, so R is 100. A ray parallel to the plane, or of no length,
                // uses the plain distance to the plane.
                float ds = pl[0] * start[0] + pl[1] * start[1] + pl[2] * start[2] - pl[3];
                float dd = len > 0 ? (pl[0] * dir[0] + pl[1] * dir[1] + pl[2] * dir[2]) / len : 0.0f;
                float R = dd != 0 ? -ds / dd : std::fabs(ds);
                if (surf.first_sample != kNone) {
                    // Coordinates are returned in sixteenths of a sample, so ls 2.3 becomes 36. A
                    // lit surface at or beyond the limit gives kind 1, which ends the search
                    // without a sample to read.
                    if (R < best || std::isnan(R))
                        return {2, static_cast<uint32_t>(s), saturate_i32(ls * 16.0),
                                saturate_i32(lt * 16.0)};
                    return {1, static_cast<uint32_t>(s), 0, 0};
                }
                // A surface without samples lets a lit one up to 8 units behind it still count.
                // Passed at 100, it sets the limit to 108: a lit surface at 104 is taken, one at
                // 150 gives kind 1. A NaN R leaves the limit as it was.
                best = std::min(best, R + 8.0f);
            }
            push({fr.far, fr.mid, fr.to, {}, 0, 0});
            continue;
        }
        int32_t node = fr.node;
        Vec from = fr.from;
        bool pushed = false;
        while (node >= 0) {
            // The budget is shared by all frames of the trace, so a cycle ends with the empty hit
            // however the visits are spread over them.
            if (budget-- == 0) return {};
            if (static_cast<uint64_t>(node) >= w.nodes.size()) return {};
            const zformats::BspNode& n = w.nodes[static_cast<size_t>(node)];
            if (n.plane >= w.planes.size()) return {};
            const zformats::BspPlane& pl = w.planes[n.plane];
            float f = plane_side(pl, from), b = plane_side(pl, fr.to);
            // Both ends on one side: only that child matters and the node's faces are not crossed.
            // Zero counts as the front, as in the leaf walk.
            if ((f < 0) == (b < 0)) {
                node = f < 0 ? n.children[1] : n.children[0];
                continue;
            }
            // The ends lie on different sides, so the divisor is not zero. With f 30 and b -10, t
            // is 0.75.
            float t = f / (f - b);
            Vec mid{from[0] + t * (fr.to[0] - from[0]), from[1] + t * (fr.to[1] - from[1]),
                    from[2] + t * (fr.to[2] - from[2])};
            int32_t near_child = f < 0 ? n.children[1] : n.children[0];
            int32_t far_child = f < 0 ? n.children[0] : n.children[1];
            // The near side first; its answer, if any, ends the trace before the faces are tested.
            push({node, from, fr.to, mid, 1, far_child});
            // Pushed last so that it is popped next, with everything it spawns finished before the
            // stage 1 frame below it.
            push({near_child, from, mid, {}, 0, 0});
            pushed = true;
            break;
        }
        (void)pushed;
    }
    return {};
}

// The light grid is asked first, and the lightmap trace is used only when it has no valid answer.
// An empty optional means the trace met no usable surface; a default sample means it ended on one
// that gives no light values.
std::optional<LightSample> world_trace(RenderWorld& w, const Vec& p, std::span<const int32_t> styles) {
    if (w.light_grid) {
        auto g = zformats::lightgrid_sample(*w.light_grid, zcore::Vec3{p[0], p[1], p[2]}, styles);
        if (g.valid) return LightSample{g.color[0], g.color[1], g.color[2], false, {}};
    }
    // Without light data or a tree the answer is full white, not a failure.
    if (!w.has_light_data || w.nodes.empty()) return LightSample{255, 255, 255, false, {}};
    // All points in one unit cube share a cached hit, the one traced for the first of them. Floor
    // keeps cubes even across zero: -0.2 falls in cell -1, not 0.
    IntKey key{saturate_i32(std::floor(p[0])), saturate_i32(std::floor(p[1])),
               saturate_i32(std::floor(p[2]))};
    std::optional<TraceHit> hit;
    {
        std::lock_guard lock(w.light_cache_lock.m);
        if (const TraceHit* cached = w.light_cache.find(key)) hit = *cached;
    }
    if (!hit) {
        // The trace runs outside the lock so that other threads are not held up; two that miss on
        // the same cell may both trace it. Only the hit is cached, so changing style values take
        // effect without clearing the cache.
        hit = world_light_trace(w, p, {p[0], p[1], p[2] - 8192.0f});
        std::lock_guard lock(w.light_cache_lock.m);
        w.light_cache.insert(key, *hit);
    }
    if (hit->kind == 0) return std::nullopt;
    if (hit->kind == 1) return LightSample{};
    if (hit->surface >= w.surfaces.size()) return LightSample{};
    const WorldSurface& s = w.surfaces[hit->surface];
    if (s.lm_width == 0 || s.lm_height == 0) return LightSample{};
    // The low four bits are the blend fraction and the rest the sample column or row: s of 37 is
    // column 2 with fraction 5/16.
    const int32_t fs = hit->s & 15, ft = hit->t & 15;
    const uint32_t width = s.lm_width, height = s.lm_height;
    uint32_t s0 = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(hit->s >> 4, 0), width - 1));
    uint32_t t0 = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(hit->t >> 4, 0), height - 1));
    // At the last column or row the neighbour is the sample itself, so the blend never reads into
    // the next row or style.
    uint32_t s1 = std::min(s0 + 1, width - 1), t1 = std::min(t0 + 1, height - 1);
    const uint32_t cs[4] = {s0, s1, s0, s1}, ct[4] = {t0, t0, t1, t1};
    uint32_t style_count = 0;
    while (style_count < 4 && s.styles[style_count] != 255) ++style_count;
    // Samples are stored row by row, one full rectangle per style. For width 5 and height 4, style
    // 1, column 2, row 3 is first_sample + 20 + 15 + 2. A missing sample yields the fallback.
    auto sample_at = [&](const std::vector<uint32_t>& list, uint32_t style, uint32_t c, uint32_t fallback) {
        uint64_t index =
            uint64_t{s.first_sample} + uint64_t{style} * width * height + uint64_t{ct[c]} * width + cs[c];
        return (s.first_sample != kNone && index < list.size()) ? list[index] : fallback;
    };
    auto lerp = [](float a, float b, float f) { return a + (b - a) * f; };
    LightSample out;
    if (s.e5bgr9) {
        float acc[4][3] = {};
        for (uint32_t k = 0; k < style_count; ++k) {
            uint8_t style = s.styles[k];
            // A style value of 256 means full strength; a style beyond the given list also counts
            // as full.
            float scale = style < styles.size() ? float(styles[style]) / 256.0f : 1.0f;
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t v = sample_at(w.light_samples, k, c, 0);
                // Three 9-bit mantissas share the 5-bit exponent in the top bits, and 128 brings
                // the result to the byte path's range. Exponent 16 gives m 0.5, so a mantissa of
                // 256 becomes 128.
                float m = std::ldexp(1.0f, int(v >> 27) - 24) * 128.0f;
                acc[c][0] += float(v & 511) * m * scale;
                acc[c][1] += float((v >> 9) & 511) * m * scale;
                acc[c][2] += float((v >> 18) & 511) * m * scale;
            }
        }
        float* o[3] = {&out.r, &out.g, &out.b};
        for (int ch = 0; ch < 3; ++ch)
            *o[ch] = lerp(lerp(acc[0][ch], acc[1][ch], fs / 16.0f), lerp(acc[2][ch], acc[3][ch], fs / 16.0f),
                          ft / 16.0f);
    } else {
        // Sums carry 8 fraction bits from the style scale: byte 200 at scale 256 is 51200, and the
        // final division returns 200. Several styles can add up past 255; nothing clamps them
        // here.
        int64_t acc[4][3] = {};
        for (uint32_t k = 0; k < style_count; ++k) {
            uint8_t style = s.styles[k];
            int64_t scale = style < styles.size() ? styles[style] : 256;
            for (uint32_t c = 0; c < 4; ++c) {
                uint32_t v = sample_at(w.light_samples, k, c, 0);
                for (int ch = 0; ch < 3; ++ch) acc[c][ch] += int64_t((v >> (8 * ch)) & 255) * scale;
            }
        }
        float* o[3] = {&out.r, &out.g, &out.b};
        for (int ch = 0; ch < 3; ++ch) {
            int64_t a = acc[0][ch] + (((acc[1][ch] - acc[0][ch]) * fs) >> 4);
            int64_t b = acc[2][ch] + (((acc[3][ch] - acc[2][ch]) * fs) >> 4);
            int64_t v = a + (((b - a) * ft) >> 4);
            *o[ch] = float(v) / 256.0f;
        }
    }
    if (s.has_directions) {
        float acc[4][3] = {};
        for (uint32_t k = 0; k < style_count; ++k) {
            uint8_t style = s.styles[k];
            float scale = 1.0f;
            if (style < styles.size()) {
                // Clamped at zero so a negative style cannot turn its direction round.
                scale = std::max(float(styles[style]) / 256.0f, 0.0f);
                if (scale == 0.0f) continue;
            }
            for (uint32_t c = 0; c < 4; ++c) {
                // The fallback bytes decode to about 0.004 per axis, so one style at full scale
                // stays under the length limit below and reports no direction.
                uint32_t v = sample_at(w.direction_samples, k, c, 0x808080u);
                for (int ch = 0; ch < 3; ++ch)
                    acc[c][ch] += (float((v >> (8 * ch)) & 255) / 255.0f * 2.0f - 1.0f) * scale;
            }
        }
        float d[3];
        for (int ch = 0; ch < 3; ++ch)
            d[ch] = lerp(lerp(acc[0][ch], acc[1][ch], fs / 16.0f), lerp(acc[2][ch], acc[3][ch], fs / 16.0f),
                         ft / 16.0f);
        float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // Opposed or missing directions can nearly cancel; below this length the result has no
        // meaningful heading and the division would blow up.
        if (len2 > 1e-4f) {
            float inv = 1.0f / std::sqrt(len2);
            out.has_direction = true;
            out.dir[0] = d[0] * inv, out.dir[1] = d[1] * inv, out.dir[2] = d[2] * inv;
        }
    }
    return out;
}

// Marches up in steps of 16 until the contents change, then halves the gap. Any other contents end
// the march, including a different liquid. Points outside the three liquid contents give no level.
std::optional<LiquidLevel> world_liquid_level(const RenderWorld& w, const Vec& p) {
    uint32_t leaf = world_leaf_walk(w, p);
    if (leaf >= w.leaves.size()) return std::nullopt;
    int32_t contents = w.leaves[leaf].contents;
    uint32_t kind;
    if (contents == -3)
        kind = 1;
    else if (contents == -4)
        kind = 3;
    else if (contents == -5)
        kind = 2;
    else
        return std::nullopt;
    // The probes are counted rather than added up, so a huge or NaN height cannot keep the march going.
    float lo = p[2], hi = p[2];
    for (uint32_t k = 1;; ++k) {
        float probe = p[2] + 16.0f * float(k);
        // Step 256 is the last one tested; if it is still in the liquid, the next probe height is
        // returned as the level, without the cover test.
        if (k * 16 > 4096 || !(probe - p[2] <= 4096.0f)) return LiquidLevel{probe, kind};
        if (leaf_contents(w, world_leaf_walk(w, {p[0], p[1], probe})) != contents) {
            hi = probe;
            break;
        }
        lo = probe;
    }
    // lo stays inside the liquid and hi outside. Six halvings cut the 16 unit gap to 0.25, so the
    // midpoint is within 0.125 of the change, apart from float rounding.
    for (int i = 0; i < 6; ++i) {
        float mid = (lo + hi) / 2;
        if (leaf_contents(w, world_leaf_walk(w, {p[0], p[1], mid})) == contents)
            lo = mid;
        else
            hi = mid;
    }
    // Contents -2, or no valid leaf, just above the surface adds 4 to the kind, so 1 becomes 5.
    uint32_t above = world_leaf_walk(w, {p[0], p[1], hi + 1});
    if (above >= w.leaves.size() || w.leaves[above].contents == -2) kind += 4;
    return LiquidLevel{(lo + hi) / 2, kind};
}

// The cache is ordered from least to most recently used. This changes the cache, marks and visible
// leaves without a lock, so calls on one world must not overlap.
std::shared_ptr<const std::vector<uint32_t>> world_leaf_surfaces(RenderWorld& w, uint32_t leaf) {
    for (size_t i = 0; i < w.surface_cache.size(); ++i) {
        if (w.surface_cache[i].first != leaf) continue;
        auto entry = std::move(w.surface_cache[i]);
        w.surface_cache.erase(w.surface_cache.begin() + static_cast<ptrdiff_t>(i));
        // Copied rather than moved, because the entry's list is still returned below.
        w.surface_cache.push_back(entry);
        return entry.second;
    }
    world_visible_leaves(w, leaf);
    w.surface_marks.resize(std::max(w.surface_marks.size(), w.surfaces.size()), 0);
    // A surface counts as seen when its mark equals the counter, so raising the counter clears all
    // marks at once. When it would wrap, old marks could match again, so they are zeroed and
    // counting restarts at 1, keeping 0 for never seen.
    if (w.mark_counter == 0xFFFFFFFFu) {
        std::fill(w.surface_marks.begin(), w.surface_marks.end(), 0u);
        w.mark_counter = 1;
    } else {
        ++w.mark_counter;
    }
    auto list = std::make_shared<std::vector<uint32_t>>();
    for (const VisLeaf& v : w.visible_leaves) {
        const zformats::BspLeaf& l = w.leaves[v.leaf];
        // A mark-surface range past its list, or a number past the surfaces, is cut off here.
        uint64_t last =
            std::min<uint64_t>(uint64_t{l.first_mark_surface} + l.num_mark_surfaces, w.mark_surfaces.size());
        for (uint64_t m = l.first_mark_surface; m < last; ++m) {
            uint32_t s = w.mark_surfaces[m];
            // A surface listed by several leaves is added once, at its first appearance.
            if (s >= w.surfaces.size() || w.surface_marks[s] == w.mark_counter) continue;
            w.surface_marks[s] = w.mark_counter;
            list->push_back(s);
        }
    }
    // Dropping the oldest entry does not disturb callers still holding its list, as they share
    // ownership.
    if (w.surface_cache.size() >= kSurfaceCacheLimit) w.surface_cache.erase(w.surface_cache.begin());
    std::shared_ptr<const std::vector<uint32_t>> shared = std::move(list);
    w.surface_cache.emplace_back(leaf, shared);
    return shared;
}

std::shared_ptr<const std::vector<uint32_t>> world_point_surfaces(RenderWorld& w, const Vec& p) {
    return world_leaf_surfaces(w, world_leaf_walk(w, p));
}

VisibleSurfaces world_view_surfaces(RenderWorld& w, const Vec& origin, const Frustum& frustum) {
    uint32_t leaf = world_leaf_at(w, origin);
    // Needed even though the surface query can do it too: on a cache hit that query leaves the
    // visible leaves untouched, and they could belong to another leaf.
    world_visible_leaves(w, leaf);
    VisibleSurfaces out;
    for (const VisLeaf& v : w.visible_leaves)
        if (frustum_test_leaf(frustum, v)) ++out.leaf_count;
    auto list = world_leaf_surfaces(w, leaf);
    // The cached list covers everything visible from the leaf in any direction; the frustum is
    // applied to the result only, so the entry serves later views from the same leaf.
    out.surfaces = visible_surface_filter(w, *list, origin, frustum);
    return out;
}

} // namespace zrender
