/*
 * Checks the brush tree and the box traces run through it, using axis-aligned brushes whose
 * results can be worked out by hand. The tree tests look at node layout, split order and damaged
 * bounds. The trace tests then cover contents, the exact stop position, the choice of the nearest
 * brush, and the wrapper that moves a submodel by its origin.
 */
#include "zworld/brush.h"
#include "zworld/hull.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zworld;
using zcore::Vec3;
using zformats::BrushListBrush;

namespace {

// Planes face outward, and a point is inside when normal . p <= dist on all six. The min faces
// therefore negate the coordinate: mins.x = -10 gives normal (-1, 0, 0) with dist 10.
BrushListBrush box(Vec3 mins, Vec3 maxs, int16_t contents = kContentsSolid) {
    BrushListBrush b;
    b.mins = {mins.x, mins.y, mins.z};
    b.maxs = {maxs.x, maxs.y, maxs.z};
    b.contents = contents;
    b.planes = {{1, 0, 0, maxs.x},   {-1, 0, 0, -mins.x}, {0, 1, 0, maxs.y},
                {0, -1, 0, -mins.y}, {0, 0, 1, maxs.z},   {0, 0, -1, -mins.z}};
    return b;
}

} // namespace

TEST(BrushTree, SmallModelIsOneLeafAndLargeSplitsInHalves) {
    std::vector<BrushListBrush> four;
    for (int i = 0; i < 4; ++i) four.push_back(box({float(i * 10), 0, 0}, {float(i * 10 + 5), 5, 5}));
    BrushTree t = brush_tree_new(four);
    ASSERT_EQ(t.nodes.size(), 1u);
    EXPECT_EQ(t.nodes[0].count, 4u);
    EXPECT_EQ(t.planes.size(), 24u);
    // Six planes per brush, stored brush after brush, put the third brush's first plane at 12.
    EXPECT_EQ(t.brushes[2].first_plane, 12u);

    std::vector<BrushListBrush> many;
    // The brushes are added from right to left, so the order checked below has to come from the
    // build and not from the input.
    for (int i = 9; i >= 0; --i) many.push_back(box({float(i * 10), 0, 0}, {float(i * 10 + 5), 5, 5}));
    BrushTree m = brush_tree_new(many);
    ASSERT_EQ(m.nodes[0].count, 0u);
    // Pre-order: the first child directly follows its parent; every brush left of the split is left of the
    // rest.
    EXPECT_EQ(m.nodes[0].first, 1u);
    const BrushNode& a = m.nodes[m.nodes[0].first];
    const BrushNode& b = m.nodes[m.nodes[0].second];
    // Neighbouring brushes are 5 units apart, so two halves split cleanly on x cannot overlap.
    EXPECT_LE(a.maxs.x, b.mins.x);
    EXPECT_FLOAT_EQ(m.nodes[0].mins.x, 0);
    EXPECT_FLOAT_EQ(m.nodes[0].maxs.x, 95);
}

TEST(BrushTree, SplitAxisTiesGoToX) {
    // Centroids spread equally on x and y: the split is on x.
    std::vector<CollisionBrush> brushes;
    for (int i = 0; i < 6; ++i) {
        CollisionBrush c;
        // x falls while y rises, which tells the axes apart: a split on y would leave the input
        // order as it is, with x = 50, 40, 30 in the first half, and fail the check below.
        float v = float(5 - i) * 10;
        c.mins = {v, float(i) * 10, 0};
        c.maxs = {v + 2, float(i) * 10 + 2, 2};
        brushes.push_back(c);
    }
    std::vector<BrushNode> nodes;
    brush_tree_build(brushes, 0, 6, nodes);
    for (int i = 0; i < 3; ++i)
        for (int j = 3; j < 6; ++j) EXPECT_LE(brushes[i].mins.x, brushes[j].mins.x);
}

TEST(BrushTree, NaNBoundsDoNotPoisonTheTree) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<BrushListBrush> list;
    for (int i = 0; i < 7; ++i) list.push_back(box({float(i), 0, 0}, {float(i) + 1, 1, 1}));
    // Only the bounds are damaged; the brush's planes stay valid.
    list[3].mins.x = nan;
    BrushTree t = brush_tree_new(list);
    // Brush 0 still supplies the minimum of 0. A NaN that spread to the root would fail here,
    // since it equals nothing.
    EXPECT_FLOAT_EQ(t.nodes[0].mins.x, 0);
    Trace tr = brush_trace(t, {-10, 0.5f, 0.5f}, {}, {}, {20, 0.5f, 0.5f});
    // This also rejects a NaN fraction, for which every ordered comparison is false.
    EXPECT_LE(tr.fraction, 1.0f);
}

