/*
 * Tests the map reader against maps made by the test builder and against files put together byte
 * by byte. The builder tests compare the decoded trees with an answer worked out from the brushes
 * alone, then check that records refer to each other correctly. The reader tests use raw_map or
 * map_write to place chosen values in single lumps and compare exact results or error texts.
 * Optional lumps are tested for being kept or dropped while the map still loads.
 */
#include "zformats/bsp.h"
#include "zformats/bspx.h"
#include "zformats/vis.h"

#include "tests/support/byte_writer.h"
#include "tests/support/map_builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>

namespace zformats {
namespace {

using zsupport::ByteWriter;
using zsupport::map_box;
using zsupport::MapBuilder;
using zsupport::MapVariant;

// Walks a tree the way the collision world does; out-of-range indices count as solid. Returns the final
// negative child, or nothing for a damaged tree.
template <typename Node>
std::optional<int32_t> walk(const BspFile& map, const std::vector<Node>& nodes, int32_t node, zcore::Vec3 p) {
    // The guard ends the walk on a tree whose children form a loop; node is then still
    // non-negative and the result is empty. Both indices are checked before use for the same
    // reason: a damaged map should fail the comparison, not crash the test.
    for (int guard = 0; node >= 0 && guard < 10000; ++guard) {
        if (static_cast<size_t>(node) >= nodes.size()) return std::nullopt;
        const Node& n = nodes[static_cast<size_t>(node)];
        if (n.plane >= map.planes.size()) return std::nullopt;
        const BspPlane& pl = map.planes[n.plane];
        const double d =
            double(pl.normal.x) * p.x + double(pl.normal.y) * p.y + double(pl.normal.z) * p.z - pl.dist;
        // A point exactly on the plane goes to the front child. The hull cases below rely on this,
        // for example z 24 in box_room's hull 1 being empty.
        node = n.children[d >= 0 ? 0 : 1];
    }
    if (node >= 0) return std::nullopt;
    return node;
}

int32_t clip_contents(const BspFile& map, int32_t node, zcore::Vec3 p) {
    // In a clip hull the negative child is the contents value itself, so no leaf lookup follows.
    return walk(map, map.clipnodes, node, p).value_or(-2);
}

int32_t leaf_contents(const BspFile& map, int32_t node, zcore::Vec3 p) {
    const auto child = walk(map, map.nodes, node, p);
    if (!child) return -2;
    // In the drawing tree a negative child names a leaf as -1 - index: -1 is leaf 0 and -3 is leaf
    // 2.
    const size_t leaf = static_cast<size_t>(-1 - *child);
    return leaf < map.leafs.size() ? map.leafs[leaf].contents : -2;
}

// Corners of a convex brush, by intersecting every three of its planes.
void brush_bounds(const zsupport::MapBrush& b, float lo[3], float hi[3]) {
    // The range starts inside out, so the first corner found sets both ends. Planes that enclose
    // nothing leave it that way.
    for (int a = 0; a < 3; ++a) {
        lo[a] = 1e9f;
        hi[a] = -1e9f;
    }
    const auto& P = b.planes;
    for (size_t i = 0; i < P.size(); ++i)
        for (size_t j = i + 1; j < P.size(); ++j)
            for (size_t k = j + 1; k < P.size(); ++k) {
                // Solves for the point shared by three planes with Cramer's rule. Of the 20 plane
                // triples of a box, 12 contain two parallel planes and are skipped for their zero
                // determinant; the other 8 give the corners.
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
                // Normals point out of the brush, so a corner must lie behind every plane. The
                // slack of 0.01 is needed because the point lies on three of these planes and
                // rounding may put it slightly in front.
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
std::optional<int32_t> oracle(const std::vector<zsupport::MapBrush>& brushes, bool sealed, zcore::Vec3 p,
                              int hull) {
    const auto& hb = zsupport::kMapHulls[static_cast<size_t>(hull)];
    // Ranks contents from weakest to strongest: empty -1 loses to everything and solid -2 beats
    // everything. The numeric value cannot be used, since -2 lies between the two weakest. A value
    // outside the list ranks as empty.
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
            // A hull box touches a brush when its origin lies between lo - maxs and hi - mins.
            // With a reach of 16 to both sides, a brush from 64 to 128 blocks origins from 48 to
            // 144. This comes before the contents test, so brushes that do not block still widen
            // the world's bounds.
            wlo[a] = std::min(wlo[a], lo[a] - hb.maxs[a]);
            whi[a] = std::max(whi[a], hi[a] - hb.mins[a]);
        }
        // Clip hulls know only blocking and free space: solid and sky block, while liquids are
        // passed over.
        if (hull > 0 && b.contents != -2 && b.contents != -6) continue;
        bool inside = true, close = false;
        auto test = [&](const float n[3], float d) {
            const float v = n[0] * q[0] + n[1] * q[1] + n[2] * q[2] - d;
            if (std::fabs(v) < 0.05f) close = true;
            if (v > 0) inside = false;
        };
        for (const auto& pl : b.planes) {
            float off = 0;
            // Finds the hull box corner that reaches farthest against the normal and projects it
            // onto the normal. For an upward plane at 0 and a box reaching 24 below its origin,
            // off is -24 and the plane moves up to 24.
            for (int a = 0; a < 3; ++a) off += pl.normal[a] * (pl.normal[a] >= 0 ? hb.mins[a] : hb.maxs[a]);
            const float n[3] = {pl.normal.x, pl.normal.y, pl.normal.z};
            test(n, pl.dist - off);
        }
        if (hull > 0)
            for (int a = 0; a < 3; ++a) {
                // Moving slanted planes outwards makes sharp edges stick out farther than the box
                // could touch. These axial planes cut the grown brush back to its grown bounds.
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
                for (int a = 0; a < 3; ++a)
                    off += pl.normal[a] * (pl.normal[a] >= 0 ? hb.mins[a] : hb.maxs[a]);
                // Repeats the plane tests with a slack of 0.05. Being close to one plane's endless
                // extension is harmless when the point is clearly in front of another plane, so
                // only points near the brush itself are given up.
                near_inside &=
                    pl.normal.x * q[0] + pl.normal.y * q[1] + pl.normal.z * q[2] - (pl.dist - off) < 0.05f;
            }
            if (hull > 0)
                for (int a = 0; a < 3; ++a)
                    near_inside &= q[a] < hi[a] - hb.mins[a] + 0.05f && q[a] > lo[a] - hb.maxs[a] - 0.05f;
            if (near_inside) return std::nullopt;
        }
        const int32_t c = hull > 0 ? -2 : b.contents;
        // Clip hulls report every blocking brush as solid, sky included.
        if (inside && rank(c) > rank(best)) best = c;
    }
    if (sealed) {
        // Only the world is sealed: beyond its outermost brushes everything is solid. Around a
        // submodel the same place stays empty, which is why the caller passes m == 0.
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

// Every contents, overlapping brushes and a pillar turned 45 degrees.
MapBuilder mixed_map() {
    MapBuilder b = zsupport::box_room_map();
    b.add_box({-256, -256, 0}, {-64, -64, 64}, zsupport::kMapSlime);
    // The lava lies wholly inside the slime, so the stronger contents must win there whichever
    // brush was added first. The box added after the water likewise stands in it and rises 40
    // units above it.
    b.add_box({-200, -200, 0}, {-120, -120, 40}, zsupport::kMapLava);
    b.add_box({64, 64, 0}, {256, 256, 80}, zsupport::kMapWater);
    b.add_box({100, 100, 0}, {140, 140, 120});
    b.add_box({-256, -256, 240}, {256, 256, 256}, zsupport::kMapSky);
    const float r = std::sqrt(0.5f);
    zsupport::MapBrush pillar;
    // Four upright planes 40 units from the origin with diagonal normals: the corners fall on the
    // axes at 40 * sqrt(2), about 56.6. Growing this shape by a hull box needs the axial bevels.
    pillar.planes = {{{r, r, 0}, 40},  {{-r, -r, 0}, 40}, {{r, -r, 0}, 40},
                     {{-r, r, 0}, 40}, {{0, 0, 1}, 200},  {{0, 0, -1}, 0}};
    b.add_brush(pillar);
    // The two boxes of the submodel overlap, so contents ranking is also exercised outside the
    // sealed world.
    b.add_submodel(
        {map_box({-32, 128, 16}, {32, 192, 48}), map_box({-32, 128, 16}, {0, 160, 80}, zsupport::kMapWater)});
    return b;
}

const ReadyMap kReadyMaps[] = {
    {"box_room", zsupport::box_room_map}, {"steps", zsupport::steps_map},
    {"ramps", zsupport::ramps_map},       {"water", zsupport::water_map},
    {"lift", zsupport::lift_map},         {"two_rooms", zsupport::two_rooms_map},
};

// Every ready-made map, in every variant, reads back and its trees answer what the brushes say.
TEST(MapBuilder, TreesMatchBrushes) {
    const MapVariant variants[] = {MapVariant::Bsp29, MapVariant::Bsp2Short, MapVariant::Bsp2,
                                   MapVariant::ConsoleEdition};
    std::vector<ReadyMap> maps(std::begin(kReadyMaps), std::end(kReadyMaps));
    maps.push_back({"mixed", mixed_map});
    for (const ReadyMap& ready : maps) {
        const MapBuilder builder = ready.make();
        for (MapVariant v : variants) {
            SCOPED_TRACE(std::string(ready.name) + " variant " + std::to_string(int(v)));
            MapBuilder b = builder;
            b.variant(v);
            const auto bytes = b.build();
            auto map = bsp_read(bytes);
            ASSERT_TRUE(map) << map.error().display();
            // Checked before the loop, which uses the same index for the decoded models and the
            // builder's brush lists.
            ASSERT_EQ(map->models.size(), b.models().size());
            // The fixed seed restarts for every map and variant, so a failing point comes up again
            // on the next run with the same library.
            std::mt19937 rng(7);
            int checked = 0;
            for (size_t m = 0; m < map->models.size(); ++m) {
                const BspModel& model = map->models[m];
                // Around the model's bounds, with a margin wider than the largest hull.
                std::uniform_real_distribution<float> x(model.mins.x - 80, model.maxs.x + 80),
                    y(model.mins.y - 80, model.maxs.y + 80), z(model.mins.z - 80, model.maxs.z + 80);
                for (int i = 0; i < 1000; ++i) {
                    const zcore::Vec3 p{x(rng), y(rng), z(rng)};
                    for (int hull = 0; hull < 3; ++hull) {
                        const auto want = oracle(b.models()[m], m == 0, p, hull);
                        if (!want) continue;
                        // Hull 0 descends the drawing nodes to a leaf, the others descend the clip
                        // nodes. head_nodes holds the root for each hull.
                        const int32_t got = hull == 0 ? leaf_contents(*map, model.head_nodes[0], p)
                                                      : clip_contents(*map, model.head_nodes[hull], p);
                        ASSERT_EQ(got, *want)
                            << "model " << m << " hull " << hull << " at " << p.x << " " << p.y << " " << p.z;
                        ++checked;
                    }
                }
            }
            // Guards against an oracle that gives up on nearly every point and so lets the test
            // pass empty. A map with one model has 1000 points times 3 hulls, so more than half of
            // them must be decided.
            EXPECT_GT(checked, 1500);
        }
    }
}

// Points of the documented geometry of the ready-made maps, in the hull a mover of that size uses.
TEST(MapBuilder, ReadyMapsHoldTheirGeometry) {
    struct Case {
        const char* map;
        size_t model;
        int hull;
        zcore::Vec3 point;
        int32_t contents;
    };
    // Many cases come in pairs on both sides of a surface. In box_room, hull 1 turns solid between
    // x 239 and 241 and hull 2 between 223 and 225, 16 units earlier. With the floor at 0, hull 1
    // is free from z 24, so the step pairs around 42 and 43 put the step tops near 18 and 19.
    const Case cases[] = {
        {"box_room", 0, 0, {0, 0, 24}, -1},     {"box_room", 0, 0, {0, 0, -8}, -2},
        {"box_room", 0, 0, {0, 0, 300}, -2},    {"box_room", 0, 0, {900, 0, 24}, -2},
        {"box_room", 0, 1, {0, 0, 24}, -1},     {"box_room", 0, 1, {0, 0, 23.5f}, -2},
        {"box_room", 0, 1, {239, 0, 100}, -1},  {"box_room", 0, 1, {241, 0, 100}, -2},
        {"box_room", 0, 2, {223, 0, 100}, -1},  {"box_room", 0, 2, {225, 0, 100}, -2},
        {"box_room", 0, 2, {0, 0, 191}, -1},    {"box_room", 0, 2, {0, 0, 193}, -2},
        {"steps", 0, 1, {96, -128, 42.5f}, -1}, {"steps", 0, 1, {96, -128, 41.5f}, -2},
        {"steps", 0, 1, {96, 128, 42.5f}, -2},  {"steps", 0, 1, {96, 128, 43.5f}, -1},
        {"steps", 0, 1, {40, -128, 30}, -1},    {"steps", 0, 1, {50, -128, 30}, -2},
        {"ramps", 0, 0, {-128, -128, 60}, -2},  {"ramps", 0, 0, {-128, -128, 70}, -1},
        {"ramps", 0, 0, {-128, 128, 60}, -2},   {"ramps", 0, 0, {-128, 128, 66}, -1},
        {"ramps", 0, 0, {-200, -128, 2}, -1},   {"ramps", 0, 1, {-200, -128, 30}, -2},
        {"water", 0, 0, {-128, 0, 48}, -3},     {"water", 0, 0, {128, 0, 48}, -1},
        {"water", 0, 0, {-128, 0, 100}, -1},    {"water", 0, 1, {-128, 0, 48}, -1},
        {"lift", 1, 0, {96, 96, 16}, -2},       {"lift", 1, 0, {0, 0, 16}, -1},
        {"lift", 0, 0, {96, 96, 16}, -1},       {"lift", 1, 1, {60, 96, 40}, -2},
        {"lift", 1, 1, {40, 96, 40}, -1},       {"two_rooms", 0, 0, {0, 0, 48}, -1},
        {"two_rooms", 0, 0, {0, 100, 48}, -2},  {"two_rooms", 0, 0, {0, 0, 150}, -2},
        {"two_rooms", 0, 0, {320, 0, 100}, -1}, {"two_rooms", 0, 0, {-320, 150, 150}, -1},
        {"two_rooms", 0, 2, {0, 0, 28}, -1},    {"two_rooms", 0, 2, {0, 0, 36}, -2},
        {"two_rooms", 0, 2, {0, 40, 28}, -2},   {"two_rooms", 0, 1, {0, 40, 28}, -1},
    };
    // Every map is built once and shared by its cases. The cases find it by name, so a name
    // missing from kReadyMaps makes at() throw.
    std::map<std::string, BspFile> built;
    for (const ReadyMap& r : kReadyMaps) {
        auto map = bsp_read(r.make().build());
        ASSERT_TRUE(map);
        built.emplace(r.name, std::move(*map));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " hull " + std::to_string(c.hull) + " at " +
                     std::to_string(c.point.x) + " " + std::to_string(c.point.y) + " " +
                     std::to_string(c.point.z));
        const BspFile* map = &built.at(c.map);
        ASSERT_LT(c.model, map->models.size());
        const BspModel& model = map->models[c.model];
        const int32_t got = c.hull == 0 ? leaf_contents(*map, model.head_nodes[0], c.point)
                                        : clip_contents(*map, model.head_nodes[c.hull], c.point);
        EXPECT_EQ(got, c.contents);
    }
}

// Faces, edges, textures, mark surfaces and visibility rows of a built map refer only to what exists,
// face edges close into loops, and every leaf sees itself.
TEST(MapBuilder, RecordsAreConsistent) {
    for (const ReadyMap& ready : kReadyMaps) {
        SCOPED_TRACE(ready.name);
        auto map = bsp_read(ready.make().build());
        ASSERT_TRUE(map);
        // Leaf 0 is the solid leaf shared by all solid space. Visibility rows do not count it,
        // hence the shift by one further down.
        EXPECT_EQ(map->leafs[0].contents, -2);
        EXPECT_FALSE(map->faces.empty());
        for (const BspFace& f : map->faces) {
            ASSERT_LT(f.plane, map->planes.size());
            ASSERT_LT(f.texinfo, map->texinfo.size());
            ASSERT_LT(map->texinfo[f.texinfo].miptex, map->textures.size());
            ASSERT_GE(f.num_edges, 3u);
            // The sum is widened to 64 bits so that a huge first_edge cannot wrap round to a small
            // number and pass.
            ASSERT_LE(uint64_t{f.first_edge} + f.num_edges, map->surf_edges.size());
            auto ends = [&](uint32_t k) {
                // The sign gives the direction: 5 walks edge 5 from its first vertex to its
                // second, -5 walks the same edge backwards.
                const int32_t se = map->surf_edges[f.first_edge + k];
                const BspEdge& e = map->edges.at(static_cast<size_t>(std::abs(se)));
                return se >= 0 ? std::pair{e.vertices[0], e.vertices[1]}
                               : std::pair{e.vertices[1], e.vertices[0]};
            };
            for (uint32_t k = 0; k < f.num_edges; ++k) {
                // The end of each edge must be the start of the next, and the modulo joins the
                // last edge to the first. With that holding, testing only the start vertex against
                // the vertex count covers both ends.
                EXPECT_EQ(ends(k).second, ends((k + 1) % f.num_edges).first);
                EXPECT_LT(ends(k).first, map->vertexes.size());
            }
        }
        for (const auto& t : map->textures) {
            ASSERT_TRUE(t.has_value());
            EXPECT_EQ(t->mips.size(), 4u);
        }
        for (uint32_t m : map->mark_surfaces) EXPECT_LT(m, map->faces.size());
        const BspModel& world = map->models[0];
        ASSERT_GE(world.vis_leafs, 1);
        ASSERT_LE(static_cast<size_t>(world.vis_leafs) + 1, map->leafs.size());
        for (int32_t leaf = 1; leaf <= world.vis_leafs; ++leaf) {
            const BspLeaf& l = map->leafs[static_cast<size_t>(leaf)];
            EXPECT_LE(uint64_t{l.first_mark_surface} + l.num_mark_surfaces, map->mark_surfaces.size());
            ASSERT_GE(l.vis_offset, 0);
            const auto row =
                bsp_decompress_vis(map->visibility, l.vis_offset, static_cast<uint32_t>(world.vis_leafs));
            // Bit 0 stands for leaf 1. Leaf 10 is bit 9, found in byte 1 under the mask 2.
            const int bit = leaf - 1;
            EXPECT_TRUE(row[static_cast<size_t>(bit >> 3)] & (1 << (bit & 7))) << "leaf " << leaf;
        }
        for (const BspModel& m : map->models)
            EXPECT_LE(static_cast<int64_t>(m.first_face) + m.num_faces,
                      static_cast<int64_t>(map->faces.size()));
    }
}

// Rooms that cannot see each other get zero runs in their rows.
TEST(MapBuilder, VisibilityRowsHaveZeroRuns) {
    MapBuilder b;
    for (int i = 0; i < 12; ++i) {
        // Rooms are 100 wide at a distance of 200, so solid space separates them. With at least
        // twelve leafs a row spans two bytes or more, and leafs seeing nothing in the first eight
        // bits have rows that start with a zero run.
        const float x = static_cast<float>(i) * 200;
        b.add_room({x, 0, 0}, {x + 100, 100, 100});
    }
    auto map = bsp_read(b.build());
    ASSERT_TRUE(map);
    const int32_t n = map->models[0].vis_leafs;
    ASSERT_GE(n, 12);
    int visible_total = 0;
    bool zero_run = false;
    for (int32_t leaf = 1; leaf <= n; ++leaf) {
        const BspLeaf& l = map->leafs[static_cast<size_t>(leaf)];
        // A stored row begins with a zero byte exactly when its first eight leafs are hidden. A
        // negative offset turns into a huge size_t and fails the bounds test, so it is not used as
        // an index.
        zero_run |= static_cast<size_t>(l.vis_offset) < map->visibility.size() &&
                    map->visibility[static_cast<size_t>(l.vis_offset)] == 0;
        for (uint8_t byte : bsp_decompress_vis(map->visibility, l.vis_offset, static_cast<uint32_t>(n)))
            visible_total += std::popcount(byte);
    }
    EXPECT_TRUE(zero_run);
    // If every leaf saw every other, the bits would add up to n * n. Fewer bits show that some
    // rooms are really hidden.
    EXPECT_LT(visible_total, n * n);
}

using Lumps = std::array<std::vector<uint8_t>, 15>;

// A map file of the given first word and lumps, laid out one after the other behind the header.
std::vector<uint8_t> raw_map(const char* magic, const Lumps& lumps, uint32_t version = 29) {
    ByteWriter w;
    if (magic)
        w.str(magic);
    else
        w.u32(version);
    // The directory has 15 entries of offset and length behind the first word: 4 + 15 * 8 = 124
    // bytes. Empty lumps get the offset of the lump that follows, which may be the end of the
    // file.
    size_t at = kBspHeaderSize;
    for (const auto& l : lumps) {
        w.u32(static_cast<uint32_t>(at)).u32(static_cast<uint32_t>(l.size()));
        at += l.size();
    }
    for (const auto& l : lumps) w.bytes(l);
    return w.take();
}

// Returns the text "ok" on success, so that accepted files can share one table with the expected
// errors.
std::string read_error(const std::vector<uint8_t>& bytes) {
    auto r = bsp_read(bytes);
    return r ? std::string("ok") : r.error().display();
}

TEST(BspRead, HeaderErrors) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string error;
    };
    std::vector<Case> cases;
    cases.push_back({raw_map(nullptr, {}, 30), "bsp: unsupported version 30 (at offset 4)"});
    // The version word is reported as a signed number, so all bits set reads as -1.
    cases.push_back({raw_map(nullptr, {}, 0xFFFFFFFF), "bsp: unsupported version -1 (at offset 4)"});
    cases.push_back({{29, 0, 0}, "bsp: unexpected end of data reading 4 bytes (at offset 0)"});
    {
        ByteWriter w;
        // The word and 96 bytes make 100: twelve whole directory entries fit, and the thirteenth
        // fails on its first field at offset 100.
        w.u32(29).fill(96);
        cases.push_back({w.take(), "bsp: unexpected end of data reading 4 bytes (at offset 100)"});
    }
    {
        auto b = raw_map(nullptr, {});
        ByteWriter w;
        w.bytes(b);
        // The entry of lump 3 starts at 4 + 24 = 28 and its length is at 32. The expected offset
        // is 36 because both fields are read before they are judged.
        w.patch_i32(4 + 8 * 3 + 4, -1); // lump 3 length
        cases.push_back({w.take(), "bsp: lump 3 has negative offset/length (at offset 36)"});
    }
    {
        auto b = raw_map(nullptr, {});
        ByteWriter w;
        w.bytes(b);
        // The file is 124 bytes long, so one byte at offset 124 is just too many.
        // LumpEndingAtFileEndIsAccepted covers the other side of this limit.
        w.patch_i32(4 + 8 * 14, 124);
        w.patch_i32(4 + 8 * 14 + 4, 1);
        cases.push_back({w.take(), "bsp: lump 14 (124+1) out of bounds (at offset 124)"});
    }
    {
        Lumps l;
        // 100 is a multiple of neither record size, 24 for the narrow form and 44 for the wide
        // one, so one lump serves both messages.
        l[kLumpNodes].resize(100);
        cases.push_back({raw_map(nullptr, l), "bsp: nodes lump size 100 not multiple of 24"});
        cases.push_back({raw_map("BSP2", l), "bsp: nodes lump size 100 not multiple of 44"});
    }
    {
        // The first bad lump in decoding order is reported: planes before nodes.
        Lumps l;
        l[kLumpNodes].resize(100);
        l[kLumpPlanes].resize(21);
        cases.push_back({raw_map(nullptr, l), "bsp: planes lump size 21 not multiple of 20"});
    }
    {
        Lumps l;
        // 28 bytes are one whole leaf in the console edition but too short for the 32-byte leaf of
        // 2PSB. The same lump therefore fails under one first word and loads under the other.
        l[kLumpLeafs].resize(28);
        cases.push_back({raw_map("2PSB", l), "bsp: leafs lump size 28 not multiple of 32"});
        cases.push_back({raw_map(" 46Z", l), "ok"});
    }
    for (const auto& c : cases) EXPECT_EQ(read_error(c.bytes), c.error);
}

