// What model loading and the visible weapons ask of the renderer: registration calls, each complete when it
// returns, and the checks every model record passes before it enters a cache.
//
//   ModelRenderPort      the program's is the renderer itself (src/assets/zrender_port.h); tests and fuzz
//                        harnesses record the calls (tests/support/zorva_view/recording_model_port.h)
//   alias_model_consistent / md3_model_consistent / izm_model_consistent   every corner below the vertex
//                        count and every frame holding that many vertices
#pragma once

#include "zcore/result.h"
#include "zformats/izm.h"
#include "zformats/md3.h"
#include "zformats/mdl.h"
#include "zformats/spr.h"
#include "zframe/render_types.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace zorva::view {

class ModelRenderPort {
public:
    virtual ~ModelRenderPort() = default;
    // False without a renderer: nothing can be registered and every load fails.
    virtual bool available() const = 0;
    // The game palette the renderer was made with, for palette skins.
    virtual std::optional<std::array<uint8_t, 768>> palette() const = 0;
    virtual zcore::Result<zframe::ModelId> register_alias(const zformats::AliasModel& model) = 0;
    virtual zcore::Result<zframe::ModelId> register_sprite(const zformats::SpriteModel& sprite) = 0;
    // One skin set per surface (MD3, or MD5 baked into the same record) or per mesh (IZM), in order.
    virtual zcore::Result<zframe::ModelId> register_mesh(const zformats::Md3Model& model,
                                                         std::span<const zframe::MeshSkinSet> skins) = 0;
    virtual zcore::Result<zframe::ModelId> register_skeletal(const zformats::IzmModel& model,
                                                             std::span<const zframe::MeshSkinSet> skins) = 0;
};

// Records from a server's or a mod's files, or built in code, pass these before they are registered or
// cached, so that nothing downstream reads past a frame's vertices.
bool alias_model_consistent(const zformats::AliasModel& model);
bool md3_model_consistent(const zformats::Md3Model& model);
bool izm_model_consistent(const zformats::IzmModel& model);

} // namespace zorva::view
