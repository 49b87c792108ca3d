/*
 * Builds a renderer for a window or for off-screen use, tears it down, and manages what both kinds
 * share: the texture slot table, the descriptor sets, the shadow map array and the capture of
 * finished frames. Each frame slot has its own descriptor sets, so a change to a texture or a
 * world buffer is written once per frame slot. Without a swapchain, or with presenting suppressed,
 * a capture comes from the read-back buffer of the targets; otherwise it has to be requested
 * before the frame is rendered. Resize requests are only recorded here.
 */
#include "zrender/renderer.h"

#include "zrender/check.h"
#include "zrender/descriptors.h"
#include "zrender/init.h"
#include "zrender/renderer_state.h"
#include "zrender/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zrender {

// An index other than kSamplerUser counts from one, so 1 picks fixed_samplers[0]; an index past
// the last sampler falls back to that same one.
VkSampler Renderer::sampler_for(SamplerIndex index) const {
    if (index == kSamplerUser) return user_sampler;
    if (index > fixed_samplers.size()) return fixed_samplers[0];
    return fixed_samplers[index - 1];
}

namespace {

// The handle test lets teardown run over a renderer that was only partly built.
void destroy_buffer(Renderer& r, GpuBuffer& b) {
    if (b.buffer) gpu_destroy_buffer(*r.ctx, b);
}

void destroy_image(Renderer& r, GpuImage& image) {
    if (image.image) gpu_destroy_image(*r.ctx, image);
}

void destroy_shadow_maps(Renderer& r) {
    if (!r.shadow_maps) return;
    // The layer views go before the image they look into, and the reset makes a second call do
    // nothing.
    for (VkImageView v : r.shadow_maps->layer_views) r.ctx->fns.vkDestroyImageView(r.ctx->device, v, nullptr);
    destroy_image(r, r.shadow_maps->image);
    r.shadow_maps.reset();
}

} // namespace

// Teardown, in the order that lets every object go before what it was made from.
Renderer::~Renderer() {
    if (!ctx || !ctx->device) return;
    Renderer& r = *this;
    DeviceContext& c = *ctx;
    // Submitted frames may still use the objects below, and Vulkan forbids destroying them until
    // that work is done.
    c.fns.vkDeviceWaitIdle(c.device);
    shader_preset_release(r);
    if (timing) {
        timing_read_queries(r, 0);
        timing_read_queries(r, 1);
        std::fputs(timing_final_report(*timing).c_str(), stderr);
        timing_destroy(c, timing);
    }
    if (flush_points.pool) c.fns.vkDestroyQueryPool(c.device, flush_points.pool, nullptr);
    world_unload(r);
    rt_state_destroy(r);
    targets_release(r);
    destroy_shadow_maps(r);
    if (capture) destroy_buffer(r, capture->buffer);
    capture.reset();
    if (swapchain) swapchain_destroy(c, *swapchain);
    swapchain.reset();
    for (TextureSlot& slot : slots) {
        // Slots from slot_alloc_view only borrow a view; the owner of that image destroys it.
        if (slot.owns_image) destroy_image(r, slot.image);
    }
    slots.clear();
    for (FrameSlot& f : frames) {
        if (f.fence) c.fns.vkDestroyFence(c.device, f.fence, nullptr);
        if (f.image_available) c.fns.vkDestroySemaphore(c.device, f.image_available, nullptr);
        destroy_buffer(r, f.arena);
        for (GpuBuffer& b : f.deferred_free) destroy_buffer(r, b);
        f = FrameSlot{};
    }
    for (PendingTextureUpdate& u : pending_updates) {
        if (u.staging) destroy_buffer(r, *u.staging);
    }
    pending_updates.clear();
    destroy_buffer(r, palette_buffer);
    destroy_buffer(r, placeholder);
    destroy_buffer(r, model_vertex_pool);
    destroy_image(r, lightmap_pages);
    for (VkSampler s : fixed_samplers) {
        if (s) c.fns.vkDestroySampler(c.device, s, nullptr);
    }
    if (compare_sampler) c.fns.vkDestroySampler(c.device, compare_sampler, nullptr);
    // The user sampler can be the same handle as the first fixed one, which the loop above has
    // already destroyed.
    if (user_sampler && user_sampler != fixed_samplers[0])
        c.fns.vkDestroySampler(c.device, user_sampler, nullptr);
    // Destroying the pool also frees the descriptor sets allocated from it, so they are not freed
    // one by one; the same holds for the command buffers of frame_pool.
    if (descriptor_pool) c.fns.vkDestroyDescriptorPool(c.device, descriptor_pool, nullptr);
    if (frame_pool) c.fns.vkDestroyCommandPool(c.device, frame_pool, nullptr);
    pipeline_set_destroy(pipelines, c);
    // The device context goes last: upload pool, memory blocks, device, surface, instance, loader.
}

