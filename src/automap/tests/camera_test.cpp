#include "src/automap/automap.h"

#include "zframe/render_types.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zorva::automap;

namespace {

const AutomapViewport kBox{0, 0, 200, 100};

} // namespace

TEST(AutomapCamera, TopDownPutsThePlayersFacingUp) {
    // Yaw 0 faces +x: a point ahead of the focus is straight above the centre, one to the right (-y) right.
    const AutomapCamera c = automap_camera_make(kBox, {100, 50, 0}, 0, 38, 1, true);
    EXPECT_FLOAT_EQ(c.ortho_scale, 100.0f / 1450);
    const auto ahead = automap_project_segment(c, {100, 50, 0}, {200, 50, 0});
    ASSERT_TRUE(ahead);
    EXPECT_NEAR(ahead->x0, 100, 1e-3);
    EXPECT_NEAR(ahead->y0, 50, 1e-3);
    EXPECT_NEAR(ahead->x1, 100, 1e-3);
    EXPECT_NEAR(ahead->y1, 50 - 100 * c.ortho_scale, 1e-3);
    const auto right = automap_project_segment(c, {100, 50, 0}, {100, -50, 0});
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->x1, 100 + 100 * c.ortho_scale, 1e-3);
    EXPECT_NEAR(right->y1, 50, 1e-3);
    // Zoom doubles the scale; the camera's own range is 0.25..6 whatever it is handed.
    EXPECT_FLOAT_EQ(automap_camera_make(kBox, {}, 0, 0, 2, true).ortho_scale, 2 * c.ortho_scale);
    EXPECT_FLOAT_EQ(automap_camera_make(kBox, {}, 0, 0, 60, true).ortho_scale, 6 * c.ortho_scale);
}

TEST(AutomapCamera, ClipsToTheViewportAndDropsWhatIsOutside) {
    const AutomapCamera c = automap_camera_make(kBox, {0, 0, 0}, 90, 90, 1, true);
    // Yaw 90: +y is up on screen, +x to the right. A long line across the box is cut at its sides.
    const auto across = automap_project_segment(c, {-100000, 0, 0}, {100000, 0, 0});
    ASSERT_TRUE(across);
    EXPECT_NEAR(std::fmin(across->x0, across->x1), 0, 1e-3);
    EXPECT_NEAR(std::fmax(across->x0, across->x1), 200, 1e-3);
    EXPECT_NEAR(across->y0, 50, 1e-3);
    EXPECT_FALSE(automap_project_segment(c, {-100000, 5000, 0}, {100000, 5000, 0}));
}

TEST(AutomapCamera, ALineRunningBehindTheCameraIsCutNotDropped) {
    const AutomapCamera c = automap_camera_make(kBox, {0, 0, 0}, 0, 38, 1, false);
    // From the focus back past the eye: its far end is behind the camera.
    const Vec3 behind{c.eye.x - c.forward.x * 500, c.eye.y - c.forward.y * 500, c.eye.z - c.forward.z * 500};
    const auto cut = automap_project_segment(c, {0, 0, 0}, behind);
    ASSERT_TRUE(cut);
    EXPECT_NEAR(cut->x0, 100, 1e-3);
    EXPECT_NEAR(cut->y0, 50, 1e-3);
    // Both ends behind the near depth: nothing.
    const Vec3 further{behind.x - c.forward.x, behind.y - c.forward.y, behind.z - c.forward.z};
    EXPECT_FALSE(automap_project_segment(c, behind, further));
    // Damaged input projects to nothing rather than to a line across the screen.
    EXPECT_FALSE(automap_project_segment(c, {NAN, 0, 0}, {0, 0, 0}));
}

TEST(AutomapCamera, PerspectiveDistanceAndFadeFollowTheZoom) {
    const AutomapCamera c = automap_camera_make(kBox, {10, 20, 30}, 45, 38, 4, false);
    const float dx = c.eye.x - 10, dy = c.eye.y - 20, dz = c.eye.z - 30;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 240, 1e-2);
    EXPECT_GT(dz, 0); // above
    EXPECT_FLOAT_EQ(c.fade, 1200);
    EXPECT_FLOAT_EQ(c.focal, 90);
}
