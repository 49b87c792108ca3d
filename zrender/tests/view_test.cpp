// View maths: field-of-view limits, the under-water wobble, render sizes with status rows, the view
// matrix and projection against known points, and the frustum's side planes.
#include "zrender/view.h"
#include "zrender/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

zframe::ViewDesc view(float fov, int32_t kind = 0) {
    zframe::ViewDesc v;
    v.kind = kind;
    v.fov = fov;
    return v;
}

TEST(Views, FieldOfViewLimitsAndTheFourByThreeTangents) {
    auto [tx, ty] = zrender::view_tangents(view(90), 4, 3);
    EXPECT_NEAR(ty, 0.75f, 1e-6);
    EXPECT_NEAR(tx, 1.0f, 1e-6);
    struct Case {
        float fov, same_as;
    } cases[] = {{0, 1}, {-30, 1}, {180, 179}, {1000, 179}, {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(zrender::view_tangents(view(c.fov), 4, 3), zrender::view_tangents(view(c.same_as), 4, 3))
            << c.fov;
    }
}

TEST(Views, UnderWaterFactorsSwingAroundTheirMiddle) {
    zframe::ViewDesc v = view(90, 2);
    auto [tx, ty] = zrender::view_tangents(v, 4, 3);
    EXPECT_NEAR(tx, 0.97f, 1e-6);
    EXPECT_NEAR(ty, 0.75f * 1.03f, 1e-6);
    v.time = float(3.14159265 / 3); // a quarter period: sin = 1
    auto [tx2, ty2] = zrender::view_tangents(v, 4, 3);
    EXPECT_NEAR(tx2, 1.0f, 1e-5);
    EXPECT_NEAR(ty2, 0.75f, 1e-5);
    v.time = std::numeric_limits<float>::infinity();
    auto [tx3, ty3] = zrender::view_tangents(v, 4, 3);
    EXPECT_TRUE(std::isfinite(tx3) && std::isfinite(ty3));
}

TEST(Views, RenderSizesScaleFromTheDrawableAndLeaveOutStatusRows) {
    struct Case {
        uint32_t w, h, rows, dw, dh, tw, th, ew, eh;
    } cases[] = {
        {320, 200, 24, 640, 400, 1280, 800, 640, 352}, // split screen at scale 2
        {640, 480, 500, 640, 480, 640, 480, 640, 1},   // rows past the height leave 0, raised to 1
        {0, 0, 0, 640, 480, 640, 480, 1, 1},
        {4000000000u, 10, 0, 1, 1, 100, 100, 100, 100}, // limited to the target
        {100, 100, 0, 0, 0, 50, 50, 50, 50},            // a zero drawable counts as 1
    };
    for (const Case& c : cases) {
        auto size = zrender::view_render_size(c.w, c.h, c.rows, c.dw, c.dh, c.tw, c.th);
        EXPECT_EQ(size, std::make_pair(c.ew, c.eh)) << c.w << "x" << c.h;
    }
    EXPECT_EQ(zrender::size_rescale(640, 352, {1280, 800}, {640, 400}), std::make_pair(320u, 176u));
    EXPECT_EQ(zrender::size_rescale(5000, 0, {10, 10}, {20, 20}), std::make_pair(20u, 1u));
}

TEST(Views, TheHostEntriesClampTheScaleAndZeroSides) {
    zframe::ViewDesc v = view(90);
    EXPECT_EQ(zrender::view_fov_tangents(v, 640, 480, 0.1f), zrender::view_fov_tangents(v, 640, 480, 0.25f));
    auto [tx, ty] = zrender::view_fov_tangents(v, 0, 0, 1.0f);
    EXPECT_NEAR(tx, 0.75f, 1e-6); // a 1x1 picture
    EXPECT_NEAR(ty, 0.75f, 1e-6);
    auto nan = zrender::view_fov_tangents(v, 640, 480, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan, zrender::view_fov_tangents(v, 640, 480, 1.0f));
}

// Clip coordinates of a world point.
std::array<float, 4> clip(const zrender::Mat4& m, const zrender::Vec3f& p) {
    std::array<float, 4> out{};
    // column-major: element (row, col) at col * 4 + row
    for (int row = 0; row < 4; ++row)
        out[row] = m[0 * 4 + row] * p[0] + m[1 * 4 + row] * p[1] + m[2 * 4 + row] * p[2] + m[3 * 4 + row];
    return out;
}

TEST(Views, MatricesPutPointsWhereTheEyeLooks) {
    zframe::ViewDesc v = view(90);
    v.origin = {10, 20, 30};
    v.angles = {0, 90, 0}; // looking along +y
    auto m = zrender::view_matrices(v, 4, 3);
    EXPECT_NEAR(m.axes.forward[1], 1.0f, 1e-6);
    // Straight ahead at the near plane: centre of the picture, depth 0.
    auto near = clip(m.view_projection, {10, 24, 30});
    EXPECT_NEAR(near[0] / near[3], 0, 1e-5);
    EXPECT_NEAR(near[1] / near[3], 0, 1e-5);
    EXPECT_NEAR(near[2] / near[3], 0, 1e-5);
    auto far = clip(m.view_projection, {10, 20 + 65536, 30});
    EXPECT_NEAR(far[2] / far[3], 1, 1e-4);
    // Above the eye lands in the upper half (y down in clip space); to the right at x = +1 at 45 degrees.
    auto up = clip(m.view_projection, {10, 120, 40});
    EXPECT_LT(up[1] / up[3], 0);
    auto right = clip(m.view_projection, {10 + 100, 120, 30}); // looking along +y, +x is on the right
    EXPECT_NEAR(right[0] / right[3], 1, 1e-4);
}

TEST(Views, TheFrustumAcceptsWhatIsInFrontAndRejectsWhatIsBehind) {
    zframe::ViewDesc v = view(90);
    v.origin = {0, 0, 0};
    auto f = zrender::view_frustum_planes(v, 4, 3);
    EXPECT_TRUE(zrender::frustum_test_sphere(f, {100, 0, 0}, 1));
    EXPECT_FALSE(zrender::frustum_test_sphere(f, {-100, 0, 0}, 1));
    EXPECT_FALSE(zrender::frustum_test_sphere(f, {100, 200, 0}, 1)); // past the left plane
    EXPECT_TRUE(zrender::frustum_test_sphere(f, {100, 200, 0}, 80));
    for (const auto& p : f.planes) {
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0f, 1e-5);
        EXPECT_NEAR(p[3], 0.0f, 1e-6);
    }
}

TEST(Views, HugeAndNanViewsStayDefined) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 3e38f;
    for (float x : {nan, huge, -huge}) {
        zframe::ViewDesc v = view(x, 2);
        v.time = x;
        v.origin = {x, x, x};
        v.angles = {x, x, x};
        auto m = zrender::view_matrices(v, 1, 1);
        EXPECT_GT(m.tan_x, 0);
        auto size = zrender::view_render_size(4294967295u, 4294967295u, 0, 1, 1, 16384, 16384);
        EXPECT_EQ(size, std::make_pair(16384u, 16384u));
    }
}

TEST(Views, ColoursPackRedLowestAndClamp) {
    EXPECT_EQ(zrender::pack_rgba8(1, 0, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(zrender::pack_rgba8(2, -1, 0.5f, std::numeric_limits<float>::quiet_NaN()), 0x008000FFu);
    EXPECT_EQ(zrender::view_bit(0), 1u);
    EXPECT_EQ(zrender::view_bit(9), 0x80u);
}

} // namespace
