// Bloom's parameter maths: the passes of a level chain with their push blocks, used sizes, strength and
// size clamps.
#include "zrender/bloom.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <limits>

namespace {

using zrender::BloomLevelView;

// Builds a level chain without a device. Level i is the first size halved i times and never below
// 1, so chain(3) gives 256x128, 128x64 and 64x32. The handles are null because the plan tests
// compare only numbers, and the slots 100, 101, ... differ so that a pass's source slot tells
// which level it samples.
std::vector<BloomLevelView> chain(uint32_t count, uint32_t w = 256, uint32_t h = 128) {
    std::vector<BloomLevelView> levels;
    for (uint32_t i = 0; i < count; ++i) {
        levels.push_back(
            {VK_NULL_HANDLE, VK_NULL_HANDLE, 100 + i, std::max(w >> i, 1u), std::max(h >> i, 1u)});
    }
    return levels;
}

// With one level there is nothing to downsample or add back, so the plan is a single mode 0 pass.
// The strength divisor is then 1, leaving the clamped intensity times 3: an intensity of 9 counts
// as 4 and gives 12, and -1 gives 0.
TEST(Bloom, OneLevelRunsOnlyThePrefilter) {
    auto levels = chain(1);
    for (float intensity : {0.5f, 2.0f, 4.0f, 9.0f, -1.0f}) {
        auto plan = zrender::bloom_plan(levels, 7, 8, {512, 256}, {512, 256}, {intensity, 1.0f, 0.5f});
        ASSERT_EQ(plan.passes.size(), 1u);
        EXPECT_EQ(plan.passes[0].push.mode, 0u);
        EXPECT_FALSE(plan.passes[0].additive);
        EXPECT_FLOAT_EQ(plan.result.strength, std::clamp(intensity, 0.0f, 4.0f) * 3.0f);
    }
}

// The size factor is held to 0.5 .. 2, and NaN becomes 1. Strength is three times the intensity
// divided by the sum of the factor's powers, one per level, so adding levels does not brighten the
// result. Six levels at factor 1 divide by 6.
TEST(Bloom, SizeClampsAndStrength) {
    EXPECT_EQ(zrender::bloom_size_factor(0.1f), 0.5f);
    EXPECT_EQ(zrender::bloom_size_factor(9.0f), 2.0f);
    EXPECT_EQ(zrender::bloom_size_factor(1.25f), 1.25f);
    EXPECT_EQ(zrender::bloom_size_factor(std::numeric_limits<float>::quiet_NaN()), 1.0f);
    EXPECT_FLOAT_EQ(zrender::bloom_strength(2.0f, 1.0f, 6), 2.0f * 3.0f / 6.0f);
    // Factor 2, three levels: 1 + 2 + 4.
    EXPECT_FLOAT_EQ(zrender::bloom_strength(1.0f, 5.0f, 3), 3.0f / 7.0f);
    // Factor 0.5, two levels: 1 + 0.5.
    EXPECT_FLOAT_EQ(zrender::bloom_strength(1.0f, 0.1f, 2), 3.0f / 1.5f);
    // A NaN intensity has to end as 0, since it would otherwise carry through the division into
    // the strength.
    EXPECT_EQ(zrender::bloom_strength(std::numeric_limits<float>::quiet_NaN(), 1.0f, 2), 0.0f);
}

// A chain of n levels takes 2n - 1 passes: one prefilter from the scene (slot 7), n - 1
// downsamples, then n - 1 additive upsamples. Here level 2 is added to level 1 before level 1 is
// added to level 0, so the top level ends up with the sum of the whole chain.
TEST(Bloom, ThePassesOfAChainInOrder) {
    auto levels = chain(3);
    auto plan = zrender::bloom_plan(levels, 7, 8, {512, 256}, {512, 256}, {1.0f, 1.5f, 3.0f});
    ASSERT_EQ(plan.passes.size(), 5u);
    const uint32_t want_level[] = {0, 1, 2, 1, 0};
    const uint32_t want_mode[] = {0, 1, 1, 2, 2};
    const uint32_t want_source[] = {7, 100, 101, 102, 101};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(plan.passes[i].level, want_level[i]) << i;
        EXPECT_EQ(plan.passes[i].push.mode, want_mode[i]) << i;
        EXPECT_EQ(plan.passes[i].push.source_slot, want_source[i]) << i;
        EXPECT_EQ(plan.passes[i].push.second_slot, 8u);
        EXPECT_EQ(plan.passes[i].additive, want_mode[i] == 2) << i;
    }
    // Full-size render: used sizes are the allocated ones and the uv scale is 1.
    EXPECT_EQ(plan.result.uv_scale, (std::array<float, 2>{1, 1}));
    // The result is read from level 0, the target of the last upsample.
    EXPECT_EQ(plan.result.slot, 100u);
    const auto& pre = plan.passes[0].push;
    EXPECT_FLOAT_EQ(pre.scale[0], 1.0f / 256);
    // Half a target texel, 0.5 / 256, equals one texel of the 512-wide scene.
    EXPECT_FLOAT_EQ(pre.step[0], 0.5f / 256);
    // The limit lies half a texel inside the source's used edge, which keeps linear filtering from
    // blending in texels beyond it.
    EXPECT_FLOAT_EQ(pre.limit[0], 511.5f / 512);
    EXPECT_EQ(pre.bright, 1.0f) << "bright above 1 acts as 1";
    EXPECT_EQ(pre.factor, 1.0f);
    const auto& down = plan.passes[1].push;
    EXPECT_FLOAT_EQ(down.scale[1], 1.0f / 64);
    EXPECT_FLOAT_EQ(down.limit[1], 127.5f / 128);
    EXPECT_EQ(down.bright, 0.0f);
    // This pass draws level 2 into level 1: the step is one texel of the 64-wide source, while the
    // scale follows the 128-wide target.
    const auto& up = plan.passes[3].push;
    EXPECT_FLOAT_EQ(up.step[0], 1.0f / 64);
    EXPECT_FLOAT_EQ(up.scale[0], 1.0f / 128);
    EXPECT_EQ(up.factor, 1.5f);
    EXPECT_FLOAT_EQ(plan.result.strength, 3.0f / (1 + 1.5f + 2.25f));
    // Bright below 0 acts as 0.
    auto dark = zrender::bloom_plan(levels, 7, 8, {512, 256}, {512, 256}, {1.0f, 1.0f, -2.0f});
    EXPECT_EQ(dark.passes[0].push.bright, 0.0f);
}

