/*
 * Runs model_compute_bounds over a table of small models and checks the box and radius. The cases
 * fix the order of sources: bounds records first, then vertex positions, then a default box.
 */
#include "zformats/skeletal_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using zcore::Vec3;
using zformats::IzmBounds;
using zformats::IzmModel;

TEST(ModelComputeBounds, BoundsThenPositionsThenDefault) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<IzmBounds> bounds;
        std::vector<zcore::Vec3> positions;
        zcore::Vec3 mins, maxs;
        float radius;
    };
    // With records, the radius is the larger of the stored one and the distance to the farthest
    // box corner: (4, 5, 6) gives sqrt(16 + 25 + 36) = sqrt(77), which beats 2 but not 20. With
    // positions it is the farthest point, so 3 and not the corner's sqrt(10). One infinite
    // component rejects the records, while a NaN drops out and leaves the record's other
    // components in use.
    const Case cases[] = {
        {"nothing", {}, {}, {-16, -16, -16}, {16, 16, 16}, 28},
        {"one record", {{{-1, -2, -3}, {4, 5, 6}, 0, 2}}, {}, {-1, -2, -3}, {4, 5, 6}, std::sqrt(77.0f)},
        {"stored radius larger", {{{-1, -2, -3}, {4, 5, 6}, 0, 20}}, {}, {-1, -2, -3}, {4, 5, 6}, 20},
        {"records widen each other",
         {{{-1, 0, 0}, {1, 1, 1}, 0, 0}, {{0, -3, 0}, {0, 0, 2}, 0, 0}},
         {},
         {-1, -3, 0},
         {1, 1, 2},
         std::sqrt(1.0f + 9 + 4)},
        {"infinite bounds fall back to positions",
         {{{-inf, 0, 0}, {1, 1, 1}, 0, 0}},
         {{1, 0, 0}, {0, -3, 0}},
         {0, -3, 0},
         {1, 0, 0},
         3},
        {"positions", {}, {{1, 0, 0}, {0, -3, 0}}, {0, -3, 0}, {1, 0, 0}, 3},
        {"NaN positions are skipped", {}, {{nan, nan, nan}, {1, 0, 0}, {0, -3, 0}}, {0, -3, 0}, {1, 0, 0}, 3},
        {"NaN bounds entries are skipped",
         {{{nan, -1, -1}, {nan, 1, 1}, nan, 0}, {{-2, 0, 0}, {2, 0, 0}, 0, 0}},
         {},
         {-2, -1, -1},
         {2, 1, 1},
         std::sqrt(6.0f)},
    };
    for (const auto& c : cases) {
        IzmModel m;
        m.bounds = c.bounds;
        m.positions = c.positions;
        auto b = zformats::model_compute_bounds(m);
        EXPECT_EQ(b.mins, c.mins) << c.what;
        EXPECT_EQ(b.maxs, c.maxs) << c.what;
        // Only the radius gets a tolerance, as it can come from a square root; the box must match
        // exactly.
        EXPECT_NEAR(b.radius, c.radius, 1e-4f) << c.what;
    }
}

} // namespace
