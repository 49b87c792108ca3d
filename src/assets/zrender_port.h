// The renderer itself behind the model registration port.
//
//   ZrenderModelPort    registrations on a renderer, with the game palette it was made with
#pragma once

#include "src/view/model_port.h"

#include "zrender/renderer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zorva::assets {

// Read through the owner's pointer at every call, so a renderer made again is the one used.
class ZrenderModelPort final : public view::ModelRenderPort {
public:
    ZrenderModelPort(const zrender::RendererPtr& r, const std::array<uint8_t, 768>& palette)
        : renderer_(r), palette_(palette) {}
    bool available() const override { return renderer_ != nullptr; }
    std::optional<std::array<uint8_t, 768>> palette() const override { return palette_; }
    zcore::Result<zframe::ModelId> register_alias(const zformats::AliasModel& model) override;
    zcore::Result<zframe::ModelId> register_sprite(const zformats::SpriteModel& sprite) override;
    zcore::Result<zframe::ModelId> register_mesh(const zformats::Md3Model& model,
                                                 std::span<const zframe::MeshSkinSet> skins) override;
    zcore::Result<zframe::ModelId> register_skeletal(const zformats::IzmModel& model,
                                                     std::span<const zframe::MeshSkinSet> skins) override;

private:
    const zrender::RendererPtr& renderer_;
    const std::array<uint8_t, 768>& palette_;
};

} // namespace zorva::assets
