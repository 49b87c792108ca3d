// The line batch primitives: what each appends, and the draw ranges' mode words.
#include "src/view/frame_lines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorva::view {
namespace {

float dist(const zframe::LineVertex& a, const zframe::LineVertex& b) {
    float d = 0;
    for (int i = 0; i < 3; ++i) d += (a.position[i] - b.position[i]) * (a.position[i] - b.position[i]);
    return std::sqrt(d);
}

TEST(LineBatch, ModeWordsReadFromTheFourBytes) {
    struct Case {
        zframe::LineRange range;
        uint32_t word;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, 0},   {{0, 0, 0, 2, 0, 0, 0}, 2},     {{0, 0, 0, 0, 1, 0, 0}, 256},
        {{0, 0, 0, 8, 1, 0, 0}, 264}, {{0, 0, 0, 0, 0, 1, 0}, 65536}, {{0, 0, 0, 0, 0, 0, 1}, 16777216},
    };
    for (const auto& c : cases) EXPECT_EQ(line_range_mode_word(c.range), c.word);
}

TEST(LineBatch, ArrowHeadsFollowTheLength) {
    struct Case {
        float length;
        std::size_t vertices;
        float head;
    };
    const Case cases[] = {{0.5f, 2, 0}, {30, 6, 4}, {100, 6, 10}, {500, 6, 16}};
    for (const auto& c : cases) {
        zframe::LineBatch b;
        line_batch_arrow(b, {0, 0, 0}, {c.length, 0, 0}, {0, 0, 100}, 0xFF0000FFu);
        ASSERT_EQ(b.vertices.size(), c.vertices) << c.length;
        EXPECT_EQ(b.indices.size(), c.vertices);
        if (c.vertices == 6) {
            // From the tip at the middle back along the line by the head length, out by half of it.
            EXPECT_FLOAT_EQ(b.vertices[2].position[0], c.length / 2);
            EXPECT_NEAR(b.vertices[3].position[0], c.length / 2 - c.head, 1e-4);
            EXPECT_NEAR(std::fabs(b.vertices[3].position[1]), c.head / 2, 1e-4);
        }
    }
    // A line through the eye has no way to turn the head: a plain line.
    zframe::LineBatch b;
    line_batch_arrow(b, {0, 0, 0}, {100, 0, 0}, {50, 0, 0}, 0);
    EXPECT_EQ(b.vertices.size(), 2u);
}

TEST(LineBatch, BeamWidthGrowsWithDistanceAndTheTailFades) {
    struct Case {
        float eye_distance;
        float scale;
    };
    for (auto c : {Case{100, 1.3f}, Case{1000, 4.0f}}) {
        zframe::LineBatch b;
        // Seen from the side at the given distance from its end.
        line_batch_beam(b, {-50, 0, 0}, {0, 0, 0}, {0, c.eye_distance, 0}, {0, 0, 1}, 2, 0x00FF8040u, 2.0f);
        ASSERT_EQ(b.vertices.size(), 4u);
        float w = 2 * c.scale;
        EXPECT_NEAR(dist(b.vertices[0], b.vertices[3]), 2 * w, 1e-3) << c.eye_distance;
        EXPECT_EQ(b.vertices[0].colour >> 24, 0u);
        EXPECT_EQ(b.vertices[3].colour >> 24, 0u);
        EXPECT_EQ(b.vertices[1].colour >> 24, 255u); // alpha 2 saturates
        EXPECT_EQ(b.vertices[1].colour & 0xFFFFFF, 0xFF8040u);
        EXPECT_EQ(b.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    }
    // End-on: the side axis is the fallback as given.
    zframe::LineBatch b;
    line_batch_beam(b, {0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {0, 0, 1}, 1, 0, 1);
    EXPECT_NEAR(b.vertices[0].position[2], -1.3f, 1e-4);
    EXPECT_NEAR(b.vertices[3].position[2], 1.3f, 1e-4);
}

TEST(LineBatch, BoxQuadsAndRanges) {
    zframe::LineBatch b;
    line_batch_box(b, {1, 1, 1}, {1, 1, 1}, 7);
    EXPECT_EQ(b.vertices.size(), 8u);
    EXPECT_EQ(b.indices.size(), 24u);
    line_batch_push_range(b, 3, 0, 8, 1);
    ASSERT_EQ(b.ranges.size(), 1u);
    EXPECT_EQ(line_range_mode_word(b.ranges[0]), 264u);
    EXPECT_EQ(b.ranges[0].index_count, 24u);
    // Nothing added: no range.
    line_batch_push_range(b, 3, 24, 0, 0);
    EXPECT_EQ(b.ranges.size(), 1u);
    line_batch_tile_quad(b, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 5, 0, -1);
    EXPECT_FLOAT_EQ(b.vertices[8].uv[0], 0.25f);
    EXPECT_FLOAT_EQ(b.vertices[8].uv[1], 0.25f);
    EXPECT_EQ(b.vertices[8].colour >> 24, 0u);
    EXPECT_EQ(b.indices[24], 8u);
    line_batch_tinted_quad(b, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 99);
    EXPECT_FLOAT_EQ(b.vertices[12].uv[0], 0.50390625f);
    EXPECT_FLOAT_EQ(b.vertices[12].uv[1], 0.99609375f);
    EXPECT_EQ(b.vertices[12].colour, pack_colour(150, 200, 235, 99));
    auto cap = b.vertices.capacity();
    line_batch_clear(b);
    EXPECT_TRUE(b.vertices.empty() && b.indices.empty() && b.ranges.empty());
    EXPECT_EQ(b.vertices.capacity(), cap);
}

} // namespace
} // namespace zorva::view
