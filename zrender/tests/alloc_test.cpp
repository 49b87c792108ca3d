// Sub-allocation: first-fit free ranges, merges, block sizes and memory types; then on the CPU device.
#include "zrender/gpu_alloc.h"
#include "zrender/gpu_memory.h"
#include "zrender/renderer_state.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

namespace {

using zrender::FreeRange;

// Each step works on the ranges left by the one before, so the order of the calls matters.
TEST(FreeRanges, FirstFitSplitsAroundTheAlignedStart) {
    std::vector<FreeRange> r = {{0, 1000}};
    // Offset 0 already meets the alignment, so the range only loses its first 100 bytes.
    EXPECT_EQ(zrender::free_ranges_take(r, 100, 16), 0u);
    EXPECT_EQ(r, (std::vector<FreeRange>{{100, 900}}));
    // 100 rounds up to 112: the gap before it stays free.
    EXPECT_EQ(zrender::free_ranges_take(r, 100, 16), 112u);
    // The allocation ends at 112 + 100 = 212, which leaves 1000 - 212 = 788 bytes behind it.
    EXPECT_EQ(r, (std::vector<FreeRange>{{100, 12}, {212, 788}}));
    // An exact fit removes the range.
    EXPECT_EQ(zrender::free_ranges_take(r, 788, 4), 212u);
    EXPECT_EQ(r, (std::vector<FreeRange>{{100, 12}}));
    EXPECT_EQ(zrender::free_ranges_take(r, 13, 1), std::nullopt);
    // The size fits but the alignment does not: 100 rounds up to 112, which is already the end of
    // the range.
    EXPECT_EQ(zrender::free_ranges_take(r, 12, 16), std::nullopt);
    EXPECT_EQ(zrender::free_ranges_take(r, 12, 4), 100u);
    EXPECT_TRUE(r.empty());
}

TEST(FreeRanges, FreeingMergesWithBothNeighbours) {
    // Three adjacent allocations of 64 at 0, 64, 128 with the rest of the block free behind them.
    std::vector<FreeRange> r = {{192, 808}};
    // Nothing free touches 64 to 128, so it becomes a range of its own, placed in offset order.
    zrender::free_ranges_give(r, 64, 64);
    EXPECT_EQ(r, (std::vector<FreeRange>{{64, 64}, {192, 808}}));
    // The freed piece ends at 64, where the next range starts, so the two join.
    zrender::free_ranges_give(r, 0, 64);
    EXPECT_EQ(r, (std::vector<FreeRange>{{0, 128}, {192, 808}}));
    // This piece closes the gap between 128 and 192, so three ranges collapse into one of 192 +
    // 808 = 1000 bytes.
    zrender::free_ranges_give(r, 128, 64);
    EXPECT_EQ(r, (std::vector<FreeRange>{{0, 1000}}));
}

// Sizes round up to the next multiple of the unit: an exact multiple gains nothing, and one byte
// more costs a whole further unit.
TEST(BlockSize, WholeUnitsOf64MiB) {
    constexpr uint64_t unit = 64ull << 20;
    EXPECT_EQ(zrender::block_size_for(1), unit);
    EXPECT_EQ(zrender::block_size_for(unit), unit);
    EXPECT_EQ(zrender::block_size_for(unit + 1), 2 * unit);
    EXPECT_EQ(zrender::block_size_for(5 * unit - 1), 5 * unit);
}

TEST(MemoryType, FirstAllowedTypeWithAllRequiredFlags) {
    VkPhysicalDeviceMemoryProperties props{};
    props.memoryTypeCount = 3;
    props.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    props.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    props.memoryTypes[2].propertyFlags =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    auto cpu = zrender::memory_location_flags(zrender::MemoryLocation::CpuToGpu);
    auto gpu = zrender::memory_location_flags(zrender::MemoryLocation::GpuOnly);
    // Type 1 is host visible but not coherent, so the search passes over it and stops at type 2.
    EXPECT_EQ(zrender::memory_type_choose(props, 0b111, cpu), 2u);
    EXPECT_EQ(zrender::memory_type_choose(props, 0b111, gpu), 0u);
    // The mask has one bit per type. Clearing bit 0 bars the only device-local type, and no weaker
    // match is offered instead.
    EXPECT_EQ(zrender::memory_type_choose(props, 0b110, gpu), std::nullopt);
    // Here type 2 is barred, and type 1 still lacks the coherent flag.
    EXPECT_EQ(zrender::memory_type_choose(props, 0b011, cpu), std::nullopt);
}

TEST(MemoryBudget, SumsDeviceLocalHeapsOnly) {
    VkPhysicalDeviceMemoryProperties props{};
    props.memoryHeapCount = 3;
    props.memoryHeaps[0].flags = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
    props.memoryHeaps[2].flags = VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
    VkPhysicalDeviceMemoryBudgetPropertiesEXT budget{};
    // Heap 1 is not device local, and its far larger numbers would show in the sums: 10 + 1 = 11
    // used and 20 + 2 = 22 available leave it out.
    budget.heapUsage[0] = 10, budget.heapUsage[1] = 100, budget.heapUsage[2] = 1;
    budget.heapBudget[0] = 20, budget.heapBudget[1] = 200, budget.heapBudget[2] = 2;
    EXPECT_EQ(zrender::memory_budget_sum(props, budget), (std::pair<uint64_t, uint64_t>{11, 22}));
    props.memoryHeaps[0].flags = props.memoryHeaps[2].flags = 0;
    EXPECT_EQ(zrender::memory_budget_sum(props, budget), (std::pair<uint64_t, uint64_t>{0, 0}));
}

TEST(ImageView, LayeredAndStorageImagesGetArrayViews) {
    EXPECT_EQ(zrender::image_view_type_for(1, VK_IMAGE_USAGE_SAMPLED_BIT), VK_IMAGE_VIEW_TYPE_2D);
    EXPECT_EQ(zrender::image_view_type_for(2, VK_IMAGE_USAGE_SAMPLED_BIT), VK_IMAGE_VIEW_TYPE_2D_ARRAY);
    // Storage usage alone forces the array view, even with a single layer.
    EXPECT_EQ(zrender::image_view_type_for(1, VK_IMAGE_USAGE_STORAGE_BIT), VK_IMAGE_VIEW_TYPE_2D_ARRAY);
}

// One started device for the tests below; the allocator is exercised directly on it.
class DeviceAlloc : public zsupport::DeviceTest {
protected:
};

TEST_F(DeviceAlloc, SmallBuffersShareABlockAtAlignedOffsets) {
    zrender::GpuAllocator allocator;
    auto flags = zrender::memory_location_flags(zrender::MemoryLocation::CpuToGpu);
    // The fields are size, alignment and the mask of allowed memory types; here every type is
    // allowed.
    VkMemoryRequirements req{100, 4, ~0u};
    auto a = zrender::gpu_alloc(allocator, ctx().alloc_device(), req, flags, 1);
    auto b = zrender::gpu_alloc(allocator, ctx().alloc_device(), req, flags, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->offset, 0u);
    // The request asks for an alignment of only 4, yet the second buffer starts at 112, the next
    // multiple of 16 after 100.
    EXPECT_EQ(b->offset, 112u);
    EXPECT_EQ(a->memory, b->memory);
    // Host pointers differ by the same 112 bytes as the offsets, so both lie in one mapping of the
    // block.
    EXPECT_EQ(b->mapped, a->mapped + 112);
    // An image request of the same type never lands in the buffer block.
    auto image = zrender::gpu_alloc(allocator, ctx().alloc_device(), req, flags, 0);
    ASSERT_TRUE(image);
    EXPECT_NE(image->memory, a->memory);
    EXPECT_EQ(image->offset, 0u);

    // Past 64 MiB: a block of 128 MiB with the rest of it free.
    VkMemoryRequirements big{(64ull << 20) + 1, 16, ~0u};
    auto c = zrender::gpu_alloc(allocator, ctx().alloc_device(), big, flags, 1);
    ASSERT_TRUE(c);
    // Taken by reference, so the frees below show up in the list. The large request could not fit
    // the first 64 MiB block, hence a second one.
    auto& list = allocator.blocks[zrender::allocator_key(c->memory_type, 1)];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].size, 128ull << 20);
    EXPECT_EQ(list[1].free, (std::vector<FreeRange>{{(64ull << 20) + 1, (64ull << 20) - 1}}));

    zrender::gpu_alloc_free(allocator, *a);
    zrender::gpu_alloc_free(allocator, *b);
    // Both frees restore a single whole range, so the 12 bytes skipped before the second buffer
    // are not lost.
    EXPECT_EQ(list[0].free.front(), (FreeRange{0, 64ull << 20}));
    // Unknown keys and blocks are ignored.
    zrender::GpuAllocation stray = *a;
    stray.block = 99;
    zrender::gpu_alloc_free(allocator, stray);
    stray.memory_type = 31;
    zrender::gpu_alloc_free(allocator, stray);
    EXPECT_EQ(list[0].free.size(), 1u);

    // An empty type mask rules out every memory type, so the request fails with an error.
    VkMemoryRequirements none{100, 4, 0};
    auto failed = zrender::gpu_alloc(allocator, ctx().alloc_device(), none, flags, 1);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "no suitable memory type");
    // This allocator is local to the test, not the context's own, so the test has to release it
    // while the device still exists.
    zrender::gpu_allocator_release(allocator, ctx().fns, ctx().device);
}