TEST(BspRead, LumpEndingAtFileEndIsAccepted) {
    Lumps l;
    // The lumps after this one are empty, so these three bytes end the file: 124 + 3 = 127, which
    // equals its size.
    l[kLumpVisibility] = {1, 2, 3};
    auto bytes = raw_map(nullptr, l);
    auto map = bsp_read(bytes);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->visibility, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(BspRead, VariantsFromFirstWord) {
    const std::pair<const char*, BspVariant> cases[] = {{nullptr, BspVariant::Bsp29},
                                                        {"2PSB", BspVariant::Bsp2Short},
                                                        {"BSP2", BspVariant::Bsp2},
                                                        {" 46Z", BspVariant::ConsoleEdition}};
    for (const auto& [magic, variant] : cases) {
        auto map = bsp_read(raw_map(magic, {}));
        ASSERT_TRUE(map);
        EXPECT_EQ(map->variant, variant);
        EXPECT_TRUE(map->textures.empty());
    }
}

// Narrow child numbers wrap at the record count; wide ones are signed as stored.
TEST(BspRead, ChildNumbers) {
    zsupport::CompiledMap m;
    m.planes.push_back({{1, 0, 0}, 0, 0});
    for (int i = 0; i < 3; ++i) m.nodes.push_back({0, {1, 2}, {}, {}, 0, 0});
    // With three nodes, child 3 is the first number that names no node. Stored in 16 bits it is
    // taken as negative, 3 - 65536 = -65533, while the wide form keeps 3. Child 2 is the last real
    // node and must survive in both forms.
    m.nodes[0].children = {-1, 3}; // 65535 and the node count
    m.nodes[1].children = {-2, 2}; // 65534 and a real node
    m.clipnodes.push_back({0, {-1, -2}});
    m.clipnodes.push_back({0, {1, 0}});
    for (MapVariant v : {MapVariant::Bsp29, MapVariant::Bsp2}) {
        auto map = bsp_read(zsupport::map_write(m, v, "", {}, {}));
        ASSERT_TRUE(map) << map.error().display();
        EXPECT_EQ(map->nodes[0].children[0], -1);
        EXPECT_EQ(map->nodes[0].children[1], v == MapVariant::Bsp29 ? 3 - 65536 : 3);
        EXPECT_EQ(map->nodes[1].children[0], -2);
        EXPECT_EQ(map->nodes[1].children[1], 2);
        EXPECT_EQ(map->clipnodes[0].children, (std::array<int32_t, 2>{-1, -2}));
        EXPECT_EQ(map->clipnodes[1].children, (std::array<int32_t, 2>{1, 0}));
    }
}

TEST(BspRead, BoundsByVariant) {
    zsupport::CompiledMap m;
    // The outer values are the limits of a signed 16-bit number, and the fractions show how the
    // narrow form rounds: mins go down, 1.5 to 1 and -2.25 to -3, maxs go up, 3.5 to 4 and 7.75 to
    // 8. The box can only grow, so it still holds its contents.
    m.leafs.push_back({-1, 5, {-32768, 1.5f, -2.25f}, {32767, 3.5f, 7.75f}, 1, 2});
    m.nodes.push_back({0, {-1, -1}, {-10.5f, 0, 0}, {10.5f, 0, 0}, 3, 4});
    auto narrow = bsp_read(zsupport::map_write(m, MapVariant::Bsp29, "", {}, {}));
    auto wide = bsp_read(zsupport::map_write(m, MapVariant::Bsp2, "", {}, {}));
    ASSERT_TRUE(narrow && wide);
    EXPECT_EQ(narrow->leafs[0].mins, (zcore::Vec3{-32768.0f, 1.0f, -3.0f}));
    EXPECT_EQ(narrow->leafs[0].maxs, (zcore::Vec3{32767.0f, 4.0f, 8.0f}));
    EXPECT_EQ(wide->leafs[0].mins, (zcore::Vec3{-32768.0f, 1.5f, -2.25f}));
    EXPECT_EQ(wide->leafs[0].maxs, (zcore::Vec3{32767.0f, 3.5f, 7.75f}));
    EXPECT_EQ(wide->nodes[0].mins.x, -10.5f);
    for (const auto* map : {&*narrow, &*wide}) {
        EXPECT_EQ(map->leafs[0].vis_offset, 5);
        EXPECT_EQ(map->leafs[0].first_mark_surface, 1u);
        EXPECT_EQ(map->leafs[0].num_mark_surfaces, 2u);
        EXPECT_EQ(map->nodes[0].first_face, 3u);
        EXPECT_EQ(map->nodes[0].num_faces, 4u);
    }
}

// Every variant of a built map decodes to the same records, but for what the narrow bounds round.
TEST(BspRead, VariantsDecodeAlike) {
    const MapBuilder b = zsupport::two_rooms_map();
    // The wide form is the reference. The builder is copied for each variant, so all builds start
    // from the same brushes. Node and leaf bounds are left out of the comparison because the
    // narrow forms round them.
    auto base = bsp_read(MapBuilder(b).variant(MapVariant::Bsp2).build());
    ASSERT_TRUE(base);
    for (MapVariant v : {MapVariant::Bsp29, MapVariant::Bsp2Short, MapVariant::ConsoleEdition}) {
        auto map = bsp_read(MapBuilder(b).variant(v).build());
        ASSERT_TRUE(map);
        ASSERT_EQ(map->faces.size(), base->faces.size());
        ASSERT_EQ(map->clipnodes.size(), base->clipnodes.size());
        for (size_t i = 0; i < map->clipnodes.size(); ++i)
            EXPECT_EQ(map->clipnodes[i].children, base->clipnodes[i].children);
        for (size_t i = 0; i < map->nodes.size(); ++i)
            EXPECT_EQ(map->nodes[i].children, base->nodes[i].children);
        for (size_t i = 0; i < map->faces.size(); ++i) {
            EXPECT_EQ(map->faces[i].first_edge, base->faces[i].first_edge);
            EXPECT_EQ(map->faces[i].texinfo, base->faces[i].texinfo);
        }
        EXPECT_EQ(map->mark_surfaces, base->mark_surfaces);
        EXPECT_EQ(map->surf_edges, base->surf_edges);
        EXPECT_EQ(map->entities, base->entities);
        EXPECT_EQ(map->visibility, base->visibility);
        EXPECT_EQ(map->textures.size(), base->textures.size());
    }
}

TEST(BspRead, ConsoleLightOffsetsAreHalved) {
    // Two stored bytes become one grey sample in console maps, so offsets shrink by half: 1002 to
    // 501, and 1001 down to 500. The value -1 must stay as it is, because an integer division
    // would turn it into 0, the offset of the first sample.
    const std::pair<int32_t, int32_t> cases[] = {{1002, 501}, {1001, 500}, {0, 0}, {-1, -1}};
    for (const auto& [stored, read] : cases) {
        Lumps l;
        ByteWriter f;
        // One 20-byte face record with everything zero but its last field, the light offset.
        f.u16(0).u16(0).u32(0).u16(0).u16(0).u32(0).i32(stored);
        l[kLumpFaces] = f.take();
        auto console = bsp_read(raw_map(" 46Z", l));
        auto plain = bsp_read(raw_map(nullptr, l));
        ASSERT_TRUE(console && plain);
        EXPECT_EQ(console->faces[0].light_offset, read);
        EXPECT_EQ(plain->faces[0].light_offset, stored);
    }
}

TEST(BspRead, ConsoleLighting) {
    Lumps l;
    l[kLumpLighting] = {0xFF, 0xFF, 0x12, 0x34, 0x77}; // the odd last byte is ignored
    auto map = bsp_read(raw_map(" 46Z", l));
    ASSERT_TRUE(map);
    // The two pairs of bytes give two grey samples and two RGB triples. The greys equal the whole
    // part of each triple's mean: (248 + 230 + 252) / 3 = 243 and (16 + 64 + 208) / 3 = 96.
    EXPECT_EQ(map->lighting, (std::vector<uint8_t>{243, 96}));
    ASSERT_TRUE(map->rgb_lighting);
    EXPECT_EQ(*map->rgb_lighting, (std::vector<uint8_t>{0xF8, 0xE6, 0xFC, 0x10, 0x40, 0xD0}));

    Lumps empty;
    auto none = bsp_read(raw_map(" 46Z", empty));
    ASSERT_TRUE(none);
    // A console map without light data still has the colour vector, only with nothing in it.
    // Absent and empty are different results here.
    ASSERT_TRUE(none->rgb_lighting);
    EXPECT_TRUE(none->rgb_lighting->empty());
}

TEST(BspRead, RgbLightingMustMatchTheLighting) {
    struct Case {
        size_t lighting, rgb;
        bool kept;
        size_t hdr_words; // an E5BGR9 lump of this many words, checked against the luxel count
        bool hdr_kept;
    };
    const Case cases[] = {
        {100, 300, true, 100, true}, {100, 303, false, 100, true}, {100, 300, true, 101, false},
        {0, 300, true, 100, true},   {0, 301, false, 7, true},     {0, 0, false, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lighting) + " " + std::to_string(c.rgb) + " " +
                     std::to_string(c.hdr_words));
        auto b = zsupport::box_room_map();
        b.lighting(std::vector<uint8_t>(c.lighting, 9));
        // A size of 0 means that the lump is not added at all, so the last row tests a missing
        // lump and not an empty one.
        if (c.rgb) b.add_bspx_lump("rgblighting", std::vector<uint8_t>(c.rgb, 4));
        b.add_bspx_lump("LIGHTING_E5BGR9", std::vector<uint8_t>(4 * c.hdr_words, 1));
        // Directions take three bytes per luxel against four for an HDR word, so both lumps always
        // describe the same number of luxels and must be kept or dropped together.
        b.add_bspx_lump("LIGHTINGDIR", std::vector<uint8_t>(3 * c.hdr_words, 2));
        auto map = bsp_read(b.build());
        ASSERT_TRUE(map);
        EXPECT_EQ(map->lighting.size(), c.lighting);
        EXPECT_EQ(map->rgb_lighting.has_value(), c.kept);
        if (c.kept) {
            EXPECT_EQ(map->rgb_lighting->size(), c.rgb);
        }
        EXPECT_EQ(map->hdr_lighting.has_value(), c.hdr_kept);
        EXPECT_EQ(map->light_directions.has_value(), c.hdr_kept);
    }
}

