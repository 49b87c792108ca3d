// Renderer construction, teardown, textures, resize and capture on the CPU Vulkan device.
#include "zrender/init.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using zsupport::ScopedEnv;
using zsupport::test_palette;

// The inner block destroys the renderer before the captured errors are read, so mistakes made
// during teardown fail the test too.
TEST(Renderer, HeadlessStartsWithRayQueriesAndValidationStaysQuiet) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    auto palette = test_palette();
    {
        auto r = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(r) << r.error();
        const zrender::Renderer& R = **r;
        EXPECT_TRUE(R.ctx->ray_queries);
        // This layout exists because ray queries are on; the next test finds it null when they are
        // off.
        EXPECT_NE(R.pipelines.layouts.ray_query, VK_NULL_HANDLE);
        EXPECT_FALSE(R.ctx->device_name.empty());
        EXPECT_EQ(zrender::renderer_drawable_size(R), (std::pair<uint32_t, uint32_t>{64, 48}));
        ASSERT_TRUE(R.targets.has_value());
        // Headless targets have their read-back image and buffer from the start, since there is no
        // swapchain image to copy from.
        EXPECT_TRUE(R.targets->readback.has_value());
        EXPECT_EQ(R.targets->readback_width, 64u);
        EXPECT_FALSE(R.swapchain.has_value());
        // Headless: no surface, and neither the surface nor the swapchain entry points.
        EXPECT_EQ(R.ctx->surface, VK_NULL_HANDLE);
        EXPECT_FALSE(R.ctx->surface_fns.has_value());
        EXPECT_FALSE(R.ctx->swapchain_fns.has_value());
        EXPECT_EQ(R.user_sampler, R.fixed_samplers[0]);
        // The flare is the first texture; the noise texture has a slot but no TextureId.
        ASSERT_TRUE(R.flare.has_value());
        EXPECT_EQ(*R.flare, 0u);
        // Slots and textures are separate tables: the noise takes a slot but no entry here, so a
        // texture's index is not its slot number.
        ASSERT_EQ(R.textures.size(), 1u);
        EXPECT_EQ(R.textures[0].width, 32u);
        EXPECT_EQ(R.slots[R.noise_slot].sampler, zrender::kSamplerLinearRepeat);
        EXPECT_EQ(R.splash_colours, zrender::splash_colours(palette));
        auto words = zrender::palette_words(palette);
        // The buffer is host-visible and stays mapped, so its contents can be compared in place,
        // byte for byte, with a fresh conversion of the same palette.
        EXPECT_EQ(std::memcmp(R.palette_buffer.allocation.mapped, words.data(), sizeof(words)), 0);
        ASSERT_TRUE(R.shadow_maps.has_value());
        EXPECT_EQ(R.shadow_maps->layer_views.size(), 6u);
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(Renderer, WithoutRayTracingTheMainLayoutHasSetZeroOnly) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    // Set before the renderer is made, because the choice is fixed when the device is created.
    ScopedEnv no_rt("ZRENDER_NO_RT", "0"); // any value, "0" too, turns ray queries off
    auto palette = test_palette();
    {
        auto r = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(r) << r.error();
        // Everything that needs the extension is left out together: the layout, the ray-traced
        // world pipeline and the acceleration structure entry points. Code that uses one of them
        // has to check ray_queries first.
        EXPECT_FALSE((*r)->ctx->ray_queries);
        EXPECT_EQ((*r)->pipelines.layouts.ray_query, VK_NULL_HANDLE);
        EXPECT_EQ((*r)->pipelines.rt_world_opaque, VK_NULL_HANDLE);
        EXPECT_FALSE((*r)->ctx->accel_fns.has_value());
    }
    EXPECT_EQ(validation.errors(), "");
}

