// Renderer initialisation: everything that does not depend on the window size.
//
//   renderer_init(ctx, palette, w, h)   layouts, modules, pipelines, frame slots, samplers, buffers,
//                                       placeholders, splash colours, shadow maps and procedural textures
//   sampler_create                 one of the four fixed samplers
//   palette_words(palette)         256 RGBA8 words, red in the low byte, alpha 255
//   splash_colours(palette)        the water, lava and slime words of four palette indices each
//   flare_pixels()                 32 x 32 RGBA8 soft star-shaped glow
//   cellular_noise_pixels()        128 x 128 RGBA8 tileable cellular noise
#pragma once

#include "zcore/result.h"
#include "zrender/renderer_state.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zrender {

inline constexpr uint64_t kPaletteBufferBytes = 1024 + 128 * 128 * 128;
inline constexpr uint64_t kModelVertexPoolBytes = 0x400000;
inline constexpr VkBufferUsageFlags kModelVertexPoolUsage =
    VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
inline constexpr uint64_t kPlaceholderBytes = 256;
inline constexpr uint32_t kFlareSize = 32;
inline constexpr uint32_t kNoiseSize = 128;

zcore::Result<RendererPtr> renderer_init(std::unique_ptr<DeviceContext> ctx,
                                         std::span<const uint8_t, 768> palette, uint32_t width,
                                         uint32_t height);

zcore::Result<VkSampler> sampler_create(const DeviceContext& ctx, VkFilter filter,
                                        VkSamplerAddressMode address, VkSamplerMipmapMode mipmap);

std::array<uint32_t, 256> palette_words(std::span<const uint8_t, 768> palette);
std::array<uint32_t, 3> splash_colours(std::span<const uint8_t, 768> palette);
std::vector<uint8_t> flare_pixels();
std::vector<uint8_t> cellular_noise_pixels();

} // namespace zrender