TEST(BspRead, EntityTextIsLatin1CutAtZero) {
    Lumps l;
    // 0xE9 is one Latin-1 byte and becomes the two UTF-8 bytes C3 A9. The text ends at the zero,
    // so x and y must not show up.
    l[kLumpEntities] = {'{', 0xE9, '}', 0, 'x', 'y'};
    auto map = bsp_read(raw_map(nullptr, l));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->entities, "{\xC3\xA9}");

    auto built = bsp_read(zsupport::lift_map().build());
    ASSERT_TRUE(built);
    EXPECT_NE(built->entities.find("\"model\" \"*1\""), std::string::npos);
    EXPECT_NE(built->entities.find("\"classname\" \"worldspawn\""), std::string::npos);
}

TEST(BspRead, TextureErrorsFailTheMap) {
    Lumps l;
    ByteWriter t;
    // A table with one slot whose offset lies far past the 8-byte lump. The error raised while
    // reading textures has to reach the caller of bsp_read instead of leaving an empty slot.
    t.i32(1).i32(1000);
    l[kLumpTextures] = t.take();
    EXPECT_EQ(read_error(raw_map(nullptr, l)), "bsp: miptex 0: seek to 1000 past end 8 (at offset 0)");
}

// The builder's brush list reads back per model; a block naming a model the map does not have is dropped
// rather than sizing the collision world's tree table by it.
TEST(BspRead, BrushListKeepsModelsOfTheMap) {
    auto b = zsupport::lift_map();
    b.brush_list();
    auto map = bsp_read(b.build());
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->brush_list);
    ASSERT_EQ(map->brush_list->size(), 2u);
    EXPECT_EQ((*map->brush_list)[0].brushes.size(), 6u);
    EXPECT_EQ((*map->brush_list)[1].model, 1);
    ASSERT_EQ((*map->brush_list)[1].brushes.size(), 1u);
    EXPECT_EQ((*map->brush_list)[1].brushes[0].mins, (zcore::Vec3{64, 64, 0}));
    EXPECT_EQ((*map->brush_list)[1].brushes[0].planes.size(), 6u);

    // A wedge has no plane facing -x; its bounds still come from its corners.
    auto ramps = bsp_read(zsupport::ramps_map().brush_list().build());
    ASSERT_TRUE(ramps && ramps->brush_list);
    // Index 6 is the first brush after the six that come before the ramps. It has five planes, one
    // less than a box.
    const BrushListBrush& wedge = (*ramps->brush_list)[0].brushes.at(6);
    EXPECT_NEAR(wedge.mins.x, -192, 0.01);
    EXPECT_NEAR(wedge.maxs.x, -64, 0.01);
    // The slope's normal has a z part of 0.7, so it rises sqrt(1 - 0.7 * 0.7) / 0.7, about 1.02,
    // per unit. Over the 128 units from -192 to -64 that makes about 130.6.
    EXPECT_NEAR(wedge.maxs.z, 128 * std::sqrt(1 - 0.7 * 0.7) / 0.7, 0.01);
    EXPECT_EQ(wedge.planes.size(), 5u);

    Lumps l;
    auto raw = raw_map(nullptr, l);
    ByteWriter w;
    // The extension directory follows the 124-byte file: 4 bytes of tag, 4 of count and one
    // 32-byte entry. The lump data thus starts 40 bytes after the end of the plain map.
    w.bytes(raw)
        .str("BSPX")
        .u32(1)
        .str_fixed("BRUSHLIST", 24)
        .u32(static_cast<uint32_t>(raw.size() + 40))
        .u32(32);
    // Two blocks of 16 bytes, each without brushes: the first is for model 0, the second for model
    // 1000000.
    w.u32(1).i32(0).u32(0).u32(0).u32(1).i32(1000000).u32(0).u32(0);
    auto absurd = bsp_read(w.take());
    ASSERT_TRUE(absurd);
    ASSERT_TRUE(absurd->brush_list);
    ASSERT_EQ(absurd->brush_list->size(), 1u); // no models: only model 0 fits
    EXPECT_EQ((*absurd->brush_list)[0].model, 0);
}

