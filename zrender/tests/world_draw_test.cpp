// Texture animation frames and destination window scissors.
#include "zrender/world_draw.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(WorldDraw, AnimationsRunAtFiveFramesASecond) {
    zrender::TextureAnim a;
    a.primary = {10, 11, 12};
    // The frame is the time times five, cut toward zero and wrapped into the list: 1.0 gives 5,
    // and 5 mod 3 is index 2. -1.5 gives -7, which also wraps to 2, where rounding down to -8
    // would give 1. 1e300 is held at the int64_t maximum before the wrap.
    struct Case {
        double time;
        uint32_t texture;
    } cases[] = {{1.0, 12},
                 {0.19, 10},
                 {-1.5, 12},
                 {std::numeric_limits<double>::quiet_NaN(), 10},
                 {1e300, 10 + uint32_t(std::numeric_limits<int64_t>::max() % 3)}};
    for (const Case& c : cases)
        EXPECT_EQ(zrender::texture_anim_frame(a, 10, 0, false, c.time), c.texture) << c.time;
    a.alternate = {20};
    // The flag selects the alternate list, where frame 5 wraps to its single entry.
    EXPECT_EQ(zrender::texture_anim_frame(a, 10, 0, true, 1.0), 20u);
    // With no frames to pick from, the texture passed in comes back.
    zrender::TextureAnim none;
    EXPECT_EQ(zrender::texture_anim_frame(none, 7, 0, false, 1.0), 7u);
}

TEST(WorldDraw, RandomFramesAreFixedPerSurface) {
    zrender::TextureAnim a;
    a.primary = {1, 2, 3, 4, 5};
    a.random = 1;
    for (uint32_t s : {0u, 1u, 77u, 123456u}) {
        uint32_t f = zrender::texture_anim_frame(a, 1, s, false, 0.0);
        EXPECT_EQ(zrender::texture_anim_frame(a, 1, s, false, 9.3), f);
        // The product is cut to 32 bits and its top 16 kept: surface 1 gives 0x9E37, or 40503, and
        // 40503 mod 5 picks index 3, texture 4.
        uint64_t h = (uint64_t{s} * 0x9E3779B1u & 0xFFFFFFFFu) >> 16;
        EXPECT_EQ(f, a.primary[h % 5]);
    }
}

TEST(WorldDraw, AWindowPartlyBehindTheEyeGetsTheWholeArea) {
    zframe::ViewDesc v;
    v.kind = 0;
    v.fov = 90;
    auto m = zrender::view_matrices(v, 400, 300);
    // In front: a box 100 units ahead, in the middle of the picture.
    auto s = zrender::destination_scissor({100, -10, -10}, {101, 10, 10}, m.view_projection, 400, 300, 0);
    EXPECT_GT(s.width, 0u);
    EXPECT_LT(s.width, 400u);
    EXPECT_GT(s.x, 100u);
    // Straddling the eye plane.
    auto whole = zrender::destination_scissor({-50, -10, -10}, {50, 10, 10}, m.view_projection, 400, 300, 0);
    // Corners behind the eye have no usable perspective divide, so bounds built from them could
    // cut off visible parts.
    EXPECT_EQ(whole, (zrender::ScissorRect{0, 0, 400, 300}));
    // Off to the left of the picture: offsets never go below 0.
    auto left =
        zrender::destination_scissor({100, 150, -10}, {101, 400, 10}, m.view_projection, 400, 300, 0.0265f);
    EXPECT_EQ(left.x, 0u);
    EXPECT_LE(left.x + left.width, 400u);
    // A NaN matrix gives the whole area too.
    zrender::Mat4 nan{};
    nan.fill(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(zrender::destination_scissor({0, 0, 0}, {1, 1, 1}, nan, 64, 32, 0),
              (zrender::ScissorRect{0, 0, 64, 32}));
}

} // namespace
