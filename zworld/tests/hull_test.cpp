#include "zworld/hull.h"
#include "zworld/world.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zworld;
using zcore::Vec3;

namespace {

// One plane x = 0: in front (x >= 0) `front`, behind `back`.
struct OnePlane {
    std::vector<ClipNode> nodes;
    std::vector<Plane> planes{{{1, 0, 0}, 0, 0}};
    Hull hull() const {
        Hull h;
        h.clip_nodes = nodes;
        h.planes = planes;
        return h;
    }
};

OnePlane one_plane(int32_t front, int32_t back) {
    OnePlane p;
    p.nodes.push_back({{front, back}, 0});
    return p;
}

std::shared_ptr<HullModel> build(const zsupport::MapBuilder& b) {
    auto bsp = zformats::bsp_read(b.build());
    EXPECT_TRUE(bsp.ok());
    return std::make_shared<HullModel>(model_build_hulls(*bsp));
}

} // namespace

TEST(HullPointContents, PlaneSidesAndBrokenNodes) {
    auto p = one_plane(kContentsEmpty, kContentsWater);
    EXPECT_EQ(hull_point_contents(p.hull(), 0, {0, 5, 5}), kContentsEmpty); // on the plane is in front
    EXPECT_EQ(hull_point_contents(p.hull(), 0, {-0.001f, 0, 0}), kContentsWater);
    EXPECT_EQ(hull_point_contents(p.hull(), 7, {1, 0, 0}), kContentsSolid); // node past the list
    auto bad_plane = one_plane(kContentsEmpty, kContentsEmpty);
    bad_plane.nodes[0].plane = 9;
    EXPECT_EQ(hull_point_contents(bad_plane.hull(), 0, {1, 0, 0}), kContentsSolid);
    auto loop = one_plane(0, 0); // a node that leads back to itself
    EXPECT_EQ(hull_point_contents(loop.hull(), 0, {1, 0, 0}), kContentsSolid);
}

