// The compiler behind MapBuilder::compile: brush fragments split on brush planes into a BSP tree, once
// for hull 0 and once per clip hull with the brushes expanded by the hull box.
#include "tests/support/map_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>

namespace zsupport {

namespace {

// Distance within which a point counts as lying on a plane. clip, classify and the splitter
// scoring in build must share it, or a plane could be scored as splitting a fragment that is then
// sorted to one side.
constexpr double kOnEpsilon = 0.01;
// Half the side of the square each plane starts from, and the starting value of an inverted Box.
// Brush coordinates must stay well inside this range.
constexpr double kHuge = 65536.0;

// Geometry is worked out in double and turned into float when stored, which keeps rounding from
// repeated clipping small.
struct D3 {
    double x = 0, y = 0, z = 0;
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};
D3 operator+(D3 a, D3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
D3 operator-(D3 a, D3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
D3 operator*(D3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
D3 operator-(D3 a) {
    return {-a.x, -a.y, -a.z};
}
double dot(D3 a, D3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 cross(D3 a, D3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
D3 normalize(D3 a) {
    const double l = std::sqrt(dot(a, a));
    // A zero vector comes back unchanged instead of being divided by zero.
    return l > 0 ? a * (1.0 / l) : a;
}
D3 d3(zcore::Vec3 v) {
    return {v.x, v.y, v.z};
}
zcore::Vec3 v3(D3 v) {
    return {float(v.x), float(v.y), float(v.z)};
}

using Winding = std::vector<D3>;

struct Box {
    // Starts inverted, so the first point added sets both ends. add() changes all axes together,
    // which is why empty() needs to look at x alone.
    D3 mins{kHuge, kHuge, kHuge}, maxs{-kHuge, -kHuge, -kHuge};
    void add(D3 p) {
        for (int i = 0; i < 3; ++i) {
            mins[i] = std::min(mins[i], p[i]);
            maxs[i] = std::max(maxs[i], p[i]);
        }
    }
    bool empty() const { return mins.x > maxs.x; }
};

Winding base_winding(D3 n, double d) {
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(n[i]) > std::fabs(n[axis])) axis = i;
    // The helper direction must not be parallel to n, so it is x for mostly vertical normals and z
    // otherwise; the next line then tilts it into the plane.
    D3 up = axis == 2 ? D3{1, 0, 0} : D3{0, 0, 1};
    up = normalize(up - n * dot(up, n));
    const D3 right = cross(up, n);
    const D3 origin = n * d;
    // The corners run clockwise when seen from the side n points to, and clip() keeps that order.
    // For n = (0, 0, 1) and d = 32 this is a square at z = 32 starting at (65536, 65536).
    return {origin - right * kHuge + up * kHuge, origin + right * kHuge + up * kHuge,
            origin + right * kHuge - up * kHuge, origin - right * kHuge - up * kHuge};
}

// Keeps the part of w with n . p - d >= 0 (front) or <= 0 (back).
Winding clip(const Winding& w, D3 n, double d, bool keep_front) {
    if (w.empty()) return w;
    std::vector<double> dist(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        dist[i] = dot(w[i], n) - d;
        // Negating the distances for the back side lets the loop below keep positive points in
        // both cases.
        if (!keep_front) dist[i] = -dist[i];
    }
    Winding out;
    for (size_t i = 0; i < w.size(); ++i) {
        const D3 p = w[i], q = w[(i + 1) % w.size()];
        const double dp = dist[i], dq = dist[(i + 1) % w.size()];
        // Points on the plane are kept whichever side is wanted, so a winding lying in the plane
        // survives both clips whole. A crossing point is added only between ends clearly on
        // opposite sides, which avoids doubling a corner that sits on the plane.
        if (dp >= -kOnEpsilon) out.push_back(p);
        if ((dp > kOnEpsilon && dq < -kOnEpsilon) || (dp < -kOnEpsilon && dq > kOnEpsilon)) {
            // Share of the way from p to q at which the plane is met: distances 3 and -1 give
            // 0.75.
            const double t = dp / (dp - dq);
            out.push_back(p + (q - p) * t);
        }
    }
    // A winding that only touches the plane along an edge or at a corner leaves one or two points,
    // which is no polygon.
    if (out.size() < 3) out.clear();
    return out;
}

// One table serves every model and hull, so equal planes share an index. Entries are only
// appended, so an index stays valid while the table grows; a reference into the vector would not.
struct PlaneTable {
    std::vector<CompiledMap::Plane>& out;

    // Index of the canonical plane through (n, d) and whether n points the other way.
    std::pair<uint32_t, bool> find(D3 n, double d) {
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(n[i]) > std::fabs(n[axis])) axis = i;
        const bool axial = std::fabs(std::fabs(n[axis]) - 1.0) < 1e-6;
        // The largest component is made positive, so both sides of a plane find the same entry:
        // normal (-1, 0, 0) with d = 16 becomes (1, 0, 0) with d = -16, flipped.
        bool flipped = n[axis] < 0;
        if (flipped) {
            n = -n;
            d = -d;
        }
        if (axial) {
            n = {0, 0, 0};
            n[axis] = 1;
        }
        // The first entry within tolerance wins, so the plane returned may differ slightly from
        // the one asked for. Callers that need the stored values read them back through normal()
        // and dist().
        for (uint32_t i = 0; i < out.size(); ++i) {
            const auto& p = out[i];
            if (std::fabs(p.normal.x - n.x) < 1e-5 && std::fabs(p.normal.y - n.y) < 1e-5 &&
                std::fabs(p.normal.z - n.z) < 1e-5 && std::fabs(p.dist - d) < 1e-3)
                return {i, flipped};
        }
        out.push_back({v3(n), float(d), axial ? axis : 3 + axis});
        return {static_cast<uint32_t>(out.size() - 1), flipped};
    }
    D3 normal(uint32_t i) const { return d3(out[i].normal); }
    double dist(uint32_t i) const { return out[i].dist; }
};

struct FragFace {
    uint32_t plane = 0;
    bool flipped = false; // outward normal is the negated plane normal
    bool on_node = false; // lies on a plane already split on
    Winding w;
};

// A convex piece of a brush, described by its sides. One without faces encloses nothing and has to
// be dropped before it reaches the tree.
struct Frag {
    int32_t contents = kMapSolid;
    std::vector<FragFace> faces;
};

// Decides which contents win where brushes overlap. Any value not listed ranks with empty, so
// build() discards such a fragment instead of making a leaf for it.
int priority(int32_t contents) {
    switch (contents) {
    case kMapSolid:
        return 5;
    case kMapSky:
        return 4;
    case kMapLava:
        return 3;
    case kMapSlime:
        return 2;
    case kMapWater:
        return 1;
    default:
        return 0;
    }
}

struct Half {
    D3 n;
    double d;
};

Frag make_frag(const std::vector<Half>& planes, int32_t contents, PlaneTable& table) {
    Frag f;
    f.contents = contents;
    for (size_t i = 0; i < planes.size(); ++i) {
        Winding w = base_winding(planes[i].n, planes[i].d);
        // Cutting the huge square of one plane by all the other planes leaves that side of the
        // brush. A plane that adds no side ends with an empty winding and is skipped before it can
        // enter the table.
        for (size_t j = 0; j < planes.size() && !w.empty(); ++j)
            if (j != i) w = clip(w, planes[j].n, planes[j].d, false);
        if (w.empty()) continue;
        auto [index, flipped] = table.find(planes[i].n, planes[i].d);
        bool duplicate = false;
        // Two equal planes do not clip each other away, so both would yield the same side. This
        // happens regularly for clip hulls, where expand() adds bevels equal to a box's own sides.
        for (const auto& face : f.faces) duplicate |= face.plane == index && face.flipped == flipped;
        if (!duplicate) f.faces.push_back({index, flipped, false, std::move(w)});
    }
    return f;
}

enum class Side { Front, Back, Split };

Side classify(const Frag& f, D3 n, double d) {
    // Tracks the nearest and farthest corner along the normal. A box with z from 0 to 64 is Back
    // of the plane z = 64 and Front of z = 0. Back is tested first, so a piece within the
    // tolerance on both sides goes there.
    double lo = kHuge * 4, hi = -kHuge * 4;
    for (const auto& face : f.faces)
        for (const D3& p : face.w) {
            const double v = dot(p, n) - d;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (hi <= kOnEpsilon) return Side::Back;
    if (lo >= -kOnEpsilon) return Side::Front;
    return Side::Split;
}

// Splits a fragment by plane index p into its front and back parts, each closed by a cap on the plane.
std::pair<Frag, Frag> split(const Frag& f, uint32_t p, const PlaneTable& table) {
    const D3 n = table.normal(p);
    const double d = table.dist(p);
    Frag front{f.contents, {}}, back{f.contents, {}};
    // Starts as the whole splitting plane and is cut by each side of the fragment in the loop,
    // which leaves the fragment's cross-section.
    Winding cap = base_winding(n, d);
    for (const auto& face : f.faces) {
        const D3 fn = face.flipped ? -table.normal(face.plane) : table.normal(face.plane);
        const double fd = face.flipped ? -table.dist(face.plane) : table.dist(face.plane);
        cap = clip(cap, fn, fd, false);
        Winding wf = clip(face.w, n, d, true), wb = clip(face.w, n, d, false);
        if (!wf.empty()) front.faces.push_back({face.plane, face.flipped, face.on_node, std::move(wf)});
        if (!wb.empty()) back.faces.push_back({face.plane, face.flipped, face.on_node, std::move(wb)});
    }
    if (!cap.empty()) {
        // The cap closes both parts, with outward normals facing each other: against the plane for
        // the front part, along it for the back part. It counts as on a node because the tree is
        // splitting on this plane now.
        front.faces.push_back({p, true, true, cap});
        back.faces.push_back({p, false, true, cap});
    }
    return {std::move(front), std::move(back)};
}

bool covers(const Frag& f) {
    // True for a fragment without faces as well, which is why such fragments are filtered out
    // beforehand.
    return std::all_of(f.faces.begin(), f.faces.end(), [](const FragFace& x) { return x.on_node; });
}

// A leaf uses contents, an inner node uses plane and children, with the front child first.
// Children are indices into TreeBuilder::nodes.
struct TreeNode {
    bool leaf = false;
    int32_t contents = kMapEmpty;
    uint32_t plane = 0;
    std::array<int, 2> children{};
    Box bounds;
};

struct TreeBuilder {
    PlaneTable& table;
    std::vector<TreeNode> nodes;

    int leaf(int32_t contents, const Box& bounds) {
        nodes.push_back({true, contents, 0, {}, bounds});
        return static_cast<int>(nodes.size() - 1);
    }

    int build(std::vector<Frag> frags, Box bounds, int32_t background, int depth) {
        // A fragment whose every side lies on a plane split on above fills the whole region; only stronger
        // contents can still show inside it.
        for (const auto& f : frags)
            if (covers(f) && priority(f.contents) > priority(background)) background = f.contents;
        // Drops whatever the background already outranks or equals, including the fragments that
        // raised it. If water fills a region that a solid brush partly enters, the water goes into
        // the background and the solid one stays to be split further.
        std::erase_if(frags, [&](const Frag& f) { return priority(f.contents) <= priority(background); });
        if (frags.empty()) return leaf(background, bounds);
        // Stops runaway recursion with an exception, which reaches the caller of compile().
        if (depth > 256) throw std::runtime_error("map builder: tree too deep");

        // The splitter: the plane of an unused side that splits the fewest fragments, axial ones first.
        // Each plane is scored once (sides often share one), and an axial plane is scored from the
        // fragments' boxes: the same extremes classify would find along that axis.
        std::vector<std::array<double, 6>> boxes(frags.size());
        for (size_t i = 0; i < frags.size(); ++i) {
            constexpr double inf = std::numeric_limits<double>::infinity();
            boxes[i] = {inf, inf, inf, -inf, -inf, -inf};
            for (const auto& face : frags[i].faces)
                for (const D3& p : face.w)
                    for (int a = 0; a < 3; ++a) {
                        boxes[i][a] = std::min(boxes[i][a], p[a]);
                        boxes[i][3 + a] = std::max(boxes[i][3 + a], p[a]);
                    }
        }
        std::vector<char> scored(table.out.size(), 0);
        // A plane is sure to be found: a fragment with all its sides on used planes has raised the
        // background and been erased above, so each one left offers an unused side.
        uint32_t best = 0;
        long best_score = -1;
        for (const auto& f : frags)
            for (const auto& face : f.faces) {
                if (face.on_node || scored[face.plane]) continue;
                scored[face.plane] = 1;
                long splits = 0;
                const int axis = table.out[face.plane].type;
                const double d = table.dist(face.plane);
                for (size_t i = 0; i < frags.size(); ++i) {
                    if (axis < 3) {
                        const bool empty = boxes[i][axis] > boxes[i][3 + axis];
                        splits +=
                            !empty && boxes[i][3 + axis] - d > kOnEpsilon && boxes[i][axis] - d < -kOnEpsilon;
                    } else {
                        splits += classify(frags[i], table.normal(face.plane), d) == Side::Split;
                    }
                }
                // A split costs 4 and a sloped plane 2, so a sloped plane that splits nothing (2)
                // beats an axial one that splits once (4) but loses to an axial one that splits
                // nothing (0). On a tie the earlier plane stays, which keeps the tree
                // reproducible.
                const long score = splits * 4 + (table.out[face.plane].type < 3 ? 0 : 2);
                if (best_score < 0 || score < best_score) {
                    best_score = score;
                    best = face.plane;
                }
            }

        const D3 n = table.normal(best);
        const double d = table.dist(best);
        std::vector<Frag> front, back;
        for (auto& f : frags) {
            // Marked before the fragment is sorted or split, so both parts inherit it. This keeps
            // the plane from being chosen again further down and lets the recursion end.
            for (auto& face : f.faces)
                if (face.plane == best) face.on_node = true;
            switch (classify(f, n, d)) {
            case Side::Front:
                front.push_back(std::move(f));
                break;
            case Side::Back:
                back.push_back(std::move(f));
                break;
            case Side::Split: {
                auto [a, b] = split(f, best, table);
                // A part can lose all its faces to the clipping tolerance. Passed on, it would
                // count as covering its whole region.
                if (!a.faces.empty()) front.push_back(std::move(a));
                if (!b.faces.empty()) back.push_back(std::move(b));
                break;
            }
            }
        }
        Box fb = bounds, bb = bounds;
        const int type = table.out[best].type;
        // Only axial planes can tighten a box. Below a sloped plane both children keep the
        // parent's box, so a leaf's bounds may be larger than its region.
        if (type < 3) {
            fb.mins[type] = std::max(fb.mins[type], d);
            bb.maxs[type] = std::min(bb.maxs[type], d);
        }
        const int self = static_cast<int>(nodes.size());
        // The slot is taken before the children are built, so a parent comes before its subtree.
        // The children are stored through the index afterwards, because the recursion may
        // reallocate nodes and leave a reference dangling.
        nodes.push_back({false, 0, best, {}, bounds});
        const int c0 = build(std::move(front), fb, background, depth + 1);
        const int c1 = build(std::move(back), bb, background, depth + 1);
        nodes[self].children = {c0, c1};
        return self;
    }

    // Six nodes that send everything outside the box to solid, then the tree inside.
    int sealed(std::vector<Frag> frags, Box bounds) {
        int first = -1, prev = -1, prev_side = 0;
        std::vector<uint32_t> bounding;
        for (int axis = 0; axis < 3; ++axis)
            for (int s = 0; s < 2; ++s) {
                D3 n{0, 0, 0};
                n[axis] = 1;
                const double d = s == 0 ? bounds.maxs[axis] : bounds.mins[axis];
                // The normal is a positive unit axis, so the table does not flip it and the front
                // side is the one with larger coordinates.
                const uint32_t p = table.find(n, d).first;
                bounding.push_back(p);
                const int self = static_cast<int>(nodes.size());
                nodes.push_back({false, 0, p, {}, bounds});
                const int outside = leaf(kMapSolid, bounds);
                // Beyond maxs is the front side; below mins the back side.
                nodes[self].children[s == 0 ? 0 : 1] = outside;
                // Chains the six nodes: the inner side of each leads to the next, and the inner
                // side of the last leads to the real tree.
                if (prev >= 0) nodes[prev].children[prev_side] = self;
                if (first < 0) first = self;
                prev = self;
                prev_side = s == 0 ? 1 : 0;
            }
        // Sides on the bounding planes are already split on.
        for (auto& f : frags)
            for (auto& face : f.faces)
                if (std::find(bounding.begin(), bounding.end(), face.plane) != bounding.end())
                    face.on_node = true;
        nodes[prev].children[prev_side] = build(std::move(frags), bounds, kMapEmpty, 0);
        return first;
    }
};

std::vector<Half> halves(const MapBrush& b) {
    std::vector<Half> out;
    for (const auto& p : b.planes) out.push_back({normalize(d3(p.normal)), p.dist});
    return out;
}

// Clips as make_frag() does but without the plane table, so measuring a brush adds no planes to
// the map. Planes that enclose nothing give an inverted box.
Box brush_bounds(const std::vector<Half>& planes) {
    Box box;
    for (size_t i = 0; i < planes.size(); ++i) {
        Winding w = base_winding(planes[i].n, planes[i].d);
        for (size_t j = 0; j < planes.size() && !w.empty(); ++j)
            if (j != i) w = clip(w, planes[j].n, planes[j].d, false);
        for (const D3& p : w) box.add(p);
    }
    return box;
}

// The brush grown by the hull box: a box whose origin is inside touches the brush. Axial bevels bound the
// growth along the axes.
std::vector<Half> expand(const std::vector<Half>& planes, const MapHullBox& hull) {
    const D3 hmin = d3(hull.mins), hmax = d3(hull.maxs);
    std::vector<Half> out;
    for (const auto& p : planes) {
        double off = 0;
        // Picks the hull corner that reaches farthest against the normal. For a floor top at z = 0
        // and hull 1, off is -24 and the plane moves to z = 24, the lowest origin at which the box
        // rests on the floor.
        for (int i = 0; i < 3; ++i) off += p.n[i] * (p.n[i] >= 0 ? hmin[i] : hmax[i]);
        out.push_back({p.n, p.d - off});
    }
    const Box b = brush_bounds(planes);
    for (int axis = 0; axis < 3; ++axis) {
        D3 n{0, 0, 0};
        n[axis] = 1;
        // Keeps the growth of sloped brushes from running out past the brush's box plus the
        // hull's. With maxs.x = 16 and a hull minimum of -16 the bevel stands at x = 32.
        out.push_back({n, b.maxs[axis] - hmin[axis]});
        out.push_back({-n, -(b.mins[axis] - hmax[axis])});
    }
    return out;
}

// The names matter beyond looks: Emitter::texinfo() sets flag 1 for a leading "*" or "sky", and
// build() gives such faces no light.
const char* default_texture(int32_t contents) {
    switch (contents) {
    case kMapWater:
        return "*water";
    case kMapSlime:
        return "*slime";
    case kMapLava:
        return "*lava";
    case kMapSky:
        return "sky1";
    default:
        return "wall";
    }
}

CompiledMap::Texture make_texture(const std::string& name, uint32_t seed) {
    CompiledMap::Texture t;
    t.name = name;
    for (int k = 0; k < 4; ++k) {
        const uint32_t w = t.width >> k, h = t.height >> k;
        t.mips[k].resize(w * h);
        // The seed is the texture's index, so textures get different patterns: seed 1, level 0,
        // texel 2 is 14 + 31 = 45.
        for (uint32_t i = 0; i < w * h; ++i)
            t.mips[k][i] = static_cast<uint8_t>((i * 7 + seed * 31 + k) & 0xFF);
    }
    return t;
}

// Hands out indices for vertexes, edges, textures and texinfos, and reuses earlier entries through
// its maps. One instance serves all models, so they share these arrays.
struct Emitter {
    CompiledMap& map;
    PlaneTable& table;
    std::map<std::tuple<long, long, long>, uint32_t> vertex_index;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> edge_index;
    std::map<std::string, uint32_t> texture_index;
    std::map<std::tuple<uint32_t, int, float, float>, uint32_t> texinfo_index;

    uint32_t vertex(D3 p) {
        // Corners are matched to a thousandth of a unit, since the same corner worked out from
        // different planes can differ by rounding. The first position seen is the one stored.
        const auto key =
            std::make_tuple(std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000));
        auto it = vertex_index.find(key);
        if (it != vertex_index.end()) return it->second;
        map.vertexes.push_back(v3(p));
        return vertex_index[key] = static_cast<uint32_t>(map.vertexes.size() - 1);
    }

    int32_t edge(uint32_t a, uint32_t b) {
        // A face running along a stored edge the other way reuses it with a minus sign: if 5 to 9
        // is edge 3, then 9 to 5 is -3. Edge 0 is reserved, as its sign would be lost.
        if (auto it = edge_index.find({b, a}); it != edge_index.end())
            return -static_cast<int32_t>(it->second);
        if (auto it = edge_index.find({a, b}); it != edge_index.end())
            return static_cast<int32_t>(it->second);
        map.edges.push_back({a, b});
        const auto i = static_cast<uint32_t>(map.edges.size() - 1);
        edge_index[{a, b}] = i;
        return static_cast<int32_t>(i);
    }

    uint32_t texinfo(const std::string& name, D3 normal, std::array<float, 2> shift) {
        auto [tit, added] = texture_index.try_emplace(name, static_cast<uint32_t>(map.textures.size()));
        if (added) map.textures.push_back(make_texture(name, tit->second));
        int axis = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(normal[i]) > std::fabs(normal[axis])) axis = i;
        // Opposite sides of a brush share a record, because the key holds the dominant axis but
        // not its direction.
        auto [it, fresh] = texinfo_index.try_emplace({tit->second, axis, shift[0], shift[1]},
                                                     static_cast<uint32_t>(map.texinfo.size()));
        if (fresh) {
            CompiledMap::Texinfo ti;
            ti.miptex = tit->second;
            ti.flags = (name[0] == '*' || name.rfind("sky", 0) == 0) ? 1 : 0;
            if (axis == 2) {
                ti.s_axis = {1, 0, 0, 0};
                ti.t_axis = {0, -1, 0, 0};
            } else if (axis == 0) {
                ti.s_axis = {0, 1, 0, 0};
                ti.t_axis = {0, 0, -1, 0};
            } else {
                ti.s_axis = {1, 0, 0, 0};
                ti.t_axis = {0, 0, -1, 0};
            }
            ti.s_axis[3] = shift[0];
            ti.t_axis[3] = shift[1];
            map.texinfo.push_back(ti);
        }
        return it->second;
    }
};

// A brush side as make_frag() left it. The tree splits its own copies, so each side becomes one
// whole face.
struct ModelFace {
    uint32_t plane;
    bool flipped;
    Winding w;
    std::string texture;
    std::array<float, 2> shift;
};

// The contents at from + delta * t, and in `exit` the parameter where the line leaves that leaf: its cell
// is convex, so every point before it lies in the same leaf.
int32_t contents_along(const std::vector<TreeNode>& nodes, int root, const PlaneTable& table, D3 from,
                       D3 delta, double t, double& exit) {
    const D3 p = from + delta * t;
    // A parameter beyond the end of the line, which is at 1, and left as it is when no plane lies
    // ahead.
    exit = 2.0;
    int i = root;
    while (!nodes[i].leaf) {
        const TreeNode& n = nodes[i];
        const D3 normal = table.normal(n.plane);
        const double dist = dot(p, normal) - table.dist(n.plane), rate = dot(delta, normal);
        const int side = dist >= 0 ? 0 : 1;
        // Only planes the line is approaching can end the leaf, and the nearest one does. With t =
        // 0.25, dist = 10 and rate = -40 the crossing is at 0.5.
        if ((side == 0 && rate < 0) || (side == 1 && rate > 0)) exit = std::min(exit, t - dist / rate);
        i = n.children[side];
    }
    return nodes[i].contents;
}

// Whether the segment a..b stays out of solid leaves below node i: split where it crosses a plane (a point
// on a plane counts as in front, as for a point's leaf).
bool segment_clear(const std::vector<TreeNode>& nodes, int i, const PlaneTable& table, D3 a, D3 b) {
    while (!nodes[i].leaf) {
        const TreeNode& n = nodes[i];
        const D3 normal = table.normal(n.plane);
        const double da = dot(a, normal) - table.dist(n.plane), db = dot(b, normal) - table.dist(n.plane);
        const int sa = da >= 0 ? 0 : 1, sb = db >= 0 ? 0 : 1;
        if (sa == sb) {
            i = n.children[sa];
            continue;
        }
        // The ends lie on different sides, so the divisor is not zero: distances 30 and -10 put
        // the crossing at 0.75. The near piece is handled by recursion, the far piece by the next
        // turn of the loop.
        const D3 mid = a + (b - a) * (da / (da - db));
        if (!segment_clear(nodes, n.children[sa], table, a, mid)) return false;
        i = n.children[sb];
        a = mid;
    }
    return nodes[i].contents != kMapSolid;
}

} // namespace

MapHullBox map_brush_bounds(const MapBrush& brush) {
    const Box b = brush_bounds(halves(brush));
    return {v3(b.mins), v3(b.maxs)};
}

// Needs at least one model, as the world's record is updated after the loop. Model by model it
// builds the hull 0 tree, faces, mark surfaces and the two clip trees, then works out visibility
// for the world alone.
CompiledMap map_compile(const std::vector<std::vector<MapBrush>>& models, MapVis vis) {
    CompiledMap map;
    PlaneTable table{map.planes};
    Emitter emit{map, table, {}, {}, {}, {}};

    map.leafs.push_back({});     // leaf 0: every solid region
    map.edges.push_back({0, 0}); // edge 0 cannot carry a sign

    struct WorldLeaf {
        uint32_t leaf;
        D3 centre;
    };
    // The world is compiled first and leaf 0 is already taken, so entry k here is leaf k + 1. The
    // visibility bits rely on that order.
    std::vector<WorldLeaf> world_leafs;
    std::vector<TreeNode> world_tree;
    int world_root = 0;

    for (size_t m = 0; m < models.size(); ++m) {
        const auto& brushes = models[m];
        CompiledMap::Model model;

        // Sides of the brushes become the model's faces.
        std::vector<ModelFace> faces;
        std::vector<Frag> frags;
        Box bounds;
        for (const auto& b : brushes) {
            const auto planes = halves(b);
            Frag f = make_frag(planes, b.contents, table);
            // Brushes whose planes enclose nothing are left out of faces, bounds and tree.
            if (f.faces.empty()) continue;
            const std::string tex = b.texture.empty() ? default_texture(b.contents) : b.texture;
            for (const auto& face : f.faces) {
                faces.push_back({face.plane, face.flipped, face.w, tex, b.tex_shift});
                for (const D3& p : face.w) bounds.add(p);
            }
            frags.push_back(std::move(f));
        }
        // A model without usable brushes gets a zero box instead of the inverted one.
        if (bounds.empty()) bounds = Box{{0, 0, 0}, {0, 0, 0}};
        model.mins = v3(bounds.mins);
        model.maxs = v3(bounds.maxs);

        // Hull 0.
        TreeBuilder hull0{table, {}};
        // The world is closed off by the bounding nodes, while a submodel starts from an empty
        // region without limits.
        const int root = m == 0 ? hull0.sealed(frags, bounds) : hull0.build(frags, bounds, kMapEmpty, 0);

        const auto node_base = static_cast<int32_t>(map.nodes.size());
        std::vector<int32_t> encoded(hull0.nodes.size());
        std::vector<int> node_of(hull0.nodes.size(), -1);
        // Inner nodes first, in tree order, so the encoding of children is known.
        int32_t next = node_base;
        for (size_t i = 0; i < hull0.nodes.size(); ++i)
            if (!hull0.nodes[i].leaf) node_of[i] = next++;
        std::vector<size_t> inner;
        for (size_t i = 0; i < hull0.nodes.size(); ++i) {
            const TreeNode& t = hull0.nodes[i];
            if (!t.leaf) {
                encoded[i] = node_of[i];
                inner.push_back(i);
            } else if (t.contents == kMapSolid) {
                // Child numbers for leafs are -1 - index, so every solid region becomes leaf 0, or
                // -1. Leaf 3 would be -4.
                encoded[i] = -1;
            } else {
                CompiledMap::Leaf leaf;
                leaf.contents = t.contents;
                leaf.mins = v3(t.bounds.mins);
                leaf.maxs = v3(t.bounds.maxs);
                map.leafs.push_back(leaf);
                const auto index = static_cast<uint32_t>(map.leafs.size() - 1);
                encoded[i] = -1 - static_cast<int32_t>(index);
                if (m == 0) world_leafs.push_back({index, (t.bounds.mins + t.bounds.maxs) * 0.5});
            }
        }
        // Walks the nodes in the order they were numbered above, so each lands at the index its
        // parent refers to.
        for (size_t i : inner) {
            const TreeNode& t = hull0.nodes[i];
            CompiledMap::Node node;
            node.plane = t.plane;
            node.children = {encoded[t.children[0]], encoded[t.children[1]]};
            node.mins = v3(t.bounds.mins);
            node.maxs = v3(t.bounds.maxs);
            map.nodes.push_back(node);
        }
        model.head_nodes[0] = encoded[root];

        // Faces, grouped by the first node on their plane.
        model.first_face = static_cast<int32_t>(map.faces.size());
        std::vector<bool> placed(faces.size(), false);
        auto emit_face = [&](size_t fi) {
            const ModelFace& mf = faces[fi];
            CompiledMap::Face face;
            face.plane = mf.plane;
            face.side = mf.flipped ? 1 : 0;
            face.first_edge = static_cast<uint32_t>(map.surf_edges.size());
            for (size_t k = 0; k < mf.w.size(); ++k)
                map.surf_edges.push_back(
                    emit.edge(emit.vertex(mf.w[k]), emit.vertex(mf.w[(k + 1) % mf.w.size()])));
            face.num_edges = static_cast<uint32_t>(mf.w.size());
            const D3 n = mf.flipped ? -table.normal(mf.plane) : table.normal(mf.plane);
            face.texinfo = emit.texinfo(mf.texture, n, mf.shift);
            map.faces.push_back(face);
            placed[fi] = true;
        };
        for (size_t k = 0; k < inner.size(); ++k) {
            CompiledMap::Node& node = map.nodes[static_cast<size_t>(node_base) + k];
            // Several nodes can share a plane; the first takes all faces on it and placed keeps
            // later ones from repeating them. Faces on planes no node uses are appended after the
            // loop, so they belong to the model but to no node.
            node.first_face = static_cast<uint32_t>(map.faces.size());
            for (size_t fi = 0; fi < faces.size(); ++fi)
                if (!placed[fi] && faces[fi].plane == node.plane) emit_face(fi);
            node.num_faces = static_cast<uint32_t>(map.faces.size()) - node.first_face;
        }
        for (size_t fi = 0; fi < faces.size(); ++fi)
            if (!placed[fi]) emit_face(fi);
        model.num_faces = static_cast<int32_t>(map.faces.size()) - model.first_face;

        // Mark surfaces: the model's faces that reach into each of its leafs.
        for (size_t i = 0; i < hull0.nodes.size(); ++i) {
            // Solid leafs all stand for leaf 0, which gets no mark surfaces.
            if (!hull0.nodes[i].leaf || encoded[i] == -1) continue;
            CompiledMap::Leaf& leaf = map.leafs[static_cast<size_t>(-1 - encoded[i])];
            leaf.first_mark_surface = static_cast<uint32_t>(map.mark_surfaces.size());
            for (int32_t f = model.first_face; f < model.first_face + model.num_faces; ++f) {
                const CompiledMap::Face& face = map.faces[static_cast<size_t>(f)];
                Box fb;
                for (uint32_t e = 0; e < face.num_edges; ++e) {
                    const int32_t se = map.surf_edges[face.first_edge + e];
                    const auto& edge = map.edges[static_cast<size_t>(std::abs(se))];
                    fb.add(d3(map.vertexes[edge[se < 0 ? 1 : 0]]));
                }
                // Compares boxes with a margin of one unit, so a leaf may list a face that only
                // comes near it.
                bool touch = true;
                for (int a = 0; a < 3; ++a)
                    touch &= fb.mins[a] <= leaf.maxs[a] + 1 && fb.maxs[a] >= leaf.mins[a] - 1;
                if (touch) map.mark_surfaces.push_back(static_cast<uint32_t>(f));
            }
            leaf.num_mark_surfaces =
                static_cast<uint32_t>(map.mark_surfaces.size()) - leaf.first_mark_surface;
        }

        // Hulls 1 and 2: solid and sky brushes grown by the hull box.
        for (int h = 1; h <= 2; ++h) {
            std::vector<Frag> grown;
            Box gb;
            for (const auto& b : brushes) {
                // Liquids are left out because a moving box may enter them. Sky stops it like a
                // wall, so its grown brush becomes solid.
                if (b.contents != kMapSolid && b.contents != kMapSky) continue;
                Frag f = make_frag(expand(halves(b), kMapHulls[h]), kMapSolid, table);
                if (!f.faces.empty()) grown.push_back(std::move(f));
            }
            const D3 hmin = d3(kMapHulls[h].mins), hmax = d3(kMapHulls[h].maxs);
            // The sealed box grows like the brushes do: a world from x = -272 to 272 becomes -288
            // to 288 for hull 1.
            gb.mins = bounds.mins - hmax;
            gb.maxs = bounds.maxs - hmin;
            TreeBuilder clip{table, {}};
            const int croot =
                m == 0 ? clip.sealed(std::move(grown), gb) : clip.build(std::move(grown), gb, kMapEmpty, 0);
            const auto base = static_cast<int32_t>(map.clipnodes.size());
            std::vector<int32_t> cenc(clip.nodes.size());
            int32_t cn = base;
            // Clip trees have no leaf records, so a child is either a clipnode number or the
            // contents themselves. Counting here matches the order in which the next loop appends
            // the nodes.
            for (size_t i = 0; i < clip.nodes.size(); ++i)
                cenc[i] =
                    clip.nodes[i].leaf ? (clip.nodes[i].contents == kMapSolid ? kMapSolid : kMapEmpty) : cn++;
            for (const TreeNode& t : clip.nodes)
                if (!t.leaf) map.clipnodes.push_back({t.plane, {cenc[t.children[0]], cenc[t.children[1]]}});
            model.head_nodes[h] = cenc[croot];
        }

        if (m == 0) {
            // Kept for the line-of-sight tests. The move has to wait until here, since the mark
            // surfaces still read the tree.
            world_tree = std::move(hull0.nodes);
            world_root = root;
        }
        map.models.push_back(model);
    }

    // Visibility of the world's leafs: line of sight between leaf centres through the hull-0 tree.
    map.models[0].vis_leafs = static_cast<int32_t>(world_leafs.size());
    if (vis == MapVis::none) return map; // every offset stays -1: each leaf sees all
    const size_t row_bytes = (world_leafs.size() + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(world_leafs.size());
    // Writes only rows[r] and otherwise reads data that no longer changes, so threads can run it
    // for different rows at once.
    auto fill_row = [&](size_t r) {
        const WorldLeaf& from = world_leafs[r];
        std::vector<uint8_t> row(row_bytes, 0);
        for (size_t k = 0; k < world_leafs.size(); ++k) {
            const WorldLeaf& to = world_leafs[k];
            bool seen = true;
            if (vis == MapVis::segments) {
                // Only the leaves after this one: the row of the other end takes the answer too.
                if (k < r) continue;
                seen = k == r || segment_clear(world_tree, world_root, table, from.centre, to.centre);
            } else if (to.leaf != from.leaf) {
                const D3 delta = to.centre - from.centre;
                // Leafs 100 units apart get 25 steps and samples 1 to 24; the centres themselves
                // are not sampled. Below 8 units there is a single step, so nothing is tested and
                // the leafs see each other.
                const int steps = std::max(1, static_cast<int>(std::sqrt(dot(delta, delta)) / 4));
                // Samples every 4 units; the samples short of a leaf's exit share its contents, so only
                // the first sample in each leaf is looked up (the margin keeps rounding out of it).
                for (int s = 1; s < steps && seen;) {
                    double exit = 0;
                    seen = contents_along(world_tree, world_root, table, from.centre, delta,
                                          double(s) / steps, exit) != kMapSolid;
                    // The first sample at or past the exit: with 25 steps and an exit at 0.5 that
                    // is 13. The next line moves on by at least one sample, so the loop ends, and
                    // caps the jump at the last step.
                    const double skip = std::ceil((exit - 1e-7) * steps);
                    s = skip > double(s + 1) ? static_cast<int>(std::min(skip, double(steps))) : s + 1;
                }
            }
            if (seen) row[k >> 3] |= static_cast<uint8_t>(1u << (k & 7));
        }
        rows[r] = std::move(row);
    };
    // Rows are independent: big maps (benchmarks use about a thousand leafs) share them out to threads;
    // the calling thread takes whatever no thread could be started for.
    std::atomic<size_t> next_row{0};
    auto worker = [&] {
        for (size_t r = next_row++; r < rows.size(); r = next_row++) fill_row(r);
    };
    std::vector<std::thread> workers;
    if (rows.size() >= 256) {
        // hardware_concurrency() may return 0, so it is raised to 1 first. At most eight threads
        // work, counting the calling one.
        const unsigned extra = std::min(std::max(std::thread::hardware_concurrency(), 1u), 8u) - 1;
        for (unsigned i = 0; i < extra; ++i) {
            try {
                workers.emplace_back(worker);
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    worker();
    // The workers use locals of this function by reference, and the mirroring below writes into
    // rows other than its own, so all of them must have finished.
    for (std::thread& t : workers) t.join();
    // The segments mode filled in only the bits from the row's own leaf onwards. Each bit k set in
    // row r is copied to bit r of row k.
    if (vis == MapVis::segments)
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t k = r + 1; k < rows.size(); ++k)
                if (rows[r][k >> 3] & (1u << (k & 7))) rows[k][r >> 3] |= static_cast<uint8_t>(1u << (r & 7));
    for (size_t r = 0; r < rows.size(); ++r) {
        const WorldLeaf& from = world_leafs[r];
        const std::vector<uint8_t>& row = rows[r];
        map.leafs[from.leaf].vis_offset = static_cast<int32_t>(map.visibility.size());
        for (size_t i = 0; i < row.size(); ++i) {
            if (row[i] != 0) {
                map.visibility.push_back(row[i]);
                continue;
            }
            // A run of zero bytes is stored as 0 and its length, so 5, 0, 0, 0, 7 becomes 5, 0, 3,
            // 7. The length must fit a byte, so a run above 255 takes another pair.
            size_t run = 1;
            while (i + run < row.size() && row[i + run] == 0 && run < 255) ++run;
            map.visibility.push_back(0);
            map.visibility.push_back(static_cast<uint8_t>(run));
            i += run - 1;
        }
    }
    return map;
}

} // namespace zsupport
