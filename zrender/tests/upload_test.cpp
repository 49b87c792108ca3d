// Staging uploads: copy regions, and what reaches the image on the CPU device.
#include "zrender/check.h"
#include "zrender/upload.h"

#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace {

// Checks the upload layer from the bottom up, first the copy regions as plain numbers and then
// real transfers on a device. A device test begins a batch, records image or buffer data into it,
// submits it and waits, and then compares the bytes read back with its source pattern. The batch
// gathers the staging buffers its commands copy from, so their count shows what was recorded.
// Images and buffers made by a test are destroyed by that test, after the wait.
TEST(UploadRegions, MipChainIsTightlyPackedLevelAfterLevel) {
    // Each side halves, rounding down but not below 1: 7x3, then 3x1, then 1x1.
    const uint64_t sizes[] = {7 * 3 * 4, 3 * 1 * 4, 1 * 1 * 4};
    auto regions = zrender::upload_image_regions(7, 3, sizes);
    ASSERT_EQ(regions.size(), 3u);
    // Offset, width and height per level. The offsets are running sums of the sizes: 0, 84 and 84
    // + 12 = 96.
    const uint32_t want[3][3] = {{0, 7, 3}, {84, 3, 1}, {96, 1, 1}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(regions[i].bufferOffset, want[i][0]);
        EXPECT_EQ(regions[i].imageExtent.width, want[i][1]);
        EXPECT_EQ(regions[i].imageExtent.height, want[i][2]);
        EXPECT_EQ(regions[i].imageSubresource.mipLevel, i);
        // Zero tells Vulkan that rows and layers are packed without gaps, as the sizes above
        // assume.
        EXPECT_EQ(regions[i].bufferRowLength, 0u);
        EXPECT_EQ(regions[i].bufferImageHeight, 0u);
    }
}

// Shares the device context of DeviceTest through ctx(), and adds an image factory and a reader
// for the tests below.
class Upload : public zsupport::DeviceTest {
protected:
    static zrender::GpuImage image(uint32_t w, uint32_t h, uint32_t levels) {
        zrender::ImageDesc desc;
        desc.width = w;
        desc.height = h;
        desc.levels = levels;
        // Uploads need the transfer destination usage, read_back needs the source usage, and the
        // sampled usage goes with the shader-read layout that uploads leave the image in.
        desc.usage =
            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        auto made = zrender::gpu_create_image(ctx(), desc);
        EXPECT_TRUE(made) << made.error();
        return *made;
    }

    // Level 0 of an image in SHADER_READ_ONLY_OPTIMAL, read back through a host-visible buffer.
    static std::vector<uint8_t> read_back(const zrender::GpuImage& img) {
        auto buffer =
            zrender::gpu_create_buffer(ctx(), uint64_t{img.width} * img.height * 4,
                                       VK_BUFFER_USAGE_TRANSFER_DST_BIT, zrender::MemoryLocation::CpuToGpu);
        EXPECT_TRUE(buffer);
        auto batch = zrender::upload_begin(ctx());
        EXPECT_TRUE(batch);
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        zrender::upload_image_barrier(ctx(), batch->cmd, img.image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                      VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {img.width, img.height, 1};
        ctx().fns.vkCmdCopyImageToBuffer(batch->cmd, img.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                         buffer->buffer, 1, &region);
        // Restores the layout read_back started from, so the same image can be read or used again.
        zrender::upload_image_barrier(ctx(), batch->cmd, img.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, range);
        auto done = zrender::upload_submit_wait(ctx(), std::move(*batch));
        EXPECT_TRUE(done);
        std::vector<uint8_t> out(buffer->allocation.mapped, buffer->allocation.mapped + buffer->size);
        // Makes the length exactly width * height * 4, whatever size the buffer reports, so the
        // vectors can be compared directly.
        out.resize(uint64_t{img.width} * img.height * 4);
        zrender::gpu_destroy_buffer(ctx(), *buffer);
        return out;
    }
};

// Steps by 13 modulo 256, which repeats only after 256 bytes, so shifted or swapped data shows.
// Seed 1 gives 1, 14, 27, and at i = 20 the sum 261 wraps to 5.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
    return v;
}

