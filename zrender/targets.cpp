/*
 * Works out the sizes of the render targets, creates and frees the offscreen images, and builds
 * the swapchain. targets_create_swapchain replaces the swapchain, stores its size and format in
 * the renderer and then calls targets_create_offscreen, which builds a full set from the
 * renderer's settings. Both wait for the device to be idle before they destroy images or rewrite
 * descriptors that frames may still use. A new set is built in a local and becomes r.targets only
 * when it is complete; otherwise its finished parts are released. A target that shaders sample
 * through a texture slot gives that slot back together with its image.
 */
#include "zrender/check.h"
#include "zrender/numeric.h"
#include "zrender/renderer_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zrender {

float render_scale_clamp(float scale) {
    // std::clamp lets a NaN through; a scale that is no number renders at full size.
    if (std::isnan(scale)) return 1.0f;
    // Infinities land on the bounds: +inf gives 2.0 and -inf gives 0.25.
    return std::clamp(scale, 0.25f, 2.0f);
}

// One side of the scene targets in pixels: 1920 at scale 0.5 gives 960, and 10000 at scale 2 would
// be 20000 but stops at 16384. A drawable side of 0 counts as 1.
uint32_t render_side(uint32_t drawable, float scale) {
    double side = static_cast<double>(std::max(drawable, 1u)) * render_scale_clamp(scale);
    return std::min(size_from_float(side), 16384u);
}

// Quality 0 halves each side, 1 takes three quarters and 2 or more keeps the full size: 1280x720
// gives 640x360, 960x540 or 1280x720. Multiplying before dividing keeps precision (7 gives 21 / 4
// = 5), and build_targets passes sides of at most 16384, so 3 * side fits in 32 bits. The max
// keeps a side of 1 from becoming 0.
std::pair<uint32_t, uint32_t> destination_size(uint32_t effect_width, uint32_t effect_height,
                                               uint32_t quality) {
    if (quality >= 2) return {effect_width, effect_height};
    if (quality == 1) return {std::max(3 * effect_width / 4, 1u), std::max(3 * effect_height / 4, 1u)};
    return {std::max(effect_width / 2, 1u), std::max(effect_height / 2, 1u)};
}