void renderer_drop(Renderer* renderer) {
    std::unique_ptr<Renderer> owned(renderer);
}

zcore::Result<RendererPtr> renderer_new_headless(uint32_t width, uint32_t height,
                                                 std::span<const uint8_t, 768> palette) {
    auto ctx = vk_device_start({}, nullptr);
    if (!ctx) return std::move(ctx).take_error();
    auto r = renderer_init(std::move(*ctx), palette, std::max(width, 1u), std::max(height, 1u));
    if (!r) return r;
    ZRENDER_TRY(targets_create_offscreen(**r));
    return r;
}

zcore::Result<RendererPtr> renderer_new_windowed(RenderWindow& window,
                                                 std::span<const uint8_t, 768> palette) {
    // The extensions are asked for first because the instance has to be created with them, and the
    // surface can only be made from that instance.
    std::vector<std::string> extensions = window.window_instance_extensions_slot();
    auto ctx = vk_device_start(extensions, &window);
    if (!ctx) return std::move(ctx).take_error();
    auto [w, h] = window.window_drawable_size();
    auto r = renderer_init(std::move(*ctx), palette, std::max(w, 1u), std::max(h, 1u));
    if (!r) return r;
    ZRENDER_TRY(targets_create_swapchain(**r, true));
    return r;
}

void renderer_request_resize(Renderer& r, uint32_t width, uint32_t height) {
    if (width == r.width && height == r.height) return;
    // Only notes the request. r.width and r.height are left alone, so renderer_drawable_size still
    // gives the old size right after this call.
    r.size_source = {width, height};
    r.swapchain_dirty = true;
}

std::pair<uint32_t, uint32_t> renderer_drawable_size(const Renderer& r) {
    return {r.width, r.height};
}

std::string renderer_device_text(const Renderer& r) {
    if (!r.ctx) return {};
    if (r.ctx->driver_name.empty()) return r.ctx->device_name;
    return r.ctx->device_name + " (driver " + r.ctx->driver_name + ")";
}

uint32_t renderer_max_msaa_samples(const Renderer& r) {
    return r.ctx ? r.ctx->max_msaa_samples : 1;
}

void renderer_request_capture(Renderer& r) {
    // Without a presented image the call clears the flag, since renderer_take_capture then reads
    // the read-back buffer and needs no request.
    r.capture_requested = r.swapchain.has_value() && !r.present_suppressed;
}

void renderer_set_export_mode(Renderer& r, bool on) {
    if (!r.swapchain || r.export_mode == on) return;
    r.export_mode = on;
    // Suppression is valid only within export mode, so it is cleared on each change; callers turn
    // export mode on first and suppress presenting afterwards.
    r.present_suppressed = false;
    // The read-back target is made or released with the targets; a failure here leaves none, and the next
    // frame builds them again.
    if (r.targets) {
        if (!targets_create_offscreen(r)) targets_release(r);
    }
}

