/*
 * Builds a renderer from a device context and a 256-colour palette. renderer_init stores its
 * inputs in the record and runs init_steps, whose numbered steps fill that record in order:
 * layouts and pipelines first, then the pools and the frame slots that draw on them, then
 * samplers, buffers, placeholder images and textures. The pure functions derive palette words,
 * splash colours and the flare and noise pixels on the CPU, and init_steps uploads or stores their
 * results. The first mandatory step that fails ends the sequence and its error goes to the caller.
 */
#include "zrender/init.h"

#include "zformats/mdl.h"
#include "zrender/check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zrender {

std::array<uint32_t, 256> palette_words(std::span<const uint8_t, 768> palette) {
    std::array<uint32_t, 256> words{};
    for (size_t i = 0; i < 256; ++i) {
        // Red lands in the low byte and alpha is forced to 255: an entry of (1, 2, 3) becomes
        // 0xFF030201.
        words[i] = uint32_t{palette[i * 3]} | uint32_t{palette[i * 3 + 1]} << 8 |
                   uint32_t{palette[i * 3 + 2]} << 16 | 0xFF000000u;
    }
    return words;
}

namespace {

// The nearest of palette entries 0..223 (the rest are fullbright colours); the first of equal distances.
uint8_t nearest_palette_index(std::span<const uint8_t, 768> palette, int r, int g, int b) {
    uint8_t best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (int i = 0; i < 224; ++i) {
        int dr = palette[i * 3] - r, dg = palette[i * 3 + 1] - g, db = palette[i * 3 + 2] - b;
        // The largest possible sum is 3 * 255 * 255 = 195075 for byte-ranged targets, so int is
        // wide enough.
        int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = static_cast<uint8_t>(i);
        }
    }
    return best;
}

} // namespace

std::array<uint32_t, 3> splash_colours(std::span<const uint8_t, 768> palette) {
    // Rows are the three words and columns their four shades, given as RGB wishes. Only the
    // nearest palette index of each is kept, so the real shades follow the loaded palette.
    static constexpr int kTargets[3][4][3] = {
        {{150, 160, 170}, {115, 125, 140}, {90, 105, 120}, {180, 185, 190}},
        {{230, 120, 30}, {200, 80, 20}, {250, 170, 60}, {170, 50, 10}},
        {{90, 150, 40}, {70, 120, 30}, {120, 170, 60}, {50, 90, 20}},
    };
    std::array<uint32_t, 3> words{};
    for (size_t w = 0; w < 3; ++w) {
        for (size_t k = 0; k < 4; ++k) {
            const int* t = kTargets[w][k];
            // Shade k occupies byte k, so the first target of a row ends up in the low byte.
            words[w] |= uint32_t{nearest_palette_index(palette, t[0], t[1], t[2])} << (8 * k);
        }
    }
    return words;
}

std::vector<uint8_t> flare_pixels() {
    std::vector<uint8_t> out(kFlareSize * kFlareSize * 4);
    for (uint32_t y = 0; y < kFlareSize; ++y) {
        for (uint32_t x = 0; x < kFlareSize; ++x) {
            // Sampling at texel centres keeps the picture symmetric: x = 0 gives -0.96875 and x =
            // 31 gives 0.96875. The literal 32 has to stay equal to kFlareSize.
            float u = (static_cast<float>(x) + 0.5f) / 32.0f * 2.0f - 1.0f;
            float v = (static_cast<float>(y) + 0.5f) / 32.0f * 2.0f - 1.0f;
            float a = std::atan2(v, u);
            // Dividing by an angle-dependent radius makes the star outline. The divisor stays
            // between 0.72 and 0.98, so it cannot reach zero, and the whole-number factors 5 and 9
            // make the outline meet itself where atan2 jumps from pi to -pi.
            float r = std::sqrt(u * u + v * v) /
                      (0.85f + 0.08f * std::sin(5.0f * a) + 0.05f * std::sin(9.0f * a + 1.3f));
            // Grey runs from 255 at the centre down to 200 at the outline, so the fade comes
            // mostly from alpha.
            float grey = std::clamp(1.0f - r, 0.0f, 1.0f) * 55.0f + 200.0f;
            // The clamp must come before pow: beyond the outline 1 - r * r is negative, and a
            // negative base with a fractional exponent gives NaN.
            float alpha = std::pow(std::clamp(1.0f - r * r, 0.0f, 1.0f), 0.7f) * 255.0f;
            auto byte = [](float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f)); };
            uint8_t* p = &out[(y * kFlareSize + x) * 4];
            p[0] = p[1] = p[2] = byte(grey);
            p[3] = byte(alpha);
        }
    }
    return out;
}

