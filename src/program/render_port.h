// The renderer behind the frame assembly's ports.
//
//   ZrenderFramePort       the frame's render seam, its shader preset calls and the new-map load's calls,
//                          all on the host's renderer
//   frame_render_port(host)   the host's port, made on first use once there is a renderer (null before)
#pragma once

#include "src/view/frame_assembly.h"
#include "src/view/map_load.h"
#include "src/view/shader_presets.h"

#include "zframe/render_types.h"
#include "zrender/renderer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zorva::program {

struct Host;

// The renderer itself, read through the host's pointer at every call so that a renderer made again (a
// video restart) is the one used. Its counts are the last frame's, which the statistics overlay shows.
// While a windowed demo export is on, the first frame rendered in each host frame is the exported one:
// it goes to the read-back target only, and what the host frame renders after it (the export's progress
// screen) is what the window shows.
class ZrenderFramePort final : public view::FrameRenderPort,
                               public view::ShaderPresetPort,
                               public view::MapRenderPort {
public:
    // `host_frames` counts the host's frames.
    ZrenderFramePort(const zrender::RendererPtr& r, const uint64_t& host_frames)
        : renderer_(r), host_frames_(host_frames) {}
    view::ShaderPresetPort* shader_presets() override { return this; }
    view::MapRenderPort* map_port() override { return this; }
    zcore::Result<std::vector<zframe::PresetParameter>>
    shader_preset_load(std::optional<std::filesystem::path> path) override;
    bool shader_preset_set_params(std::string_view name, float value) override;
    bool shader_preset_loaded() const override;
    zcore::Result<void> render(const zframe::FrameDesc& desc) override;
    std::pair<uint32_t, uint32_t> size() const override;
    view::RendererCounts counts() const override;
    bool wireframe_supported() const override;
    zcore::Result<zframe::TextureId> create_texture(uint32_t width, uint32_t height,
                                                    std::span<const uint8_t> rgba,
                                                    zframe::SamplerIndex sampler) override;
    zcore::Result<void> update_texture(zframe::TextureId id, std::span<const uint8_t> rgba,
                                       uint32_t rows) override;
    zcore::Result<void> set_texture_size(zframe::TextureId id, uint32_t width, uint32_t height) override;
    std::optional<std::array<float, 3>> world_light(const std::array<float, 3>& p,
                                                    std::span<const int32_t> styles) override;

    bool available() const override { return renderer_ != nullptr; }
    zcore::Result<view::MapWorldModels> world_load(const view::MapWorldSource& main,
                                                   std::span<const view::MapWorldSource> extra) override;
    zcore::Result<bool> sky_set(const zcore::SearchPath& fs, std::string_view name) override;

private:
    const zrender::RendererPtr& renderer_;
    const uint64_t& host_frames_;
    std::optional<uint64_t> rendered_in_; // the host frame of the last render
};

view::FrameRenderPort* frame_render_port(Host& host);

} // namespace zorva::program
