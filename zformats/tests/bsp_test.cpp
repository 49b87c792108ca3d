#include "zformats/bsp.h"
#include "zformats/bspx.h"
#include "zformats/vis.h"

#include "tests/support/byte_writer.h"
#include "tests/support/map_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace zformats {
namespace {

using zsupport::ByteWriter;
using zsupport::MapBuilder;
using zsupport::MapVariant;

// Walks a hull the way the collision world does; out-of-range indices count as solid.
int32_t clip_contents(const BspFile& map, int32_t node, Vec3f p) {
    for (int guard = 0; node >= 0 && guard < 10000; ++guard) {
        if (static_cast<size_t>(node) >= map.clipnodes.size()) return -2;
        const BspClipnode& c = map.clipnodes[static_cast<size_t>(node)];
        if (c.plane >= map.planes.size()) return -2;
        const BspPlane& pl = map.planes[c.plane];
        const double d = double(pl.normal.x) * p.x + double(pl.normal.y) * p.y + double(pl.normal.z) * p.z - pl.dist;
        node = c.children[d >= 0 ? 0 : 1];
    }
    return node;
}

int32_t leaf_contents(const BspFile& map, int32_t node, Vec3f p) {
    for (int guard = 0; node >= 0 && guard < 10000; ++guard) {
        if (static_cast<size_t>(node) >= map.nodes.size()) return -2;
        const BspNode& n = map.nodes[static_cast<size_t>(node)];
        if (n.plane >= map.planes.size()) return -2;
        const BspPlane& pl = map.planes[n.plane];
        const double d = double(pl.normal.x) * p.x + double(pl.normal.y) * p.y + double(pl.normal.z) * p.z - pl.dist;
        node = n.children[d >= 0 ? 0 : 1];
    }
    const size_t leaf = static_cast<size_t>(-1 - node);
    return leaf < map.leafs.size() ? map.leafs[leaf].contents : -2;
}

// Corners of a convex brush, by intersecting every three of its planes.
void brush_bounds(const zsupport::MapBrush& b, float lo[3], float hi[3]) {
    for (int a = 0; a < 3; ++a) {
        lo[a] = 1e9f;
        hi[a] = -1e9f;
    }
    const auto& P = b.planes;
    for (size_t i = 0; i < P.size(); ++i)
        for (size_t j = i + 1; j < P.size(); ++j)
            for (size_t k = j + 1; k < P.size(); ++k) {
                const double m[3][3] = {{P[i].normal.x, P[i].normal.y, P[i].normal.z},
                                        {P[j].normal.x, P[j].normal.y, P[j].normal.z},
                                        {P[k].normal.x, P[k].normal.y, P[k].normal.z}};
                const double d[3] = {P[i].dist, P[j].dist, P[k].dist};
                const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
                if (std::fabs(det) < 1e-9) continue;
                double x[3];
                for (int c = 0; c < 3; ++c) {
                    double mm[3][3];
                    std::memcpy(mm, m, sizeof mm);
                    for (int r = 0; r < 3; ++r) mm[r][c] = d[r];
                    x[c] = (mm[0][0] * (mm[1][1] * mm[2][2] - mm[1][2] * mm[2][1]) -
                            mm[0][1] * (mm[1][0] * mm[2][2] - mm[1][2] * mm[2][0]) +
                            mm[0][2] * (mm[1][0] * mm[2][1] - mm[1][1] * mm[2][0])) /
                           det;
                }
                bool inside = true;
                for (const auto& pl : P)
                    inside &= pl.normal.x * x[0] + pl.normal.y * x[1] + pl.normal.z * x[2] - pl.dist < 0.01;
                if (!inside) continue;
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], float(x[a]));
                    hi[a] = std::max(hi[a], float(x[a]));
                }
            }
}