TEST(HullTrace, Table) {
    struct Case {
        const char* name;
        int32_t front, back;
        Vec3 start, end;
        float fraction;
        bool allsolid, startsolid, inopen;
    };
    const Case cases[] = {
        {"open", kContentsEmpty, kContentsEmpty, {10, 0, 0}, {-10, 0, 0}, 1.0f, false, false, true},
        {"hits wall 1/32 short",
         kContentsEmpty,
         kContentsSolid,
         {10, 0, 0},
         {-10, 0, 0},
         (10 - 0.03125f) / 20,
         false,
         false,
         true},
        {"leaves solid", kContentsSolid, kContentsEmpty, {10, 0, 0}, {-10, 0, 0}, 1.0f, false, true, true},
        {"all solid", kContentsSolid, kContentsSolid, {10, 0, 0}, {-10, 0, 0}, 1.0f, true, true, false},
        {"starts on plane", kContentsEmpty, kContentsSolid, {0, 0, 0}, {-10, 0, 0}, 0.0f, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = one_plane(c.front, c.back);
        Trace t = hull_trace_line(p.hull(), c.start, c.end);
        EXPECT_FLOAT_EQ(t.fraction, c.fraction);
        EXPECT_EQ(t.allsolid, c.allsolid);
        EXPECT_EQ(t.startsolid, c.startsolid);
        EXPECT_EQ(t.inopen, c.inopen);
        EXPECT_FALSE(t.entity.has_value());
    }
}

TEST(HullTrace, ImpactPlaneAndEndOnBothSides) {
    auto p = one_plane(kContentsEmpty, kContentsSolid);
    Trace t = hull_trace_line(p.hull(), {10, 0, 0}, {-10, 0, 0});
    EXPECT_FLOAT_EQ(t.endpos.x, 0.03125f);
    EXPECT_EQ(t.plane_normal, (Vec3{1, 0, 0}));
    auto q = one_plane(kContentsSolid, kContentsEmpty);
    Trace u = hull_trace_line(q.hull(), {-10, 0, 0}, {10, 0, 0});
    EXPECT_FLOAT_EQ(u.endpos.x, -0.03125f);
    EXPECT_EQ(u.plane_normal, (Vec3{-1, 0, 0}));
    EXPECT_FLOAT_EQ(u.plane_dist, -0.0f);
}

TEST(HullTrace, BacksOffInTenthsWhileStillSolid) {
    // The check starts below an all-solid first clip node, so every back-off step reads solid.
    auto p = one_plane(kContentsEmpty, kContentsSolid);
    Hull h = p.hull();
    h.first_clip_node = kContentsSolid;
    Trace t = trace_new({-10, 0, 0});
    EXPECT_FALSE(hull_recursive_check(h, 0, 0, 1, {10, 0, 0}, {-10, 0, 0}, t));
    float frac = (10 - 0.03125f) / 20;
    for (int i = 0; i < 4; ++i) frac -= 0.1f;
    EXPECT_NEAR(t.fraction, frac, 1e-5);
}

TEST(HullTrace, LoopingGraphEndsAsSolid) {
    // Two nodes on crossing planes that point at each other.
    std::vector<ClipNode> nodes{{{1, 1}, 0}, {{0, 0}, 1}};
    std::vector<Plane> planes{{{1, 0, 0}, 0, 0}, {{0, 1, 0}, 0, 1}};
    Hull h;
    h.clip_nodes = nodes;
    h.planes = planes;
    Trace t = hull_trace_line(h, {-10, -10, 0}, {10, 10, 0});
    EXPECT_TRUE(t.startsolid);
    EXPECT_GE(t.fraction, 0.0f);
    EXPECT_LE(t.fraction, 1.0f);
}

TEST(HullModelBuild, BoxRoomHullsAndContents) {
    auto m = build(zsupport::box_room_map());
    ASSERT_FALSE(m->submodels.empty());
    Hull h0 = model_hull(*m, 0, 0), h1 = model_hull(*m, 0, 1);
    EXPECT_EQ(hull_point_contents(h0, h0.first_clip_node, {0, 0, 10}), kContentsEmpty);
    EXPECT_EQ(hull_point_contents(h0, h0.first_clip_node, {0, 0, -8}), kContentsSolid);
    // Hull 1 answers for the player box: its origin 24 above the floor fits, 23 does not.
    EXPECT_EQ(hull_point_contents(h1, h1.first_clip_node, {0, 0, 24}), kContentsEmpty);
    EXPECT_EQ(hull_point_contents(h1, h1.first_clip_node, {0, 0, 23}), kContentsSolid);
    Trace t = hull_trace_line(h0, {0, 0, 100}, {0, 0, -100});
    EXPECT_LT(t.fraction, 1.0f);
    EXPECT_NEAR(t.endpos.z, 0.03125f, 1e-4);
    EXPECT_EQ(t.plane_normal, (Vec3{0, 0, 1}));
    // Submodel bounds are spread by one unit.
    EXPECT_FLOAT_EQ(m->submodels[0].mins.x, -273);
}

TEST(HullModelBuild, WaterAndCurrentsThroughWorldContents) {
    auto m = build(zsupport::water_map());
    World w = world_new(m);
    EXPECT_EQ(world_point_contents(w, {-128, 0, 48}), kContentsWater);
    EXPECT_EQ(world_point_contents(w, {128, 0, 48}), kContentsEmpty);

    auto cur = std::make_shared<HullModel>();
    cur->planes = {{{1, 0, 0}, 0, 0}};
    cur->hull0_nodes = {{{-9, -14}, 0}};
    World wc = world_new(cur);
    Hull h0 = model_hull(*cur, 0, 0);
    EXPECT_EQ(hull_point_contents(h0, 0, {1, 0, 0}), -9);
    EXPECT_EQ(world_point_contents(wc, {1, 0, 0}), kContentsWater);
    EXPECT_EQ(world_point_contents(wc, {-1, 0, 0}), kContentsWater);
}

TEST(HullTouchedLeafs, NumbersAreLeafMinusOneAndCapped) {
    // A chain of x planes at 0, 10, 20, ...; leaf k + 1 lies between plane k and plane k + 1.
    HullModel m;
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        m.planes.push_back({{1, 0, 0}, static_cast<float>(10 * i), 0});
        // front: the next node (the last one: a leaf); back: leaf i + 1
        int32_t front = i + 1 < n ? i + 1 : -1 - (n + 1);
        m.node_children.push_back({front, -1 - (i + 1)});
        m.hull0_nodes.push_back({{0, 0}, static_cast<uint32_t>(i)});
    }
    m.leaf_contents.assign(n + 2, kContentsEmpty);
    m.leaf_contents[3] = kContentsSolid;
    std::vector<uint32_t> out;
    hull_touched_leafs(m, 0, {5, 0, 0}, {25, 0, 0}, out, 32);
    // Front first: leaf 4 (behind x = 30), then leaf 3 is solid, then leaf 2 (behind x = 10).
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 1}));
    out.clear();
    hull_touched_leafs(m, 0, {-1000, 0, 0}, {1000, 0, 0}, out, 32);
    EXPECT_EQ(out.size(), 32u);
    // Front first: the deepest front leaf comes before the back leaves of the shallow nodes.
    EXPECT_EQ(out.front(), static_cast<uint32_t>(n));

    // A looping node list still ends.
    m.node_children[5] = {0, 0};
    out.clear();
    hull_touched_leafs(m, 0, {-1000, 0, 0}, {1000, 0, 0}, out, 1000);
    EXPECT_LE(out.size(), m.leaf_contents.size() * 2);
}

