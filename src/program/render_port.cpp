/*
 * Passes the frame assembly's drawing, texture, world and sky requests on to the zrender
 * functions, each after a check that a renderer exists. Without one, a call that can fail returns
 * the error "no renderer", and a plain query answers false, zeros or an empty optional. The port
 * is made lazily through the host, and the one state it keeps for itself is the number of the host
 * frame it last rendered in, which decides whether a frame may be presented.
 */
#include "src/program/render_port.h"

#include "src/program/host.h"

#include "zrender/shader_preset.h"
#include "zrender/world.h"
#include "zserver/local_game.h"

namespace zorva::program {

namespace {

zrender::WorldSource world_source(const view::MapWorldSource& s) {
    return zrender::WorldSource{s.map, s.replacements, s.rgb, s.e5bgr9, s.direction, true};
}

} // namespace

// The first render call of a host frame asks for present to be suppressed, and later calls in that
// frame clear the request. With the counter at 7, the first call finds 6 remembered and passes
// true, the second finds 7 and passes false. Before any render the optional is empty, which
// differs from every count, so that call is a first one too.
zcore::Result<void> ZrenderFramePort::render(const zframe::FrameDesc& desc) {
    if (!renderer_) return zcore::Error{"no renderer"};
    // Outside export mode the renderer keeps the flag clear whatever is asked.
    const bool first = rendered_in_ != host_frames_;
    // Stored before drawing, so a frame that fails to render still uses up its host frame's first
    // place.
    rendered_in_ = host_frames_;
    zrender::renderer_set_present_suppressed(*renderer_, first);
    return zrender::render_frame(*renderer_, desc);
}

zcore::Result<std::vector<zframe::PresetParameter>>
ZrenderFramePort::shader_preset_load(std::optional<std::filesystem::path> path) {
    if (!renderer_) return zcore::Error{"no renderer"};
    return zrender::shader_preset_load(*renderer_, std::move(path));
}

bool ZrenderFramePort::shader_preset_set_params(std::string_view name, float value) {
    // The short circuit keeps a null renderer from being dereferenced, so no renderer reads as
    // false, the same answer as a refused parameter.
    return renderer_ && zrender::shader_preset_set_params(*renderer_, name, value);
}

bool ZrenderFramePort::shader_preset_loaded() const {
    return renderer_ && zrender::shader_preset_loaded(*renderer_);
}

std::pair<uint32_t, uint32_t> ZrenderFramePort::size() const {
    return renderer_ ? zrender::renderer_drawable_size(*renderer_) : std::pair<uint32_t, uint32_t>{0, 0};
}

view::RendererCounts ZrenderFramePort::counts() const {
    if (!renderer_) return {};
    const zrender::FrameStatistics st = zrender::renderer_frame_report(*renderer_).statistics;
    return view::RendererCounts{st.world_surfaces, st.entity_triangles, st.triangles, st.leaves, st.draws};
}

bool ZrenderFramePort::wireframe_supported() const {
    return renderer_ && zrender::renderer_frame_report(*renderer_).statistics.wireframe;
}

zcore::Result<zframe::TextureId> ZrenderFramePort::create_texture(uint32_t width, uint32_t height,
                                                                  std::span<const uint8_t> rgba,
                                                                  zframe::SamplerIndex sampler) {
    if (!renderer_) return zcore::Error{"no renderer"};
    return zrender::render_create_texture(*renderer_, width, height, rgba, sampler);
}

zcore::Result<void> ZrenderFramePort::update_texture(zframe::TextureId id, std::span<const uint8_t> rgba,
                                                     uint32_t rows) {
    if (!renderer_) return zcore::Error{"no renderer"};
    return zrender::render_update_texture(*renderer_, id, rgba, rows);
}

zcore::Result<void> ZrenderFramePort::set_texture_size(zframe::TextureId id, uint32_t width,
                                                       uint32_t height) {
    if (!renderer_) return zcore::Error{"no renderer"};
    return zrender::render_set_texture_size(*renderer_, id, width, height);
}

// An empty result has two causes the caller can't tell apart: no renderer, or no light found at
// the point.
std::optional<std::array<float, 3>> ZrenderFramePort::world_light(const std::array<float, 3>& p,
                                                                  std::span<const int32_t> styles) {
    if (!renderer_) return std::nullopt;
    auto light = zrender::render_world_light(*renderer_, p, styles);
    if (!light) return std::nullopt;
    return std::array<float, 3>{light->r, light->g, light->b};
}

zcore::Result<view::MapWorldModels>
ZrenderFramePort::world_load(const view::MapWorldSource& main, std::span<const view::MapWorldSource> extra) {
    if (!renderer_) return zcore::Error{"no renderer"};
    std::vector<zrender::WorldSource> sources;
    // The extra worlds are converted in the order given, and the main one is passed separately.
    sources.reserve(extra.size());
    for (const auto& e : extra) sources.push_back(world_source(e));
    auto loaded = zrender::world_load(*renderer_, world_source(main), sources);
    if (!loaded) return zcore::Error{loaded.error()};
    return view::MapWorldModels{std::move(loaded->submodels), std::move(loaded->extra)};
}

// The sky is set even when no faces were loaded, so an empty name hands the renderer an empty
// optional. The result tells the cases apart: true for a sky with faces, false for none, an error
// when setting it failed.
zcore::Result<bool> ZrenderFramePort::sky_set(const zcore::SearchPath& fs, std::string_view name) {
    if (!renderer_) return zcore::Error{"no renderer"};
    std::optional<zrender::SkyBoxFaces> faces;
    if (!name.empty()) faces = zrender::render_load_skybox(fs, name);
    auto set = zrender::render_set_sky(*renderer_, faces);
    if (!set) return zcore::Error{set.error()};
    return faces.has_value();
}

view::FrameRenderPort* frame_render_port(Host& host) {
    auto& fa = host.frame_assembly;
    // Presets are looked for in the game directories the search path has now (a `game` switch
    // changes them).
    if (host.server) {
        // Runs on every call, before the port is made, so the folders are current even while there
        // is no renderer.
        const zcore::SearchPath& sp = zserver::sv_search_path(*host.server);
        fa.shader_presets.game_folders = view::shader_preset_game_folders(sp.base_dir, sp.game_dirs);
    }
    if (!fa.render_port && host.renderer)
        fa.render_port = std::make_unique<ZrenderFramePort>(host.renderer, host.frames_run);
    // Null until a renderer has existed at one of these calls; after that the same port is
    // returned, even if the renderer has gone since.
    return fa.render_port.get();
}

} // namespace zorva::program