// What a point should hold by the brushes alone: in hull 0 the strongest brush containing it; in a clip
// hull, solid when the point lies in a solid brush grown by the hull box (with its axial bevels). The
// world is sealed at the bounds of its brushes. Nothing for points too close to a plane to call.
std::optional<int32_t> oracle(const std::vector<zsupport::MapBrush>& brushes, bool sealed, Vec3f p, int hull) {
    const auto& hb = zsupport::kMapHulls[static_cast<size_t>(hull)];
    auto rank = [](int32_t c) {
        const int32_t order[] = {-1, -3, -4, -5, -6, -2};
        for (int i = 0; i < 6; ++i)
            if (order[i] == c) return i;
        return 0;
    };
    const float q[3] = {p.x, p.y, p.z};
    int32_t best = -1;
    float wlo[3] = {1e9f, 1e9f, 1e9f}, whi[3] = {-1e9f, -1e9f, -1e9f};
    for (const auto& b : brushes) {
        float lo[3], hi[3];
        brush_bounds(b, lo, hi);
        for (int a = 0; a < 3; ++a) {
            wlo[a] = std::min(wlo[a], lo[a] - hb.maxs[a]);
            whi[a] = std::max(whi[a], hi[a] - hb.mins[a]);
        }
        if (hull > 0 && b.contents != -2 && b.contents != -6) continue;
        bool inside = true, close = false;
        auto test = [&](const float n[3], float d) {
            const float v = n[0] * q[0] + n[1] * q[1] + n[2] * q[2] - d;
            if (std::fabs(v) < 0.05f) close = true;
            if (v > 0) inside = false;
        };
        for (const auto& pl : b.planes) {
            float off = 0;
            for (int a = 0; a < 3; ++a) off += pl.normal[a] * (pl.normal[a] >= 0 ? hb.mins[a] : hb.maxs[a]);
            const float n[3] = {pl.normal.x, pl.normal.y, pl.normal.z};
            test(n, pl.dist - off);
        }
        if (hull > 0)
            for (int a = 0; a < 3; ++a) {
                float n[3] = {0, 0, 0};
                n[a] = 1;
                test(n, hi[a] - hb.mins[a]);
                n[a] = -1;
                test(n, -(lo[a] - hb.maxs[a]));
            }
        if (close && inside) return std::nullopt;
        if (close) {
            // Near a plane of a brush it is outside of: only a problem if it is close to being inside.
            bool near_inside = true;
            for (const auto& pl : b.planes) {
                float off = 0;
                for (int a = 0; a < 3; ++a) off += pl.normal[a] * (pl.normal[a] >= 0 ? hb.mins[a] : hb.maxs[a]);
                near_inside &= pl.normal.x * q[0] + pl.normal.y * q[1] + pl.normal.z * q[2] - (pl.dist - off) < 0.05f;
            }
            if (hull > 0)
                for (int a = 0; a < 3; ++a) near_inside &= q[a] < hi[a] - hb.mins[a] + 0.05f && q[a] > lo[a] - hb.maxs[a] - 0.05f;
            if (near_inside) return std::nullopt;
        }
        const int32_t c = hull > 0 ? -2 : b.contents;
        if (inside && rank(c) > rank(best)) best = c;
    }
    if (sealed) {
        for (int a = 0; a < 3; ++a) {
            if (std::fabs(q[a] - wlo[a]) < 0.05f || std::fabs(q[a] - whi[a]) < 0.05f) return std::nullopt;
            if (q[a] < wlo[a] || q[a] > whi[a]) return -2;
        }
    }
    return best;
}

struct ReadyMap {
    const char* name;
    std::function<MapBuilder()> make;
};

const ReadyMap kReadyMaps[] = {
    {"box_room", zsupport::box_room_map}, {"steps", zsupport::steps_map}, {"ramps", zsupport::ramps_map},
    {"water", zsupport::water_map},       {"lift", zsupport::lift_map},   {"two_rooms", zsupport::two_rooms_map},
};

// Every ready-made map, in every variant, reads back and its trees answer what the brushes say.
TEST(MapBuilder, TreesMatchBrushes) {
    const MapVariant variants[] = {MapVariant::Bsp29, MapVariant::Bsp2Short, MapVariant::Bsp2,
                                   MapVariant::ConsoleEdition};
    for (const ReadyMap& ready : kReadyMaps) {
        const MapBuilder builder = ready.make();
        for (MapVariant v : variants) {
            SCOPED_TRACE(std::string(ready.name) + " variant " + std::to_string(int(v)));
            MapBuilder b = builder;
            b.variant(v);
            const auto bytes = b.build();
            auto map = bsp_read(bytes);
            ASSERT_TRUE(map) << map.error().display();
            ASSERT_EQ(map->models.size(), b.models().size());
            std::mt19937 rng(7);
            std::uniform_real_distribution<float> coord(-700, 700), height(-100, 400);
            int checked = 0;
            for (size_t m = 0; m < map->models.size(); ++m) {
                const BspModel& model = map->models[m];
                for (int i = 0; i < 1500; ++i) {
                    const Vec3f p{coord(rng), coord(rng), height(rng)};
                    for (int hull = 0; hull < 3; ++hull) {
                        const auto want = oracle(b.models()[m], m == 0, p, hull);
                        if (!want) continue;
                        const int32_t got = hull == 0 ? leaf_contents(*map, model.head_nodes[0], p)
                                                      : clip_contents(*map, model.head_nodes[hull], p);
                        ASSERT_EQ(got, *want) << "model " << m << " hull " << hull << " at " << p.x << " " << p.y
                                              << " " << p.z;
                        ++checked;
                    }
                }
            }
            EXPECT_GT(checked, 3000);
        }
    }
}

}  // namespace
}  // namespace zformats
