// A 4 MiB texture (1024 x 1024 RGBA8) through the staging upload path, next to a plain memcpy of the same
// bytes: the upload costs its copy into the mapped staging block plus one submission and fence wait.
#include "zrender/upload.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSide = 1024;
constexpr size_t kBytes = size_t{kSide} * kSide * 4;

void BM_TextureUpload4MiB(benchmark::State& state) {
    auto ctx = zrender::vk_device_start({}, nullptr);
    if (!ctx) {
        state.SkipWithError(ctx.error().c_str());
        return;
    }
    zrender::DeviceContext& c = **ctx;
    zrender::ImageDesc desc;
    desc.width = desc.height = kSide;
    desc.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    auto image = zrender::gpu_create_image(c, desc);
    if (!image) {
        state.SkipWithError(image.error().c_str());
        return;
    }
    std::vector<uint8_t> pixels(kBytes, 0x5A);
    std::span<const uint8_t> level = pixels;
    for (auto _ : state) {
        auto batch = zrender::upload_begin(c);
        if (!batch || !zrender::upload_image_data(c, *batch, *image, std::span(&level, 1)) ||
            !zrender::upload_submit_wait(c, std::move(*batch))) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
    zrender::gpu_destroy_image(c, *image);
}
BENCHMARK(BM_TextureUpload4MiB)->Unit(benchmark::kMillisecond);

void BM_Memcpy4MiB(benchmark::State& state) {
    std::vector<uint8_t> from(kBytes, 0x5A), to(kBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy4MiB)->Unit(benchmark::kMillisecond);

} // namespace
