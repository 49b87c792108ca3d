/*
 * Forwards the add-on models' renderer calls to zrender through the renderer_ pointer. Without a
 * renderer, a call returns an error and does not reach zrender; otherwise zrender's own result
 * goes back unchanged.
 */
#include "src/addons/zrender_port.h"

namespace zorva::addons {

namespace {
// Shared by the four methods, whose result types differ; it converts to whichever one is returned.
const zcore::Error kNoRenderer{"no renderer"};
}

zcore::Result<zframe::ModelId>
ZrenderAddonPort::register_alias_model(const zformats::AliasModel& model,
                                       std::span<const std::vector<uint8_t>> glow_layers) {
    // This test must come before the call, which dereferences the pointer.
    if (!renderer_) return kNoRenderer;
    return zrender::render_register_alias_model(*renderer_, model, glow_layers);
}

zcore::Result<zframe::TextureId> ZrenderAddonPort::create_texture(uint32_t width, uint32_t height,
                                                                  std::span<const uint8_t> rgba,
                                                                  uint32_t flags) {
    if (!renderer_) return kNoRenderer;
    // The flags value is taken whole as a sampler index, not as separate bits.
    return zrender::render_create_texture(*renderer_, width, height, rgba,
                                          static_cast<zframe::SamplerIndex>(flags));
}

zcore::Result<void> ZrenderAddonPort::update_texture(zframe::TextureId texture, std::span<const uint8_t> rgba,
                                                     uint32_t rows) {
    if (!renderer_) return kNoRenderer;
    // The row count is passed on as given, with no check against the size of rgba here.
    return zrender::render_update_texture(*renderer_, texture, rgba, rows);
}

zcore::Result<void> ZrenderAddonPort::set_texture_size(zframe::TextureId texture, uint32_t width,
                                                       uint32_t height) {
    if (!renderer_) return kNoRenderer;
    return zrender::render_set_texture_size(*renderer_, texture, width, height);
}

} // namespace zorva::addons
