// The frame driver: settings reconciliation, the two-slot frame cycle and the hand-off to presentation.
// The passes themselves are called through frame_stages.h.
#include "zrender/check.h"
#include "zrender/draw_list_build.h"
#include "zrender/frame_stages.h"
#include "zrender/numeric.h"
#include "zrender/palette_lut.h"
#include "zrender/post.h"
#include "zrender/renderer_state.h"
#include "zrender/rt.h"
#include "zrender/scene_passes.h"
#include "zrender/timing.h"
#include "zrender/visibility.h"
#include "zrender/world.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace zrender {

namespace {

// Used for the fence wait and for the image acquire, so neither can end with a timeout result that
// would need its own handling.
constexpr uint64_t kNoTimeout = std::numeric_limits<uint64_t>::max();

// The frame driver's waits for the whole device: only when a setting or a target actually changes.
void device_idle(Renderer& r) {
    ++r.counters.device_idles;
    r.ctx->fns.vkDeviceWaitIdle(r.ctx->device);
}

// The counter moves only when targets exist, so several settings changing in one frame count one
// release: the first call drops them and the later ones find none.
void release_targets_counted(Renderer& r) {
    if (r.targets) ++r.counters.target_releases;
    targets_release(r);
}

// A non-empty view list counts whatever the kinds of its views; only without one does the default
// view decide, where kind -1 means no 3D view.
bool frame_has_3d_view(const FrameDesc& desc) {
    return !desc.views.empty() || desc.default_view.kind != -1;
}

// One row of sampler state. When mipmapped is false, reconcile_sampler also sets maxLod to 0 and
// turns anisotropy off, so the mipmap field no longer matters.
struct FilterMode {
    VkFilter filter;
    bool mipmapped;
    VkSamplerMipmapMode mipmap;
};

// Indexed by the texture mode, 0 to 5. reconcile_sampler also names rows by number: 5 is the
// default with texture filtering, 2 the default without it and the row palette emulation forces.
// Reordering the rows changes those choices.
constexpr FilterMode kFilterModes[6] = {
    {VK_FILTER_NEAREST, false, VK_SAMPLER_MIPMAP_MODE_NEAREST},
    {VK_FILTER_NEAREST, true, VK_SAMPLER_MIPMAP_MODE_NEAREST},
    {VK_FILTER_NEAREST, true, VK_SAMPLER_MIPMAP_MODE_LINEAR},
    {VK_FILTER_LINEAR, false, VK_SAMPLER_MIPMAP_MODE_NEAREST},
    {VK_FILTER_LINEAR, true, VK_SAMPLER_MIPMAP_MODE_NEAREST},
    {VK_FILTER_LINEAR, true, VK_SAMPLER_MIPMAP_MODE_LINEAR},
};

// Compares what the settings ask for, cut down to what the device can do, with what the pipelines
// were last built for, and rebuilds them only on a difference. Sample shading that the device
// lacks therefore compares as off and does not cause a rebuild each frame.
zcore::Result<void> reconcile_pipelines(Renderer& r, const RenderSettings& s) {
    const DeviceContext& ctx = *r.ctx;
    uint32_t samples = frame_sample_count(s.msaa, ctx.max_msaa_samples, ctx.sample_counts);
    bool shading = s.fsaa_sample_shading && ctx.sample_rate_shading;
    bool particle = s.particle_quality_high && shading;
    bool wire = s.show_tris != 0 && ctx.non_solid_fill;
    bool sample_change = samples != r.samples || shading != r.sample_shading || particle != r.particle_sample;
    // Wireframe is latched: the first request builds those pipelines, and switching the display
    // off again neither rebuilds nor clears the flag. Toggling it later costs nothing.
    if (!sample_change && !(wire && !r.pipelines.wireframe_wanted)) return zcore::ok();
    device_idle(r);
    r.samples = samples;
    r.sample_shading = shading;
    r.particle_sample = particle;
    // These fields are set before pipelines_create because it gets them through r.pipelines, not
    // as arguments.
    r.pipelines.sample_shading = s.fsaa_sample_shading != 0;
    r.pipelines.particle_quality_high = s.particle_quality_high != 0;
    if (wire) r.pipelines.wireframe_wanted = true;
    ++r.counters.pipeline_builds;
    ZRENDER_TRY(pipelines_create(r.pipelines, *r.ctx, r.target_format, samples));
    // The targets depend on the sample count, so they go when the sampling changes. A rebuild for
    // wireframe alone keeps them.
    if (sample_change) release_targets_counted(r);
    return zcore::ok();
}

// Switching bloom on or off changes the number of colour attachments, which pipelines are built
// against, so it rebuilds both pipelines and targets. A change of quality alone only releases the
// targets.
zcore::Result<void> reconcile_bloom(Renderer& r, const RenderSettings& s) {
    bool on = s.bloom_intensity > 0.0f;
    bool high = s.bloom_quality_high != 0;
    // While bloom is off and stays off, a change of its quality is ignored. The stored quality is
    // brought up to date when bloom is next switched on.
    if (on == r.bloom_on && (!on || high == r.bloom_quality_high)) return zcore::ok();
    device_idle(r);
    if (on != r.pipelines.second_attachment) {
        r.pipelines.second_attachment = on;
        ++r.counters.pipeline_builds;
        ZRENDER_TRY(pipelines_create(r.pipelines, *r.ctx, r.target_format, r.samples));
    }
    r.bloom_on = on;
    r.bloom_quality_high = high;
    release_targets_counted(r);
    return zcore::ok();
}

// Works out mode, anisotropy and level-of-detail bias first, and builds a new sampler only when
// one of the three differs from the current one. It reads r.samples and r.sample_shading, so it
// has to run after reconcile_pipelines has updated them.
zcore::Result<void> reconcile_sampler(Renderer& r, const RenderSettings& s) {
    DeviceContext& ctx = *r.ctx;
    // An explicit mode wins and is capped at 5, the last row of kFilterModes; without one the
    // filter switch picks row 5 or row 2.
    uint32_t index = s.texture_mode ? std::min(*s.texture_mode, 5u) : (s.texture_filter ? 5u : 2u);
    float anisotropy = std::isnan(s.anisotropy) ? 1.0f : s.anisotropy;
    // Palette emulation wants the software look, but an explicit GL_NEAREST is the player's own choice.
    bool forced_nearest = !(s.texture_mode && *s.texture_mode == 0);
    // Raises anisotropy to at least 8 along with the nearest mode. The clamp below still applies:
    // a request of 1 becomes 8 on a device that allows 16, but 4 on a device that allows 4.
    if (forced_nearest && (s.softemu > 1 || s.softemu_lightmap_banding > 0.0f)) {
        index = 2;
        anisotropy = std::max(anisotropy, 8.0f);
    }
    anisotropy = std::min(std::max(anisotropy, 1.0f), std::max(ctx.max_anisotropy, 1.0f));
    // An explicit bias replaces the derived one. Otherwise sample shading gets sharper mip levels,
    // since the texture is sampled once per sample: 4 samples give -0.5 x log2(4) = -1, and 2
    // samples give -0.5.
    float bias = 0.0f;
    if (s.lod_bias_explicit)
        bias = std::isnan(s.lod_bias) ? 0.0f : s.lod_bias;
    else if (r.samples >= 2 && r.sample_shading)
        bias = -0.5f * std::log2(static_cast<float>(r.samples));
    // The exact float comparison works because equal settings give bit-equal results here. It also
    // relies on the NaN checks above: a NaN differs from itself and would rebuild the sampler each
    // frame.
    if (index == r.filter_mode && anisotropy == r.anisotropy && bias == r.lod_bias) return zcore::ok();
    device_idle(r);
    const FilterMode& mode = kFilterModes[index];
    auto info = vk_struct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = info.minFilter = mode.filter;
    info.mipmapMode = mode.mipmap;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.mipLodBias = bias;
    info.anisotropyEnable = anisotropy > 1.0f && mode.mipmapped ? VK_TRUE : VK_FALSE;
    info.maxAnisotropy = anisotropy;
    info.minLod = 0.0f;
    // A maxLod of 0 holds sampling to the top level for the modes without mipmaps; 1000 is beyond
    // the level count of any image, so it sets no limit.
    info.maxLod = mode.mipmapped ? 1000.0f : 0.0f;
    VkSampler sampler = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(ctx.fns.vkCreateSampler(ctx.device, &info, nullptr, &sampler));
    ++r.counters.sampler_builds;
    // The user sampler may be the first fixed sampler itself, which is shared and must outlive
    // this change, so only a separately made one is destroyed. The device wait above is what
    // allows destroying it here.
    if (r.user_sampler && r.user_sampler != r.fixed_samplers[0])
        ctx.fns.vkDestroySampler(ctx.device, r.user_sampler, nullptr);
    r.user_sampler = sampler;
    r.filter_mode = index;
    r.anisotropy = anisotropy;
    r.lod_bias = bias;
    // Descriptors hold the sampler they were written with, so each live slot that uses the user
    // sampler is written again, in the sets of both frame slots. Skipping one set would leave it
    // naming the destroyed sampler on every second frame.
    for (uint32_t i = 0; i < r.slots.size(); ++i) {
        const TextureSlot& slot = r.slots[i];
        if (slot.lifetime == kSlotFree || !slot.owns_image || !slot.image.view ||
            slot.sampler != kSamplerUser)
            continue;
        for (const FrameSlot& f : r.frames) write_texture_slot(ctx, f.sets, i, sampler, slot.image.view);
    }
    return zcore::ok();
}

// Steps 1 to 13: every setting the frame depends on, before anything is recorded.
zcore::Result<void> reconcile_settings(Renderer& r, const FrameDesc& desc) {
    // The steps compare each setting with the renderer's copy and only release the targets on a
    // change. The single creation at the end then serves all of them, so changing render scale and
    // bloom together builds the targets once.
    const RenderSettings& s = desc.settings;
    DeviceContext& ctx = *r.ctx;
    bool vsync = s.vsync != 0;
    // A windowed renderer whose swapchain failed to build has none until a rebuild succeeds.
    if (ctx.swapchain_fns && (!r.swapchain || r.swapchain_dirty || r.swapchain->vsync != vsync)) {
        ++r.counters.swapchain_builds;
        ZRENDER_TRY(targets_create_swapchain(r, vsync));
    }
    ZRENDER_TRY(reconcile_pipelines(r, s));

    float scale = render_scale_clamp(s.render_scale);
    // render_scale_clamp runs before the comparison, so the stored value is the clamped one and an
    // out-of-range setting does not count as a change each frame.
    if (scale != r.render_scale) {
        r.render_scale = scale;
        device_idle(r);
        release_targets_counted(r);
    }
    uint32_t ao = std::min(s.ao_level, 2u);
    if (ao != r.ao_level) {
        r.ao_level = ao;
        device_idle(r);
        release_targets_counted(r);
    }
    uint32_t portal = std::min(s.portal_quality, 2u);
    if (portal != r.portal_quality) {
        r.portal_quality = portal;
        device_idle(r);
        release_targets_counted(r);
    }
    ZRENDER_TRY(reconcile_bloom(r, s));

    // The shape comes from shadow_array_shape, which gives a 1 x 16 array even with shadows off,
    // so r.shadow_maps is created on the first frame in either case.
    auto [cubes, face] = shadow_array_shape(s);
    if (!r.shadow_maps || r.shadow_maps->cubes != cubes || r.shadow_maps->face_size != face) {
        ++r.counters.shadow_builds;
        ZRENDER_TRY(image_recreate(r, cubes, face));
    }
    bool blur_high = s.motion_blur_quality_high != 0;
    if (blur_high != r.motion_blur_quality_high) {
        r.motion_blur_quality_high = blur_high;
        device_idle(r);
        release_targets_counted(r);
    }
    ZRENDER_TRY(reconcile_sampler(r, s));

    // No wanted metric leaves the existing table alone. Switching emulation off and back on with
    // the same metric therefore does not rebuild it.
    if (auto metric =
            palette_lut_wanted_metric(s.softemu, s.softemu_metric, r.world && r.world->coloured_light)) {
        if (r.softemu_metric != *metric) {
            device_idle(r);
            ZRENDER_TRY(palette_lut_rebuild(r, *metric));
        }
    }

    // Level 1 is planar and level 2 is ray traced. Without ray queries level 2 falls back to
    // planar, so a setting of 2 gives one or the other but not both.
    uint32_t reflections = std::min(s.water_reflections, 2u);
    bool ray_traced = reflections == 2 && ctx.ray_queries;
    if (ray_traced && frame_has_3d_view(desc)) ZRENDER_TRY(rt_world_prepare(r));
    bool planar = reflections == 1 || (reflections == 2 && !ctx.ray_queries);
    bool portal_active = std::any_of(desc.portal_views.begin(), desc.portal_views.end(),
                                     [](const PortalView& p) { return p.kind == 1 && (p.flags & 1); });
    // Latched: this function sets the flag but does not clear it, so a portal going in and out of
    // use does not rebuild the targets each time.
    if (planar || portal_active) r.portals_used = true;

    // Existing targets are made again only when secondary views are needed and their destination
    // images are missing. Targets released by a step above, or not made yet, are created whenever
    // there is a swapchain or a non-zero size.
    if (r.targets) {
        bool needed = r.portals_used || (r.world && !r.world->destinations.empty());
        if (needed && r.targets->destinations.empty()) {
            ++r.counters.target_builds;
            ZRENDER_TRY(targets_create_offscreen(r));
        }
    } else if (r.swapchain || r.width != 0) {
        ++r.counters.target_builds;
        ZRENDER_TRY(targets_create_offscreen(r));
    }
    return zcore::ok();
}

// Step 15: the resolved depth that ambient occlusion reads under MSAA.
zcore::Result<void> ao_resolved_depth(Renderer& r, const FrameDesc& desc) {
    // Needs the targets, so it runs after reconcile_settings. The negated comparison also treats a
    // NaN strength as off. The image is kept in r.targets, so it is made once per set of targets
    // and again after a release.
    if (!(desc.settings.ao_strength > 0.0f) || !frame_has_3d_view(desc) || r.samples <= 1 || !r.targets ||
        r.targets->ao_resolved_depth)
        return zcore::ok();
    device_idle(r);
    ImageDesc image;
    image.width = r.targets->render_width;
    image.height = r.targets->render_height;
    image.format = VK_FORMAT_R32G32_SFLOAT;
    image.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    auto made = slot_alloc_image(r, image, kSamplerNearestClamp);
    if (!made) return std::move(made).take_error();
    TargetImage target;
    target.image = made->first;
    target.slot = made->second;
    r.targets->ao_resolved_depth = target;
    return zcore::ok();
}

// A read-back the frame recorded but never submitted holds no picture: it goes with the frame's buffers,
// so that a later take reports no capture instead of handing out an unfilled buffer.
void drop_unsubmitted_capture(Renderer& r, std::vector<GpuBuffer>& retired) {
    // A capture marked ready belongs to a frame that was submitted and stays for the host to take.
    if (!r.capture || r.capture->ready) return;
    retired.push_back(r.capture->buffer);
    r.capture.reset();
}

// Pending same-size texture updates, recorded before any pass; their staging buffers retire with the frame.
void record_texture_updates(Renderer& r, VkCommandBuffer cmd, std::vector<GpuBuffer>& retired) {
    // An update without a staging buffer is recorded too, with a null buffer and the flag telling
    // upload_record_image_copy so. Staging buffers move to the retired list because the copy reads
    // them only when the GPU runs the commands.
    for (PendingTextureUpdate& u : r.pending_updates) {
        upload_record_image_copy(r.ctx->fns, cmd, u.image, u.width, u.height, u.rows, u.staging.has_value(),
                                 u.staging ? u.staging->buffer : VK_NULL_HANDLE);
        if (u.staging) retired.push_back(*u.staging);
    }
    r.pending_updates.clear();
}

// The liquid effects run before the views, so every view's uniform block sees this frame's ripples.
void frame_water(Renderer& r, const FrameDesc& desc) {
    const RenderSettings& s = desc.settings;
    // With both effects off the simulation is reset and the drops cleared, so switching them on
    // later starts from still water.
    if (s.water_ripples_amount <= 0.0f && !s.water_splash) {
        water_reset(r.water);
        r.water_drops.clear();
        return;
    }
    bool first_3d = desc.views.empty() ? desc.default_view.kind != -1 : desc.views[0].kind != -1;
    if (!r.world || !first_3d) return;
    const RenderWorld& world = *r.world;
    WaterFrameInputs in;
    in.time = desc.time;
    in.entities = desc.entities;
    // An entity's model number can lie beyond the model table; such an entity counts as not a mesh
    // instead of reading past the end.
    in.is_mesh = [&r](uint32_t model) {
        return model < r.models.size() && r.models[model].kind == ModelKind::Mesh;
    };
    in.view_state = desc.water_view_state;
    in.eye = desc.views.empty() ? desc.default_view.origin : desc.views[0].origin;
    in.sources = desc.water_sources;
    in.ripples_on = s.water_ripples_amount > 0.0f;
    in.splash_on = s.water_splash != 0;
    in.high_quality = s.water_quality_high != 0;
    r.water_drops = water_frame(
        r.water, [&world](const std::array<float, 3>& p) { return world_liquid_level(world, p); }, in);
}

// Must run after the slot's fence wait: it rewinds the arena to just behind the fixed regions and
// writes into memory that the slot's previous frame may have been reading.
void frame_setup(Renderer& r, const FrameDesc& desc, FrameSlot& slot) {
    const RenderSettings& s = desc.settings;
    r.arena_offset = kArenaFixedBytes;
    r.stats = FrameStatistics{};
    if (r.world) {
        // NaN becomes opaque, and it has to be caught first because std::clamp would pass it
        // through. A liquid without its own translucency setting takes the water's alpha: water
        // 0.5 and lava_translucent off give lava 0.5.
        auto alpha = [](float a) { return std::isnan(a) ? 1.0f : std::clamp(a, 0.0f, 1.0f); };
        float water = alpha(s.water_alpha);
        float lava = s.lava_translucent ? alpha(s.lava_alpha) : water;
        float slime = s.slime_translucent ? alpha(s.slime_alpha) : water;
        float tele = s.tele_translucent ? alpha(s.tele_alpha) : water;
        RenderWorld& w = *r.world;
        // With the check on, a map that has visibility data but does not mark water (bit 0) as
        // safe gets opaque water, because its visibility leaves out what lies across the surface.
        if (s.liquid_vis_check && !w.visibility.empty() && !(w.liquid_vis_safe & 1)) water = 1.0f;
        world_set_novis(w, liquids_need_novis(w.liquid_vis_safe, water, lava, slime, tele));
        r.liquid_alphas = {water, lava, slime, tele};
    }
    // Styles the host left out are set to 256, so none keeps its value from an earlier frame.
    for (uint32_t i = 0; i < r.light_styles.size(); ++i)
        r.light_styles[i] = i < desc.light_styles.size() ? desc.light_styles[i] : 256;

    // Motion blur: this frame's transforms go into the spare map, which becomes the previous one.
    auto& current = r.motion_maps[1 - r.motion_previous];
    // Cleared even with blur off, so switching blur on later finds no old positions. Key 0 is
    // skipped below because such entities cannot be told apart from one frame to the next.
    current.clear();
    bool first_3d = !desc.views.empty() ? desc.views[0].kind != -1 : desc.default_view.kind != -1;
    if (first_3d && s.motion_blur_amount > 0.0f) {
        for (const RenderEntity& e : desc.entities) {
            if (e.key == 0 || e.exclusion[0] || e.exclusion[1] || e.exclusion[2]) continue;
            // An entity r_visibility hides is not drawn, so it has no transform to blur from when shown.
            if (hidden_key_set_contains(r.visibility, e.key)) continue;
            current[e.key] = EntityTransform{e.origin, e.angles};
        }
    }

    // extra_words: appended behind the fixed regions when it fits.
    r.extra_words_offset.reset();
    // Widened to 64 bits before multiplying, so a huge word count cannot wrap and pass the size
    // test. Words that do not fit are dropped whole and the offset stays empty.
    uint64_t bytes = uint64_t{desc.extra_words.size()} * 4;
    if (!desc.extra_words.empty() && r.arena_offset + bytes <= slot.arena.size &&
        slot.arena.allocation.mapped) {
        std::memcpy(slot.arena.allocation.mapped + r.arena_offset, desc.extra_words.data(), bytes);
        r.extra_words_offset = r.arena_offset;
        r.arena_offset += bytes;
    }
    lightmap_update_set_reset(r.lightmap_updates,
                              r.world ? static_cast<uint32_t>(r.world->lightmap_blocks.size()) : 0);
}

} // namespace