// The skip check comes before the overrides because it needs a working driver itself.
TEST(Renderer, NoDriverIsAClearError) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // The Vulkan loader takes its list of driver manifests from VK_DRIVER_FILES or, under the
    // older name, VK_ICD_FILENAMES. Both point to a missing file, so the loader finds no driver
    // whichever name it knows.
    ScopedEnv drivers("VK_DRIVER_FILES", "/nonexistent/zrender_no_driver.json");
    ScopedEnv icds("VK_ICD_FILENAMES", "/nonexistent/zrender_no_driver.json");
    ScopedEnv added("VK_ADD_DRIVER_FILES", nullptr);
    auto palette = test_palette();
    auto r = zrender::renderer_new_headless(64, 48, palette);
    ASSERT_FALSE(r);
    // Two outcomes are accepted: the instance may already fail for lack of a driver, or it may be
    // created and then list no usable device.
    EXPECT_TRUE(r.error() == "vulkan: Unable to find a Vulkan driver" || r.error() == "no Vulkan 1.3 device")
        << r.error();
}

TEST(Renderer, MissingValidationLayerIsReported) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // The value 0 still asks for validation, as the expected error shows. The layer path then
    // leads nowhere, so creating the instance fails and the renderer does not start without the
    // layer.
    ScopedEnv validation("ZRENDER_VALIDATION", "0");
    ScopedEnv layers("VK_LAYER_PATH", "/nonexistent/zrender_layers");
    auto palette = test_palette();
    auto r = zrender::renderer_new_headless(8, 8, palette);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "vulkan: Layer specified does not exist");
}

TEST(Renderer, WindowedStartsOnAHeadlessSurface) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    auto palette = test_palette();
    {
        zsupport::HeadlessWindow window(320, 200);
        auto r = zrender::renderer_new_windowed(window, palette);
        ASSERT_TRUE(r) << r.error();
        zrender::Renderer& R = **r;
        EXPECT_EQ(window.surfaces_created, 1);
        ASSERT_TRUE(R.swapchain.has_value());
        EXPECT_FALSE(R.swapchain->images.empty());
        // One view per image, since frames select both by the same swapchain index.
        EXPECT_EQ(R.swapchain->views.size(), R.swapchain->images.size());
        EXPECT_EQ(R.target_format, R.swapchain->format);
        // Vulkan requires a pipeline's colour format to equal that of the image it draws into, so
        // the pipelines have to be built for the format the surface offered.
        EXPECT_EQ(R.pipelines.colour_format, R.swapchain->format);
        ASSERT_TRUE(R.targets.has_value());
        EXPECT_FALSE(R.targets->readback.has_value()); // windowed: no read-back target outside export

        // Resize: the same size does nothing; another marks the swapchain for the next frame.
        auto size = zrender::renderer_drawable_size(R);
        zrender::renderer_request_resize(R, size.first, size.second);
        EXPECT_FALSE(R.swapchain_dirty);
        zrender::renderer_request_resize(R, 640, 400);
        EXPECT_TRUE(R.swapchain_dirty);
        // The request just raises a flag. The size reported stays that of the existing swapchain
        // until a frame rebuilds it.
        EXPECT_EQ(zrender::renderer_drawable_size(R), size);

        // No frame was captured.
        zrender::renderer_request_capture(R);
        // Asking is not enough: the flag is up, but no frame has been rendered, so there is
        // nothing to take.
        EXPECT_TRUE(R.capture_requested);
        auto capture = zrender::renderer_take_capture(R);
        ASSERT_FALSE(capture);
        EXPECT_EQ(capture.error(), "no captured frame (call request_capture before render)");

        // Presenting is suppressed only in export mode.
        zrender::renderer_set_present_suppressed(R, true);
        EXPECT_FALSE(R.present_suppressed);
        // Export mode builds the read-back target; a suppressed frame is read from it, opaque.
        zrender::renderer_set_export_mode(R, true);
        ASSERT_TRUE(R.targets.has_value());
        EXPECT_TRUE(R.targets->readback.has_value());
        // The same call that was ignored above now takes effect, because export mode is on.
        zrender::renderer_set_present_suppressed(R, true);
        EXPECT_TRUE(R.present_suppressed);
        zrender::renderer_request_capture(R);
        // With presenting suppressed the picture comes from the read-back target, so no copy of a
        // swapchain image is left pending.
        EXPECT_FALSE(R.capture_requested);
        auto frame = zrender::renderer_take_capture(R);
        ASSERT_TRUE(frame) << frame.error();
        // One operand is widened to 64 bits first, so the product cannot wrap in 32 bits.
        EXPECT_EQ(frame->pixels.size(), uint64_t{size.first} * size.second * 4);
        // Starting at 3 and stepping by 4 visits just the alpha bytes.
        for (size_t i = 3; i < frame->pixels.size(); i += 4) ASSERT_EQ(frame->pixels[i], 255);
        // Leaving export mode also ends suppression and drops the read-back target, so a window
        // cannot be left without presenting by accident.
        zrender::renderer_set_export_mode(R, false);
        EXPECT_FALSE(R.present_suppressed);
        EXPECT_FALSE(R.targets->readback.has_value());
    }
    EXPECT_EQ(validation.errors(), "");
}

