/*
 * Keeps a copy of what each successful registration or texture creation was given, so tests can
 * inspect it later. An id is the length of its list after the append, which makes ids start at 1
 * and lets a test find a record at id - 1.
 */
#include "tests/support/zorva_addons/recording_addon_port.h"

namespace zsupport {

zcore::Result<zframe::ModelId>
RecordingAddonPort::register_alias_model(const zformats::AliasModel& model,
                                         std::span<const std::vector<uint8_t>> glow_layers) {
    // A refused call returns before the append, so it leaves no record and uses up no id.
    if (fail_register || !available_) return zcore::Error{"registration refused"};
    registrations.push_back({model, {glow_layers.begin(), glow_layers.end()}});
    return static_cast<zframe::ModelId>(registrations.size());
}

zcore::Result<zframe::TextureId> RecordingAddonPort::create_texture(uint32_t width, uint32_t height,
                                                                    std::span<const uint8_t> rgba,
                                                                    uint32_t flags) {
    if (fail_create || !available_) return zcore::Error{"texture refused"};
    textures.push_back({width, height, flags, {rgba.begin(), rgba.end()}});
    return static_cast<zframe::TextureId>(textures.size());
}

zcore::Result<void> RecordingAddonPort::update_texture(zframe::TextureId texture,
                                                       std::span<const uint8_t> rgba, uint32_t rows) {
    if (fail_update) return zcore::Error{"update refused"};
    // The update is logged even for an id that was never handed out; pixels are replaced just for
    // known ids, so id 1 changes textures[0].
    updates.push_back({texture, rows});
    if (texture >= 1 && texture <= textures.size())
        textures[texture - 1].rgba.assign(rgba.begin(), rgba.end());
    return zcore::ok();
}

zcore::Result<void> RecordingAddonPort::set_texture_size(zframe::TextureId texture, uint32_t width,
                                                         uint32_t height) {
    // Only the request is logged: the width and height in textures keep their creation values.
    resizes.push_back({texture, width, height});
    return zcore::ok();
}

} // namespace zsupport
