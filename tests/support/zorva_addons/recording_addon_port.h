// An add-on render port that records every call instead of reaching a renderer.
//
//   RecordingAddonPort    registrations (the model and its glow layers), texture creations, updates and
//                         size changes; ids count up from 1; each kind of call can be made to fail
#pragma once

#include "src/addons/render_port.h"

#include <cstdint>
#include <vector>

namespace zsupport {

class RecordingAddonPort final : public zorva::addons::AddonRenderPort {
public:
    struct Registration {
        zformats::AliasModel model;
        std::vector<std::vector<uint8_t>> glow_layers;
    };
    struct Texture {
        uint32_t width = 0, height = 0, flags = 0;
        std::vector<uint8_t> rgba;
    };
    struct Update {
        zframe::TextureId texture = 0;
        uint32_t rows = 0;
    };
    struct Resize {
        zframe::TextureId texture = 0;
        uint32_t width = 0, height = 0;
    };

    bool available() const override { return available_; }
    zcore::Result<zframe::ModelId>
    register_alias_model(const zformats::AliasModel& model,
                         std::span<const std::vector<uint8_t>> glow_layers) override;
    zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                    std::span<const uint8_t> rgba, uint32_t flags) override;
    zcore::Result<void> update_texture(zframe::TextureId texture, std::span<const uint8_t> rgba,
                                       uint32_t rows) override;
    zcore::Result<void> set_texture_size(zframe::TextureId texture, uint32_t width, uint32_t height) override;

    bool available_ = true;
    bool fail_register = false, fail_create = false, fail_update = false;
    std::vector<Registration> registrations;
    std::vector<Texture> textures;
    std::vector<Update> updates;
    std::vector<Resize> resizes;
};

} // namespace zsupport