// A surface is made from an instance, so the instance already exists when the surface fails. The
// error path has to destroy it, although no renderer is returned whose destructor could.
TEST(Renderer, FailedSurfaceReleasesTheInstance) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    auto palette = test_palette();
    zsupport::HeadlessWindow window(320, 200);
    window.fail_surface = true;
    auto r = zrender::renderer_new_windowed(window, palette);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "surface creation failed");
    EXPECT_EQ(validation.errors(), "");
}

// One headless renderer for the texture and capture tests.
class HeadlessRenderer : public ::testing::Test {
protected:
    // The renderer is built once and shared by the suite's tests, so a test that changes slots,
    // targets or flags has to put them back for those that follow.
    static void SetUpTestSuite() {
        ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
        validation_ = std::make_unique<zsupport::ValidationCapture>();
        auto palette = test_palette();
        auto r = zrender::renderer_new_headless(64, 48, palette);
        ASSERT_TRUE(r) << r.error();
        renderer_ = std::move(*r);
    }
    static void TearDownTestSuite() {
        // Destroyed before the errors are read, so that teardown is covered as well.
        renderer_.reset();
        // Null when the suite was skipped for lack of a device.
        if (!validation_) return;
        EXPECT_EQ(validation_->errors(), "");
        validation_.reset();
    }
    static zrender::Renderer& r() { return *renderer_; }

    static zrender::RendererPtr renderer_;
    static std::unique_ptr<zsupport::ValidationCapture> validation_;
};
zrender::RendererPtr HeadlessRenderer::renderer_;
std::unique_ptr<zsupport::ValidationCapture> HeadlessRenderer::validation_;

