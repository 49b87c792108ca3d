/*
 * Stands in for the renderer, overlay, sound and model loader around the frame assembly, and
 * builds a small client state to feed it. Each double logs its call first and then answers from
 * fields a test can set. frame_client and frame_model_table belong together, because the model
 * numbers of the one index the other.
 */
#include "tests/support/zorva_view/frame_doubles.h"

#include <algorithm>

namespace zorva::view::testing {

zcore::Result<void> FakeRenderer::render(const zframe::FrameDesc& desc) {
    ++calls;
    // Recorded before the failure check, so a frame that fails still counts and is kept.
    if (keep_frames) frames.push_back(desc);
    if (fail_frames > 0) {
        --fail_frames;
        return zcore::Error{"device lost"};
    }
    return zcore::ok();
}

zcore::Result<zframe::TextureId> FakeRenderer::create_texture(uint32_t w, uint32_t h,
                                                              std::span<const uint8_t> rgba,
                                                              zframe::SamplerIndex sampler) {
    textures.push_back(Texture{w, h, std::vector<uint8_t>(rgba.begin(), rgba.end()), sampler});
    // The id is the new count, so the first texture gets 1, ids stay one above their index, and 0
    // is never handed out.
    return static_cast<zframe::TextureId>(textures.size());
}

zcore::Result<void> FakeRenderer::update_texture(zframe::TextureId id, std::span<const uint8_t> rgba,
                                                 uint32_t rows) {
    if (id == 0 || id > textures.size()) return zcore::Error{"no such picture"};
    Texture& t = textures[id - 1];
    // Rows beyond the height are clamped: a 4 x 4 texture needs 32 bytes for 2 rows and 64 for 9.
    const std::size_t need = std::size_t{t.width} * std::min(rows, t.height) * 4;
    if (rgba.size() < need) return zcore::Error{"texture pixels shorter than the update"};
    // Rows below the update end up zero; they do not keep their earlier pixels.
    t.rgba.assign(std::size_t{t.width} * t.height * 4, 0);
    std::copy(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(need), t.rgba.begin());
    ++updates;
    return zcore::ok();
}

void RecordingOverlay::draw(Layer l, std::vector<zframe::DrawCmd>& cmds, const LayerArgs& a) {
    log.emplace_back(layer_name(l));
    args.push_back(a);
    cmds.push_back(zframe::DrawFill{0, 100, 1, 1, {1, 1, 1, 1}});
}

bool RecordingSound::precache(std::string_view name) {
    asked.emplace_back(name);
    return known.empty() || known.contains(std::string(name));
}

void RecordingSound::start(std::string_view name, uint32_t entity, uint32_t channel, Vec3 origin,
                           float volume, float attenuation) {
    starts.push_back(Start{std::string(name), entity, channel, origin, volume, attenuation});
}

ModelLoadResult TableModelLoader::load(std::string_view name) {
    loads.emplace_back(name);
    auto it = table.find(std::string(name));
    return it == table.end() ? ModelLoadResult{0, 0, kModelFailed} : it->second;
}

zclient::ClientState frame_client(uint32_t entities) {
    zclient::ClientState cl = zclient::client_state_new();
    cl.signon = 4;
    cl.max_clients = 1;
    cl.model_precache = {"", "progs/soldier.mdl", "progs/broken.mdl"};
    // Slot 0 is left as made and slot 1 is the player, so the added entities start at 2.
    cl.entities.resize(2 + entities);
    cl.view_entity = 1;
    cl.entities[1].model = 1;
    cl.time = 10;
    cl.mtime = {10, 9.9};
    cl.stats[0] = 100;
    for (uint32_t i = 0; i < entities; ++i) {
        auto& e = cl.entities[2 + i];
        e.model = 1;
        e.origin = {static_cast<float>(64 * i), 0, 0};
        e.msg_time = 10;
        e.flags = 0x01;
        cl.visible_entities.push_back(2 + i);
    }
    return cl;
}

std::vector<ModelLoadResult> frame_model_table() {
    // In the order of frame_client's model_precache, whose index 0 is the empty name.
    return {ModelLoadResult{}, ModelLoadResult{7, 1, 0}, ModelLoadResult{8, 1, kModelFailed}};
}

} // namespace zorva::view::testing
