// Sub-allocation of device memory: large blocks per (memory type, buffer or image), first-fit free ranges.
//
//   MemoryLocation                 GpuOnly (device-local) or CpuToGpu (host-visible and coherent)
//   FreeRange, MemoryBlock, GpuAllocator, GpuAllocation
//   memory_type_choose(...)        the first type allowed by the requirements with the required flags
//   block_size_for(request)        64 MiB, or the request rounded up to whole 64 MiB
//   free_ranges_take(...)          first fit inside one block's ranges
//   free_ranges_give(...)          a range back, merged with its neighbours
//   gpu_alloc / gpu_alloc_free     allocation from and back to the allocator
//   gpu_allocator_release          frees every block (teardown only)
#pragma once

#include "zcore/result.h"
#include "zrender/vk_functions.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zrender {

enum class MemoryLocation { GpuOnly, CpuToGpu };

inline constexpr uint64_t kBlockSizeUnit = 64ull << 20;
inline constexpr uint64_t kMinAlignment = 16;
inline constexpr uint64_t kMinBufferSize = 16;

struct FreeRange {
    uint64_t offset = 0, size = 0;
    bool operator==(const FreeRange&) const = default;
};

struct MemoryBlock {
    std::vector<FreeRange> free; // sorted by offset, never adjacent
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t size = 0;
    uint8_t* mapped = nullptr; // the whole block, for host-visible blocks
};

struct GpuAllocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint64_t offset = 0, size = 0;
    uint8_t* mapped = nullptr;
    uint64_t block = 0;
    uint32_t memory_type = 0;
    uint8_t buffer = 0;
};

struct GpuAllocator {
    // Key: memory type index << 8 | buffer flag. Buffers and images never share a block.
    std::unordered_map<uint64_t, std::vector<MemoryBlock>> blocks;
};

inline uint64_t allocator_key(uint32_t memory_type, uint8_t buffer) {
    return (uint64_t{memory_type} << 8) | buffer;
}

VkMemoryPropertyFlags memory_location_flags(MemoryLocation location);
std::optional<uint32_t> memory_type_choose(const VkPhysicalDeviceMemoryProperties& props, uint32_t type_bits,
                                           VkMemoryPropertyFlags required);
uint64_t block_size_for(uint64_t request);

// Takes size bytes at the given alignment from the first range that fits; the offset, or none.
std::optional<uint64_t> free_ranges_take(std::vector<FreeRange>& ranges, uint64_t size, uint64_t alignment);
void free_ranges_give(std::vector<FreeRange>& ranges, uint64_t offset, uint64_t size);

// The device side the allocator needs; device_address chains the device-address flag into buffer blocks.
struct AllocDevice {
    const DeviceFns& fns;
    VkDevice device;
    const VkPhysicalDeviceMemoryProperties& props;
    bool device_address = false;
};

zcore::Result<GpuAllocation> gpu_alloc(GpuAllocator& allocator, const AllocDevice& device,
                                       const VkMemoryRequirements& requirements,
                                       VkMemoryPropertyFlags required, uint8_t buffer);
void gpu_alloc_free(GpuAllocator& allocator, const GpuAllocation& allocation);
void gpu_allocator_release(GpuAllocator& allocator, const DeviceFns& fns, VkDevice device);

} // namespace zrender