namespace {

// Rounds towards minus infinity, so negative input also lands in the unit range: -0.25 gives 0.75.
// The hash below needs this because its sines can be negative.
float fract(float v) {
    return v - std::floor(v);
}

// Returns a value near 1 on the borders between cells and 0 well inside them. Each cell holds one
// hashed feature point, and the result depends on how much farther the second nearest point is
// than the nearest. ox and oy shift the hash input, which selects another pattern on the same
// grid.
float cellular_noise(float px, float py, float ox, float oy) {
    float cx = std::floor(px), cy = std::floor(py);
    int icx = static_cast<int>(cx), icy = static_cast<int>(cy);
    float f1 = 8.0f, f2 = 8.0f;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            // Hashing the cell number modulo 4 repeats the pattern every four cells.
            float hx_in = static_cast<float>((icx + i) & 3) + ox;
            float hy_in = static_cast<float>((icy + j) & 3) + oy;
            float hx = fract(std::sin(hx_in * 127.1f + hy_in * 311.7f) * 43758.547f);
            float hy = fract(std::sin(hx_in * 269.5f + hy_in * 183.3f) * 43758.547f);
            // The 0.38 swing keeps the point between 0.12 and 0.88 of its cell. The position uses
            // the unwrapped cell number, so distances stay right across the seam while the hash
            // repeats.
            float fx = cx + static_cast<float>(i) + 0.5f + 0.38f * std::sin(6.2831855f * hx);
            float fy = cy + static_cast<float>(j) + 0.5f + 0.38f * std::cos(6.2831855f * hy);
            // f1 and f2 hold squared distances; the roots are taken once, after the search.
            float d = std::min((fx - px) * (fx - px) + (fy - py) * (fy - py), 8.0f);
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
    }
    // Equal distances give e = 0 and a result of 1. A gap of 0.26 or more gives e = 1 and a result
    // of 0, with a smoothstep between; the fourth power then narrows the bright lines.
    float e = std::clamp((std::sqrt(f2) - std::sqrt(f1)) / 0.26f, 0.0f, 1.0f);
    float s = 1.0f - e * e * (3.0f - 2.0f * e);
    return s * s * s * s;
}

} // namespace

std::vector<uint8_t> cellular_noise_pixels() {
    std::vector<uint8_t> out(kNoiseSize * kNoiseSize * 4);
    auto byte = [](float n) {
        return static_cast<uint8_t>(std::clamp(std::round(255.0f * n), 0.0f, 255.0f));
    };
    for (uint32_t y = 0; y < kNoiseSize; ++y) {
        for (uint32_t x = 0; x < kNoiseSize; ++x) {
            // Maps 128 texels onto 4 cells, 32 texels each. Four is also the period of the hash,
            // so the image tiles; changing one without the other would show a seam.
            float px = (static_cast<float>(x) + 0.5f) / 128.0f * 4.0f;
            float py = (static_cast<float>(y) + 0.5f) / 128.0f * 4.0f;
            uint8_t* p = &out[(y * kNoiseSize + x) * 4];
            // Red and blue share one pattern, while green gets an independent one through the
            // shifted hash input.
            p[0] = p[2] = byte(cellular_noise(px, py, 0.0f, 0.0f));
            p[1] = byte(cellular_noise(px, py, 13.0f, 29.0f));
            p[3] = 255;
        }
    }
    return out;
}

zcore::Result<VkSampler> sampler_create(const DeviceContext& ctx, VkFilter filter,
                                        VkSamplerAddressMode address, VkSamplerMipmapMode mipmap) {
    auto info = vk_struct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = filter;
    info.minFilter = filter;
    info.mipmapMode = mipmap;
    info.addressModeU = info.addressModeV = info.addressModeW = address;
    // This equals VK_LOD_CLAMP_NONE, so the sampler itself does not limit the mip chain.
    info.maxLod = 1000.0f;
    VkSampler sampler = VK_NULL_HANDLE;
    ZRENDER_VK_TRY(ctx.fns.vkCreateSampler(ctx.device, &info, nullptr, &sampler));
    return sampler;
}