TEST_F(HeadlessRenderer, TexturesTakeTheLowestFreeSlotAndTheTableStopsAt4096) {
    // 2 x 3 pixels at 4 bytes, 24 bytes in all.
    std::vector<uint8_t> rgba(2 * 3 * 4, 0x7F);
    auto id = zrender::render_create_texture(r(), 2, 3, rgba, zrender::kSamplerNearestRepeat);
    ASSERT_TRUE(id) << id.error();
    // A texture's id is its index in this table, and new entries go at the end.
    EXPECT_EQ(*id + 1, r().textures.size());
    // A copy, because creating more textures can move the table's storage and would leave a
    // reference dangling.
    const zrender::TextureEntry entry = r().textures[*id];
    EXPECT_EQ(entry.width, 2u);
    EXPECT_EQ(entry.height, 3u);
    EXPECT_EQ(r().slots[entry.slot].lifetime, zrender::kSlotPermanent);

    // Fill every remaining slot with placeholder entries: the next texture has nowhere to go.
    size_t textures = r().textures.size();
    std::vector<uint32_t> filled;
    // The loop ends when the table has its full length. Each slot must be given a lifetime other
    // than kSlotFree, or it would still count as free.
    while (r().slots.size() < zrender::kMaxTextureSlots) {
        auto slot = zrender::slot_table_take(r().slots);
        ASSERT_TRUE(slot);
        r().slots[*slot].lifetime = zrender::kSlotMap;
        // The placeholders have no image behind them, so whatever releases the slot must not try
        // to destroy one.
        r().slots[*slot].owns_image = false;
        filled.push_back(*slot);
    }
    auto full = zrender::render_create_texture(r(), 2, 3, rgba, zrender::kSamplerNearestRepeat);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "out of texture slots");
    // The failed call leaves no half-made entry in the texture table.
    EXPECT_EQ(r().textures.size(), textures);

    // Freeing one slot: exactly that one is reused, not a new one.
    uint32_t freed = filled[filled.size() / 2];
    r().slots[freed].lifetime = zrender::kSlotFree;
    auto again = zrender::render_create_texture(r(), 2, 3, rgba, zrender::kSamplerLinearClamp);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(r().textures[*again].slot, freed);
    EXPECT_EQ(r().slots.size(), zrender::kMaxTextureSlots);

    // Short pixel data is an error, not an over-read.
    auto short_data = zrender::render_create_texture(r(), 4, 4, rgba, zrender::kSamplerNearestRepeat);
    ASSERT_FALSE(short_data);
    // The placeholders are given back for the tests that share this renderer. The reused slot is
    // left out because it now belongs to a real texture.
    for (uint32_t slot : filled) {
        if (slot != freed) r().slots[slot].lifetime = zrender::kSlotFree;
    }
}

TEST_F(HeadlessRenderer, OversizedTexturesAndTargetSlots) {
    std::vector<uint8_t> rgba(16);
    // At four bytes a pixel this size needs about 2 to the power 66 bytes, more than 64 bits can
    // hold, so it has to be refused without relying on the plain product.
    auto huge =
        zrender::render_create_texture(r(), 0xFFFFFFFFu, 0xFFFFFFFFu, rgba, zrender::kSamplerNearestRepeat);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), "texture too large");

    zrender::ImageDesc desc;
    desc.width = 8;
    desc.height = 8;
    desc.layers = 4; // target slots are always single-layer, single-mip
    desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    auto made = zrender::slot_alloc_image(r(), desc, zrender::kSamplerNearestClamp);
    ASSERT_TRUE(made) << made.error();
    auto& [image, slot] = *made;
    EXPECT_EQ(image.layers, 1u);
    // The slot refers to the image without owning it, so the caller releases both: the lines below
    // free the slot and destroy the image separately.
    EXPECT_FALSE(r().slots[slot].owns_image);
    EXPECT_EQ(r().slots[slot].sampler, zrender::kSamplerNearestClamp);
    r().slots[slot].lifetime = zrender::kSlotFree;
    zrender::gpu_destroy_image(*r().ctx, image);
}

TEST_F(HeadlessRenderer, HeadlessCaptureReadsTheDrawableSize) {
    zrender::renderer_request_capture(r());
    EXPECT_FALSE(r().capture_requested); // headless rendering always reads back
    // This works before any frame has been rendered, since the read-back buffer exists as soon as
    // the targets do.
    auto frame = zrender::renderer_take_capture(r());
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(frame->width, 64u);
    EXPECT_EQ(frame->height, 48u);
    EXPECT_EQ(frame->pixels.size(), 64u * 48u * 4u);
    // Export mode needs a swapchain: headless it changes nothing.
    zrender::renderer_set_export_mode(r(), true);
    EXPECT_FALSE(r().export_mode);
}

