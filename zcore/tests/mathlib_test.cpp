/*
 * Checks the float to integer conversion at its limits and the directions that angles in degrees
 * give.
 */
#include "zcore/mathlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A plain cast is undefined for NaN and for values outside int32, so these need fixed results.
// INT32_MAX has no exact float: the neighbours are 2^31 - 128, which converts exactly, and 2^31,
// which must saturate.
TEST(FloatToInt, TruncatesAndSaturates) {
    struct Case {
        float in;
        int32_t out;
    } cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {1.9f, 1},
        {-1.9f, -1},
        {2147483520.0f, 2147483520}, // largest float below 2^31
        {2147483648.0f, INT32_MAX},
        {-2147483648.0f, INT32_MIN},
        {-2147483904.0f, INT32_MIN}, // next float below -2^31
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {-std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(zcore::float_to_int(c.in), c.out) << c.in;
}

TEST(AngleVectors, AxesAndQuarterTurns) {
    // Sine and cosine of 90 degrees are not exact in float, so turned axes are compared with a
    // tolerance.
    auto near = [](zcore::Vec3 v, float x, float y, float z) {
        return std::fabs(v.x - x) < 1e-6f && std::fabs(v.y - y) < 1e-6f && std::fabs(v.z - z) < 1e-6f;
    };
    auto zero = zcore::angle_vectors(0, 0, 0);
    EXPECT_EQ(zero.forward, (zcore::Vec3{1, 0, 0}));
    EXPECT_EQ(zero.right, (zcore::Vec3{0, -1, 0}));
    EXPECT_EQ(zero.up, (zcore::Vec3{0, 0, 1}));

    auto yaw90 = zcore::angle_vectors(0, 90, 0);
    EXPECT_TRUE(near(yaw90.forward, 0, 1, 0));
    EXPECT_TRUE(near(yaw90.right, 1, 0, 0));

    // Positive pitch looks down: forward goes from +x to -z.
    auto pitch90 = zcore::angle_vectors(90, 0, 0);
    EXPECT_TRUE(near(pitch90.forward, 0, 0, -1));

    // Positive roll tips right from -y to -z and up from +z to -y.
    auto roll90 = zcore::angle_vectors(0, 0, 90);
    EXPECT_TRUE(near(roll90.right, 0, 0, -1));
    EXPECT_TRUE(near(roll90.up, 0, -1, 0));
}

} // namespace
