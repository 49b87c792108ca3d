/*
 * Copies host bytes to the GPU through staging buffers that the CPU writes directly. A batch is
 * opened with upload_begin, filled by the buffer and image functions, then handed to
 * upload_submit_wait, which blocks until the GPU has finished. Recording only notes the copies, so
 * each staging buffer is kept in the batch until they have run. upload_record_image_copy stands
 * apart: it records into the caller's command buffer from the caller's staging buffer, and leaves
 * submission and lifetime to the caller.
 */
#include "zrender/upload.h"

#include "zrender/check.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zrender {

// Leaves the source without a context, which is the mark of a batch that owns nothing, so its
// destructor frees nothing.
UploadBatch::UploadBatch(UploadBatch&& other) noexcept
    : cmd(other.cmd), staging(std::move(other.staging)), ctx_(other.ctx_) {
    other.cmd = VK_NULL_HANDLE;
    other.staging.clear();
    other.ctx_ = nullptr;
}

UploadBatch& UploadBatch::operator=(UploadBatch&& other) noexcept {
    // Without the self-check, release() would destroy the very buffers about to be taken over.
    if (this != &other) {
        release();
        cmd = other.cmd;
        staging = std::move(other.staging);
        ctx_ = other.ctx_;
        other.cmd = VK_NULL_HANDLE;
        other.staging.clear();
        other.ctx_ = nullptr;
    }
    return *this;
}

UploadBatch::~UploadBatch() {
    release();
}

// Does nothing once the context is cleared, so the explicit call in upload_submit_wait and the
// destructor after it do not free twice. The GPU must not be executing the command buffer or
// reading the staging buffers at this point.
void UploadBatch::release() {
    if (!ctx_) return;
    for (GpuBuffer& b : staging) gpu_destroy_buffer(*ctx_, b);
    staging.clear();
    if (cmd) ctx_->fns.vkFreeCommandBuffers(ctx_->device, ctx_->upload_pool, 1, &cmd);
    cmd = VK_NULL_HANDLE;
    ctx_ = nullptr;
}

// One wide barrier serves every transition here: all earlier commands finish and their writes
// become visible before any later command starts. That costs some parallelism but spares choosing
// stages per layout. An old layout of UNDEFINED lets the driver discard the image's contents.
void upload_image_barrier(const DeviceFns& fns, VkCommandBuffer cmd, VkImage image, VkImageLayout from,
                          VkImageLayout to, const VkImageSubresourceRange& range) {
    auto barrier = vk_struct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // Ignored on both sides: the image stays with its queue family and no ownership transfer takes
    // place.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = range;
    fns.vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
                             0, nullptr, 0, nullptr, 1, &barrier);
}

void upload_image_barrier(const DeviceContext& ctx, VkCommandBuffer cmd, VkImage image, VkImageLayout from,
                          VkImageLayout to, const VkImageSubresourceRange& range) {
    upload_image_barrier(ctx.fns, cmd, image, from, to, range);
}

zcore::Result<UploadBatch> upload_begin(DeviceContext& ctx) {
    auto info = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    info.commandPool = ctx.upload_pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(ctx.fns.vkAllocateCommandBuffers(ctx.device, &info, &cmd));
    // The batch takes the command buffer before recording begins, so if the begin call fails,
    // leaving the function frees it.
    UploadBatch batch(ctx, cmd);
    auto begin = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ZRENDER_VK_TRY(ctx.fns.vkBeginCommandBuffer(cmd, &begin));
    return batch;
}

namespace {

zcore::Result<GpuBuffer> staging_buffer(DeviceContext& ctx, uint64_t size) {
    return gpu_create_buffer(ctx, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, MemoryLocation::CpuToGpu);
}

} // namespace

// `dst` must have been created as a transfer destination and hold `dst_offset` plus the size of
// `bytes`. The bytes are copied to staging at once, so the caller may drop them on return, while
// `dst` has to live until the batch has run.
zcore::Result<void> upload_buffer_data(DeviceContext& ctx, UploadBatch& batch, VkBuffer dst,
                                       uint64_t dst_offset, std::span<const uint8_t> bytes) {
    // Vulkan does not allow a copy region of size zero.
    if (bytes.empty()) return zcore::ok();
    auto staging = staging_buffer(ctx, bytes.size());
    if (!staging) return std::move(staging).take_error();
    std::memcpy(staging->allocation.mapped, bytes.data(), bytes.size());
    VkBufferCopy region{0, dst_offset, bytes.size()};
    ctx.fns.vkCmdCopyBuffer(batch.cmd, staging->buffer, dst, 1, &region);
    // The recorded copy reads this buffer only when the batch executes, so the batch has to keep
    // it until then.
    batch.staging.push_back(*staging);
    return zcore::ok();
}

// Each level starts where the one before it ended. An 8x4 image with level sizes 128, 32, 8 and 4
// gets offsets 0, 128, 160 and 168 and extents 8x4, 4x2, 2x1 and 1x1.
std::vector<VkBufferImageCopy> upload_image_regions(uint32_t width, uint32_t height,
                                                    std::span<const uint64_t> level_sizes) {
    std::vector<VkBufferImageCopy> regions;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < level_sizes.size(); ++i) {
        VkBufferImageCopy r{};
        r.bufferOffset = offset;
        r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1};
        // Shifting a 32-bit value by 32 or more is undefined, hence the cap at 31; the extents
        // stay at 1 once the shift has used them up.
        uint32_t shift = std::min<uint32_t>(i, 31);
        r.imageExtent = {std::max(width >> shift, 1u), std::max(height >> shift, 1u), 1};
        regions.push_back(r);
        offset += level_sizes[i];
    }
    return regions;
}