// The view covers 300x150 of a 400x200 target, so three quarters of each level is used: 150x75 of
// 200x100, then 75 of the next level's 100 columns. Scale and limit must follow the used part, or
// a pass would sample texels outside the view.
TEST(Bloom, ASmallerViewUsesPartOfEachLevel) {
    auto levels = chain(2, 200, 100);
    auto plan = zrender::bloom_plan(levels, 1, 2, {300, 150}, {400, 200}, {1, 1, 0});
    EXPECT_EQ(plan.passes[0].used_width, 150u);
    EXPECT_EQ(plan.passes[0].used_height, 75u);
    EXPECT_EQ(plan.passes[1].used_width, 75u);
    EXPECT_FLOAT_EQ(plan.result.uv_scale[0], 0.75f);
    EXPECT_FLOAT_EQ(plan.passes[0].push.scale[0], 0.75f / 150);
    EXPECT_FLOAT_EQ(plan.passes[0].push.limit[0], 299.5f / 400);
    // Sizes round, never reach 0 and never pass the allocation.
    EXPECT_EQ(zrender::bloom_used_size(3, 3, 1, 1, 1000, 1000), (std::pair<uint32_t, uint32_t>{1, 1}));
    // 10 * 2000 / 1000 is 20, capped at the allocated 10; a zero height is raised to 1.
    EXPECT_EQ(zrender::bloom_used_size(10, 10, 2000, 0, 1000, 1000), (std::pair<uint32_t, uint32_t>{10, 1}));
    // Halves round up: 1.5 becomes 2 and 2.5 becomes 3.
    EXPECT_EQ(zrender::bloom_used_size(10, 10, 15, 25, 100, 100), (std::pair<uint32_t, uint32_t>{2, 3}));
}

// Decodes a 16-bit float. A zero exponent means a subnormal, mant * 2^-24; otherwise the implicit
// bit 1024 is added and the exponent bias is folded into the 25. For example 0x3C00 has exponent
// 15 and no mantissa: 1024 * 2^-10 = 1.
float half_to_float(uint16_t h) {
    uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, mant = h & 1023;
    float v = exp == 0 ? std::ldexp(float(mant), -24) : std::ldexp(float(mant | 1024), int(exp) - 25);
    return sign ? -v : v;
}

