// The frame driver on the CPU Vulkan device: what each setting rebuilds, the frame cycle, presentation and
// capture, and the failures it must survive.
#include "zrender/check.h"
#include "zrender/frame_stages.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using zrender::FrameDesc;
using zrender::Renderer;
using zrender::RenderSettings;

// Uses EXPECT because gtest's ASSERT macros return without a value and so need a void function. On
// failure the result is null, which is why callers check it with ASSERT_TRUE before touching it.
zrender::RendererPtr headless(uint32_t w = 64, uint32_t h = 48) {
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_headless(w, h, palette);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : nullptr;
}

// The ASSERT leaves only this helper: after a failed frame the calling test is marked failed but
// runs on to its next line.
void frame_ok(Renderer& r, const FrameDesc& desc = {}) {
    auto done = zrender::render_frame(r, desc);
    ASSERT_TRUE(done) << done.error();
}

// Expects tightly packed rows of four bytes per pixel, so 64 by 48 must give 12288 bytes. The
// asserts stop at the first wrong pixel, so a bad picture gives one message and not thousands.
void expect_opaque_black(const zrender::CapturedFrame& frame, uint32_t w, uint32_t h) {
    ASSERT_EQ(frame.width, w);
    ASSERT_EQ(frame.height, h);
    ASSERT_EQ(frame.pixels.size(), uint64_t{w} * h * 4);
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        // The OR is zero only when all three colour bytes are zero.
        ASSERT_EQ(frame.pixels[i] | frame.pixels[i + 1] | frame.pixels[i + 2], 0) << "pixel " << i / 4;
        ASSERT_EQ(frame.pixels[i + 3], 255) << "pixel " << i / 4;
    }
}

TEST(Frame, HeadlessFramesAlternateSlotsAndReadBackTheClearColour) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    // Declared outside the inner block so that the renderer is destroyed before errors() is read,
    // which makes teardown errors count too.
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        // Fill the read-back memory with something that is not the clear colour first.
        auto& buffer = *r->targets->readback_buffer;
        // A frame that never copied its picture would leave 0x5a in every byte and fail both the
        // colour and the alpha check.
        std::fill(buffer.allocation.mapped, buffer.allocation.mapped + buffer.size, uint8_t{0x5a});
        for (uint32_t i = 0; i < 3; ++i) {
            // Read before each frame, the index goes 0, 1, 0; the third frame then leaves it at 1.
            EXPECT_EQ(r->frame_index, i % 2);
            frame_ok(*r);
        }
        EXPECT_EQ(r->frame_counter, 3u);
        EXPECT_EQ(r->frame_index, 1u);
        // A headless renderer needs no renderer_request_capture first, unlike the windowed ones
        // below.
        auto shot = zrender::renderer_take_capture(*r);
        ASSERT_TRUE(shot) << shot.error();
        expect_opaque_black(*shot, 64, 48);
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(Frame, TheSteadyStateRebuildsNothingAndNeverIdlesTheDevice) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    frame_ok(*r);
    // A copy, not a reference: the frames that follow change the live counters and are measured
    // against this snapshot.
    zrender::FrameCounters before = r->counters;
    // Six frames pass through each of the two frame slots three times, so work done once per slot
    // would show up as well.
    for (int i = 0; i < 6; ++i) frame_ok(*r);
    EXPECT_EQ(r->counters.device_idles, before.device_idles);
    EXPECT_EQ(r->counters.pipeline_builds, before.pipeline_builds);
    EXPECT_EQ(r->counters.target_releases, before.target_releases);
    EXPECT_EQ(r->counters.target_builds, before.target_builds);
    EXPECT_EQ(r->counters.sampler_builds, before.sampler_builds);
    // The default settings are what the renderer starts with: the first frame rebuilt nothing either.
    EXPECT_EQ(before.pipeline_builds, 0u);
    EXPECT_EQ(before.target_releases, 0u);
    EXPECT_EQ(before.device_idles, 0u);
}