// The test device does not offer 2 samples, so another count is chosen, and the targets must
// follow it: Vulkan requires attachments and pipelines to agree on the sample count.
TEST_F(HeadlessRenderer, UnsupportedSampleCountMakesValidTargets) {
    ASSERT_TRUE(zrender::pipelines_create(r().pipelines, *r().ctx, VK_FORMAT_R8G8B8A8_UNORM, 2));
    EXPECT_NE(r().pipelines.samples, 2u);
    ASSERT_TRUE(zrender::targets_create_offscreen(r()));
    EXPECT_EQ(r().targets->samples, r().pipelines.samples);
    // Back to 4 samples for the tests that follow. The pipelines come first because the targets
    // take their count from them.
    ASSERT_TRUE(zrender::pipelines_create(r().pipelines, *r().ctx, VK_FORMAT_R8G8B8A8_UNORM, 4));
    ASSERT_TRUE(zrender::targets_create_offscreen(r()));
    EXPECT_EQ(r().targets->samples, 4u);
    EXPECT_TRUE(r().targets->scene_colour_ms.has_value());
}

// The result is kept between 1 and 16384: 10000 x 2 = 20000 is cut to the limit, and 0 becomes 1.
// A scale of 0.1 is raised to 0.25 first, so 100 gives 25 and not 10.
TEST(RenderTargets, RenderSideFollowsTheScale) {
    EXPECT_EQ(zrender::render_side(1920, 0.5f), 960u);
    EXPECT_EQ(zrender::render_side(1080, 2.0f), 2160u);
    EXPECT_EQ(zrender::render_side(10000, 2.0f), 16384u);
    EXPECT_EQ(zrender::render_side(0, 1.0f), 1u);
    EXPECT_EQ(zrender::render_side(100, 0.1f), 25u); // the scale is clamped to 0.25
}

} // namespace

namespace {

TEST(Renderer, BadDeviceOverrideWarnsOnceAndChoosesByType) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // Three ways to be wrong: not a number, negative, and a number past the end of the device
    // list.
    for (const char* value : {"abc", "-1", "99"}) {
        ScopedEnv device("ZRENDER_DEVICE", value);
        testing::internal::CaptureStderr();
        auto ctx = zrender::vk_device_start({}, nullptr);
        // The captured text is fetched before the ASSERT, because a failing ASSERT returns at once
        // and would leave stderr redirected.
        std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ctx) << ctx.error();
        // One newline means one line of warning; the start itself still succeeds.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << value << ": " << err;
        EXPECT_NE(err.find("ZRENDER_DEVICE"), std::string::npos) << err;
    }
    // A leading plus sign is accepted as a number, so device 0 is used without a warning.
    ScopedEnv device("ZRENDER_DEVICE", "+0");
    testing::internal::CaptureStderr();
    auto ctx = zrender::vk_device_start({}, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(ctx) << ctx.error();
}

} // namespace

namespace {

TEST(Renderer, CapturesKeepOrForceAlphaAndSwapBgra) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    auto palette = test_palette();
    {
        // Headless: the read-back buffer's alpha is kept as rendered.
        auto headless = zrender::renderer_new_headless(4, 2, palette);
        ASSERT_TRUE(headless) << headless.error();
        // Writing into the mapped buffer stands in for a rendered frame and gives each channel a
        // value of its own.
        uint8_t* mapped = (*headless)->targets->readback_buffer->allocation.mapped;
        for (int i = 0; i < 4 * 2; ++i) {
            mapped[i * 4] = 10, mapped[i * 4 + 1] = 20, mapped[i * 4 + 2] = 30, mapped[i * 4 + 3] = 100;
        }
        auto frame = zrender::renderer_take_capture(**headless);
        ASSERT_TRUE(frame) << frame.error();
        EXPECT_EQ(frame->pixels[0], 10);
        EXPECT_EQ(frame->pixels[3], 100);

        zsupport::HeadlessWindow window(4, 2);
        auto windowed = zrender::renderer_new_windowed(window, palette);
        ASSERT_TRUE(windowed) << windowed.error();
        zrender::Renderer& R = **windowed;
        // The size is asked from the renderer, as the surface and not the window has the last word
        // on it.
        auto [w, h] = zrender::renderer_drawable_size(R);
        // A captured frame as the frame would leave it, in the swapchain's byte order.
        auto buffer = zrender::gpu_create_buffer(
            *R.ctx, uint64_t{w} * h * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, zrender::MemoryLocation::CpuToGpu);
        ASSERT_TRUE(buffer);
        for (uint64_t i = 0; i < uint64_t{w} * h; ++i) {
            uint8_t* p = buffer->allocation.mapped + i * 4;
            p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 40;
        }
        // The buffer is handed over here: the test does not destroy it, and taking the capture
        // consumes it.
        R.capture = zrender::CaptureReadback{*buffer, w, h, true};
        auto taken = zrender::renderer_take_capture(R);
        ASSERT_TRUE(taken) << taken.error();
        EXPECT_EQ(taken->width, w);
        bool bgra =
            R.swapchain->format == VK_FORMAT_B8G8R8A8_UNORM || R.swapchain->format == VK_FORMAT_B8G8R8A8_SRGB;
        // The bytes 1, 2, 3 were stored in the swapchain's order. For a BGRA format the first is
        // blue, so the RGBA result starts with 3; for RGBA it stays 1. Alpha was 40 and is forced
        // to 255, unlike the headless case above.
        EXPECT_EQ(taken->pixels[0], bgra ? 3 : 1);
        EXPECT_EQ(taken->pixels[2], bgra ? 1 : 3);
        EXPECT_EQ(taken->pixels[3], 255);
        // A capture can be taken once; the second call finds nothing left.
        auto twice = zrender::renderer_take_capture(R);
        ASSERT_FALSE(twice);
        EXPECT_EQ(twice.error(), "no captured frame (call request_capture before render)");
    }
    EXPECT_EQ(validation.errors(), "");
}

} // namespace

