// Portal view records, the records of portals seen through portals, which portals a view may look
// through, and the portal quads among the line draws.
#include "zrender/portal_views.h"

#include "tests/support/zrender/destination_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using zrender::Vec3f;
using zsupport::portal_pair;

// Compares axis by axis with a tolerance of 1e-4, as the transforms leave rounding errors; the
// label and axis number tell which check failed.
void expect_near(const Vec3f& got, const Vec3f& want, const char* what) {
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a], want[a], 1e-4f) << what << " axis " << a;
}

TEST(PortalViews, ARecordCarriesPointsThroughTheEntryOntoTheLinkedPortal) {
    // Entry facing -x at (200, 0, 64); exit at (0, 500, 64) facing +y.
    std::vector<zframe::PortalView> portals{portal_pair({200, 0, 64}, {-1, 0, 0}, {0, 500, 64}, {0, 1, 0})};
    // The index picks the entry portal from the list, and its link supplies the exit.
    auto d = zrender::portal_view_record(portals, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->kind, 1u);
    EXPECT_EQ(d->portal_number, 0u);
    EXPECT_EQ(d->mirror, 0);
    expect_near(d->point, {200, 0, 64}, "window point");
    expect_near(d->destination, {0, 500, 64}, "destination point");
    expect_near(d->vis_point, {0, 508, 64}, "eight units out of the exit");
    // The box: the quad's corners widened by a unit (half sizes 28 across, 48 up).
    expect_near(d->box_min, {199, -29, 15}, "box minimum");
    // Worked out per axis: the quad is flat in x, so 200 gives 199 to 201; across, 28 + 1 gives
    // -29 to 29; in height, 64 - 48 - 1 = 15 and 64 + 48 + 1 = 113.
    expect_near(d->box_max, {201, 29, 113}, "box maximum");
    // Going in along +x comes out along +y; up stays up; a point 10 units behind the entry lies 10 units
    // in front of the exit.
    expect_near(zrender::destination_to_far(*d, {210, 0, 64}), {0, 510, 64}, "behind the entry");
    expect_near(zrender::destination_to_far(*d, {200, 0, 74}), {0, 500, 74}, "above the centre");
    // The near transform undoes the far one, so the point from the first check returns to where it
    // started.
    expect_near(zrender::destination_to_near(*d, {0, 510, 64}), {210, 0, 64}, "and back");
}

TEST(PortalViews, OnlyEnabledPairsWithAFrameGiveRecords) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A fresh valid pair for each case, so that every row breaks exactly one thing.
    auto base = [] { return portal_pair({0, 0, 0}, {1, 0, 0}, {100, 0, 0}, {-1, 0, 0}); };
    struct Case {
        const char* what;
        zframe::PortalView p;
    } cases[] = {
        {"unpaired",
         [&] {
             auto p = base();
             p.kind = 0;
             return p;
         }()},
        {"disabled",
         [&] {
             auto p = base();
             p.flags = 0;
             return p;
         }()},
        {"short link",
         [&] {
             auto p = base();
             p.link.resize(8);
             return p;
         }()},
        {"zero normal",
         [&] {
             auto p = base();
             // A zero vector has no direction, so no frame can be built on it.
             p.axes[0] = {0, 0, 0};
             return p;
         }()},
        {"up along the normal",
         [&] {
             auto p = base();
             // The normal is (1, 0, 0), so this up axis is parallel to it and leaves no direction
             // within the portal's plane.
             p.axes[1] = {2, 0, 0};
             return p;
         }()},
        {"NaN centre",
         [&] {
             auto p = base();
             p.centre[1] = nan;
             return p;
         }()},
        {"NaN in the link",
         [&] {
             auto p = base();
             // The link stores its floats as raw 32-bit words, so the NaN goes in by its bit
             // pattern.
             p.link[4] = std::bit_cast<uint32_t>(nan);
             return p;
         }()},
    };
    for (const Case& c : cases) {
        std::vector<zframe::PortalView> one{c.p};
        EXPECT_FALSE(zrender::portal_view_record(one, 0)) << c.what;
    }
    std::vector<zframe::PortalView> good{base()};
    // The untouched pair does give a record, which shows that each refusal above came from its
    // single change.
    EXPECT_TRUE(zrender::portal_view_record(good, 0));
    EXPECT_FALSE(zrender::portal_view_record(good, 1)) << "past the list";
}