void renderer_set_present_suppressed(Renderer& r, bool on) {
    r.present_suppressed = on && r.swapchain && r.export_mode;
}

namespace {

bool is_bgra(VkFormat format) {
    return format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
}

void swap_red_blue(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

void opaque(std::vector<uint8_t>& pixels) {
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
}

} // namespace

zcore::Result<CapturedFrame> renderer_take_capture(Renderer& r) {
    DeviceContext& ctx = *r.ctx;
    // The pixels are read through mapped memory, so the GPU must have finished writing them.
    ZRENDER_VK_TRY(ctx.fns.vkDeviceWaitIdle(ctx.device));
    CapturedFrame out;
    if (r.swapchain && !r.present_suppressed) {
        // Taking the capture out of the renderer means it can be fetched once; another call needs
        // a new request and a new frame.
        std::optional<CaptureReadback> taken = std::move(r.capture);
        r.capture.reset();
        if (!taken || !taken->ready) {
            if (taken) gpu_destroy_buffer(ctx, taken->buffer);
            return zcore::Error{"no captured frame (call request_capture before render)"};
        }
        // Widening the first factor makes the product 64-bit, and the minimum then keeps the copy
        // inside the mapped buffer.
        uint64_t bytes = uint64_t{taken->width} * taken->height * 4;
        bytes = std::min(bytes, taken->buffer.size);
        out.width = taken->width;
        out.height = taken->height;
        out.pixels.assign(taken->buffer.allocation.mapped, taken->buffer.allocation.mapped + bytes);
        gpu_destroy_buffer(ctx, taken->buffer);
        if (is_bgra(r.swapchain->format)) swap_red_blue(out.pixels);
        opaque(out.pixels);
        return out;
    }
    if (!r.targets) return zcore::Error{"no targets"};
    if (!r.targets->readback_buffer) return zcore::Error{"not headless"};
    // The drawable size may have outgrown the buffer made with the targets; never read past its end.
    const GpuBuffer& buffer = *r.targets->readback_buffer;
    // A buffer made for 1280 by 720 holds 3686400 bytes; at 1920 by 1080 the copy would need
    // 8294400, so it is refused.
    if (uint64_t{r.width} * r.height * 4 > buffer.size)
        return zcore::Error{"capture larger than the read-back target"};
    uint64_t bytes = uint64_t{r.width} * r.height * 4;
    out.width = r.width;
    out.height = r.height;
    out.pixels.assign(buffer.allocation.mapped, buffer.allocation.mapped + bytes);
    if (is_bgra(r.target_format)) swap_red_blue(out.pixels);
    // A windowed renderer returns opaque pixels on both paths, while a headless one keeps the
    // alpha that was drawn.
    if (r.swapchain) opaque(out.pixels);
    return out;
}

// Records the upload into the caller's batch but does not submit it: the texture has no contents
// until the caller does. The slot entry is filled in only after the image and its upload were
// accepted, so an earlier error returns before these fields are touched.
zcore::Result<uint32_t> texture_slot_create(Renderer& r, UploadBatch& batch, uint32_t width, uint32_t height,
                                            std::span<const std::span<const uint8_t>> levels,
                                            SlotLifetime lifetime, SamplerIndex sampler) {
    DeviceContext& ctx = *r.ctx;
    // Sizes past the device limit would make an invalid image; the caller gets a plain error instead.
    uint32_t limit = std::min(ctx.properties.limits.maxImageDimension2D, 16384u);
    if (width > limit || height > limit) return zcore::Error{"texture too large"};
    auto slot = slot_table_take(r.slots);
    if (!slot) return slot;
    ImageDesc desc;
    desc.width = std::max(width, 1u);
    desc.height = std::max(height, 1u);
    desc.levels = std::max<uint32_t>(static_cast<uint32_t>(levels.size()), 1u);
    desc.usage = kTextureUsage;
    auto image = gpu_create_image(ctx, desc);
    if (!image) return std::move(image).take_error();
    auto uploaded = upload_image_data(ctx, batch, *image, levels);
    if (!uploaded) {
        gpu_destroy_image(ctx, *image);
        return std::move(uploaded).take_error();
    }
    // Every frame slot has its own sets; leaving one out would make the texture wrong in the
    // frames that use it.
    for (const FrameSlot& f : r.frames) {
        write_texture_slot(ctx, f.sets, *slot, r.sampler_for(sampler), image->view);
    }
    TextureSlot& entry = r.slots[*slot];
    entry.image = *image;
    entry.owns_image = true;
    entry.sampler = sampler;
    entry.lifetime = lifetime;
    return slot;
}

zcore::Result<TextureId> render_create_texture(Renderer& r, uint32_t width, uint32_t height,
                                               std::span<const uint8_t> rgba, SamplerIndex sampler) {
    DeviceContext& ctx = *r.ctx;
    // texture_slot_create writes into the descriptor sets of all frame slots, and the wait makes
    // sure that no submitted frame is using them.
    ctx.fns.vkDeviceWaitIdle(ctx.device);
    auto batch = upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();
    auto slot = texture_slot_create(r, *batch, width, height, std::span(&rgba, 1), kSlotPermanent, sampler);
    if (!slot) return std::move(slot).take_error();
    auto submitted = upload_submit_wait(ctx, std::move(*batch));
    if (!submitted) {
        // The slot's image may be half-filled; it goes back to the free list with the error.
        TextureSlot& entry = r.slots[*slot];
        gpu_destroy_image(ctx, entry.image);
        entry.lifetime = kSlotFree;
        return std::move(submitted).take_error();
    }
    r.textures.push_back({*slot, width, height});
    // The id is the index in r.textures, not the slot number, which may differ: the entry leads
    // from one to the other.
    return static_cast<TextureId>(r.textures.size() - 1);
}

// The view has to outlive its use in the slot, since the slot neither owns nor destroys it.
zcore::Result<uint32_t> slot_alloc_view(Renderer& r, VkImageView view, SamplerIndex sampler) {
    auto slot = slot_table_take(r.slots);
    if (!slot) return slot;
    TextureSlot& entry = r.slots[*slot];
    entry.image = GpuImage{};
    entry.owns_image = false; // the view belongs to whoever made it
    entry.sampler = sampler;
    entry.lifetime = kSlotPermanent;
    for (const FrameSlot& f : r.frames) {
        write_texture_slot(*r.ctx, f.sets, *slot, r.sampler_for(sampler), view);
    }
    return slot;
}

zcore::Result<std::pair<GpuImage, uint32_t>> slot_alloc_image(Renderer& r, const ImageDesc& desc,
                                                              SamplerIndex sampler) {
    // Check for a slot first so that a full table creates nothing.
    if (auto probe = slot_table_take(r.slots); !probe) return std::move(probe).take_error();
    ImageDesc single = desc;
    single.layers = 1;
    single.levels = 1;
    auto image = gpu_create_image(*r.ctx, single);
    if (!image) return std::move(image).take_error();
    auto slot = slot_alloc_view(r, image->view, sampler);
    if (!slot) {
        gpu_destroy_image(*r.ctx, *image);
        return std::move(slot).take_error();
    }
    // The caller gets the image to destroy: the slot was made from a view, so teardown passes it
    // over.
    return std::pair<GpuImage, uint32_t>{*image, *slot};
}

void renderer_set_charset(Renderer& r, TextureId texture) {
    r.charset = texture;
}

void descriptors_update(Renderer& r) {
    // Calls made before the lightmap image exists do nothing, because two bindings below need its
    // view.
    if (!r.lightmap_pages.image) return;
    DeviceContext& ctx = *r.ctx;
    // Without a world the placeholder stands in for every world buffer.
    VkDescriptorBufferInfo world{r.placeholder.buffer, 0, VK_WHOLE_SIZE};
    const RenderWorld* w = r.world.get();
    // Both counts are checked because of the fixed indices below: four culling buffers are shared,
    // then slot 0 uses 4 and 5 and slot 1 uses 6 and 7, which makes eight. Any other count falls
    // back to the placeholder throughout.
    bool loaded = w && w->buffers.size() == 5 && w->batches.buffers.size() == 8;
    auto info = [&](const GpuBuffer* b) {
        return b ? VkDescriptorBufferInfo{b->buffer, 0, VK_WHOLE_SIZE} : world;
    };
    // World buffers: vertices, light samples, direction samples, lightmap blocks, texture table; culling:
    // pairs, records, source indices, marks, then per slot the indirect and the output index buffers.
    const GpuBuffer* samples = loaded ? &w->buffers[1] : nullptr;
    const GpuBuffer* directions = loaded ? &w->buffers[2] : nullptr;
    const GpuBuffer* blocks = loaded ? &w->buffers[3] : nullptr;
    const GpuBuffer* table = loaded ? &w->buffers[4] : nullptr;
    for (uint32_t slot = 0; slot < kFrameSlots; ++slot) {
        const FrameSlot& f = r.frames[slot];
        VkDescriptorBufferInfo arena{f.arena.buffer, 0, VK_WHOLE_SIZE};
        // Binding order differs from buffer order: binding 3 takes the slot's output index buffer,
        // binding 5 the marks and binding 6 the slot's indirect buffer.
        const GpuBuffer* c = loaded ? w->batches.buffers.data() : nullptr;
        // The culling pass reads the lightmap blocks too, to leave off its list those that keep their texels.
        VkDescriptorBufferInfo cull[8] = {info(c ? &c[0] : nullptr),
                                          info(c ? &c[1] : nullptr),
                                          info(c ? &c[2] : nullptr),
                                          info(c ? &c[5 + 2 * slot] : nullptr),
                                          arena,
                                          info(c ? &c[3] : nullptr),
                                          info(c ? &c[4 + 2 * slot] : nullptr),
                                          info(blocks)};
        VkDescriptorBufferInfo world_table = info(table), world_samples = info(samples),
                               world_blocks = info(blocks), world_directions = info(directions);
        VkWriteDescriptorSet writes[20] = {};
        uint32_t n = 0;
        auto buffer_write = [&](VkDescriptorSet set, uint32_t binding, VkDescriptorType type,
                                const VkDescriptorBufferInfo* info) {
            writes[n++] = buffer_descriptor_write(set, binding, type, info);
        };
        for (uint32_t b = 0; b < 8; ++b)
            buffer_write(f.sets.cull, b, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &cull[b]);
        ctx.fns.vkUpdateDescriptorSets(ctx.device, n, writes, 0, nullptr);
        // The array is reused once the culling writes have gone out: 8 of them and up to 15 below
        // would not fit into 20 entries together.
        n = 0;

        VkDescriptorBufferInfo uniforms{f.arena.buffer, 0, kFrameUniformBytes};
        VkDescriptorBufferInfo pool{r.model_vertex_pool.buffer, 0, VK_WHOLE_SIZE};
        VkDescriptorBufferInfo palette{r.palette_buffer.buffer, 0, VK_WHOLE_SIZE};
        VkDescriptorBufferInfo lights{f.arena.buffer, kLightTableOffset, kLightTableBytes};
        VkDescriptorBufferInfo params{f.arena.buffer, kLightmapParamsOffset, kLightmapParamsBytes};
        // The same image is written as a storage image, which needs the general layout, and
        // sampled; both descriptors therefore name that layout.
        VkDescriptorImageInfo lightmap_sampled{r.fixed_samplers[2], r.lightmap_pages.view,
                                               VK_IMAGE_LAYOUT_GENERAL};
        VkDescriptorImageInfo lightmap_storage{VK_NULL_HANDLE, r.lightmap_pages.view,
                                               VK_IMAGE_LAYOUT_GENERAL};
        buffer_write(f.sets.frame, kBindingUniforms, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, &uniforms);
        buffer_write(f.sets.main, 2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &pool);
        // The image writes are filled in by hand, without the buffer helper. Vulkan reads
        // pImageInfo for this type and ignores a buffer pointer left from the culling writes.
        VkWriteDescriptorSet& lm = writes[n++];
        lm.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        lm.dstSet = f.sets.main;
        lm.dstBinding = 3;
        lm.descriptorCount = 1;
        lm.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        lm.pImageInfo = &lightmap_sampled;
        buffer_write(f.sets.main, 4, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &world_table);
        buffer_write(f.sets.main, kBindingPalette, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &palette);
        if (f.sets.post) {
            buffer_write(f.sets.post, kBindingPalette, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &palette);
            buffer_write(f.sets.post, kBindingArena, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &arena);
        }
        buffer_write(f.sets.main, kBindingArena, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &arena);
        buffer_write(f.sets.main, 10, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &lights);
        buffer_write(f.sets.lightmap, 0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &world_samples);
        buffer_write(f.sets.lightmap, 1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &world_blocks);
        buffer_write(f.sets.lightmap, 2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &params);
        buffer_write(f.sets.lightmap, 3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &arena);
        VkWriteDescriptorSet& storage = writes[n++];
        storage.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        storage.dstSet = f.sets.lightmap;
        storage.dstBinding = 4;
        storage.descriptorCount = 1;
        storage.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        storage.pImageInfo = &lightmap_storage;
        buffer_write(f.sets.lightmap, 5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, &world_directions);
        ctx.fns.vkUpdateDescriptorSets(ctx.device, n, writes, 0, nullptr);
    }
    rt_descriptors_write(r);
}

zcore::Result<void> image_recreate(Renderer& r, uint32_t cubes, uint32_t face_size) {
    DeviceContext& ctx = *r.ctx;
    // Submitted frames may still sample or draw into the old maps, so the device has to be idle
    // before they are destroyed.
    ZRENDER_VK_TRY(ctx.fns.vkDeviceWaitIdle(ctx.device));
    destroy_shadow_maps(r);
    ImageDesc desc;
    desc.width = desc.height = face_size;
    // Six faces per cube: 4 cubes give 24 layers, and face f of cube c is layer 6 * c + f, so
    // layer 13 is face 1 of cube 2.
    desc.layers = 6 * cubes;
    desc.format = VK_FORMAT_D16_UNORM;
    desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    desc.aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    auto image = gpu_create_image(ctx, desc);
    if (!image) return std::move(image).take_error();
    ShadowMapArray array;
    array.image = *image;
    array.cubes = cubes;
    array.face_size = face_size;
    // Stored before the views are made, so if one fails, destroy_shadow_maps still finds the image
    // and the views made so far.
    r.shadow_maps = std::move(array);
    for (uint32_t layer = 0; layer < desc.layers; ++layer) {
        auto view = vk_struct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = r.shadow_maps->image.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = desc.format;
        // Each view covers a single layer, so one cube face can be a depth attachment by itself;
        // sampling goes through the view of the whole image.
        view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, layer, 1};
        VkImageView handle = VK_NULL_HANDLE;
        ZRENDER_VK_TRY(ctx.fns.vkCreateImageView(ctx.device, &view, nullptr, &handle));
        r.shadow_maps->layer_views.push_back(handle);
    }
    // After a rebuild the sets still name the destroyed view until these writes replace it. The
    // layout given is the one the image must be in whenever a shader samples it.
    for (const FrameSlot& f : r.frames) {
        write_image_descriptor(ctx, f.sets.main, kBindingShadowMaps, 0, r.compare_sampler,
                               r.shadow_maps->image.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    return zcore::ok();
}

} // namespace zrender
