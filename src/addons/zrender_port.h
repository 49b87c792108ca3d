// The renderer itself behind the add-on visuals' port.
//
//   ZrenderAddonPort    registrations and textures on the owner's renderer, read at every call
#pragma once

#include "src/addons/render_port.h"

#include "zrender/renderer.h"

namespace zorva::addons {

class ZrenderAddonPort final : public AddonRenderPort {
public:
    explicit ZrenderAddonPort(const zrender::RendererPtr& r) : renderer_(r) {}
    bool available() const override { return renderer_ != nullptr; }
    zcore::Result<zframe::ModelId>
    register_alias_model(const zformats::AliasModel& model,
                         std::span<const std::vector<uint8_t>> glow_layers) override;
    zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                    std::span<const uint8_t> rgba, uint32_t flags) override;
    zcore::Result<void> update_texture(zframe::TextureId texture, std::span<const uint8_t> rgba,
                                       uint32_t rows) override;
    zcore::Result<void> set_texture_size(zframe::TextureId texture, uint32_t width, uint32_t height) override;

private:
    const zrender::RendererPtr& renderer_;
};

} // namespace zorva::addons