// Both functions edit fresh default settings, so the second does not build on the first. An empty
// second therefore means "back to the defaults", and a case that keeps bloom on must set its
// intensity again.
struct RebuildCase {
    const char* name;
    std::function<void(RenderSettings&)> first, second;
    uint32_t pipelines, releases; // caused by the second frame
};

TEST(Frame, EachSettingRebuildsOnlyWhatDependsOnIt) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    // The numbers separate pipelines from targets. Turning bloom on costs one pipeline build and
    // one target release, while changing its quality releases the targets but builds no pipeline.
    // A setting that resolves to the value in use, such as a NaN render scale, costs nothing.
    const RebuildCase cases[] = {
        {"show_tris on", [](RenderSettings&) {}, [](RenderSettings& s) { s.show_tris = 1; }, 1, 0},
        {"show_tris back off", [](RenderSettings& s) { s.show_tris = 1; }, [](RenderSettings&) {}, 0, 0},
        {"bloom on", [](RenderSettings&) {}, [](RenderSettings& s) { s.bloom_intensity = 1; }, 1, 1},
        {"bloom quality while on", [](RenderSettings& s) { s.bloom_intensity = 1; },
         [](RenderSettings& s) {
             s.bloom_intensity = 1;
             s.bloom_quality_high = 1;
         },
         0, 1},
        {"bloom off", [](RenderSettings& s) { s.bloom_intensity = 1; }, [](RenderSettings&) {}, 1, 1},
        {"ao off to level 2", [](RenderSettings& s) { s.ao_level = 0xFFFFFFFFu; },
         [](RenderSettings& s) { s.ao_level = 2; }, 0, 0},
        {"ao level 0", [](RenderSettings&) {}, [](RenderSettings& s) { s.ao_level = 0; }, 0, 1},
        {"render scale NaN is 1", [](RenderSettings&) {},
         [](RenderSettings& s) { s.render_scale = std::numeric_limits<float>::quiet_NaN(); }, 0, 0},
        {"render scale 0.5", [](RenderSettings&) {}, [](RenderSettings& s) { s.render_scale = 0.5f; }, 0, 1},
        {"msaa 4", [](RenderSettings&) {}, [](RenderSettings& s) { s.msaa = 4; }, 1, 1},
        {"msaa 2 rounds to 1 here", [](RenderSettings&) {}, [](RenderSettings& s) { s.msaa = 2; }, 0, 0},
        {"portal quality", [](RenderSettings&) {}, [](RenderSettings& s) { s.portal_quality = 7; }, 0, 1},
        {"motion blur quality", [](RenderSettings&) {},
         [](RenderSettings& s) { s.motion_blur_quality_high = 1; }, 0, 1},
        {"texture filter", [](RenderSettings&) {}, [](RenderSettings& s) { s.texture_filter = 1; }, 0, 0},
    };
    // One renderer serves every case, so what an earlier case built may still be there in a later
    // one.
    auto r = headless();
    ASSERT_TRUE(r);
    // The CPU device rasterizes 1 and 4 samples; the msaa 2 case relies on it.
    ASSERT_EQ(r->ctx->sample_counts & (VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_4_BIT), VK_SAMPLE_COUNT_4_BIT);
    for (const RebuildCase& c : cases) {
        // Adds the case name to each failure message, including those raised inside frame_ok.
        SCOPED_TRACE(c.name);
        FrameDesc a, b;
        c.first(a.settings);
        c.second(b.settings);
        frame_ok(*r, a);
        // Taken between the two frames so that the cost of reaching the first settings is left out
        // of the differences.
        zrender::FrameCounters before = r->counters;
        frame_ok(*r, b);
        EXPECT_EQ(r->counters.pipeline_builds - before.pipeline_builds, c.pipelines);
        EXPECT_EQ(r->counters.target_releases - before.target_releases, c.releases);
        ASSERT_TRUE(r->targets.has_value()); // released targets are rebuilt by the same frame
        // Vulkan needs a pipeline and the attachments it draws into to agree on the sample count,
        // so the two must change in the same frame.
        EXPECT_EQ(r->targets->samples, r->pipelines.samples);
        EXPECT_EQ(r->targets->bloom.has_value(), b.settings.bloom_intensity > 0);
        // Goes back to the defaults, so the next case starts from them and not from this case's
        // second settings.
        frame_ok(*r, FrameDesc{});
    }
    EXPECT_EQ(validation.errors(), "");
}

