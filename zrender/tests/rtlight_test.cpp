// The realtime light block: header words, entries, face slots, and the cube face matrices' depth range.
#include "zrender/rtlight.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Multiplies a column-major matrix by the point with w taken as 1, so m[12] to m[15] are added
// unscaled as the translation. The result is still in clip space; callers divide by out[3] where
// they need a depth.
std::array<float, 4> apply(const zrender::Mat4& m, const std::array<float, 3>& p) {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    return out;
}

TEST(RtLights, FaceMatricesMapFourUnitsToDepthZeroAndTheFarPlaneToOne) {
    const std::array<float, 3> o{100, -50, 20};
    // Clip z is A * w + B. With planes at 4 and 8, A = 8 / (8 - 4) = 2 and B = -4 * 2 = -8.
    auto faces = zrender::rtlight_face_matrices(o, 5); // far plane 8: A 2, B -8
    auto c = apply(faces[0], {104, -50, 20});
    EXPECT_FLOAT_EQ(c[3], 4);
    EXPECT_FLOAT_EQ(c[2], 2 * 4 - 8);
    // The order must follow that of the matrices, since the loop pairs forward[i] with big[i].
    const std::array<std::array<float, 3>, 6> forward{
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    auto big = zrender::rtlight_face_matrices(o, 300);
    for (size_t i = 0; i < 6; ++i) {
        const auto& f = forward[i];
        auto near = apply(big[i], {o[0] + 4 * f[0], o[1] + 4 * f[1], o[2] + 4 * f[2]});
        auto far = apply(big[i], {o[0] + 300 * f[0], o[1] + 300 * f[1], o[2] + 300 * f[2]});
        EXPECT_NEAR(near[2] / near[3], 0, 1e-5) << i;
        EXPECT_NEAR(far[2] / far[3], 1, 1e-5) << i;
        EXPECT_NEAR(far[0], 0, 1e-3) << i; // straight ahead is the face's centre
        EXPECT_NEAR(far[1], 0, 1e-3) << i;
    }
    // Up is -y in clip space on the side faces.
    auto up = apply(big[0], {o[0] + 10, o[1], o[2] + 5});
    // The point lies 10 units ahead, so w is positive and y keeps its sign through the divide.
    EXPECT_LT(up[1], 0);
}

TEST(RtLights, TheBlockHoldsEntriesAndTheShadowedLightsFaces) {
    std::vector<zrender::SelectedLight> lights(3);
    lights[0].origin = {1, 2, 3};
    lights[0].radius = 200;
    lights[0].colour = {1, 0.5f, 0.25f};
    lights[0].min_light = -3;
    lights[1].shadow = 1;
    lights[1].first_face = 6;
    lights[1].radius = 50;
    lights[2].shadow = 1;
    lights[2].first_face = 43; // past the block: drawn unshadowed
    // Quality 5 is expected back as 2, and the min_light of -3 as 0.
    auto b = zrender::rtlight_block_build(lights, 5, 512);
    EXPECT_EQ(b.count, 3u);
    EXPECT_EQ(b.shadow_quality, 2u);
    EXPECT_EQ(b.shadow_size, 512u);
    EXPECT_EQ(b.lights[0].first_face, -1);
    EXPECT_EQ(b.lights[0].min_light, 0.0f);
    EXPECT_EQ(b.lights[0].colour[1], 0.5f);
    EXPECT_EQ(b.lights[1].first_face, 6);
    EXPECT_EQ(b.lights[2].first_face, -1);
    // Light 1 claims the slots from 6 on, so its first matrix sits there; no light claims slot 0,
    // which stays zero.
    EXPECT_EQ(b.faces[6], zrender::rtlight_face_matrices({0, 0, 0}, 50)[0]);
    EXPECT_EQ(b.faces[0], zrender::Mat4{});
}

TEST(RtLights, NoLightsLeaveOnlyTheQualityAndSizeWords) {
    auto b = zrender::rtlight_block_build({}, 1, 16);
    std::vector<uint8_t> bytes(sizeof(b));
    std::memcpy(bytes.data(), &b, sizeof(b));
    uint32_t words[4];
    std::memcpy(words, bytes.data(), 16);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 16u);
    EXPECT_EQ(words[3], 0u);
    for (size_t i = 16; i < bytes.size(); ++i) {
        // Stopping at the first stray byte gives one failure instead of one per byte.
        if (bytes[i] != 0) {
            ADD_FAILURE() << "byte " << i << " is " << int(bytes[i]);
            break;
        }
    }
}

} // namespace