namespace {

// Moves a successful value into its place in the record, or passes the error on and leaves the
// target untouched. Storing each handle as soon as it exists is what lets cleanup find it when a
// later step fails.
template <typename T> zcore::Result<void> put(zcore::Result<T> made, T& into) {
    if (!made) return std::move(made).take_error();
    into = std::move(*made);
    return zcore::ok();
}

// Needs r.frame_pool, r.descriptor_pool and the pipeline layouts, so init_steps must have created
// those first.
zcore::Result<void> init_frame_slot(Renderer& r, FrameSlot& slot) {
    DeviceContext& ctx = *r.ctx;
    auto cmd_info = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    cmd_info.commandPool = r.frame_pool;
    cmd_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cmd_info.commandBufferCount = 1;
    ZRENDER_VK_TRY(ctx.fns.vkAllocateCommandBuffers(ctx.device, &cmd_info, &slot.cmd));
    auto fence = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    // Created signalled so that a wait before the slot's first submission returns at once instead
    // of blocking forever.
    fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    ZRENDER_VK_TRY(ctx.fns.vkCreateFence(ctx.device, &fence, nullptr, &slot.fence));
    auto semaphore = vk_struct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    ZRENDER_VK_TRY(ctx.fns.vkCreateSemaphore(ctx.device, &semaphore, nullptr, &slot.image_available));
    ZRENDER_TRY(put(descriptor_sets_allocate(ctx, r.descriptor_pool, r.pipelines.layouts), slot.sets));
    constexpr VkBufferUsageFlags arena_usage =
        VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
        VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    ZRENDER_TRY(put(gpu_create_buffer(ctx, kArenaBytes, arena_usage, MemoryLocation::CpuToGpu), slot.arena));
    if (uint8_t* at = slot.arena.allocation.mapped) {
        static_assert(zformats::kMdlVertexNormalCount * 12 == kMdlNormalsBytes);
        for (const zcore::Vec3& n : zformats::mdl_vertex_normals()) {
            // Copying through a plain array fixes the stride at 12 bytes, whatever the size of
            // Vec3; the static_assert ties the total to the space reserved in the arena.
            const float xyz[3] = {n.x, n.y, n.z};
            std::memcpy(at + kMdlNormalsOffset, xyz, sizeof(xyz));
            at += sizeof(xyz);
        }
    }
    return zcore::ok();
}

zcore::Result<void> init_steps(Renderer& r) {
    DeviceContext& ctx = *r.ctx;
    PipelineSet& set = r.pipelines;
    // 1-3: layouts, modules with the compute pipelines, and the graphics pipeline set.
    if (ctx.ray_queries) ZRENDER_TRY(ray_query_layouts_create(ctx, set.layouts));
    ZRENDER_TRY(descriptor_layouts_create(ctx, set.layouts));
    ZRENDER_TRY(pipeline_modules_load(ctx, set));
    ZRENDER_TRY(pipelines_create(set, ctx, VK_FORMAT_R8G8B8A8_UNORM, 1));

    // 4-5: the pool, the frame command pool and both frame slots.
    ZRENDER_TRY(put(descriptor_pool_create(ctx), r.descriptor_pool));
    auto pool = vk_struct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // Lets each frame's command buffer be reset on its own, without resetting the whole pool.
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = ctx.queue_family;
    ZRENDER_VK_TRY(ctx.fns.vkCreateCommandPool(ctx.device, &pool, nullptr, &r.frame_pool));
    for (FrameSlot& slot : r.frames) ZRENDER_TRY(init_frame_slot(r, slot));

    // 6: samplers 1 to 4, then the comparison sampler.
    ZRENDER_TRY(put(
        sampler_create(ctx, VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_MIPMAP_MODE_LINEAR),
        r.fixed_samplers[0]));
    ZRENDER_TRY(put(sampler_create(ctx, VK_FILTER_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                                   VK_SAMPLER_MIPMAP_MODE_NEAREST),
                    r.fixed_samplers[1]));
    ZRENDER_TRY(put(sampler_create(ctx, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                                   VK_SAMPLER_MIPMAP_MODE_NEAREST),
                    r.fixed_samplers[2]));
    ZRENDER_TRY(put(
        sampler_create(ctx, VK_FILTER_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_MIPMAP_MODE_NEAREST),
        r.fixed_samplers[3]));
    // This shares the handle of fixed sampler 0 and is not a sampler of its own.
    r.user_sampler = r.fixed_samplers[0];
    // Built by hand because sampler_create sets no compare state. A lookup passes where the
    // reference depth is less than or equal to the stored one, and maxLod 0 keeps it on the base
    // level.
    auto compare = vk_struct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    compare.magFilter = compare.minFilter = VK_FILTER_LINEAR;
    compare.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    compare.addressModeU = compare.addressModeV = compare.addressModeW =
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    compare.compareEnable = VK_TRUE;
    compare.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    compare.maxLod = 0.0f;
    ZRENDER_VK_TRY(ctx.fns.vkCreateSampler(ctx.device, &compare, nullptr, &r.compare_sampler));

    // 7: the palette buffer with its words.
    ZRENDER_TRY(put(gpu_create_buffer(ctx, kPaletteBufferBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                      MemoryLocation::CpuToGpu),
                    r.palette_buffer));
    auto words = palette_words(r.palette);
    // Writes the first 1024 bytes (256 words of 4 bytes); the 128 * 128 * 128 bytes behind them
    // are not filled here.
    std::memcpy(r.palette_buffer.allocation.mapped, words.data(), sizeof(words));

    // 8: placeholders and the model vertex pool.
    constexpr VkBufferUsageFlags storage =
        VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    ZRENDER_TRY(
        put(gpu_create_buffer(ctx, kPlaceholderBytes, storage, MemoryLocation::GpuOnly), r.placeholder));
    // The pose words may be copied back out (tests read them).
    ZRENDER_TRY(
        put(gpu_create_buffer(ctx, kModelVertexPoolBytes, kModelVertexPoolUsage, MemoryLocation::GpuOnly),
            r.model_vertex_pool));
    // A 16 x 16 opaque black single layer stands in for the lightmap pages at this stage.
    ZRENDER_TRY(put(create_cleared_array_image(ctx, 16, 1), r.lightmap_pages));

    // 9-11: splash colours, descriptors, the minimal shadow-map array.
    r.splash_colours = splash_colours(r.palette);
    r.water.colours = r.splash_colours;
    descriptors_update(r);
    ZRENDER_TRY(image_recreate(r, 1, 16));

    // 12: the flare is optional; the renderer runs without it.
    auto flare = flare_pixels();
    // On failure r.flare keeps the value it had and the error is dropped.
    if (auto id = render_create_texture(r, kFlareSize, kFlareSize, flare, kSamplerLinearClamp)) r.flare = *id;

    // 13: the noise texture is not.
    auto noise = cellular_noise_pixels();
    // One batch carries both permanent textures below, so there is a single submit and wait at the
    // end.
    auto batch = upload_begin(ctx);
    if (!batch) return std::move(batch).take_error();
    // The slot function takes a list of mip levels; this is a list of one.
    std::span<const uint8_t> level = noise;
    auto slot = texture_slot_create(r, *batch, kNoiseSize, kNoiseSize, std::span(&level, 1), kSlotPermanent,
                                    kSamplerLinearRepeat);
    if (!slot) return std::move(slot).take_error();
    r.noise_slot = *slot;
    // 14: the slot shaders read for a "none" slot, so that all ones never indexes the bindless array.
    const uint8_t black[4] = {0, 0, 0, 255};
    std::span<const uint8_t> fallback = black;
    auto fallback_slot =
        texture_slot_create(r, *batch, 1, 1, std::span(&fallback, 1), kSlotPermanent, kSamplerNearestClamp);
    if (!fallback_slot) return std::move(fallback_slot).take_error();
    r.fallback_slot = *fallback_slot;
    return upload_submit_wait(ctx, std::move(*batch));
}

} // namespace

// Takes ownership of ctx even when it fails. The palette is copied, so the caller's span need not
// outlive the call.
zcore::Result<RendererPtr> renderer_init(std::unique_ptr<DeviceContext> ctx,
                                         std::span<const uint8_t, 768> palette, uint32_t width,
                                         uint32_t height) {
    RendererPtr r(std::make_unique<Renderer>().release());
    // Must be set before init_steps, which dereferences it straight away.
    r->ctx = std::move(ctx);
    std::copy(palette.begin(), palette.end(), r->palette.begin());
    r->width = width;
    r->height = height;
    r->size_source = {width, height};
    // A failure drops the half-built record, which releases whatever exists so far.
    ZRENDER_TRY(init_steps(*r));
    return r;
}

} // namespace zrender