// Needs no device. A request of 3 rounds up to 4, which the cpu set has. A request of 2 stays 2,
// which that set lacks, and lands on 1 because 1 is closer than 4. The huge request must be capped
// at the limit, as rounding it up would not fit in 32 bits, and a limit of 0 still gives one
// sample.
TEST(Frame, SampleCountsRoundUpThenTakeTheNearestSupported) {
    struct Case {
        uint32_t msaa, max;
        VkSampleCountFlags supported;
        uint32_t want;
    };
    const VkSampleCountFlags cpu = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    const VkSampleCountFlags all = cpu | VK_SAMPLE_COUNT_2_BIT | VK_SAMPLE_COUNT_8_BIT;
    const Case cases[] = {
        {0, 4, cpu, 1}, {1, 4, cpu, 1}, {2, 4, cpu, 1},  {3, 4, cpu, 4},           {5, 4, cpu, 4},
        {3, 8, all, 4}, {5, 8, all, 8}, {9, 8, all, 8},  {0xFFFFFFFFu, 8, all, 8}, {2, 8, all, 2},
        {6, 8, all, 8}, {4, 0, all, 1}, {16, 4, cpu, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrender::frame_sample_count(c.msaa, c.max, c.supported), c.want) << "msaa " << c.msaa;
}

// Quality 0, 1 and 2 give 2 cubes of 256, 4 of 512 and 8 of 512, and a quality of 9 is treated
// like 2. Switching off any one of the three light settings gives one cube of 16, never an empty
// shape.
TEST(Frame, ShadowArrayShapes) {
    struct Case {
        uint8_t realtime, shadows, dynamic;
        uint32_t quality, cubes, face;
    };
    const Case cases[] = {{1, 1, 1, 0, 2, 256}, {1, 1, 1, 1, 4, 512}, {1, 1, 1, 2, 8, 512},
                          {1, 1, 1, 9, 8, 512}, {1, 1, 0, 2, 1, 16},  {1, 0, 1, 2, 1, 16},
                          {0, 1, 1, 2, 1, 16}};
    for (const Case& c : cases) {
        RenderSettings s;
        s.realtime_dlights = c.realtime;
        s.realtime_dlight_shadows = c.shadows;
        s.dynamic_lights = c.dynamic;
        s.shadow_quality = c.quality;
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(zrender::shadow_array_shape(s), (std::pair<uint32_t, uint32_t>{c.cubes, c.face}));
    }
}

TEST(Frame, TheShadowArrayFollowsItsShape) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    FrameDesc desc;
    // dynamic_lights is left at its default, and the full shape below depends on that default
    // being on.
    desc.settings.realtime_dlights = desc.settings.realtime_dlight_shadows = 1;
    desc.settings.shadow_quality = 1;
    frame_ok(*r, desc);
    ASSERT_TRUE(r->shadow_maps.has_value());
    EXPECT_EQ(r->shadow_maps->cubes, 4u);
    EXPECT_EQ(r->shadow_maps->face_size, 512u);
    // Each cube has six faces with a view each: 4 cubes make 24 views.
    EXPECT_EQ(r->shadow_maps->layer_views.size(), 24u);
    // Read after the first frame, which may build the array; the second frame has the same shape
    // and must reuse it.
    uint32_t builds = r->counters.shadow_builds;
    frame_ok(*r, desc);
    EXPECT_EQ(r->counters.shadow_builds, builds);
}

