/*
 * Hands out pieces of large device memory blocks, so that most requests need no driver allocation
 * of their own. A request first picks a memory type, then tries the blocks filed under that type
 * and buffer flag, and gets a new block only when none has room. Each block's free ranges are the
 * shared state: taking splits them, giving back merges them, and both keep them sorted by offset.
 * An allocation remembers its block by index, so blocks stay in their list until the whole
 * allocator is released.
 */
#include "zrender/gpu_alloc.h"

#include "zrender/check.h"

#include <algorithm>

namespace zrender {

namespace {

// Works for any nonzero alignment, not just powers of two: 100 at 16 gives 115 / 16 * 16 = 112.
// Near the top of the range the sum wraps to a small value, which the caller detects.
uint64_t align_up(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

VkMemoryPropertyFlags memory_location_flags(MemoryLocation location) {
    return location == MemoryLocation::GpuOnly ? VkMemoryPropertyFlags{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT}
                                               : VkMemoryPropertyFlags{VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                                       VK_MEMORY_PROPERTY_HOST_COHERENT_BIT};
}

std::optional<uint32_t> memory_type_choose(const VkPhysicalDeviceMemoryProperties& props, uint32_t type_bits,
                                           VkMemoryPropertyFlags required) {
    // The cap also keeps the shift below 32. A type may have more flags than required and still
    // match.
    uint32_t count = std::min<uint32_t>(props.memoryTypeCount, VK_MAX_MEMORY_TYPES);
    for (uint32_t i = 0; i < count; ++i) {
        if ((type_bits & (1u << i)) && (props.memoryTypes[i].propertyFlags & required) == required) return i;
    }
    return std::nullopt;
}

// 65 MiB becomes 128 MiB. A request close to the 64-bit limit wraps to a smaller result, so the
// caller compares the two.
uint64_t block_size_for(uint64_t request) {
    if (request <= kBlockSizeUnit) return kBlockSizeUnit;
    return (request + kBlockSizeUnit - 1) / kBlockSizeUnit * kBlockSizeUnit;
}

// Taking 64 bytes at alignment 256 from {100, 400} gives 256 and leaves {100, 156} before it and
// {320, 180} after it, so alignment gaps stay available.
std::optional<uint64_t> free_ranges_take(std::vector<FreeRange>& ranges, uint64_t size, uint64_t alignment) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        uint64_t start = ranges[i].offset;
        uint64_t end = start + ranges[i].size;
        uint64_t aligned = align_up(start, alignment);
        // The first test catches a wrapped align_up. The second must come before the subtraction,
        // which would otherwise go below zero.
        if (aligned < start || aligned > end || size > end - aligned) continue;
        uint64_t gap = aligned - start;
        uint64_t rest = end - (aligned + size);
        if (gap > 0) {
            ranges[i].size = gap;
            if (rest > 0)
                ranges.insert(ranges.begin() + static_cast<std::ptrdiff_t>(i) + 1, {aligned + size, rest});
        } else if (rest == 0) {
            ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ranges[i] = {aligned + size, rest};
        }
        return aligned;
    }
    return std::nullopt;
}

// Giving {64, 64} back between {0, 64} and {128, 64} leaves the single range {0, 192}. The range
// must not overlap one that is already free.
void free_ranges_give(std::vector<FreeRange>& ranges, uint64_t offset, uint64_t size) {
    auto it = std::lower_bound(ranges.begin(), ranges.end(), offset,
                               [](const FreeRange& r, uint64_t value) { return r.offset < value; });
    it = ranges.insert(it, {offset, size});
    auto next = it + 1;
    // The following range is merged first: erasing it leaves the iterator to the new range valid
    // for the merge with the previous one.
    if (next != ranges.end() && it->offset + it->size == next->offset) {
        it->size += next->size;
        ranges.erase(next);
    }
    if (it != ranges.begin()) {
        auto prev = it - 1;
        if (prev->offset + prev->size == it->offset) {
            prev->size += it->size;
            ranges.erase(it);
        }
    }
}

zcore::Result<GpuAllocation> gpu_alloc(GpuAllocator& allocator, const AllocDevice& device,
                                       const VkMemoryRequirements& requirements,
                                       VkMemoryPropertyFlags required, uint8_t buffer) {
    auto type = memory_type_choose(device.props, requirements.memoryTypeBits, required);
    if (!type) return zcore::Error{"no suitable memory type"};
    // The minimum also rules out a zero alignment, which align_up would divide by.
    uint64_t alignment = std::max<uint64_t>(requirements.alignment, kMinAlignment);
    uint64_t size = requirements.size;
    auto& list = allocator.blocks[allocator_key(*type, buffer)];

    const bool host = (required & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
    for (size_t b = 0; b < list.size(); ++b) {
        MemoryBlock& block = list[b];
        // A block made for device-only use is not mapped, while its memory type may serve a mapped request
        // too (a device whose one type is both): such a block is mapped before it is shared.
        if (host && !block.mapped) {
            // A block with no free range cannot serve the request, so it is not mapped for
            // nothing.
            if (block.free.empty()) continue;
            void* mapped = nullptr;
            // A failed mapping only rules out this block; the search goes on and may end in a new
            // one.
            if (device.fns.vkMapMemory(device.device, block.memory, 0, VK_WHOLE_SIZE, 0, &mapped) !=
                VK_SUCCESS)
                continue;
            block.mapped = static_cast<uint8_t*>(mapped);
        }
        if (auto offset = free_ranges_take(block.free, size, alignment)) {
            // The pointer is set whenever the block is mapped, even if this request did not ask
            // for host access.
            return GpuAllocation{
                block.memory, *offset, size, block.mapped ? block.mapped + *offset : nullptr, b,
                *type,        buffer};
        }
    }

    uint64_t block_size = block_size_for(size);
    // True only when rounding up has wrapped.
    if (block_size < size) return zcore::Error{"alloc"};
    // Declared outside the condition because info.pNext may point to it during the allocate call.
    auto flags = vk_struct<VkMemoryAllocateFlagsInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO);
    flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    auto info = vk_struct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    info.allocationSize = block_size;
    info.memoryTypeIndex = *type;
    if (buffer && device.device_address) info.pNext = &flags;
    MemoryBlock block;
    block.size = block_size;
    ZRENDER_VK_TRY(device.fns.vkAllocateMemory(device.device, &info, nullptr, &block.memory));
    if (host) {
        void* mapped = nullptr;
        VkResult r = device.fns.vkMapMemory(device.device, block.memory, 0, VK_WHOLE_SIZE, 0, &mapped);
        if (r != VK_SUCCESS) {
            // The block is not in the list yet, so the release function would never find this
            // memory.
            device.fns.vkFreeMemory(device.device, block.memory, nullptr);
            return vk_error(r);
        }
        block.mapped = static_cast<uint8_t*>(mapped);
    }
    // The request takes the front of the block, as offset 0 meets any alignment; the rest becomes
    // its one free range.
    if (size < block_size) block.free.push_back({size, block_size - size});
    list.push_back(std::move(block));
    const MemoryBlock& placed = list.back();
    return GpuAllocation{placed.memory, 0, size, placed.mapped, list.size() - 1, *type, buffer};
}

void gpu_alloc_free(GpuAllocator& allocator, const GpuAllocation& allocation) {
    // An empty allocation, or one given back after the allocator was released, is ignored.
    if (allocator.blocks.empty() || allocation.size == 0) return;
    auto it = allocator.blocks.find(allocator_key(allocation.memory_type, allocation.buffer));
    if (it == allocator.blocks.end() || allocation.block >= it->second.size()) return;
    free_ranges_give(it->second[allocation.block].free, allocation.offset, allocation.size);
}

// Freeing memory also ends its mapping in Vulkan, so no unmap call is needed. Allocations still
// held afterwards refer to freed memory.
void gpu_allocator_release(GpuAllocator& allocator, const DeviceFns& fns, VkDevice device) {
    for (auto& [key, list] : allocator.blocks) {
        for (MemoryBlock& block : list) {
            if (block.memory) fns.vkFreeMemory(device, block.memory, nullptr);
        }
    }
    allocator.blocks.clear();
}

} // namespace zrender