TEST_F(DeviceAlloc, BuffersAndImagesOnTheAllocator) {
    auto buffer = zrender::gpu_create_buffer(ctx(), 1, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                             zrender::MemoryLocation::CpuToGpu);
    ASSERT_TRUE(buffer) << buffer.error();
    // A request for 1 byte is rounded up to 16.
    EXPECT_EQ(buffer->size, 16u);
    EXPECT_NE(buffer->allocation.mapped, nullptr);
    zrender::ImageDesc desc;
    desc.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    auto image = zrender::gpu_create_image(ctx(), desc);
    ASSERT_TRUE(image) << image.error();
    EXPECT_NE(image->view, VK_NULL_HANDLE);
    // The image has no host pointer, in contrast to the CpuToGpu buffer above.
    EXPECT_EQ(image->allocation.mapped, nullptr);
    auto cleared = zrender::create_cleared_array_image(ctx(), 16, 3);
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_EQ(cleared->layers, 3u);
    zrender::gpu_destroy_buffer(ctx(), *buffer);
    zrender::gpu_destroy_image(ctx(), *image);
    zrender::gpu_destroy_image(ctx(), *cleared);
    auto budget = zrender::gpu_memory_budget(ctx());
    // A budget is returned exactly when the context reports support for it.
    EXPECT_EQ(budget.has_value(), ctx().memory_budget);
}

} // namespace
