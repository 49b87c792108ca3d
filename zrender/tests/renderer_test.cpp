// Renderer construction and teardown on the CPU Vulkan device.
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

namespace {

using zsupport::ScopedEnv;
using zsupport::test_palette;

TEST(Renderer, HeadlessStartsWithRayQueriesAndValidationStaysQuiet) {
    zsupport::ValidationCapture validation;
    auto palette = test_palette();
    {
        auto r = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE((*r)->ctx->ray_queries);
        EXPECT_NE((*r)->pipelines.layouts.ray_query, VK_NULL_HANDLE);
        EXPECT_EQ(zrender::renderer_drawable_size(**r), (std::pair<uint32_t, uint32_t>{64, 48}));
        ASSERT_TRUE((*r)->targets.has_value());
        EXPECT_TRUE((*r)->targets->readback.has_value());
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