// The bloom chain, each level half the one before, starting at half size for high quality and a
// quarter otherwise. For 1280x720 at high quality: 640x360, 320x180, 160x90, 80x45, 40x22, 20x11,
// unless kMaxBloomLevels ends it sooner.
std::vector<std::pair<uint32_t, uint32_t>> bloom_level_sizes(uint32_t width, uint32_t height,
                                                             bool quality_high) {
    uint32_t k = quality_high ? 1 : 2;
    std::vector<std::pair<uint32_t, uint32_t>> out;
    uint32_t w = std::max(width >> k, 1u), h = std::max(height >> k, 1u);
    while (true) {
        out.emplace_back(w, h);
        // Tested after the push, so there is at least one level however small the input, and the
        // last may have a side below 16.
        if (out.size() == kMaxBloomLevels || std::min(w, h) < 16) break;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return out;
}

namespace {

// Frees a target's slot and image and resets it to empty. An empty or half-made target is
// accepted, which lets the failure paths release a set without knowing how far it got.
void release_target(Renderer& r, TargetImage& t) {
    if (t.slot && *t.slot < r.slots.size()) {
        TextureSlot& entry = r.slots[*t.slot];
        entry.lifetime = kSlotFree;
        entry.owns_image = true;
        // Blanked, not destroyed: the slot only refers to the target's image, which is destroyed
        // just below.
        entry.image = GpuImage{};
    }
    if (t.image.image) gpu_destroy_image(*r.ctx, t.image);
    t = TargetImage{};
}

// The result has no slot yet and nothing frees it by itself. Callers store it in their set before
// the next step that can fail, so that the clean-up finds it.
zcore::Result<TargetImage> make_target(Renderer& r, uint32_t w, uint32_t h, VkFormat format,
                                       VkImageUsageFlags usage, uint32_t samples, VkImageAspectFlags aspect) {
    ImageDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.usage = usage;
    desc.samples = samples;
    desc.aspect = aspect;
    auto image = gpu_create_image(*r.ctx, desc);
    if (!image) return std::move(image).take_error();
    TargetImage t;
    t.image = *image;
    return t;
}

// Gives a target a texture slot whose descriptor sits in binding 1 of both main sets.
zcore::Result<void> give_slot(Renderer& r, TargetImage& t, SamplerIndex sampler) {
    // If no slot can be had, the image stays in t for the caller's clean-up to free.
    auto slot = slot_alloc_view(r, t.image.view, sampler);
    if (!slot) return std::move(slot).take_error();
    t.slot = *slot;
    return zcore::ok();
}

// For a slot that merely views an image owned elsewhere, as bloom's scene_slot does: the slot is
// freed and the image left alone.
void release_slot(Renderer& r, std::optional<uint32_t>& slot) {
    if (slot && *slot < r.slots.size()) {
        r.slots[*slot].lifetime = kSlotFree;
        r.slots[*slot].owns_image = true;
        r.slots[*slot].image = GpuImage{};
    }
    slot.reset();
}

void release_bloom(Renderer& r, BloomTargets& b) {
    release_target(r, b.source);
    if (b.source_ms) release_target(r, *b.source_ms);
    release_slot(r, b.scene_slot);
    for (BloomLevel& level : b.levels) release_target(r, level.target);
    b.levels.clear();
}

// Frees all that a set holds, complete or not. It does not wait for the GPU, so the device must be
// idle. Bloom goes first, since its scene_slot views the scene colour released further down. Some
// optionals stay engaged after their contents are freed, so callers drop t afterwards.
void release_targets(Renderer& r, OffscreenTargets& t) {
    if (t.bloom) release_bloom(r, *t.bloom);
    if (t.ao_resolved_depth) release_target(r, *t.ao_resolved_depth);
    for (TargetImage& d : t.destinations) release_target(r, d);
    t.destinations.clear();
    if (t.destination_depth) release_target(r, *t.destination_depth);
    release_target(r, t.scene_colour);
    if (t.scene_colour_ms) release_target(r, *t.scene_colour_ms);
    release_target(r, t.depth);
    if (t.readback) release_target(r, *t.readback);
    if (t.readback_buffer) gpu_destroy_buffer(*r.ctx, *t.readback_buffer);
    release_target(r, t.ao);
    release_target(r, t.motion);
}

// The read-back buffer sits on memory that earlier buffers used (upload staging among them), and it
// holds a frame only once one is copied in: until then a capture must show the frame's clear colour,
// opaque black, never those bytes.
void readback_clear(GpuBuffer& buffer) {
    uint8_t* bytes = buffer.allocation.mapped;
    // Memory that is not mapped cannot be written from here and is left as it is.
    if (!bytes) return;
    static constexpr uint8_t kClear[4] = {0, 0, 0, 255};
    // One pixel per step, so a 2x2 frame gets writes at bytes 0, 4, 8 and 12. Alpha is the last
    // byte in both RGBA and BGRA order, so the pattern is opaque black in either.
    for (uint64_t i = 0; i + 4 <= buffer.size; i += 4) std::memcpy(bytes + i, kClear, 4);
}

// Fills t step by step from the renderer's sizes, scale and quality settings. On an error t is
// left partly filled, and the caller releases it.
zcore::Result<void> build_targets(Renderer& r, OffscreenTargets& t) {
    constexpr VkImageUsageFlags colour = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Taken from the pipelines, because attachments have to have the sample count the pipelines
    // drawing into them were made with.
    t.samples = r.pipelines.samples;
    t.render_width = render_side(r.width, r.render_scale);
    t.render_height = render_side(r.height, r.render_scale);
    // Effects never run larger than the drawable. For a 1920x1080 drawable, scale 2 renders at
    // 3840x2160 with effects at 1920x1080, while scale 0.5 gives 960x540 for both.
    t.effect_width = std::max(std::min(t.render_width, r.width), 1u);
    t.effect_height = std::max(std::min(t.render_height, r.height), 1u);
    uint32_t half_w = std::max(t.effect_width / 2, 1u), half_h = std::max(t.effect_height / 2, 1u);

    auto scene = make_target(r, t.render_width, t.render_height, VK_FORMAT_R8G8B8A8_UNORM, colour, 1,
                             VK_IMAGE_ASPECT_COLOR_BIT);
    if (!scene) return std::move(scene).take_error();
    t.scene_colour = *scene;
    // With multisampling the scene has two colour images of the same size; scene_colour itself
    // stays single-sampled.
    if (t.samples >= 2) {
        auto ms = make_target(r, t.render_width, t.render_height, VK_FORMAT_R8G8B8A8_UNORM, colour, t.samples,
                              VK_IMAGE_ASPECT_COLOR_BIT);
        if (!ms) return std::move(ms).take_error();
        t.scene_colour_ms = *ms;
    }
    auto depth = make_target(r, t.render_width, t.render_height, VK_FORMAT_D32_SFLOAT,
                             VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                             t.samples, VK_IMAGE_ASPECT_DEPTH_BIT);
    if (!depth) return std::move(depth).take_error();
    t.depth = *depth;
    for (const FrameSlot& f : r.frames) {
        // A multisampled image needs another sampler type in the shader than a plain one, so depth
        // goes to binding 7 when multisampled and 6 otherwise. Every frame has its own main set,
        // and each must point at the new image, as the old view is gone. Writing them all at once
        // relies on the device being idle.
        write_image_descriptor(*r.ctx, f.sets.main, t.samples >= 2 ? 7 : 6, 0, r.fixed_samplers[1],
                               t.depth.image.view, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
        if (t.scene_colour_ms)
            write_image_descriptor(*r.ctx, f.sets.main, 8, 0, r.fixed_samplers[1],
                                   t.scene_colour_ms->image.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    // Near scale 1 the scene's texels match the output's pixels, so nearest sampling copies them
    // exactly; any other scale needs filtering.
    bool unscaled = std::fabs(r.render_scale - 1.0f) <= 0.001f;
    ZRENDER_TRY(give_slot(r, t.scene_colour, unscaled ? kSamplerNearestClamp : kSamplerLinearClamp));

    // Made when there is no swapchain to draw to, or when exporting. It has the drawable's size,
    // not the scaled render size, and takes the swapchain's format if there is one.
    if (!r.swapchain || r.export_mode) {
        VkFormat format = r.swapchain ? r.target_format : VK_FORMAT_R8G8B8A8_UNORM;
        auto readback = make_target(r, r.width, r.height, format,
                                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 1,
                                    VK_IMAGE_ASPECT_COLOR_BIT);
        if (!readback) return std::move(readback).take_error();
        t.readback = *readback;
        // Four bytes per pixel, multiplied in 64 bits: 32768x32768 needs 2^32 bytes, which would
        // wrap to 0 in 32.
        auto buffer = gpu_create_buffer(*r.ctx, uint64_t{r.width} * r.height * 4,
                                        VK_BUFFER_USAGE_TRANSFER_DST_BIT, MemoryLocation::CpuToGpu);
        if (!buffer) return std::move(buffer).take_error();
        readback_clear(*buffer);
        t.readback_buffer = *buffer;
        t.readback_width = r.width;
        t.readback_height = r.height;
    }

    // Levels 0 and 1 get half the effect size and higher ones the full size. 0xFFFFFFFF has to be
    // excluded by name, or the > 1 test would count it as a high level.
    bool ao_full = r.ao_level != 0xFFFFFFFFu && r.ao_level > 1;
    auto ao = make_target(r, ao_full ? t.effect_width : half_w, ao_full ? t.effect_height : half_h,
                          VK_FORMAT_R16G16_SFLOAT, colour, 1, VK_IMAGE_ASPECT_COLOR_BIT);
    if (!ao) return std::move(ao).take_error();
    t.ao = *ao;
    ZRENDER_TRY(give_slot(r, t.ao, kSamplerNearestClamp));
    auto motion = make_target(r, r.motion_blur_quality_high ? t.effect_width : half_w,
                              r.motion_blur_quality_high ? t.effect_height : half_h, VK_FORMAT_R16G16_SFLOAT,
                              colour, 1, VK_IMAGE_ASPECT_COLOR_BIT);
    if (!motion) return std::move(motion).take_error();
    t.motion = *motion;
    ZRENDER_TRY(give_slot(r, t.motion, kSamplerNearestClamp));

    // Destinations: with portal views in use (a loaded world with teleporter destinations also needs them).
    if (r.portals_used || (r.world && !r.world->destinations.empty())) {
        // Destinations scale from the effect size, so a render scale above 1 does not enlarge
        // them.
        auto [dw, dh] = destination_size(t.effect_width, t.effect_height, r.portal_quality);
        t.destination_width = dw;
        t.destination_height = dh;
        // Compared with the render size, not the effect size: at scale 2 even full quality is
        // smaller than the scene, so it is sampled with filtering.
        bool same = dw == t.render_width && dh == t.render_height;
        for (uint32_t i = 0; i < kDestinationTargets; ++i) {
            auto d = make_target(r, dw, dh, VK_FORMAT_R8G8B8A8_UNORM, colour, 1, VK_IMAGE_ASPECT_COLOR_BIT);
            if (!d) return std::move(d).take_error();
            // Stored before the slot is requested, so that a failing give_slot still leaves the
            // image where release_targets finds it.
            t.destinations.push_back(*d);
            ZRENDER_TRY(
                give_slot(r, t.destinations.back(), same ? kSamplerNearestClamp : kSamplerLinearClamp));
        }
        // One depth image serves all the destination targets, so passes that draw them have to be
        // ordered on it. It lacks the sampled usage and cannot be read by shaders.
        auto depth_target =
            make_target(r, dw, dh, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, 1,
                        VK_IMAGE_ASPECT_DEPTH_BIT);
        if (!depth_target) return std::move(depth_target).take_error();
        t.destination_depth = *depth_target;
    }

    if (r.bloom_on) {
        // Comes after the scene colour, because bloom takes a slot on that image's view. On
        // failure the bloom targets have already freed themselves, and t.bloom stays empty.
        auto bloom = bloom_targets_create(r, t.render_width, t.render_height, t.effect_width, t.effect_height,
                                          r.bloom_quality_high, t.scene_colour.image);
        if (!bloom) return std::move(bloom).take_error();
        t.bloom = std::move(*bloom);
    }
    return zcore::ok();
}

} // namespace

// Creates the bloom source, its multisampled twin if needed, and the chain of levels, or nothing
// at all. The source has the render size, while the levels shrink from min_width and min_height.
// The result views scene_colour without owning it, so it must be released before that image is
// destroyed.
zcore::Result<BloomTargets> bloom_targets_create(Renderer& r, uint32_t render_width, uint32_t render_height,
                                                 uint32_t min_width, uint32_t min_height, bool quality_high,
                                                 const GpuImage& scene_colour) {
    constexpr VkImageUsageFlags colour = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    BloomTargets b;
    // Run on the spot, so that each early return inside ends at the single clean-up below.
    auto built = [&]() -> zcore::Result<void> {
        auto source = make_target(r, render_width, render_height, VK_FORMAT_R8G8B8A8_UNORM, colour, 1,
                                  VK_IMAGE_ASPECT_COLOR_BIT);
        if (!source) return std::move(source).take_error();
        b.source = *source;
        uint32_t samples = r.pipelines.samples;
        if (samples >= 2) {
            // Only drawn into: without the sampled usage it gets no slot.
            auto ms = make_target(r, render_width, render_height, VK_FORMAT_R8G8B8A8_UNORM,
                                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, samples, VK_IMAGE_ASPECT_COLOR_BIT);
            if (!ms) return std::move(ms).take_error();
            b.source_ms = *ms;
        }
        ZRENDER_TRY(give_slot(r, b.source, kSamplerLinearClamp));
        // A second slot on the scene's view with linear filtering, since the scene's own slot may
        // use nearest sampling.
        auto scene = slot_alloc_view(r, scene_colour.view, kSamplerLinearClamp);
        if (!scene) return std::move(scene).take_error();
        b.scene_slot = *scene;
        for (auto [w, h] : bloom_level_sizes(min_width, min_height, quality_high)) {
            auto level =
                make_target(r, w, h, VK_FORMAT_R16G16B16A16_SFLOAT, colour, 1, VK_IMAGE_ASPECT_COLOR_BIT);
            if (!level) return std::move(level).take_error();
            b.levels.push_back({*level, w, h});
            ZRENDER_TRY(give_slot(r, b.levels.back().target, kSamplerLinearClamp));
        }
        return zcore::ok();
    }();
    if (!built) {
        release_bloom(r, b);
        return std::move(built).take_error();
    }
    return b;
}

// Does not wait for the GPU; the caller makes sure the device is idle. The set is moved out first,
// so r.targets is already empty while its images are being destroyed.
void targets_release(Renderer& r) {
    if (!r.targets) return;
    OffscreenTargets t = std::move(*r.targets);
    r.targets.reset();
    release_targets(r, t);
}

// Rebuilds the whole set from the renderer's current width, height and settings, which must be up
// to date before the call. The old set is freed first, so both never take up memory together, but
// a failed build leaves the renderer with no targets.
zcore::Result<void> targets_create_offscreen(Renderer& r) {
    ZRENDER_VK_TRY(r.ctx->fns.vkDeviceWaitIdle(r.ctx->device));
    targets_release(r);
    OffscreenTargets t;
    auto built = build_targets(r, t);
    if (!built) {
        // What was made before the failure is released here rather than left unrecorded.
        release_targets(r, t);
        return built;
    }
    r.targets = std::move(t);
    return zcore::ok();
}

// The images belong to the swapchain and go with it; only the views and semaphores are destroyed
// one by one, the views before the images they show. The device must be idle. The state is reset,
// so a second call finds nothing to destroy.
void swapchain_destroy(DeviceContext& ctx, SwapchainState& s) {
    for (VkImageView v : s.views) ctx.fns.vkDestroyImageView(ctx.device, v, nullptr);
    for (VkSemaphore sem : s.render_finished) ctx.fns.vkDestroySemaphore(ctx.device, sem, nullptr);
    if (s.swapchain) ctx.swapchain_fns->vkDestroySwapchainKHR(ctx.device, s.swapchain, nullptr);
    s = SwapchainState{};
}

namespace {

// Vulkan's two-call listing: ask for the count, then fetch. If the list grows from 3 to 4 in
// between, the fetch answers VK_INCOMPLETE and the loop starts over; if it shrinks, the second
// resize drops the surplus. The contents of out count only when the result is VK_SUCCESS.
template <typename T, typename Fill> VkResult enumerate(std::vector<T>& out, Fill fill) {
    VkResult res;
    do {
        uint32_t count = 0;
        res = fill(&count, static_cast<T*>(nullptr));
        if (res != VK_SUCCESS) return res;
        out.resize(count);
        res = fill(&count, out.data());
        out.resize(count);
    } while (res == VK_INCOMPLETE);
    return res;
}

} // namespace

SwapchainChoice swapchain_choose(const VkSurfaceCapabilitiesKHR& caps,
                                 std::span<const VkSurfaceFormatKHR> formats,
                                 std::span<const VkPresentModeKHR> modes, bool vsync,
                                 std::pair<uint32_t, uint32_t> size) {
    SwapchainChoice c;
    // Falls back to the first format on offer; the loop prefers the surface's earliest 8-bit UNORM
    // one, in either channel order. An empty list gives VK_FORMAT_UNDEFINED.
    c.format = formats.empty() ? VkSurfaceFormatKHR{} : formats[0];
    for (const auto& f : formats) {
        if (f.format == VK_FORMAT_R8G8B8A8_UNORM || f.format == VK_FORMAT_B8G8R8A8_UNORM) {
            c.format = f;
            break;
        }
    }
    auto offered = [&](VkPresentModeKHR m) {
        return std::find(modes.begin(), modes.end(), m) != modes.end();
    };
    // FIFO is the mode each Vulkan surface has to support, so it needs no check. Without vsync,
    // mailbox comes before immediate because it does not tear.
    c.mode = VK_PRESENT_MODE_FIFO_KHR;
    if (!vsync) {
        if (offered(VK_PRESENT_MODE_MAILBOX_KHR))
            c.mode = VK_PRESENT_MODE_MAILBOX_KHR;
        else if (offered(VK_PRESENT_MODE_IMMEDIATE_KHR))
            c.mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
    c.extent = caps.currentExtent;
    // Vulkan's marker for a surface whose size is set by the swapchain. Only then does the
    // requested size count, held within the surface's limits; otherwise the surface's own extent
    // is binding.
    if (c.extent.width == 0xFFFFFFFFu) {
        c.extent.width = std::clamp(size.first, caps.minImageExtent.width, caps.maxImageExtent.width);
        c.extent.height = std::clamp(size.second, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    // One more than the minimum, so that acquiring is less likely to wait for the presentation
    // engine. A maxImageCount of 0 means no limit: min 2 with max 0 gives 3, and min 3 with max 3
    // stays at 3.
    c.image_count = caps.minImageCount + 1;
    if (caps.maxImageCount != 0) c.image_count = std::min(c.image_count, caps.maxImageCount);
    return c;
}

// Builds or rebuilds the swapchain and all that depends on its size and format. A device without
// surface or swapchain functions succeeds with nothing done, and the renderer's size stays as it
// was.
zcore::Result<void> targets_create_swapchain(Renderer& r, bool vsync) {
    DeviceContext& ctx = *r.ctx;
    if (!ctx.swapchain_fns || !ctx.surface_fns) return zcore::ok();
    ZRENDER_VK_TRY(ctx.fns.vkDeviceWaitIdle(ctx.device));
    const SurfaceFns& sf = *ctx.surface_fns;
    const SwapchainFns& scf = *ctx.swapchain_fns;

    VkSurfaceCapabilitiesKHR caps;
    ZRENDER_VK_TRY(sf.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(ctx.physical, ctx.surface, &caps));
    std::vector<VkSurfaceFormatKHR> formats;
    ZRENDER_VK_TRY(enumerate(formats, [&](uint32_t* n, VkSurfaceFormatKHR* p) {
        return sf.vkGetPhysicalDeviceSurfaceFormatsKHR(ctx.physical, ctx.surface, n, p);
    }));
    std::vector<VkPresentModeKHR> modes;
    ZRENDER_VK_TRY(enumerate(modes, [&](uint32_t* n, VkPresentModeKHR* p) {
        return sf.vkGetPhysicalDeviceSurfacePresentModesKHR(ctx.physical, ctx.surface, n, p);
    }));
    if (formats.empty()) return vk_error(VK_ERROR_FORMAT_NOT_SUPPORTED);

    SwapchainChoice choice = swapchain_choose(caps, formats, modes, vsync, r.size_source);
    VkSurfaceFormatKHR format = choice.format;
    VkPresentModeKHR mode = choice.mode;
    VkExtent2D extent = choice.extent;
    // A minimised window has no size; the rebuild waits until it has one.
    if (extent.width == 0 || extent.height == 0) {
        // The old swapchain and targets are kept, and the call still counts as a success; the flag
        // records that a rebuild is due.
        r.swapchain_dirty = true;
        return zcore::ok();
    }
    uint32_t count = choice.image_count;
    // Transfer use is optional for a surface, and asking for an unsupported usage is invalid. The
    // answer is kept in state.transfer_src.
    bool transfer = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;

    auto info = vk_struct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = ctx.surface;
    info.minImageCount = count;
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (transfer ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = mode;
    info.clipped = VK_TRUE;
    info.oldSwapchain = r.swapchain ? r.swapchain->swapchain : VK_NULL_HANDLE;
    SwapchainState state;
    VkResult created = scf.vkCreateSwapchainKHR(ctx.device, &info, nullptr, &state.swapchain);
    if (created != VK_SUCCESS) {
        // The old swapchain was handed over as oldSwapchain and is retired even though creation failed:
        // nothing may be acquired from it again. The device is idle, so it goes now; the next frame
        // tries again.
        if (r.swapchain) swapchain_destroy(ctx, *r.swapchain);
        r.swapchain.reset();
        r.swapchain_dirty = true;
        return vk_error(created);
    }
    // The old swapchain could not go earlier, as the create call above still referred to it.
    if (r.swapchain) swapchain_destroy(ctx, *r.swapchain);
    r.swapchain.reset();
    state.format = format.format;
    state.vsync = vsync;
    state.transfer_src = transfer;
    VkResult res = enumerate(state.images, [&](uint32_t* n, VkImage* p) {
        return scf.vkGetSwapchainImagesKHR(ctx.device, state.swapchain, n, p);
    });
    // Makes one view and one semaphore per image, so index i means the same image in all three
    // lists. A failed listing skips the loop through its condition.
    for (size_t i = 0; res == VK_SUCCESS && i < state.images.size(); ++i) {
        auto view = vk_struct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = state.images[i];
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = state.format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView handle = VK_NULL_HANDLE;
        res = ctx.fns.vkCreateImageView(ctx.device, &view, nullptr, &handle);
        if (res != VK_SUCCESS) break;
        // Recorded at once, so that a failure at the semaphore still leaves the view where
        // swapchain_destroy frees it.
        state.views.push_back(handle);
        auto sem = vk_struct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        VkSemaphore semaphore = VK_NULL_HANDLE;
        res = ctx.fns.vkCreateSemaphore(ctx.device, &sem, nullptr, &semaphore);
        if (res != VK_SUCCESS) break;
        state.render_finished.push_back(semaphore);
    }
    // Stored even when a step above failed: the renderer then owns the new swapchain and whatever
    // views and semaphores exist, and a later swapchain_destroy frees them.
    r.swapchain = std::move(state);
    if (res != VK_SUCCESS) return vk_error(res);

    // Pipelines are tied to the colour format and are rebuilt only when it changes. target_format
    // follows after success, so a failed rebuild is tried again next time. This comes before the
    // offscreen targets, which read target_format and the pipelines' sample count.
    if (r.swapchain->format != r.target_format) {
        ZRENDER_TRY(pipelines_create(r.pipelines, ctx, r.swapchain->format, r.pipelines.samples));
        r.target_format = r.swapchain->format;
    }
    // Set before the call below, because build_targets sizes everything from these two.
    r.width = extent.width;
    r.height = extent.height;
    ZRENDER_TRY(targets_create_offscreen(r));
    // Cleared only once everything is in place; an error on the way leaves the flag as it was.
    r.swapchain_dirty = false;
    return zcore::ok();
}

} // namespace zrender
