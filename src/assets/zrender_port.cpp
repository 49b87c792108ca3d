/*
 * Hands four kinds of model registration to the renderer and returns its result unchanged, a model
 * id or an error. No state is kept here: each call tests the pointer and dereferences it only when
 * it is set.
 */
#include "src/assets/zrender_port.h"

namespace zorva::assets {

zcore::Result<zframe::ModelId> ZrenderModelPort::register_alias(const zformats::AliasModel& model) {
    // A null pointer becomes an error result, so a registration made before a renderer exists
    // fails cleanly and leaves nothing behind.
    if (!renderer_) return zcore::Error{"no renderer"};
    return zrender::render_register_alias_model(*renderer_, model, {});
}

zcore::Result<zframe::ModelId> ZrenderModelPort::register_sprite(const zformats::SpriteModel& sprite) {
    if (!renderer_) return zcore::Error{"no renderer"};
    return zrender::render_register_sprite(*renderer_, sprite);
}

zcore::Result<zframe::ModelId> ZrenderModelPort::register_mesh(const zformats::Md3Model& model,
                                                               std::span<const zframe::MeshSkinSet> skins) {
    if (!renderer_) return zcore::Error{"no renderer"};
    return zrender::render_register_mesh(*renderer_, model, skins);
}

zcore::Result<zframe::ModelId>
ZrenderModelPort::register_skeletal(const zformats::IzmModel& model,
                                    std::span<const zframe::MeshSkinSet> skins) {
    if (!renderer_) return zcore::Error{"no renderer"};
    return zrender::render_register_izm(*renderer_, model, skins);
}

} // namespace zorva::assets
