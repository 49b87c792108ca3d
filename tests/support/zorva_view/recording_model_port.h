// A model registration port that records every call instead of reaching a renderer.
//
//   RecordingModelPort    each registration: what kind it was, the skin sets it came with, and whether
//                         every corner of the record named a vertex it has; ids count up from 1
#pragma once

#include "src/view/model_port.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zsupport {

class RecordingModelPort final : public zorva::view::ModelRenderPort {
public:
    enum class Kind : uint8_t { alias, sprite, mesh, skeletal };
    struct Registration {
        Kind kind = Kind::alias;
        std::vector<zframe::MeshSkinSet> skins;
        bool corners_in_range = true;
        uint32_t flags = 0;        // the MDL or MD3 record's flag word
        uint32_t frame_count = 0;  // frame groups (MDL) or frames (MD3)
        uint32_t vertex_count = 0; // MDL vertices, or the first surface's
        uint32_t triangle_count = 0;
    };

    bool available() const override { return available_; }
    std::optional<std::array<uint8_t, 768>> palette() const override { return palette_; }
    zcore::Result<zframe::ModelId> register_alias(const zformats::AliasModel& model) override;
    zcore::Result<zframe::ModelId> register_sprite(const zformats::SpriteModel& sprite) override;
    zcore::Result<zframe::ModelId> register_mesh(const zformats::Md3Model& model,
                                                 std::span<const zframe::MeshSkinSet> skins) override;
    zcore::Result<zframe::ModelId> register_skeletal(const zformats::IzmModel& model,
                                                     std::span<const zframe::MeshSkinSet> skins) override;

    bool available_ = true;
    std::optional<std::array<uint8_t, 768>> palette_;
    bool fail_ = false; // every registration returns an error text
    std::vector<Registration> calls;
    std::vector<zformats::AliasModel> alias_models; // every alias record registered, in order
    std::vector<zformats::Md3Model> mesh_models;    // every mesh record registered, in order
};

} // namespace zsupport