TEST(PortalViews, ANestedRecordComposesBothPairsAndIsExpressedFromTheMainView) {
    // Into portal A (x = 200, facing -x) and out of B at x = 1100; there, into C (x = 1300) and out of D
    // at (0, 3000, 64) facing +y.
    std::vector<zframe::PortalView> portals{portal_pair({200, 0, 64}, {-1, 0, 0}, {1100, 0, 64}, {1, 0, 0}),
                                            portal_pair({1300, 0, 64}, {-1, 0, 0}, {0, 3000, 64}, {0, 1, 0})};
    auto parent = zrender::portal_view_record(portals, 0);
    auto child = zrender::portal_view_record(portals, 1);
    ASSERT_TRUE(parent && child);
    // The child carries number 1, so a distinct 7 shows whose number the composed record keeps.
    parent->portal_number = 7;
    const zrender::DestinationRecord n = zrender::portal_pair_transform(*parent, *child);
    EXPECT_EQ(n.kind, 1u);
    EXPECT_EQ(n.portal_number, 7u) << "the parent's number";
    // Both A and B are passed along +x, so the first pair is a plain shift by 1100 - 200 = 900.
    // Undoing it puts C at 1300 - 900 = 400 and leaves its normal as it was.
    expect_near(n.point, {400, 0, 64}, "portal C as seen from the main view");
    expect_near(n.normal, {-1, 0, 0}, "its normal there");
    expect_near(n.destination, {0, 3000, 64}, "the last exit");
    // A point 350 units behind A lies 150 beyond C's plane: 150 out of D.
    const Vec3f far = zrender::destination_to_far(n, {550, 0, 64});
    // The first pair takes x = 550 to 1450, which is 150 past C at 1300; the second turns that
    // into 150 along +y from D, so 3000 becomes 3150.
    expect_near(far, {0, 3150, 64}, "through both pairs");
    // The order matters: the parent's transform is applied first, then the child's.
    expect_near(zrender::destination_to_far(*child, zrender::destination_to_far(*parent, {550, 0, 64})), far,
                "the same as one pair after the other");
    // C's plane lies at x = 400 in the main view's space, so the composed box must contain that
    // value.
    EXPECT_LE(n.box_min[0], 400.0f);
    EXPECT_GE(n.box_max[0], 400.0f);
}

TEST(PortalViews, PortalsInViewNeedTheEyeInFrontTheFrustumAndTheDistanceNearestFirst) {
    zrender::Frustum all;
    // With a zero normal and an offset of 1, each plane gives 1 for any point, so nothing is
    // culled.
    for (auto& p : all.planes) p = {0, 0, 0, 1};
    zrender::Frustum none = all;
    // This plane gives x - 1000000, which is negative for all four portals, and one failing plane
    // is enough to cull them.
    none.planes[0] = {1, 0, 0, -1e6f};
    std::vector<zframe::PortalView> portals{portal_pair({300, 0, 0}, {-1, 0, 0}, {0, 900, 0}, {0, 1, 0}),
                                            portal_pair({100, 0, 0}, {-1, 0, 0}, {0, 700, 0}, {0, 1, 0}),
                                            portal_pair({-50, 0, 0}, {-1, 0, 0}, {0, 500, 0}, {0, 1, 0}),
                                            portal_pair({0.5f, 0, 0}, {-1, 0, 0}, {0, 400, 0}, {0, 1, 0})};
    // The portals face -x, so an eye at the origin stands 300, 100, -50 and 0.5 units in front of
    // them, in list order.
    const Vec3f eye{0, 0, 0};
    auto got = zrender::portals_in_view(portals, eye, all, nullptr);
    ASSERT_EQ(got.size(), 2u) << "one behind the eye, one less than a unit in front";
    // The index is the position in the portal list, while the order is by distance: portal 1 at
    // 100 units comes before portal 0 at 300.
    EXPECT_EQ(got[0].index, 1u);
    EXPECT_EQ(got[1].index, 0u);
    // The distance must be strictly below the limit, so the portal at exactly 300 drops out and
    // the one at 100 stays.
    const float limit = 300;
    EXPECT_EQ(zrender::portals_in_view(portals, eye, all, &limit).size(), 1u) << "exactly at the limit fails";
    EXPECT_TRUE(zrender::portals_in_view(portals, eye, none, nullptr).empty());
}