// A softemu of 2 or 3, or a lightmap banding above zero, turns mode 5 into mode 2 and raises the
// anisotropy; a softemu of 1 does neither. Mode 0 is kept whatever the emulation asks for. The
// cases share one renderer, so each also checks that the previous case's override is gone.
TEST(Frame, PaletteEmulationForcesNearestMipmapsUnlessTheModeIsNearest) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    struct Case {
        // Empty means the settings name no mode; with softemu at 3 that still ends as mode 2.
        std::optional<uint32_t> mode;
        uint32_t softemu;
        float banding;
        uint32_t want;
        bool raised;
    };
    const Case cases[] = {{0, 2, 0, 0, false},   {0, 0, 1, 0, false}, {5, 2, 0, 2, true},
                          {5, 0, 0.5f, 2, true}, {5, 1, 0, 5, false}, {std::nullopt, 3, 0, 2, true},
                          {3, 0, 0, 3, false}};
    for (const Case& c : cases) {
        FrameDesc desc;
        desc.settings.texture_mode = c.mode;
        desc.settings.softemu = c.softemu;
        desc.settings.softemu_lightmap_banding = c.banding;
        frame_ok(*r, desc);
        EXPECT_EQ(r->filter_mode, c.want);
        // The device limit is lifted to at least 1 here, so a device that reports less is expected
        // to give 1 and not its raw limit. A raised case gives 8 where the limit is 16, and 4
        // where it is 4.
        float max = std::max(r->ctx->max_anisotropy, 1.0f);
        EXPECT_EQ(r->anisotropy, c.raised ? std::min(8.0f, max) : 1.0f);
    }
}

// The slot's descriptor is not inspected directly. The texture is there so that a slot uses the
// user sampler when it is replaced, and a descriptor wrongly left on a destroyed sampler is for
// the validation layer to report.
TEST(Frame, ANewSamplerReachesEveryUserSlot) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        std::vector<uint8_t> rgba(4 * 4 * 4, 200);
        auto t = zrender::render_create_texture(*r, 4, 4, rgba, zrender::kSamplerUser);
        ASSERT_TRUE(t) << t.error();
        FrameDesc desc;
        desc.settings.texture_filter = 1;
        desc.settings.anisotropy = 4;
        frame_ok(*r, desc);
        // Filter and anisotropy change together in one frame and cost a single sampler build. The
        // user sampler is then a different object from the first fixed one.
        EXPECT_NE(r->user_sampler, r->fixed_samplers[0]);
        EXPECT_EQ(r->counters.sampler_builds, 1u);
        desc.settings.anisotropy = 2;
        frame_ok(*r, desc);
        EXPECT_EQ(r->counters.sampler_builds, 2u);
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(Frame, AmbientOcclusionUnderMsaaGetsAResolvedDepthOnlyWithA3dView) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        FrameDesc desc;
        desc.settings.msaa = 4;
        desc.settings.ao_strength = 1;
        frame_ok(*r, desc); // no 3D view: nothing to resolve
        ASSERT_TRUE(r->targets.has_value());
        EXPECT_FALSE(r->targets->ao_resolved_depth.has_value());
        // Kind 0 gives the frame a 3D view. The settings stay as they were, so the view alone
        // brings the resolved depth into being.
        desc.default_view.kind = 0;
        frame_ok(*r, desc);
        ASSERT_TRUE(r->targets->ao_resolved_depth.has_value());
        uint32_t slot = *r->targets->ao_resolved_depth->slot;
        EXPECT_EQ(r->slots[slot].sampler, zrender::kSamplerNearestClamp);
        // The image belongs to the targets and the slot only refers to it; if the slot owned it
        // too, it would be destroyed twice.
        EXPECT_FALSE(r->slots[slot].owns_image);
        desc.settings.render_scale = 0.5f; // the targets go, and the image with them
        frame_ok(*r, desc);
        ASSERT_TRUE(r->targets->ao_resolved_depth.has_value());
        // Half of the 64 pixel width, which shows that the image was made again at the new size
        // and not kept from before.
        EXPECT_EQ(r->targets->ao_resolved_depth->image.width, 32u);
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(Frame, AZeroDrawableReconcilesButLeavesTheSlotsAlone) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    frame_ok(*r);
    // Written straight into the renderer, so the next frame finds nothing to draw to without any
    // resize request.
    r->width = 0;
    FrameDesc desc;
    desc.settings.show_tris = 1;
    uint32_t index = r->frame_index;
    uint64_t counter = r->frame_counter;
    frame_ok(*r, desc);
    EXPECT_TRUE(r->pipelines.wireframe_wanted); // settings were still reconciled
    EXPECT_EQ(r->frame_index, index);
    EXPECT_EQ(r->frame_counter, counter);
    // Draws again on the slot that was skipped. Had the empty frame reset that slot's fence
    // without submitting, this frame would wait for a signal that never comes.
    r->width = 64;
    frame_ok(*r, desc);
}

