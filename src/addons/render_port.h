// What the add-on visuals ask of the renderer: model registration with glow layers and the textures of
// the cable, the highlight and the gel coat. Each call is complete when it returns.
//
//   AddonRenderPort      the program's is the renderer itself (ZrenderAddonPort, zrender_port.h); tests
//                        record the calls
#pragma once

#include "zcore/result.h"
#include "zformats/mdl.h"
#include "zframe/render_types.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zorva::addons {

class AddonRenderPort {
public:
    virtual ~AddonRenderPort() = default;
    // False without a renderer: nothing registers and every model is absent.
    virtual bool available() const = 0;
    // glow_layers: none, or one RGBA image (4 bytes a skin pixel) for each of the model's skins.
    virtual zcore::Result<zframe::ModelId>
    register_alias_model(const zformats::AliasModel& model,
                         std::span<const std::vector<uint8_t>> glow_layers) = 0;
    // flags: the sampler the texture is drawn with (3: linear, clamped).
    virtual zcore::Result<zframe::TextureId>
    create_texture(uint32_t width, uint32_t height, std::span<const uint8_t> rgba, uint32_t flags) = 0;
    // Only the top `rows` rows are sent; the rest become transparent black.
    virtual zcore::Result<void> update_texture(zframe::TextureId texture, std::span<const uint8_t> rgba,
                                               uint32_t rows) = 0;
    virtual zcore::Result<void> set_texture_size(zframe::TextureId texture, uint32_t width,
                                                 uint32_t height) = 0;
};

} // namespace zorva::addons
