/*
 * Creates and releases Vulkan buffers and images whose memory comes from the allocator held in the
 * DeviceContext. Creation runs in a fixed order: make the object, ask for its memory requirements,
 * allocate, bind and, for images, add a view; a failure part-way releases what was made before the
 * error is returned. The destroy functions serve both as that rollback and as the caller's
 * release. create_cleared_array_image builds on this path and fills its image through an upload
 * batch, while the budget functions only read memory figures.
 */
#include "zrender/gpu_memory.h"

#include "zrender/check.h"
#include "zrender/upload.h"

#include <algorithm>

namespace zrender {

zcore::Result<GpuBuffer> gpu_create_buffer(DeviceContext& ctx, uint64_t size, VkBufferUsageFlags usage,
                                           MemoryLocation location) {
    GpuBuffer out;
    // Vulkan does not accept a buffer of size zero, so a request for 0 or 4 bytes becomes 16;
    // out.size reports the raised size, not the requested one.
    out.size = std::max(size, kMinBufferSize);
    auto info = vk_struct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = out.size;
    info.usage = usage | (ctx.ray_queries ? VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT : 0);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ZRENDER_VK_TRY(ctx.fns.vkCreateBuffer(ctx.device, &info, nullptr, &out.buffer));
    VkMemoryRequirements req;
    ctx.fns.vkGetBufferMemoryRequirements(ctx.device, out.buffer, &req);
    auto allocation = gpu_alloc(ctx.allocator, ctx.alloc_device(), req, memory_location_flags(location), 1);
    if (!allocation) {
        // Only the bare buffer exists here and out.allocation is still empty, so the handle is
        // destroyed directly.
        ctx.fns.vkDestroyBuffer(ctx.device, out.buffer, nullptr);
        return std::move(allocation).take_error();
    }
    out.allocation = *allocation;
    VkResult r =
        ctx.fns.vkBindBufferMemory(ctx.device, out.buffer, out.allocation.memory, out.allocation.offset);
    if (r != VK_SUCCESS) {
        gpu_destroy_buffer(ctx, out);
        return vk_error(r);
    }
    return out;
}

VkImageViewType image_view_type_for(uint32_t layers, VkImageUsageFlags usage) {
    // A single-layer sampled image gets a plain 2D view, but a single-layer storage image gets a
    // one-layer array view, so the shader's declaration has to match.
    return layers >= 2 || (usage & VK_IMAGE_USAGE_STORAGE_BIT) ? VK_IMAGE_VIEW_TYPE_2D_ARRAY
                                                               : VK_IMAGE_VIEW_TYPE_2D;
}

zcore::Result<GpuImage> gpu_create_image(DeviceContext& ctx, const ImageDesc& desc) {
    GpuImage out;
    out.width = desc.width;
    out.height = desc.height;
    out.layers = desc.layers;
    out.levels = desc.levels;
    auto info = vk_struct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = desc.format;
    info.extent = {desc.width, desc.height, 1};
    info.mipLevels = desc.levels;
    info.arrayLayers = desc.layers;
    // The flag bits equal the sample counts, so 4 casts to VK_SAMPLE_COUNT_4_BIT, and 0 is read as
    // 1. Other counts must be powers of two.
    info.samples = static_cast<VkSampleCountFlagBits>(std::max(desc.samples, 1u));
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = desc.usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    ZRENDER_VK_TRY(ctx.fns.vkCreateImage(ctx.device, &info, nullptr, &out.image));
    VkMemoryRequirements req;
    ctx.fns.vkGetImageMemoryRequirements(ctx.device, out.image, &req);
    auto allocation =
        gpu_alloc(ctx.allocator, ctx.alloc_device(), req, memory_location_flags(MemoryLocation::GpuOnly), 0);
    if (!allocation) {
        ctx.fns.vkDestroyImage(ctx.device, out.image, nullptr);
        return std::move(allocation).take_error();
    }
    out.allocation = *allocation;
    VkResult r =
        ctx.fns.vkBindImageMemory(ctx.device, out.image, out.allocation.memory, out.allocation.offset);
    if (r != VK_SUCCESS) {
        // out.view is still null at this point; the destroy function skips null handles.
        gpu_destroy_image(ctx, out);
        return vk_error(r);
    }
    // This must follow the bind, because Vulkan allows a view only on an image that already has
    // memory.
    auto view = vk_struct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = out.image;
    view.viewType = image_view_type_for(desc.layers, desc.usage);
    view.format = desc.format;
    view.subresourceRange = {desc.aspect, 0, desc.levels, 0, desc.layers};
    r = ctx.fns.vkCreateImageView(ctx.device, &view, nullptr, &out.view);
    if (r != VK_SUCCESS) {
        gpu_destroy_image(ctx, out);
        return vk_error(r);
    }
    return out;
}

// The GPU must be done with the buffer. The handle goes before its range returns to the allocator,
// and the reset keeps a repeated call from destroying a stale handle.
void gpu_destroy_buffer(DeviceContext& ctx, GpuBuffer& buffer) {
    if (buffer.buffer) ctx.fns.vkDestroyBuffer(ctx.device, buffer.buffer, nullptr);
    gpu_alloc_free(ctx.allocator, buffer.allocation);
    buffer = GpuBuffer{};
}

void gpu_destroy_image(DeviceContext& ctx, GpuImage& image) {
    if (image.view) ctx.fns.vkDestroyImageView(ctx.device, image.view, nullptr);
    if (image.image) ctx.fns.vkDestroyImage(ctx.device, image.image, nullptr);
    gpu_alloc_free(ctx.allocator, image.allocation);
    image = GpuImage{};
}

zcore::Result<GpuImage> create_cleared_array_image(DeviceContext& ctx, uint32_t size, uint32_t layers) {
    ImageDesc desc;
    desc.width = size;
    desc.height = size;
    desc.layers = layers;
    desc.format = VK_FORMAT_R16G16B16A16_SFLOAT;
    desc.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                 VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    auto image = gpu_create_image(ctx, desc);
    if (!image) return image;
    auto batch = upload_begin(ctx);
    if (!batch) {
        gpu_destroy_image(ctx, *image);
        return std::move(batch).take_error();
    }
    VkCommandBuffer cmd = batch->cmd;
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, layers};
    // Starting from UNDEFINED lets the driver drop the old contents, which the clear overwrites
    // anyway.
    upload_image_barrier(ctx, cmd, image->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, range);
    VkClearColorValue clear{};
    clear.float32[3] = 1.0f;
    ctx.fns.vkCmdClearColorImage(cmd, image->image, VK_IMAGE_LAYOUT_GENERAL, &clear, 1, &range);
    // The layout stays GENERAL; this barrier is there to order the clear before later use of the
    // image.
    upload_image_barrier(ctx, cmd, image->image, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL, range);
    auto submitted = upload_submit_wait(ctx, std::move(*batch));
    if (!submitted) {
        gpu_destroy_image(ctx, *image);
        return std::move(submitted).take_error();
    }
    return image;
}