TEST(Frame, DeferredBuffersDieAfterTheirSlotsFence) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        auto r = headless();
        ASSERT_TRUE(r);
        std::vector<uint8_t> rgba(8 * 8 * 4, 9);
        auto t = zrender::render_create_texture(*r, 8, 8, rgba, zrender::kSamplerNearestRepeat);
        ASSERT_TRUE(t) << t.error();
        ASSERT_TRUE(zrender::render_update_texture(*r, *t, rgba, 8));
        // The update is only queued at this point; the next frame records the copy.
        ASSERT_EQ(r->pending_updates.size(), 1u);
        frame_ok(*r); // slot 0 records the update and keeps its staging buffer
        EXPECT_TRUE(r->pending_updates.empty());
        // The GPU may still be reading the staging buffer after render_frame returns, so the slot
        // must hold it until its own fence has signalled.
        EXPECT_EQ(r->frames[0].deferred_free.size(), 1u);
        frame_ok(*r); // slot 1
        EXPECT_EQ(r->frames[0].deferred_free.size(), 1u);
        frame_ok(*r); // slot 0 again: its fence has signalled, the buffer goes
        EXPECT_TRUE(r->frames[0].deferred_free.empty());
    }
    EXPECT_EQ(validation.errors(), "");
}

// Fake entry points: a test swaps one into a table and puts the real one back.
VkResult fail_submit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence) {
    return VK_ERROR_DEVICE_LOST;
}
// Fails only a submission that carries work; a bare semaphore wait goes to the real queue.
PFN_vkQueueSubmit real_submit = nullptr;
// One submission with a command buffer refuses the whole batch, and nothing of it reaches the
// queue. real_submit must be set before this is installed, or the pass-through call goes through a
// null pointer.
VkResult fail_work_submit(VkQueue queue, uint32_t count, const VkSubmitInfo* infos, VkFence fence) {
    for (uint32_t i = 0; i < count; ++i) {
        if (infos[i].commandBufferCount) return VK_ERROR_DEVICE_LOST;
    }
    return real_submit(queue, count, infos, fence);
}
// Writes no image index and signals nothing, as in Vulkan, where an out-of-date result means that
// no image was acquired.
VkResult out_of_date_acquire(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore, VkFence, uint32_t*) {
    return VK_ERROR_OUT_OF_DATE_KHR;
}
VkResult fail_swapchain(VkDevice, const VkSwapchainCreateInfoKHR*, const VkAllocationCallbacks*,
                        VkSwapchainKHR*) {
    return VK_ERROR_INITIALIZATION_FAILED;
}

// A failed submission leaves nothing on the GPU to signal the slot's fence. Since the frame index
// does not advance, the next frame waits on that same fence, so the failure path has to leave it
// signalled.
TEST(Frame, AFailedSubmitLeavesASignalledFenceAndDefersTheFramesBuffers) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto r = headless();
    ASSERT_TRUE(r);
    std::vector<uint8_t> rgba(4 * 4 * 4, 1);
    auto t = zrender::render_create_texture(*r, 4, 4, rgba, zrender::kSamplerNearestRepeat);
    ASSERT_TRUE(t) << t.error();
    ASSERT_TRUE(zrender::render_update_texture(*r, *t, rgba, 4));
    auto real = r->ctx->fns.vkQueueSubmit;
    r->ctx->fns.vkQueueSubmit = fail_submit;
    auto failed = zrender::render_frame(*r, {});
    // Put back before the first assert, which may leave the test, so that teardown runs with the
    // real entry point.
    r->ctx->fns.vkQueueSubmit = real;
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), zrender::vk_error(VK_ERROR_DEVICE_LOST).text);
    EXPECT_EQ(r->frame_index, 0u);
    // The staging buffer of the update moves to the slot's list even though its copy never ran.
    EXPECT_EQ(r->frames[0].deferred_free.size(), 1u);
    // A timeout of 0 only polls: a fence still unsignalled would give VK_TIMEOUT instead of
    // blocking the test.
    EXPECT_EQ(r->ctx->fns.vkWaitForFences(r->ctx->device, 1, &r->frames[0].fence, VK_TRUE, 0), VK_SUCCESS);
    frame_ok(*r); // waits on that fence without hanging
    // The failed frame is not counted.
    EXPECT_EQ(r->frame_counter, 1u);
}