// Replaces the contents of the whole image. All sizes are checked before anything is allocated or
// recorded, so a rejected image leaves the batch as it was and still usable.
zcore::Result<void> upload_image_data(DeviceContext& ctx, UploadBatch& batch, const GpuImage& image,
                                      std::span<const std::span<const uint8_t>> levels) {
    // A level shorter than its extent would make the copy read past the staging buffer.
    if (levels.size() > image.levels) return zcore::Error{"image data has more levels than the image"};
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (uint32_t i = 0; i < levels.size(); ++i) {
        // Widened to 64 bits so that w * h * 4 cannot wrap for large extents. Four bytes a texel
        // are assumed: a 4x4 level needs 64. A longer level is accepted, and its extra bytes are
        // stepped over by the next level's offset.
        uint64_t w = std::max(image.width >> std::min(i, 31u), 1u);
        uint64_t h = std::max(image.height >> std::min(i, 31u), 1u);
        if (levels[i].size() < w * h * 4) return zcore::Error{"image data shorter than the image"};
        sizes.push_back(levels[i].size());
        total += levels[i].size();
    }
    auto staging = staging_buffer(ctx, total);
    if (!staging) return std::move(staging).take_error();
    uint8_t* out = staging->allocation.mapped;
    for (const auto& level : levels) {
        if (!level.empty()) std::memcpy(out, level.data(), level.size());
        out += level.size();
    }
    auto regions = upload_image_regions(image.width, image.height, sizes);
    // Covers every level and layer, not just those with data, so the whole image ends in one
    // layout. Levels given no data have undefined contents.
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0,
                                  VK_REMAINING_ARRAY_LAYERS};
    upload_image_barrier(ctx, batch.cmd, image.image, VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range);
    // Vulkan requires at least one region in the copy call.
    if (!regions.empty()) {
        ctx.fns.vkCmdCopyBufferToImage(batch.cmd, staging->buffer, image.image,
                                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                       static_cast<uint32_t>(regions.size()), regions.data());
    }
    upload_image_barrier(ctx, batch.cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, range);
    batch.staging.push_back(*staging);
    return zcore::ok();
}

// Takes the batch by value, so the caller moves it in and cannot use it again. An early return on
// an error still frees everything through the batch's destructor.
zcore::Result<void> upload_submit_wait(DeviceContext& ctx, UploadBatch batch) {
    ZRENDER_VK_TRY(ctx.fns.vkEndCommandBuffer(batch.cmd));
    auto fence_info = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    VkFence fence = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(ctx.fns.vkCreateFence(ctx.device, &fence_info, nullptr, &fence));
    auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &batch.cmd;
    // The wait has no time limit, so success means the copies are complete and the staging buffers
    // are no longer read. The error of either call is kept in `r` and returned only after the
    // cleanup.
    VkResult r = ctx.fns.vkQueueSubmit(ctx.queue, 1, &submit, fence);
    if (r == VK_SUCCESS)
        r = ctx.fns.vkWaitForFences(ctx.device, 1, &fence, VK_TRUE, std::numeric_limits<uint64_t>::max());
    else
        ctx.fns.vkDeviceWaitIdle(ctx.device);
    ctx.fns.vkDestroyFence(ctx.device, fence, nullptr);
    // A failed wait may leave the GPU reading the staging buffers; wait for the device before they go.
    if (r != VK_SUCCESS) ctx.fns.vkDeviceWaitIdle(ctx.device);
    batch.release();
    if (r != VK_SUCCESS) return vk_error(r);
    return zcore::ok();
}

// Rewrites level 0 of layer 0 from tightly packed rows at the start of `staging`. Record it
// outside a render pass, where clears and copies are not allowed, and keep `staging` alive until
// the command buffer has finished.
void upload_record_image_copy(const DeviceFns& fns, VkCommandBuffer cmd, VkImage image, uint32_t width,
                              uint32_t height, uint32_t rows, bool has_data, VkBuffer staging) {
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    upload_image_barrier(fns, cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         range);
    // With fewer rows than the image is high, everything is cleared to zero first. For 40 rows in
    // a height of 64, rows 0 to 39 then receive data and 40 to 63 stay zero.
    if (rows < height) {
        VkClearColorValue clear{};
        fns.vkCmdClearColorImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
        // The layout does not change; the barrier is there to order the clear before the copy.
        // Both write the same texels, and without it either could land last.
        upload_image_barrier(fns, cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range);
    }
    // Surplus rows are ignored, since a region reaching past the image would be invalid.
    uint32_t copied = std::min(rows, height);
    if (has_data && copied > 0) {
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {width, copied, 1};
        fns.vkCmdCopyBufferToImage(cmd, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    }
    upload_image_barrier(fns, cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, range);
}

} // namespace zrender