std::pair<uint64_t, uint64_t> memory_budget_sum(const VkPhysicalDeviceMemoryProperties& props,
                                                const VkPhysicalDeviceMemoryBudgetPropertiesEXT& budget) {
    uint64_t used = 0, total = 0;
    // The heap arrays hold VK_MAX_MEMORY_HEAPS entries, so a larger count must not drive the loop.
    uint32_t heaps = std::min<uint32_t>(props.memoryHeapCount, VK_MAX_MEMORY_HEAPS);
    for (uint32_t i = 0; i < heaps; ++i) {
        if (!(props.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)) continue;
        // With no device-local heap both sums stay 0, so a caller that divides by the total must
        // check it.
        used += budget.heapUsage[i];
        total += budget.heapBudget[i];
    }
    return {used, total};
}

std::optional<std::pair<uint64_t, uint64_t>> gpu_memory_budget(const DeviceContext& ctx) {
    if (!ctx.memory_budget) return std::nullopt;
    auto budget = vk_struct<VkPhysicalDeviceMemoryBudgetPropertiesEXT>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT);
    auto props =
        vk_struct<VkPhysicalDeviceMemoryProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2);
    // Chaining the budget struct lets one query fill both; without the extension it would stay
    // unfilled, hence the early nullopt.
    props.pNext = &budget;
    ctx.instance_fns.vkGetPhysicalDeviceMemoryProperties2(ctx.physical, &props);
    return memory_budget_sum(props.memoryProperties, budget);
}

} // namespace zrender