// Null on failure, like headless(). The tests declare the window before the renderer, so the
// renderer is destroyed first.
zrender::RendererPtr windowed(zsupport::HeadlessWindow& window) {
    auto palette = zsupport::test_palette();
    auto r = zrender::renderer_new_windowed(window, palette);
    EXPECT_TRUE(r) << r.error();
    return r ? std::move(*r) : nullptr;
}

TEST(Frame, WindowedFramesPresentAndACaptureReadsTheImage) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        zsupport::HeadlessWindow window(96, 64);
        auto r = windowed(window);
        ASSERT_TRUE(r);
        for (int i = 0; i < 4; ++i) frame_ok(*r);
        EXPECT_EQ(r->frame_counter, 4u);
        // The swapchain made at start-up is not counted, so zero means that no frame had to
        // replace it.
        EXPECT_EQ(r->counters.swapchain_builds, 0u);
        if (!r->swapchain->transfer_src) GTEST_SKIP() << "swapchain images allow no transfer reads";
        zrender::renderer_request_capture(*r);
        frame_ok(*r);
        // A request covers one frame and is cleared by the frame that serves it.
        EXPECT_FALSE(r->capture_requested);
        auto shot = zrender::renderer_take_capture(*r);
        ASSERT_TRUE(shot) << shot.error();
        // Asks the renderer for the size because the surface may settle on another one than the
        // window's 96 by 64.
        auto [w, h] = zrender::renderer_drawable_size(*r);
        expect_opaque_black(*shot, w, h);
        // Taking a capture uses it up, so a second take without a new request has to fail.
        auto again = zrender::renderer_take_capture(*r);
        ASSERT_FALSE(again);
        // Export mode: frames go to the read-back target without acquiring.
        zrender::renderer_set_export_mode(*r, true);
        // With presentation suppressed, the frame yields a capture without a request, as a
        // headless one does.
        r->present_suppressed = true;
        frame_ok(*r);
        auto exported = zrender::renderer_take_capture(*r);
        ASSERT_TRUE(exported) << exported.error();
        expect_opaque_black(*exported, w, h);
        zrender::renderer_set_export_mode(*r, false);
        // Presents once more, so that validation also covers the way back from the read-back
        // target to the swapchain.
        frame_ok(*r);
    }
    EXPECT_EQ(validation.errors(), "");
}