TEST(HullBoxVisible, RowBitsAndOutOfRange) {
    HullModel m;
    m.planes = {{{1, 0, 0}, 0, 0}};
    m.node_children = {{-2, -3}}; // front leaf 1, back leaf 2
    m.hull0_nodes = {{{0, 0}, 0}};
    m.leaf_contents = {kContentsSolid, kContentsEmpty, kContentsEmpty};
    const uint8_t only_leaf2[] = {0x02};
    EXPECT_TRUE(hull_box_visible(m, 0, {-10, 0, 0}, {-5, 0, 0}, only_leaf2));
    EXPECT_FALSE(hull_box_visible(m, 0, {5, 0, 0}, {10, 0, 0}, only_leaf2));
    EXPECT_TRUE(hull_box_visible(m, 0, {-10, 0, 0}, {10, 0, 0}, only_leaf2));
    EXPECT_FALSE(hull_box_visible(m, 0, {-10, 0, 0}, {10, 0, 0}, {}));
    EXPECT_FALSE(hull_box_visible(m, 5, {-10, 0, 0}, {10, 0, 0}, only_leaf2));
}

TEST(HullPointContents, GeneralPlaneDistanceIsTakenInDoublePrecision) {
    // Single-precision products and sum put this point exactly on the plane (front); the double-precision
    // distance is -4.7e-7 (back).
    std::vector<ClipNode> nodes{{{kContentsEmpty, kContentsWater}, 0}};
    std::vector<Plane> planes{{{0.6f, 0.8f, 0}, -25.887657165527344f, 3}};
    Hull h;
    h.clip_nodes = nodes;
    h.planes = planes;
    const Vec3 p{-2.738947629928589f, -30.305360794067383f, 0};
    EXPECT_LT(plane_distance(planes[0], p), 0.0f);
    EXPECT_EQ(hull_point_contents(h, 0, p), kContentsWater);
    // An axial plane reads the one component.
    EXPECT_EQ(plane_distance({{0, 0, 1}, 5, 2}, {1, 2, 7}), 2.0f);
}