// A constant scene through a two-level chain on the device: the prefilter and the downsample keep the
// constant, and the upsample adds the lower level times the size factor to the top one.
TEST(BloomDevice, AConstantSceneGainsTheLowerLevelTimesTheFactor) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // Declared outside the inner block so that it outlives the renderer and the final check also
    // covers errors raised during teardown.
    zsupport::ValidationCapture validation;
    auto palette = zsupport::test_palette();
    {
        auto made = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(made) << made.error();
        zrender::Renderer& r = **made;
        zrender::DeviceContext& ctx = *r.ctx;
        std::vector<uint8_t> rgba(16 * 16 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = rgba[i + 1] = rgba[i + 2] = 64;
            rgba[i + 3] = 255;
        }
        auto scene = zrender::render_create_texture(r, 16, 16, rgba, zrender::kSamplerLinearClamp);
        ASSERT_TRUE(scene) << scene.error();
        uint32_t scene_slot = r.textures[*scene].slot;

        std::vector<zrender::GpuImage> images;
        std::vector<BloomLevelView> levels;
        for (uint32_t side : {32u, 16u}) {
            zrender::ImageDesc desc;
            desc.width = desc.height = side;
            desc.format = VK_FORMAT_R16G16B16A16_SFLOAT;
            // Each level is drawn into and then sampled by a later pass; the transfer bit is for
            // copying the top one out.
            desc.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
            auto made_level = zrender::slot_alloc_image(r, desc, zrender::kSamplerLinearClamp);
            ASSERT_TRUE(made_level) << made_level.error();
            images.push_back(made_level->first);
            levels.push_back(
                {made_level->first.image, made_level->first.view, made_level->second, side, side});
        }
        // A texel is four 16-bit channels, hence 8 bytes.
        auto readback = zrender::gpu_create_buffer(ctx, 32 * 32 * 8, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                                   zrender::MemoryLocation::CpuToGpu);
        ASSERT_TRUE(readback) << readback.error();

        auto batch = zrender::upload_begin(ctx);
        ASSERT_TRUE(batch) << batch.error();
        const zrender::PipelineSet& set = r.pipelines;
        auto result = zrender::bloom_record(ctx.fns, batch->cmd, set.bloom, set.bloom_add,
                                            set.layouts.main_layout, r.frames[0].sets.main, levels,
                                            scene_slot, scene_slot, {64, 48}, {64, 48}, {1.0f, 1.5f, 0.0f});
        // Sizes 1 and 1.5 sum to 2.5, so the strength is 1.2. It is only returned here; the pixels
        // checked below do not include it.
        EXPECT_FLOAT_EQ(result.strength, 3.0f / 2.5f);
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // The passes leave the top level ready for sampling, and the copy needs it in the transfer
        // source layout.
        zrender::upload_image_barrier(ctx, batch->cmd, levels[0].image,
                                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                      VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {32, 32, 1};
        ctx.fns.vkCmdCopyImageToBuffer(batch->cmd, levels[0].image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                       readback->buffer, 1, &region);
        // The mapped buffer may be read only after the GPU has finished the copy.
        auto done = zrender::upload_submit_wait(ctx, std::move(*batch));
        ASSERT_TRUE(done) << done.error();

        std::vector<uint16_t> halves(32 * 32 * 4);
        std::memcpy(halves.data(), readback->allocation.mapped, halves.size() * 2);
        const float c = 64.0f / 255.0f;
        // The render is the whole target, so every level is used whole.
        for (uint32_t y : {4u, 12u, 20u}) {
            for (uint32_t x : {4u, 16u, 28u}) {
                // Rows are tightly packed, 32 texels of four halves, and this indexes the red
                // channel. The expected value is 0.251 * 2.5, about 0.627.
                size_t at = (size_t{y} * 32 + x) * 4;
                EXPECT_NEAR(half_to_float(halves[at]), c * (1.0f + 1.5f), 0.01f) << x << "," << y;
            }
        }
        zrender::gpu_destroy_buffer(ctx, *readback);
        // Runs after the submit has been waited for, so no recorded work still uses the images.
        for (size_t i = 0; i < images.size(); ++i) {
            zrender::slot_release(r, levels[i].slot);
            zrender::gpu_destroy_image(ctx, images[i]);
        }
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace
