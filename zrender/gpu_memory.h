// Buffers and images on sub-allocated memory, and the special images built from them.
//
//   GpuBuffer, GpuImage            a Vulkan object, its memory and (images) its default view
//   gpu_create_buffer(...)         at least 16 bytes; device-address usage added with ray queries
//   gpu_create_image(...)          2D, optimal tiling, left in layout UNDEFINED, with its default view
//   image_view_type_for(...)       2D_ARRAY for layered or storage images, else 2D
//   gpu_destroy_buffer / gpu_destroy_image    the owner's release: object, view, then memory
//   create_cleared_array_image(...)   an RGBA16F array cleared to (0, 0, 0, 1), left in layout GENERAL
//   gpu_memory_budget(ctx)         (used, budget) over the device-local heaps, with the budget extension
#pragma once

#include "zcore/result.h"
#include "zrender/gpu_alloc.h"
#include "zrender/vk_device.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace zrender {

struct GpuBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t size = 0;
    GpuAllocation allocation;
};

struct GpuImage {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    GpuAllocation allocation;
    uint32_t width = 0, height = 0, layers = 0, levels = 0;
};

zcore::Result<GpuBuffer> gpu_create_buffer(DeviceContext& ctx, uint64_t size, VkBufferUsageFlags usage,
                                           MemoryLocation location);

struct ImageDesc {
    uint32_t width = 1, height = 1, layers = 1, levels = 1;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    VkImageUsageFlags usage = 0;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    uint32_t samples = 1;
};

zcore::Result<GpuImage> gpu_create_image(DeviceContext& ctx, const ImageDesc& desc);
VkImageViewType image_view_type_for(uint32_t layers, VkImageUsageFlags usage);

void gpu_destroy_buffer(DeviceContext& ctx, GpuBuffer& buffer);
void gpu_destroy_image(DeviceContext& ctx, GpuImage& image);

zcore::Result<GpuImage> create_cleared_array_image(DeviceContext& ctx, uint32_t size, uint32_t layers);

std::optional<std::pair<uint64_t, uint64_t>> gpu_memory_budget(const DeviceContext& ctx);
// The sums of the budget query over the device-local heaps among the first 16.
std::pair<uint64_t, uint64_t> memory_budget_sum(const VkPhysicalDeviceMemoryProperties& props,
                                                const VkPhysicalDeviceMemoryBudgetPropertiesEXT& budget);

} // namespace zrender