// Per-face extension lumps are kept only at the map's face count; a good light grid is decoded and a bad
// one is left out without failing the map.
TEST(BspRead, ExtensionLumpsByFaceCount) {
    const size_t faces = bsp_read(zsupport::box_room_map().build())->faces.size();
    ASSERT_GT(faces, 0u);
    ByteWriter grid;
    // A grid of a single point: spacing 8, size 1 x 1 x 1, origin 0 and a root that is directly a
    // leaf, so no nodes follow. The one leaf holds the colour 9, 8, 7, and the sample at the end
    // of the test must return that 9.
    grid.f32(8).f32(8).f32(8).i32(1).i32(1).i32(1).f32(0).f32(0).f32(0).u8(1).u32(kLightGridLeafBit).u32(0);
    grid.u32(1).i32(0).i32(0).i32(0).i32(1).i32(1).i32(1).u8(1).u8(0).u8(9).u8(8).u8(7);
    // The first pass uses exact sizes and keeps everything. The second adds one byte to each
    // per-face lump, which breaks the sizes of 1, 4, 4 and 40 bytes per face, and breaks the grid
    // separately.
    for (size_t extra : {size_t{0}, size_t{1}}) {
        auto b = zsupport::box_room_map();
        b.add_bspx_lump("LMSHIFT", std::vector<uint8_t>(faces + extra, 1));
        b.add_bspx_lump("LMSTYLE", std::vector<uint8_t>(4 * faces + extra, 2));
        b.add_bspx_lump("LMOFFSET", std::vector<uint8_t>(4 * faces + extra, 3));
        b.add_bspx_lump("DECOUPLED_LM", std::vector<uint8_t>(40 * faces + extra, 0));
        std::vector<uint8_t> g = grid.data();
        // Clearing the first four bytes makes the grid spacing along x zero. The lump keeps its
        // size, so it is dropped for its value and not for its length.
        if (extra) g[0] = g[1] = g[2] = g[3] = 0; // step 0
        b.add_bspx_lump("LIGHTGRID_OCTREE", g);
        auto map = bsp_read(b.build());
        ASSERT_TRUE(map);
        EXPECT_EQ(map->lightmap_shifts.has_value(), extra == 0);
        EXPECT_EQ(map->lightmap_styles.has_value(), extra == 0);
        EXPECT_EQ(map->lightmap_offsets.has_value(), extra == 0);
        EXPECT_EQ(map->decoupled_lightmaps.has_value(), extra == 0);
        EXPECT_EQ(map->light_grid.has_value(), extra == 0);
        // Neither lump was added, so both must stay absent even though the file has an extension
        // directory.
        EXPECT_FALSE(map->face_normals);
        EXPECT_FALSE(map->brush_list);
    }
    auto map = bsp_read(zsupport::box_room_map().add_bspx_lump("LIGHTGRID_OCTREE", grid.data()).build());
    ASSERT_TRUE(map && map->light_grid);
    EXPECT_EQ(lightgrid_sample(*map->light_grid, {0, 0, 0}, {}).color[0], 9);
}

} // namespace
} // namespace zformats