// Rounds the request up to a power of two, then caps it by the device: 3 becomes 4, and 16 on a
// device limited to 8 becomes 8. Values below 2 give 1. The limit at 2^31 is needed because
// bit_ceil is undefined when the result does not fit 32 bits.
uint32_t frame_sample_count(uint32_t msaa, uint32_t device_max, VkSampleCountFlags supported) {
    uint32_t samples = 1;
    if (msaa >= 2) samples = msaa > (1u << 31) ? (1u << 31) : std::bit_ceil(msaa);
    samples = std::max(std::min(samples, std::max(device_max, 1u)), 1u);
    return nearest_sample_count(samples, supported);
}

// Returns the number of cubes and the face size in texels. All three light settings must be on for
// a real array; qualities above 1 share the largest shape, 8 cubes of 512.
std::pair<uint32_t, uint32_t> shadow_array_shape(const RenderSettings& s) {
    if (s.realtime_dlights && s.realtime_dlight_shadows && s.dynamic_lights) {
        if (s.shadow_quality == 0) return {2, 256};
        if (s.shadow_quality == 1) return {4, 512};
        return {8, 512};
    }
    return {1, 16};
}

// Runs one frame: settings, fence wait, image acquire, CPU-side lists, recording, submission,
// present. The slot index advances only at the very end, so a frame that stops early is retried on
// the same slot.
zcore::Result<void> render_frame(Renderer& r, const FrameDesc& desc) {
    DeviceContext& ctx = *r.ctx;
    const DeviceFns& f = ctx.fns;
    ZRENDER_TRY(reconcile_settings(r, desc));
    // A zero size, as with a minimised window, has nothing to draw into. The check follows the
    // settings step because a swapchain rebuild there may change the size.
    if (r.width == 0 || r.height == 0) return zcore::ok();
    ZRENDER_TRY(ao_resolved_depth(r, desc));
    ZRENDER_TRY(shader_preset_input_ensure(r, desc.settings.shader_scale != 0));

    FrameSlot& slot = r.frames[r.frame_index];
    auto wait_start = std::chrono::steady_clock::now();
    ZRENDER_VK_TRY(f.vkWaitForFences(ctx.device, 1, &slot.fence, VK_TRUE, kNoTimeout));
    // The wait alone: the timing read-back below may wait for the whole device when its pool grows.
    r.fence_wait_ns = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - wait_start)
            .count());
    // The fence has signalled, so the GPU has finished the slot's last submission and the buffers
    // it named can go.
    for (GpuBuffer& b : slot.deferred_free) gpu_destroy_buffer(ctx, b);
    slot.deferred_free.clear();
    ZRENDER_TRY(timing_update(r, static_cast<uint32_t>(std::max<size_t>(desc.views.size(), 1))));

    std::optional<uint32_t> image_index;
    // Without a swapchain, or with presentation suppressed, image_index stays empty, and the
    // submission below then uses no semaphores and presents nothing.
    if (!r.present_suppressed && r.swapchain) {
        uint32_t index = 0;
        VkResult acquired = ctx.swapchain_fns->vkAcquireNextImageKHR(
            ctx.device, r.swapchain->swapchain, kNoTimeout, slot.image_available, VK_NULL_HANDLE, &index);
        // An out-of-date acquire does not signal the semaphore, so a plain return is enough here.
        // A suboptimal one does signal it and yields a usable image, so that frame goes on.
        if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
            r.swapchain_dirty = true;
            ++r.counters.frames_dropped;
            return zcore::ok();
        }
        if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) return vk_error(acquired);
        if (index >= r.swapchain->images.size()) return zcore::Error{"vulkan: acquired image out of range"};
        image_index = index;
    }

    // From here on a failure must not leave the acquire's semaphore signalled for the next acquire.
    std::vector<GpuBuffer> retired;
    // The empty submission waits on the acquire's semaphore and so consumes its signal. The
    // capture is dropped before the loop because doing so adds its buffer to the retired list.
    auto fail = [&](zcore::Error error) -> zcore::Result<void> {
        if (image_index) {
            VkPipelineStageFlags stage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
            auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
            submit.waitSemaphoreCount = 1;
            submit.pWaitSemaphores = &slot.image_available;
            submit.pWaitDstStageMask = &stage;
            f.vkQueueSubmit(ctx.queue, 1, &submit, VK_NULL_HANDLE);
            r.swapchain_dirty = true; // the acquired image goes unpresented; a rebuild returns it
        }
        drop_unsubmitted_capture(r, retired);
        // Buffers this frame took over may still be named by commands already queued: they wait for the
        // slot's fence like those of a finished frame.
        for (GpuBuffer& b : retired) slot.deferred_free.push_back(b);
        return error;
    };

    frame_setup(r, desc, slot);
    frame_water(r, desc);
    auto views = frame_views(r, desc);
    if (!views) return fail(std::move(views).take_error());
    r.frame_lists = frame_draw_lists(r, desc, *views);
    const auto rt = rt_frame_prepare(r, r.frame_index, desc, desc.time,
                                     r.frame_lists.views.empty() ? std::span<const ModelInstance>{}
                                                                 : std::span(r.frame_lists.views[0].models));
    frame_motion_handover(r, desc);
    frame_output_choose(r, image_index, desc.settings.shader_scope == 1);

    VkCommandBuffer cmd = slot.cmd;
    VkResult res = f.vkResetCommandBuffer(cmd, 0);
    if (res != VK_SUCCESS) return fail(vk_error(res));
    auto begin = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    res = f.vkBeginCommandBuffer(cmd, &begin);
    if (res != VK_SUCCESS) return fail(vk_error(res));
    // The frame's queries are reset and its first timestamp written before anything else is recorded.
    record_frame_start(r, cmd, static_cast<uint32_t>(views->size()));
    record_texture_updates(r, cmd, retired);
    rt_frame_record(r, cmd, r.frame_index, rt);
    if (auto passes = record_passes(r, desc, *views, cmd); !passes)
        return fail(std::move(passes).take_error());
    if (auto out = record_ui_present(r, cmd, retired); !out) return fail(std::move(out).take_error());
    pass_timestamp_final(r, cmd, static_cast<uint32_t>(views->size()));
    timing_record_copy(r, cmd);
    res = f.vkEndCommandBuffer(cmd);
    if (res != VK_SUCCESS) return fail(vk_error(res));

    auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    // Only colour output waits for the image; work in earlier stages may start before the
    // presentation engine has released it.
    VkPipelineStageFlags wait_stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    if (image_index) {
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &slot.image_available;
        submit.pWaitDstStageMask = &wait_stage;
        submit.signalSemaphoreCount = 1;
        // Indexed by image and not by frame slot: the present holds this semaphore until that
        // image is acquired again, which need not match the two-slot cycle.
        submit.pSignalSemaphores = &r.swapchain->render_finished[*image_index];
    }
    // The fence is reset only now, so that no failure before the submission leaves it unsignalled.
    res = f.vkResetFences(ctx.device, 1, &slot.fence);
    if (res != VK_SUCCESS) return fail(vk_error(res));
    res = f.vkQueueSubmit(ctx.queue, 1, &submit, slot.fence);
    if (res != VK_SUCCESS) {
        // Nothing will signal the reset fence: a new, signalled one keeps the next wait finite.
        f.vkDeviceWaitIdle(ctx.device);
        f.vkDestroyFence(ctx.device, slot.fence, nullptr);
        slot.fence = VK_NULL_HANDLE;
        auto info = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        f.vkCreateFence(ctx.device, &info, nullptr, &slot.fence);
        // The acquired image and its semaphore are handed back as for any failure after the acquire.
        return fail(vk_error(res));
    }
    // The read-back copy this frame recorded will now run before anyone can take it.
    if (r.capture) r.capture->ready = true;
    if (image_index) {
        auto present = vk_struct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
        present.waitSemaphoreCount = 1;
        present.pWaitSemaphores = &r.swapchain->render_finished[*image_index];
        present.swapchainCount = 1;
        present.pSwapchains = &r.swapchain->swapchain;
        present.pImageIndices = &*image_index;
        VkResult presented = ctx.swapchain_fns->vkQueuePresentKHR(ctx.queue, &present);
        // The frame itself is done, so this is not an error; the dirty flag makes the next
        // reconcile_settings rebuild the swapchain.
        if (presented == VK_SUBOPTIMAL_KHR || presented == VK_ERROR_OUT_OF_DATE_KHR) {
            r.swapchain_dirty = true;
        } else if (presented != VK_SUCCESS) {
            // The submission succeeded and has used the acquire's semaphore, so fail must not be
            // called here, as it would wait on it a second time. The buffers still wait for the
            // slot's fence.
            for (GpuBuffer& b : retired) slot.deferred_free.push_back(b);
            return vk_error(presented);
        }
    }
    for (GpuBuffer& b : retired) slot.deferred_free.push_back(b);
    r.frame_index = 1 - r.frame_index;
    ++r.frame_counter;
    return zcore::ok();
}

} // namespace zrender