namespace {

// Qualities 0, 1 and 2 give a half, three quarters and the whole of the size, with at least 1 a
// side: 960 x 0.75 = 720 and 540 x 0.75 = 405.
TEST(RenderTargets, DestinationAndBloomSizes) {
    EXPECT_EQ(zrender::destination_size(960, 540, 0), (std::pair<uint32_t, uint32_t>{480, 270}));
    EXPECT_EQ(zrender::destination_size(960, 540, 1), (std::pair<uint32_t, uint32_t>{720, 405}));
    EXPECT_EQ(zrender::destination_size(960, 540, 2), (std::pair<uint32_t, uint32_t>{960, 540}));
    EXPECT_EQ(zrender::destination_size(1, 1, 0), (std::pair<uint32_t, uint32_t>{1, 1}));
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
    // High quality starts at half size, 50x30, and then halves again; without it the chain starts
    // at a quarter, 25x15. Both end at the same smallest level here.
    EXPECT_EQ(zrender::bloom_level_sizes(100, 60, true), (Sizes{{50, 30}, {25, 15}}));
    EXPECT_EQ(zrender::bloom_level_sizes(100, 60, false), (Sizes{{25, 15}}));
    EXPECT_EQ(zrender::bloom_level_sizes(1, 1, false), (Sizes{{1, 1}}));
    auto big = zrender::bloom_level_sizes(8192, 8192, true);
    // 8192 halves to 4096, 2048, 1024, 512, 256, 128 and 64, so the limit on levels stops the
    // chain while the image could still be halved.
    ASSERT_EQ(big.size(), 7u); // the seventh level ends the chain
    EXPECT_EQ(big.back(), (std::pair<uint32_t, uint32_t>{64, 64}));
}

// Whether every pixel of a capture is the clear colour, opaque black: what a frame that drew nothing shows.
bool all_clear(const zrender::CapturedFrame& frame) {
    for (size_t i = 0; i + 3 < frame.pixels.size(); i += 4) {
        const uint8_t* p = &frame.pixels[i];
        if (p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 255) return false;
    }
    // An empty capture does not count as clear, otherwise a failed read-back would pass.
    return !frame.pixels.empty();
}

TEST(Renderer, AHeadlessCaptureOfNothingDrawnIsTheClearColour) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    auto palette = test_palette();
    {
        auto made = zrender::renderer_new_headless(40, 30, palette);
        ASSERT_TRUE(made) << made.error();
        zrender::Renderer& R = **made;
        // No frame is rendered before this, so the clear colour has to be in the buffer from the
        // moment the targets are built.
        auto first = zrender::renderer_take_capture(R);
        ASSERT_TRUE(first) << first.error();
        EXPECT_TRUE(all_clear(*first));

        // The read-back buffer is placed on memory that earlier buffers used (an upload's staging bytes,
        // say): leave bytes there, then build the targets again on top of them.
        zrender::targets_release(R);
        const uint64_t size = uint64_t{40} * 30 * 4;
        auto junk = zrender::gpu_create_buffer(*R.ctx, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                               zrender::MemoryLocation::CpuToGpu);
        ASSERT_TRUE(junk) << junk.error();
        std::memset(junk->allocation.mapped, 0xAB, size);
        // The address is noted while the buffer still exists; after the destroy only the number is
        // compared, and nothing is read through it.
        const uint8_t* junk_bytes = junk->allocation.mapped;
        zrender::gpu_destroy_buffer(*R.ctx, *junk);
        ASSERT_TRUE(zrender::targets_create_offscreen(R));
        // If the allocator placed the new buffer elsewhere, the check below would prove nothing
        // about stale bytes, so the test stops here.
        ASSERT_EQ(R.targets->readback_buffer->allocation.mapped, junk_bytes) << "the test's premise";
        auto again = zrender::renderer_take_capture(R);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(again->width, 40u);
        EXPECT_TRUE(all_clear(*again))
            << "first bytes " << int(again->pixels[0]) << " " << int(again->pixels[3]);
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST_F(HeadlessRenderer, BloomAndDestinationTargetsComeAndGoWithTheirFlags) {
    // The count is taken relative to the state the earlier tests left, since the renderer is
    // shared and its table may already hold free slots.
    size_t free_before = 0;
    for (const auto& s : r().slots) free_before += s.lifetime == zrender::kSlotFree;
    size_t slots_before = r().slots.size();
    r().bloom_on = true;
    r().bloom_quality_high = true;
    r().portals_used = true;
    r().portal_quality = 1;
    ASSERT_TRUE(zrender::targets_create_offscreen(r()));
    // This reference is good only until the targets are built again, which is why the later checks
    // go through r().targets anew.
    const auto& t = *r().targets;
    ASSERT_TRUE(t.bloom.has_value());
    EXPECT_EQ(t.bloom->levels.size(), 2u); // 64 x 48: 32 x 24, then 16 x 12 stops the chain
    EXPECT_EQ(t.bloom->levels[0].width, 32u);
    // A multisampled bloom source is made just when the pipelines use two samples or more.
    EXPECT_EQ(t.bloom->source_ms.has_value(), r().pipelines.samples >= 2);
    ASSERT_TRUE(t.bloom->scene_slot.has_value());
    EXPECT_EQ(r().slots[*t.bloom->scene_slot].sampler, zrender::kSamplerLinearClamp);
    EXPECT_EQ(t.destinations.size(), 8u);
    // Quality 1 is three quarters of the 64x48 output: 48x36.
    EXPECT_EQ(t.destination_width, 48u);
    EXPECT_EQ(t.destination_height, 36u);
    EXPECT_TRUE(t.destination_depth.has_value());

    r().bloom_on = false;
    r().portals_used = false;
    // Building again with the flags off has to release the extra targets, and it leaves the shared
    // renderer without them.
    ASSERT_TRUE(zrender::targets_create_offscreen(r()));
    EXPECT_FALSE(r().targets->bloom.has_value());
    EXPECT_TRUE(r().targets->destinations.empty());
    // Every slot the extra targets took is free again (the table itself never shrinks).
    size_t free_after = 0;
    for (const auto& s : r().slots) free_after += s.lifetime == zrender::kSlotFree;
    // Slots added by growth must end up free as well: with 3 free before and a table grown by 10,
    // 13 must be free now. A smaller number means that a target kept its slot.
    EXPECT_EQ(free_after, free_before + (r().slots.size() - slots_before));
}

} // namespace