// The frame has already acquired an image when its submission fails, so a semaphore is waiting to
// be consumed. That is why fail_work_submit is used here and not fail_submit: a bare wait on the
// semaphore can still reach the queue.
TEST(Frame, AWindowedFrameThatFailsToSubmitCapturesNothingAndHandsItsImageBack) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        zsupport::HeadlessWindow window(96, 64);
        auto r = windowed(window);
        ASSERT_TRUE(r);
        frame_ok(*r);
        if (!r->swapchain->transfer_src) GTEST_SKIP() << "swapchain images allow no transfer reads";
        zrender::renderer_request_capture(*r);
        auto real = r->ctx->fns.vkQueueSubmit;
        real_submit = real;
        r->ctx->fns.vkQueueSubmit = fail_work_submit;
        auto failed = zrender::render_frame(*r, {});
        r->ctx->fns.vkQueueSubmit = real;
        ASSERT_FALSE(failed);
        EXPECT_TRUE(r->swapchain_dirty); // the unpresented image comes back with the rebuild
        // The copy was recorded but never ran: the buffer holds no picture, and saying so is the only
        // honest answer.
        auto shot = zrender::renderer_take_capture(*r);
        ASSERT_FALSE(shot);
        EXPECT_EQ(shot.error(), "no captured frame (call request_capture before render)");
        // Nor does a later frame that asked for no capture make that buffer a picture.
        zrender::renderer_request_capture(*r);
        r->ctx->fns.vkQueueSubmit = fail_work_submit;
        ASSERT_FALSE(zrender::render_frame(*r, {}));
        r->ctx->fns.vkQueueSubmit = real;
        // The failed frame's request does not carry over: this frame succeeds and still has no
        // capture to give.
        frame_ok(*r);
        EXPECT_FALSE(zrender::renderer_take_capture(*r));
        zrender::renderer_request_capture(*r);
        frame_ok(*r);
        EXPECT_TRUE(zrender::renderer_take_capture(*r));
    }
    EXPECT_EQ(validation.errors(), "");
}

TEST(Frame, AnOutOfDateAcquireDropsTheFrameAndTheNextOneRebuilds) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        zsupport::HeadlessWindow window(96, 64);
        auto r = windowed(window);
        ASSERT_TRUE(r);
        frame_ok(*r);
        auto real = r->ctx->swapchain_fns->vkAcquireNextImageKHR;
        r->ctx->swapchain_fns->vkAcquireNextImageKHR = out_of_date_acquire;
        uint32_t index = r->frame_index;
        // A dropped frame is a success to the caller. It is visible only in frames_dropped, the
        // dirty flag and the unchanged frame index.
        frame_ok(*r);
        r->ctx->swapchain_fns->vkAcquireNextImageKHR = real;
        EXPECT_TRUE(r->swapchain_dirty);
        EXPECT_EQ(r->frame_index, index);
        EXPECT_EQ(r->counters.frames_dropped, 1u);
        frame_ok(*r);
        EXPECT_EQ(r->counters.swapchain_builds, 1u);
        EXPECT_FALSE(r->swapchain_dirty);
        // Three calls but two frames: the dropped one is not counted.
        EXPECT_EQ(r->frame_counter, 2u);
    }
    EXPECT_EQ(validation.errors(), "");
}

// Vulkan retires the old swapchain handed to a create call even if that call fails, so the
// renderer must let go of it and carry on with none until a later attempt works.
TEST(Frame, AFailedSwapchainRebuildRetiresTheOldOneAndRetries) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    zsupport::ValidationCapture validation;
    {
        zsupport::HeadlessWindow window(96, 64);
        auto r = windowed(window);
        ASSERT_TRUE(r);
        frame_ok(*r);
        auto real = r->ctx->swapchain_fns->vkCreateSwapchainKHR;
        r->ctx->swapchain_fns->vkCreateSwapchainKHR = fail_swapchain;
        zrender::renderer_request_resize(*r, 80, 60);
        auto failed = zrender::render_frame(*r, {});
        ASSERT_FALSE(failed);
        EXPECT_FALSE(r->swapchain.has_value()); // never acquired from again
        // Starts without a swapchain while creation still fails: the frame has to report an error
        // again and not use the missing one.
        auto again = zrender::render_frame(*r, {});
        EXPECT_FALSE(again);
        r->ctx->swapchain_fns->vkCreateSwapchainKHR = real;
        frame_ok(*r);
        ASSERT_TRUE(r->swapchain.has_value());
        // The requested size outlives both failed attempts.
        EXPECT_EQ(zrender::renderer_drawable_size(*r), (std::pair<uint32_t, uint32_t>{80, 60}));
        frame_ok(*r);
    }
    EXPECT_EQ(validation.errors(), "");
}