TEST(PortalViews, QuadsFollowTheHostsLinesAndEachViewSeesTheImageThroughThem) {
    zframe::LineBatch host;
    host.vertices.resize(3);
    host.indices = {0, 1, 2};
    zrender::LineData lines;
    lines.vertices = host.vertices;
    lines.indices = host.indices;
    lines.draws.push_back({});
    std::vector<zframe::PortalView> portals{portal_pair({10, 0, 0}, {-1, 0, 0}, {0, 90, 0}, {0, 1, 0}),
                                            portal_pair({0, 90, 0}, {0, 1, 0}, {10, 0, 0}, {-1, 0, 0})};
    portals[1].kind = 0; // an unpaired end still gets its quad
    zrender::PortalQuadStore store;
    zrender::portal_quads_add(lines, store, portals);
    // Each portal adds four vertices, six indices and one draw: 3 + 2 * 4 = 11, 3 + 2 * 6 = 15 and
    // 1 + 2 = 3. The host's own entries stay in front.
    ASSERT_EQ(lines.vertices.size(), 11u);
    ASSERT_EQ(lines.indices.size(), 15u);
    ASSERT_EQ(lines.draws.size(), 3u);
    const zrender::LineDraw& q = lines.draws[1];
    EXPECT_EQ(q.portal, 0u);
    EXPECT_EQ(q.first_index, 3u);
    EXPECT_EQ(q.index_count, 6u);
    EXPECT_EQ(q.pipeline, 0u);
    EXPECT_EQ(q.extra, 8.0f);
    // All bits set means that no image is assigned yet; portal_draws_for_view fills the slot in
    // for each view.
    EXPECT_EQ(q.slot, 0xFFFFFFFFu);
    const std::vector<uint32_t> quad(lines.indices.begin() + 3, lines.indices.begin() + 9);
    // Two triangles share the diagonal 3 to 5. The indices are absolute, so they start after the
    // host's three vertices.
    EXPECT_EQ(quad, (std::vector<uint32_t>{3, 4, 5, 3, 5, 6}));
    EXPECT_EQ(lines.vertices[3].colour, 0xFF3264C8u) << "the record's colour, opaque";
    // The quad lies in the plane x = 10, with half sizes 28 and 48. Absolute values are compared
    // because the order of the corners is left open.
    for (uint32_t v = 3; v < 7; ++v) {
        EXPECT_FLOAT_EQ(lines.vertices[v].position[0], 10.0f);
        EXPECT_FLOAT_EQ(std::fabs(lines.vertices[v].position[1]), 28.0f);
        EXPECT_FLOAT_EQ(std::fabs(lines.vertices[v].position[2]), 48.0f);
        EXPECT_TRUE(lines.vertices[v].uv[0] == 0 || lines.vertices[v].uv[0] == 1);
        EXPECT_TRUE(lines.vertices[v].uv[1] == 0 || lines.vertices[v].uv[1] == 1);
    }

    // A view through portal 0 shows nothing of the quad it comes out of (portal 1 at the destination).
    const std::vector<std::optional<uint32_t>> slots{77u};
    // Without a destination point no quad is left out, so the host's draw and both quads remain.
    auto main = zrender::portal_draws_for_view(lines.draws, slots, std::nullopt, portals);
    ASSERT_EQ(main.size(), 3u);
    EXPECT_EQ(main[1].slot, 77u);
    EXPECT_EQ(main[2].slot, 0xFFFFFFFFu) << "no view through it";
    // The point equals portal 1's centre, so that quad is dropped; otherwise it would stand right
    // in front of the view coming out there. The host's draw and portal 0 remain.
    auto through = zrender::portal_draws_for_view(lines.draws, {}, Vec3f{0, 90, 0}, portals);
    ASSERT_EQ(through.size(), 2u);
    EXPECT_EQ(through[1].portal, 0u);
}

} // namespace
