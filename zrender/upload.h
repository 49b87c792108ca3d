// Staging uploads: one-time command buffers that copy host data into device-local buffers and images.
//
//   UploadBatch                    a recording command buffer and the staging buffers its copies read
//   upload_begin(ctx)              opens a batch on the upload command pool
//   upload_buffer_data(...)        a staged copy into a buffer; nothing for an empty slice
//   upload_image_regions(...)      the per-level copy regions of a tightly packed mip chain
//   upload_image_data(...)         every mip level of an image, ending in SHADER_READ_ONLY_OPTIMAL
//   upload_submit_wait(ctx, batch) submits, waits, releases the command buffer and the staging buffers
//   upload_record_image_copy(...)  a texture update recorded into another command buffer
//   upload_image_barrier(...)      the one image barrier shape all of these use
#pragma once

#include "zcore/result.h"
#include "zrender/gpu_memory.h"
#include "zrender/vk_device.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zrender {

// Owns its command buffer and staging buffers until submitted; a batch dropped unsubmitted (after a
// recording error) releases both without running.
class UploadBatch {
public:
    UploadBatch() = default;
    UploadBatch(DeviceContext& ctx, VkCommandBuffer cmd) : cmd(cmd), ctx_(&ctx) {}
    UploadBatch(UploadBatch&& other) noexcept;
    UploadBatch& operator=(UploadBatch&& other) noexcept;
    ~UploadBatch();

    VkCommandBuffer cmd = VK_NULL_HANDLE;
    std::vector<GpuBuffer> staging;

    void release();

private:
    DeviceContext* ctx_ = nullptr;
};

zcore::Result<UploadBatch> upload_begin(DeviceContext& ctx);
zcore::Result<void> upload_buffer_data(DeviceContext& ctx, UploadBatch& batch, VkBuffer dst,
                                       uint64_t dst_offset, std::span<const uint8_t> bytes);
std::vector<VkBufferImageCopy> upload_image_regions(uint32_t width, uint32_t height,
                                                    std::span<const uint64_t> level_sizes);
zcore::Result<void> upload_image_data(DeviceContext& ctx, UploadBatch& batch, const GpuImage& image,
                                      std::span<const std::span<const uint8_t>> levels);
zcore::Result<void> upload_submit_wait(DeviceContext& ctx, UploadBatch batch);
void upload_record_image_copy(const DeviceFns& fns, VkCommandBuffer cmd, VkImage image, uint32_t width,
                              uint32_t height, uint32_t rows, bool has_data, VkBuffer staging);
void upload_image_barrier(const DeviceContext& ctx, VkCommandBuffer cmd, VkImage image, VkImageLayout from,
                          VkImageLayout to, const VkImageSubresourceRange& range);
void upload_image_barrier(const DeviceFns& fns, VkCommandBuffer cmd, VkImage image, VkImageLayout from,
                          VkImageLayout to, const VkImageSubresourceRange& range);

} // namespace zrender
