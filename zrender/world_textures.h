// World texture conversion and the mip chains it builds on the CPU.
//
//   mip_downsample                 the next level of an RGBA8 level (plain or alpha-weighted 2x2 average)
//   MipChain, external_mip_chain   a complete chain of a replacement image down to 1 x 1
//   convert_world_textures         every map texture to map-lifetime slots and its table records
#pragma once

#include "zcore/result.h"
#include "zformats/bsp.h"
#include "zframe/render_types.h"
#include "zrender/world.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zrender {

struct Renderer;
class UploadBatch;

std::vector<uint8_t> mip_downsample(std::span<const uint8_t> src, uint32_t w, uint32_t h,
                                    bool alpha_weighted);

struct MipChain {
    std::vector<std::vector<uint8_t>> levels;
    uint32_t width = 0, height = 0;
};
MipChain external_mip_chain(const zformats::RgbaImage& image, bool alpha_weighted, bool force_opaque);

zcore::Result<void> convert_world_textures(Renderer& r, UploadBatch& batch, const zformats::BspFile& map,
                                           std::span<const zframe::ExternalTexture> replacements,
                                           std::vector<WorldTextureEntry>& entries,
                                           std::vector<WorldTextureKind>& kinds);

} // namespace zrender