// Needs no device. The first UNORM format in the list wins over sRGB, which is taken only when
// nothing else is offered. Vsync gives FIFO even when the list lacks it; without vsync, mailbox is
// preferred to immediate, and FIFO is the last resort. One image more than the minimum is asked
// for, within the maximum.
TEST(Frame, SwapchainChoices) {
    VkSurfaceCapabilitiesKHR caps{};
    caps.minImageCount = 2;
    caps.maxImageCount = 2;
    // This special value means that the surface has no size of its own and takes the swapchain's,
    // so the wanted size counts, clamped to the limits below.
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    caps.minImageExtent = {1, 1};
    caps.maxImageExtent = {4096, 4096};
    const VkSurfaceFormatKHR srgb{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR bgra{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR rgba{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    struct Case {
        std::vector<VkSurfaceFormatKHR> formats;
        std::vector<VkPresentModeKHR> modes;
        bool vsync;
        // A maximum of 0 means no limit in Vulkan: a minimum of 2 then gives 3 images, while a
        // maximum of 2 holds it at 2.
        uint32_t min, max;
        VkFormat format;
        VkPresentModeKHR mode;
        uint32_t count;
    };
    const Case cases[] = {
        {{srgb, bgra, rgba},
         {VK_PRESENT_MODE_FIFO_KHR},
         true,
         2,
         2,
         VK_FORMAT_B8G8R8A8_UNORM,
         VK_PRESENT_MODE_FIFO_KHR,
         2},
        {{srgb, rgba, bgra},
         {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR},
         false,
         2,
         0,
         VK_FORMAT_R8G8B8A8_UNORM,
         VK_PRESENT_MODE_IMMEDIATE_KHR,
         3},
        {{srgb},
         {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
         false,
         3,
         8,
         VK_FORMAT_B8G8R8A8_SRGB,
         VK_PRESENT_MODE_MAILBOX_KHR,
         4},
        {{bgra},
         {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
         true,
         1,
         0,
         VK_FORMAT_B8G8R8A8_UNORM,
         VK_PRESENT_MODE_FIFO_KHR,
         2},
        {{bgra},
         {VK_PRESENT_MODE_FIFO_KHR},
         false,
         1,
         0,
         VK_FORMAT_B8G8R8A8_UNORM,
         VK_PRESENT_MODE_FIFO_KHR,
         2},
    };
    for (const Case& c : cases) {
        caps.minImageCount = c.min;
        caps.maxImageCount = c.max;
        // The height is far beyond the surface's maximum and must come back as 4096, while the
        // width of 640 passes unchanged.
        auto choice = zrender::swapchain_choose(caps, c.formats, c.modes, c.vsync, {640, 99999});
        EXPECT_EQ(choice.format.format, c.format);
        EXPECT_EQ(choice.mode, c.mode);
        EXPECT_EQ(choice.image_count, c.count);
        EXPECT_EQ(choice.extent.width, 640u);
        EXPECT_EQ(choice.extent.height, 4096u);
    }
    // Once the surface states its own size, that size is used and the wanted 1 by 1 is ignored.
    caps.currentExtent = {300, 200};
    auto fixed = zrender::swapchain_choose(caps, std::vector{bgra}, std::vector{VK_PRESENT_MODE_FIFO_KHR},
                                           true, {1, 1});
    EXPECT_EQ(fixed.extent.width, 300u);
    EXPECT_EQ(fixed.extent.height, 200u);
}

// The scale is held between 0.25 and 2, so 0.1 gives 640 * 0.25 = 160 and 9 gives 1280, and NaN
// counts as 1. The side is then held between 1 and 16384: 12000 * 2 = 24000 is cut to the upper
// end.
TEST(Frame, RenderSidesSaturate) {
    EXPECT_EQ(zrender::render_side(640, std::numeric_limits<float>::quiet_NaN()), 640u);
    EXPECT_EQ(zrender::render_side(640, 0.1f), 160u);
    EXPECT_EQ(zrender::render_side(640, 9.0f), 1280u);
    EXPECT_EQ(zrender::render_side(0, 1.0f), 1u);
    EXPECT_EQ(zrender::render_side(12000, 2.0f), 16384u);
    EXPECT_EQ(zrender::render_side(3, 0.5f), 2u); // 1.5 rounds away from zero
}

} // namespace
