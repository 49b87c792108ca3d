/*
 * Builds light grid lumps byte by byte and checks how they are read, how a cell is looked up in
 * the octree and how colours are blended between grid points. A test fills in a Grid, whose lump()
 * turns nodes, leafs and points into bytes; bspx_lightgrid_read parses them, and
 * lightgrid_point_at or lightgrid_sample works on the parsed result. Several tests start from
 * filled(), where the red value tells which cell a point came from, and then change one detail. No
 * state is shared between the tests.
 */
#include "zformats/lightgrid.h"

#include "tests/support/byte_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zformats {
namespace {

using zsupport::ByteWriter;

struct Style {
    uint8_t style, r, g, b;
};
// When solid is set, lump() ignores the styles, so a test can turn a point solid without clearing
// its list.
struct Point {
    bool solid = false;
    std::vector<Style> styles;
};
// The points run with x fastest, then y, then z. Their number is not stored in the lump but
// follows from size, so points must hold size[0] * size[1] * size[2] entries unless the mismatch
// is what a test wants.
struct Leaf {
    std::array<int32_t, 3> mins{}, size{};
    std::vector<Point> points;
};
// A child is a plain node index, a leaf index combined with kLightGridLeafBit, or
// kLightGridEmptyBit for a branch without data.
struct Node {
    std::array<int32_t, 3> mid{};
    std::array<uint32_t, 8> children{};
};
struct Grid {
    std::array<float, 3> step{8, 8, 8};
    std::array<int32_t, 3> size{4, 4, 4};
    std::array<float, 3> mins{0, 0, 0};
    // The leaf bit with index 0: a grid without nodes goes straight to its first leaf.
    uint32_t root = kLightGridLeafBit;
    std::vector<Node> nodes;
    std::vector<Leaf> leafs;

    // Writes the fields back to back without padding. The three vectors take 36 bytes, then come
    // one byte and the four of the root, so the node count starts at byte 41. Without nodes the
    // leaf count follows at byte 45; ReadRejectsBrokenLumps patches both positions, so a change of
    // layout here must be carried over there.
    std::vector<uint8_t> lump() const {
        ByteWriter w;
        for (float f : step) w.f32(f);
        for (int32_t i : size) w.i32(i);
        for (float f : mins) w.f32(f);
        w.u8(4).u32(root).u32(static_cast<uint32_t>(nodes.size()));
        for (const Node& n : nodes) {
            for (int32_t m : n.mid) w.i32(m);
            for (uint32_t c : n.children) w.u32(c);
        }
        w.u32(static_cast<uint32_t>(leafs.size()));
        for (const Leaf& l : leafs) {
            for (int32_t m : l.mins) w.i32(m);
            for (int32_t s : l.size) w.i32(s);
            for (const Point& p : l.points) {
                // 255 stands where the style count would be and no entries follow it, so a real
                // style list has to stay shorter than 255.
                if (p.solid) {
                    w.u8(255);
                    continue;
                }
                w.u8(static_cast<uint8_t>(p.styles.size()));
                for (const Style& s : p.styles) w.u8(s.style).u8(s.r).u8(s.g).u8(s.b);
            }
        }
        return w.take();
    }
};

// One leaf over the whole grid; the point at (x, y, z) has style 0 with red = x + 10 y + 25 z.
Grid filled(int n = 6) {
    Grid g;
    g.size = {n, n, n};
    Leaf l;
    l.size = {n, n, n};
    // The nesting gives the x, y, z order that the leaf data needs. With n = 6 the largest red is
    // 5 + 50 + 125 = 180, which still fits in a byte.
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                l.points.push_back({false, {{0, static_cast<uint8_t>(x + 10 * y + 25 * z), 1, 2}}});
    g.leafs.push_back(l);
    return g;
}

TEST(LightGrid, ReadRejectsBrokenLumps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<uint8_t> lump;
    };
    std::vector<Case> cases;
    // Each case gets a fresh 2x2x2 grid with one change, so a refusal can be traced to that
    // change.
    auto with = [&](const char* what, auto change) {
        Grid g = filled(2);
        change(g);
        cases.push_back({what, g.lump()});
    };
    with("zero step", [](Grid& g) { g.step[1] = 0; });
    with("negative step", [](Grid& g) { g.step[0] = -1; });
    with("NaN mins", [&](Grid& g) { g.mins[2] = nan; });
    with("infinite step", [](Grid& g) { g.step[2] = std::numeric_limits<float>::infinity(); });
    with("negative size", [](Grid& g) { g.size[0] = -1; });
    with("negative leaf size", [](Grid& g) { g.leafs[0].size[1] = -2; });
    // A billion points are declared while the lump holds 8 points of 5 bytes each, so the count
    // has to be checked against the data before anything is sized by it.
    with("more points than bytes", [](Grid& g) { g.leafs[0].size = {1000, 1000, 1000}; });
    // The product is close to 2^93. Multiplied in 64 bits it would wrap, and a wrapped count could
    // look small enough to pass.
    with("point count past 64 bits", [](Grid& g) { g.leafs[0].size = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}; });
    {
        // Without its last byte, the final point has a style count of 1 but an incomplete entry.
        auto lump = filled(2).lump();
        lump.pop_back();
        cases.push_back({"cut last point", lump});
    }
    {
        auto lump = filled(2).lump();
        // Setting the two low bytes of the little-endian count turns 0 into 65535.
        lump[41] = 0xFF; // node count
        lump[42] = 0xFF;
        cases.push_back({"node count past the lump", lump});
    }
    {
        auto lump = filled(2).lump();
        lump[45] = 0xFF; // leaf count
        lump[46] = 0xFF;
        cases.push_back({"leaf count past the lump", lump});
    }
    cases.push_back({"empty", {}});
    for (const auto& c : cases) EXPECT_FALSE(bspx_lightgrid_read(c.lump)) << c.what;
    // The unchanged grid must be accepted; otherwise the refusals above would prove nothing.
    EXPECT_TRUE(bspx_lightgrid_read(filled(2).lump()));
}