TEST_F(Upload, ImageLevelsAndBufferDataArrive) {
    auto img = image(7, 3, 3);
    auto l0 = pattern(84, 1), l1 = pattern(12, 2), l2 = pattern(4, 3);
    std::span<const uint8_t> levels[] = {l0, l1, l2};
    auto batch = zrender::upload_begin(ctx());
    ASSERT_TRUE(batch) << batch.error();
    ASSERT_TRUE(zrender::upload_image_data(ctx(), *batch, img, levels));
    // The three levels share one staging buffer and do not get one each.
    EXPECT_EQ(batch->staging.size(), 1u);

    auto dst = zrender::gpu_create_buffer(ctx(), 64, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                          zrender::MemoryLocation::CpuToGpu);
    ASSERT_TRUE(dst);
    auto bytes = pattern(40, 9);
    // Writes 40 bytes at offset 8, so they end at byte 48 of the 64; a dropped offset would fail
    // the memcmp below.
    ASSERT_TRUE(zrender::upload_buffer_data(ctx(), *batch, dst->buffer, 8, bytes));
    EXPECT_EQ(batch->staging.size(), 2u);
    ASSERT_TRUE(zrender::upload_buffer_data(ctx(), *batch, dst->buffer, 0, {}));
    EXPECT_EQ(batch->staging.size(), 2u); // an empty slice records nothing
    auto done = zrender::upload_submit_wait(ctx(), std::move(*batch));
    ASSERT_TRUE(done) << done.error();

    EXPECT_EQ(read_back(img), l0);
    EXPECT_EQ(std::memcmp(dst->allocation.mapped + 8, bytes.data(), bytes.size()), 0);
    zrender::gpu_destroy_buffer(ctx(), *dst);
    zrender::gpu_destroy_image(ctx(), img);
}

TEST_F(Upload, ShortOrSurplusLevelsAreRefused) {
    auto img = image(4, 4, 1);
    // 63 bytes, one less than a 4x4 level needs.
    auto short_level = pattern(4 * 4 * 4 - 1, 0);
    auto full = pattern(64, 0);
    auto batch = zrender::upload_begin(ctx());
    ASSERT_TRUE(batch);
    std::span<const uint8_t> one[] = {short_level};
    auto r = zrender::upload_image_data(ctx(), *batch, img, one);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "image data shorter than the image");
    // Both levels are long enough, but the image has a single level, so the count is what gets
    // refused.
    std::span<const uint8_t> two[] = {full, full};
    EXPECT_FALSE(zrender::upload_image_data(ctx(), *batch, img, two));
    // Both refusals come before a staging buffer is made, so a refused call leaves nothing behind
    // in the batch.
    EXPECT_TRUE(batch->staging.empty());
    // Dropping the unsubmitted batch releases its command buffer.
    batch->release();
    zrender::gpu_destroy_image(ctx(), img);
}

TEST_F(Upload, TextureUpdateClearsBelowTheRowsItCopies) {
    struct Case {
        uint32_t rows;
        bool data;
    };
    // A part of the height, exactly the height, no data at all, and more rows than the image has.
    for (Case c : {Case{10, true}, Case{16, true}, Case{0, false}, Case{40, true}}) {
        auto img = image(4, 16, 1);
        // Fill with a known non-zero picture first.
        auto before = std::vector<uint8_t>(4 * 16 * 4, 0xEE);
        std::span<const uint8_t> level[] = {before};
        auto fill = zrender::upload_begin(ctx());
        ASSERT_TRUE(fill && zrender::upload_image_data(ctx(), *fill, img, level));
        ASSERT_TRUE(zrender::upload_submit_wait(ctx(), std::move(*fill)));

        // The expected row count: 40 is cut to 16, and 10 stays, which leaves 160 copied bytes and
        // 96 cleared ones.
        uint32_t copied = std::min(c.rows, 16u);
        auto rows = pattern(uint64_t{4} * copied * 4, 5);
        // With 0 rows this asks for a buffer of 0 bytes, and that has to succeed, because the
        // buffer handle is passed on below even when there is nothing to copy.
        auto staging = zrender::gpu_create_buffer(ctx(), rows.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                  zrender::MemoryLocation::CpuToGpu);
        ASSERT_TRUE(staging);
        // An empty vector may return a null pointer, which memcpy must not be given even for 0
        // bytes.
        if (!rows.empty()) std::memcpy(staging->allocation.mapped, rows.data(), rows.size());
        auto batch = zrender::upload_begin(ctx());
        ASSERT_TRUE(batch);
        // Gets c.rows and not the clamped count, so the limit to 16 rows is left to the call being
        // tested.
        zrender::upload_record_image_copy(ctx().fns, batch->cmd, img.image, 4, 16, c.rows, c.data,
                                          staging->buffer);
        ASSERT_TRUE(zrender::upload_submit_wait(ctx(), std::move(*batch)));

        auto got = read_back(img);
        std::vector<uint8_t> want(4 * 16 * 4, 0);
        std::copy(rows.begin(), rows.end(), want.begin());
        EXPECT_EQ(got, want) << c.rows;
        // The staging buffer must outlive the submission that copies from it, so it goes only
        // after the wait above.
        zrender::gpu_destroy_buffer(ctx(), *staging);
        zrender::gpu_destroy_image(ctx(), img);
    }
}

} // namespace