TEST(BrushTrace, ContentsTable) {
    struct Case {
        const char* name;
        int16_t contents;
        Vec3 mins, maxs; // the moving box
        Vec3 start, end;
        // blocked means a fraction below 1. Leaving a solid sets startsolid but does not block,
        // while staying inside one does both.
        bool blocked, startsolid, allsolid, inwater, inopen;
    };
    const Vec3 p{0, 0, 0}, bmin{-4, -4, -4}, bmax{4, 4, 4};
    // The two clip rows differ only in the size of the mover: the same brush stops a box and lets
    // a point through.
    const Case cases[] = {
        {"solid stops a point",
         kContentsSolid,
         p,
         p,
         {-50, 0, 0},
         {50, 0, 0},
         true,
         false,
         false,
         false,
         true},
        {"clip passes a point",
         kContentsClip,
         p,
         p,
         {-50, 0, 0},
         {50, 0, 0},
         false,
         false,
         false,
         false,
         true},
        {"clip stops a box",
         kContentsClip,
         bmin,
         bmax,
         {-50, 0, 0},
         {50, 0, 0},
         true,
         false,
         false,
         false,
         true},
        {"water only marks",
         kContentsWater,
         bmin,
         bmax,
         {-50, 0, 0},
         {50, 0, 0},
         false,
         false,
         false,
         true,
         false},
        {"start inside, leave", kContentsSolid, p, p, {0, 0, 0}, {50, 0, 0}, false, true, false, false, true},
        {"start and end inside", kContentsSolid, p, p, {-1, 0, 0}, {1, 0, 0}, true, true, true, false, false},
        {"sky ignored", kContentsSky, bmin, bmax, {-50, 0, 0}, {50, 0, 0}, false, false, false, false, true},
        {"misses by 1/32",
         kContentsSolid,
         p,
         p,
         {-50, 10.03125f, 0},
         {50, 10.03125f, 0},
         false,
         false,
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BrushListBrush> list{box({-10, -10, -10}, {10, 10, 10}, c.contents)};
        BrushTree t = brush_tree_new(list);
        Trace tr = brush_trace(t, c.start, c.mins, c.maxs, c.end);
        EXPECT_EQ(tr.fraction < 1.0f, c.blocked);
        EXPECT_EQ(tr.startsolid, c.startsolid);
        EXPECT_EQ(tr.allsolid, c.allsolid);
        EXPECT_EQ(tr.inwater, c.inwater);
        EXPECT_EQ(tr.inopen, c.inopen);
        // A brush trace that is solid throughout ends where it began, with fraction 0, unlike the
        // clip hull trace, which leaves the fraction at 1.
        if (c.allsolid) {
            EXPECT_EQ(tr.fraction, 0.0f);
            EXPECT_EQ(tr.endpos, c.start);
        }
    }
}

TEST(BrushTrace, ImpactFractionPlaneAndEnd) {
    std::vector<BrushListBrush> list{box({-10, -10, -10}, {10, 10, 10})};
    BrushTree t = brush_tree_new(list);
    Trace tr = brush_trace(t, {-50, 0, 0}, {-4, -4, -4}, {4, 4, 4}, {50, 0, 0});
    // The face pushed out by the box is at x = -14; the stop is 1/32 before it.
    EXPECT_FLOAT_EQ(tr.fraction, (36 - 0.03125f) / 100);
    EXPECT_EQ(tr.plane_normal, (Vec3{-1, 0, 0}));
    // The distance is measured along the normal, so the face at x = -14 with normal -x has dist
    // (-1) x (-14) = 14.
    EXPECT_FLOAT_EQ(tr.plane_dist, 14);
    EXPECT_NEAR(tr.endpos.x, -14.03125f, 1e-4);

    // A tree without nodes has nothing to hit, so the move runs to its end in the open.
    Trace empty = brush_trace(BrushTree{}, {0, 0, 0}, {}, {}, {1, 0, 0});
    EXPECT_TRUE(empty.inopen);
    EXPECT_EQ(empty.fraction, 1.0f);
}

TEST(BrushTrace, ManyBrushesFindsTheNearest) {
    std::vector<BrushListBrush> list;
    // Brush i covers x from 20i to 20i + 10. Brushes 51 to 199 all lie on the path, so a search
    // that kept the first hit it came across, rather than the nearest, could stop too far away.
    for (int i = 0; i < 200; ++i) list.push_back(box({float(i * 20), 0, 0}, {float(i * 20 + 10), 10, 10}));
    BrushTree t = brush_tree_new(list);
    Trace tr = brush_trace(t, {1015, 5, 5}, {}, {}, {4000, 5, 5});
    // From the gap after brush 50 the next face is x = 1020.
    EXPECT_NEAR(tr.endpos.x, 1020 - 0.03125f, 1e-3);
}

TEST(WorldTraceModel, OffsetsByOriginAndAbsentWithoutTrees) {
    HullModel m;
    // Without brush trees the result is empty rather than a miss, so a caller can tell "no answer"
    // from "nothing hit".
    EXPECT_FALSE(world_trace_model(m, 0, {}, {}, {}, {}, {1, 0, 0}).has_value());
    m.brush_trees.emplace();
    std::vector<BrushListBrush> list{box({-10, -10, -10}, {10, 10, 10})};
    m.brush_trees->push_back(brush_tree_new(list));
    auto tr = world_trace_model(m, 0, {100, 0, 0}, {0, 0, 0}, {}, {}, {200, 0, 0});
    ASSERT_TRUE(tr.has_value());
    // With the model at x = 100 its near face stands at x = 90, and the stop is 1/32 before it.
    EXPECT_NEAR(tr->endpos.x, 90 - 0.03125f, 1e-3);
    // The plane is moved to world space as well: normal -x at x = 90 gives -90.
    EXPECT_FLOAT_EQ(tr->plane_dist, 10 - 100);
    // Once trees exist, a submodel number past their end is an open miss that reaches the end
    // point, not an empty result.
    auto miss = world_trace_model(m, 7, {}, {0, 0, 0}, {}, {}, {5, 0, 0});
    ASSERT_TRUE(miss.has_value());
    EXPECT_TRUE(miss->inopen);
    EXPECT_EQ(miss->endpos, (Vec3{5, 0, 0}));
}