TEST(LightGrid, PointsKeepFourStyles) {
    Grid g;
    g.size = {2, 1, 1};
    Leaf l;
    l.size = {2, 1, 1};
    // Six entries are written for a point that keeps four. The second point follows directly, so a
    // reader that stopped after four would take entry five as the start of the next point.
    l.points.push_back(
        {false, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}, {5, 5, 5, 5}, {6, 6, 6, 6}}});
    l.points.push_back({false, {{9, 90, 91, 92}}});
    g.leafs.push_back(l);
    auto grid = bspx_lightgrid_read(g.lump());
    ASSERT_TRUE(grid);
    const auto& pts = grid->leafs[0].points;
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].count, 4);
    EXPECT_EQ(pts[0].styles[3], (LightGridStyleEntry{4, 4, 4, 4}));
    EXPECT_EQ(pts[1].count, 1); // read after all six entries of the first
    EXPECT_EQ(pts[1].styles[0], (LightGridStyleEntry{9, 90, 91, 92}));
    // Slots past the count stay at their default value.
    EXPECT_EQ(pts[1].styles[1], (LightGridStyleEntry{}));
}

TEST(LightGrid, PointLookup) {
    Grid g = filled(4);
    // Octree: node 0 splits at (2, 2, 2); the x >= 2 half (children 4 to 7) is the leaf, the other half
    // node 1, which points back at node 0 for every child but 0, which has no data.
    g.root = 0;
    // Cell (3, 0, 0) has x >= 2 and reaches leaf 0 in one step, giving red 3. Cell (0, 0, 0) goes
    // to node 1 and there to child 0, which is empty.
    g.nodes.push_back(
        {{2, 2, 2},
         {1, 1, 1, 1, kLightGridLeafBit, kLightGridLeafBit, kLightGridLeafBit, kLightGridLeafBit}});
    g.nodes.push_back({{1, 1, 1}, {kLightGridEmptyBit, 0, 0, 0, 0, 0, 0, 0}});
    auto grid = bspx_lightgrid_read(g.lump());
    ASSERT_TRUE(grid);
    struct Case {
        std::array<int32_t, 3> cell;
        int red; // -1: nothing
    };
    // Cell (1, 1, 1) is below 2 on each axis, so node 0 sends it to node 1; there it is not below
    // 1 on any axis, so it goes back to node 0, and the walk repeats until the lookup gives up.
    const Case cases[] = {
        {{3, 0, 0}, 3},  {{2, 3, 1}, 2 + 30 + 25}, {{0, 0, 0}, -1}, // a branch without data
        {{1, 1, 1}, -1},                                            // loops between nodes 0 and 1
        {{4, 0, 0}, -1}, {{-1, 0, 0}, -1},         {{3, 3, 4}, -1}, // outside the grid
    };
    for (const Case& c : cases) {
        auto p = lightgrid_point_at(*grid, c.cell);
        if (c.red < 0) {
            EXPECT_FALSE(p) << c.cell[0] << " " << c.cell[1] << " " << c.cell[2];
        } else {
            ASSERT_TRUE(p);
            EXPECT_EQ(p->styles[0].red, c.red);
        }
    }

    Grid self = filled(2);
    self.root = 0;
    self.nodes.push_back({{0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}); // node 0 points to itself
    auto looping = bspx_lightgrid_read(self.lump());
    // Reading accepts a node that refers to itself, so it is the lookup that has to end the walk.
    ASSERT_TRUE(looping);
    EXPECT_FALSE(lightgrid_point_at(*looping, {0, 0, 0}));
    // The position is the middle of the eight grid points. None of them can be found, so there is
    // no colour to return, and the empty style list plays no part.
    EXPECT_FALSE(lightgrid_sample(*looping, {4, 4, 4}, {}).valid);

    Grid empty_root = filled(2);
    empty_root.root = kLightGridEmptyBit;
    EXPECT_FALSE(lightgrid_point_at(*bspx_lightgrid_read(empty_root.lump()), {0, 0, 0}));

    Grid missing_leaf = filled(2);
    // Leaf 5 of a grid with a single leaf: the read succeeds and the lookup checks the index.
    missing_leaf.root = kLightGridLeafBit | 5;
    EXPECT_FALSE(lightgrid_point_at(*bspx_lightgrid_read(missing_leaf.lump()), {0, 0, 0}));

    // A leaf that starts past the cell, and a solid point.
    Grid offset = filled(2);
    // Cells are counted from the leaf's own mins, so cell (1, 0, 0) is now the leaf's first point,
    // with red 0, and cell (0, 0, 0) lies before the leaf.
    offset.leafs[0].mins = {1, 0, 0};
    offset.leafs[0].points[1].solid = true;
    auto shifted = bspx_lightgrid_read(offset.lump());
    ASSERT_TRUE(shifted);
    EXPECT_FALSE(lightgrid_point_at(*shifted, {0, 0, 0}));
    EXPECT_FALSE(lightgrid_point_at(*shifted, {2, 0, 0}));
    EXPECT_EQ(lightgrid_point_at(*shifted, {1, 0, 0})->styles[0].red, 0);
}

TEST(LightGrid, Sampling) {
    auto grid = bspx_lightgrid_read(filled(6).lump());
    ASSERT_TRUE(grid);
    // A style value of 256 is full strength, so colours come out as stored.
    const std::vector<int32_t> normal(4, 256);

    // Exactly on grid point (2, 3, 4): that point's colour.
    auto on = lightgrid_sample(*grid, {16, 24, 32}, normal);
    ASSERT_TRUE(on.valid);
    // Dividing by the step of 8 gives (2, 3, 4), and red is 2 + 10 * 3 + 25 * 4 = 132.
    EXPECT_FLOAT_EQ(on.color[0], 2 + 30 + 100);
    EXPECT_FLOAT_EQ(on.color[2], 2);

    // Half way along x between (2, 3, 4) and (3, 3, 4).
    auto mid = lightgrid_sample(*grid, {20, 24, 32}, normal);
    ASSERT_TRUE(mid.valid);
    // 20 / 8 = 2.5, so the reds 132 and 133 count half each.
    EXPECT_FLOAT_EQ(mid.color[0], 132.5f);

    // Style values scale: 512 doubles style 0.
    auto bright = lightgrid_sample(*grid, {16, 24, 32}, std::vector<int32_t>{512});
    EXPECT_FLOAT_EQ(bright.color[0], 264);

    // Outside the grid: nothing to sample.
    EXPECT_FALSE(lightgrid_sample(*grid, {-100, 0, 0}, normal).valid);
    // The cell number for 1e30 does not fit in an int32_t and NaN has none, so both must be
    // refused before a conversion to integers.
    EXPECT_FALSE(lightgrid_sample(*grid, {1e30f, 0, 0}, normal).valid);
    EXPECT_FALSE(lightgrid_sample(*grid, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, normal).valid);
}

// A style number past the given values counts at full strength; a style count of 0 is black but found.
TEST(LightGrid, StylesAndWeights) {
    Grid g;
    g.size = {2, 1, 1};
    Leaf l;
    l.size = {2, 1, 1};
    l.points.push_back({true, {}});
    l.points.push_back({false, {{40, 10, 20, 30}, {1, 100, 0, 0}}});
    g.leafs.push_back(l);
    auto grid = bspx_lightgrid_read(g.lump());
    ASSERT_TRUE(grid);
    // Style 40 is past these 32 values and counts in full, while style 1 is scaled by 128 / 256 =
    // 0.5. Red is therefore 10 + 100 * 0.5 = 60.
    const std::vector<int32_t> styles(32, 128);
    // At x = 4 the only found corner (1, 0, 0) has weight 0.5; at x = 0 its weight is 0, so the plain
    // average of the found corners is used.
    for (float x : {4.0f, 0.0f}) {
        auto s = lightgrid_sample(*grid, {x, 0, 0}, styles);
        ASSERT_TRUE(s.valid) << x;
        // The sum is divided by the weight that was found. Without that, x = 4 would give 30
        // instead of 60.
        EXPECT_FLOAT_EQ(s.color[0], 10 + 50);
        EXPECT_FLOAT_EQ(s.color[1], 20);
        EXPECT_FLOAT_EQ(s.color[2], 30);
    }
    Grid black = g;
    black.leafs[0].points[1].styles.clear();
    auto b = lightgrid_sample(*bspx_lightgrid_read(black.lump()), {4, 0, 0}, styles);
    // A point with no styles still counts as found, unlike a solid one, so the sample is valid and
    // black.
    EXPECT_TRUE(b.valid);
    EXPECT_EQ(b.color, (std::array<float, 3>{0, 0, 0}));
    Grid solid = g;
    solid.leafs[0].points[1].solid = true;
    // With both points solid there is no corner to average, and the sample is invalid.
    EXPECT_FALSE(lightgrid_sample(*bspx_lightgrid_read(solid.lump()), {4, 0, 0}, styles).valid);
}

} // namespace
} // namespace zformats
