// The built-in preset runtime's chain: a preset's compiled passes with their images, pipelines and
// per-frame recording. Every pass draws a full-screen quad; a pass reads the chain's input ("Original",
// "OriginalHistoryN"), the pass before it ("Source"), earlier passes ("PassOutputN" or their alias), the
// previous frame of any pass ("PassFeedbackN", alias "Feedback") and the preset's own textures by their
// names (sizes as "NAMESize"). The last pass draws into the output the renderer hands over; when the
// preset scales the last pass or reads it back as feedback, it draws into an image of its own instead,
// which a plain copy pass then stretches over the whole output. A pass with `mipmap_input` reads its
// source with a full mip chain, made by blits after the source is drawn.
//
//   ChainPassSource                one pass as loaded: its preset entry, shader, SPIR-V and reflection
//   ChainTextureSource             one of the preset's own textures, decoded
//   PresetTextureRef, preset_texture_ref     what a sampled texture's name reads
//   preset_pass_size               a pass's output size from its scale types
//                                  (saturating, 1..kMaxPresetImageSide)
//   preset_mip_levels              the levels of a full mip chain of an image
//   preset_format_from_name, preset_pass_format    a pass's output format
//   preset_chain_create            checks the passes against each other and the device, builds the chain
#pragma once

#include "zcore/result.h"
#include "zrender/preset_file.h"
#include "zrender/shader_preset.h"
#include "zrender/slang_compile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zrender {

struct DeviceContext;

struct ChainPassSource {
    PresetPass pass;
    SlangShader shader;
    SlangSpirv spirv;
    SlangStageLayout vertex, fragment;
};

// One of the preset's textures as decoded: RGBA8, top row first.
struct ChainTextureSource {
    PresetTexture texture;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

struct PresetTextureRef {
    enum Kind : uint8_t { Original, Source, History, PassOutput, PassFeedback, Texture } kind = Original;
    uint32_t index = 0; // history depth (1 = the previous frame), pass number or the preset's texture
};

// Deeper histories than this are refused: each level is a copy of the input image every frame.
inline constexpr uint32_t kMaxPresetHistory = 16;
// A pass may not ask for a larger image than this on either side, whatever its scale says.
inline constexpr uint32_t kMaxPresetImageSide = 8192;

// `aliases` holds each pass's alias (empty for none); `pass` is the reading pass, `passes` their count;
// `textures` the names of the preset's own textures.
zcore::Result<PresetTextureRef> preset_texture_ref(std::string_view name, uint32_t pass, uint32_t passes,
                                                   const std::vector<std::string>& aliases,
                                                   const std::vector<std::string>& textures = {});

std::pair<uint32_t, uint32_t> preset_pass_size(const PresetPass& pass, std::pair<uint32_t, uint32_t> source,
                                               std::pair<uint32_t, uint32_t> viewport);

uint32_t preset_mip_levels(uint32_t width, uint32_t height);

std::optional<VkFormat> preset_format_from_name(std::string_view name);
// The shader's "#pragma format" first, then the preset's float or sRGB flag, else RGBA8.
zcore::Result<VkFormat> preset_pass_format(const PresetPass& pass, const SlangShader& shader);

// `textures` holds the preset's textures in its order, each decoded.
zcore::Result<std::unique_ptr<PresetChain>> preset_chain_create(DeviceContext& ctx, const PresetFile& preset,
                                                                std::vector<ChainPassSource> passes,
                                                                std::vector<ChainTextureSource> textures,
                                                                uint32_t frames_in_flight);

} // namespace zrender
