// The renderer's public interface: the one object through which the program uses the GPU.
//
//   RenderWindow                   the game window as the renderer sees it (render_window.h)
//   Renderer, RendererPtr          the renderer; dropping the pointer tears everything down in order
//   renderer_new_windowed(window, palette) / renderer_new_headless(w, h, palette)
//   renderer_request_resize        a new drawable size, applied by the next frame
//   renderer_request_capture / renderer_take_capture / renderer_set_export_mode, CapturedFrame
//   renderer_set_present_suppressed   during export: the next frames go to the read-back target only
//   renderer_drawable_size         the current drawable size
//   renderer_device_text           the graphics device's name and its driver, as start-up and reports show
//   render_create_texture          a permanent RGBA8 texture; its TextureId
//   renderer_set_charset           the texture of the game's character set, made by the host at start-up
//   render_update_texture          replaces a texture's pixels (rows below `rows` become transparent black)
//   render_set_texture_size        a texture's new logical size, applied by its next update
//   render_create_picture          a palette picture (index 255 transparent) as a permanent texture
//   SkyBoxFaces, render_set_sky, render_load_skybox    the sky box: install, and load from gfx/env
//   palette_to_rgba, tex_filter_mode_parse   shared with the frame builders (zframe/render_text.h)
//   render_frame                   renders one frame description; an error text on failure
//   FrameStatistics, GpuTimeEntry, GpuFrameTimes, FrameReport, renderer_frame_report
//                                  what the last frame counted and how long it waited and took on the GPU
//   renderer_request_gpu_timing    turns GPU timing on for good and starts its averages again
//   WorldSource, world_load, world_unload    the GPU world of a loaded map (zrender/world.h holds it)
//   render_register_alias_model / _sprite / _izm / _mesh   models for the loaded map (zrender/models.h)
//
// The frame description types live in zframe/render_types.h. Every call runs on the main thread.
#pragma once

#include "zcore/result.h"
#include "zframe/render_text.h"
#include "zframe/render_types.h"
#include "zrender/render_window.h"

#include "zcore/fs.h"
#include "zformats/bsp.h"
#include "zformats/izm.h"
#include "zformats/md3.h"
#include "zformats/mdl.h"
#include "zformats/picture.h"
#include "zformats/spr.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zrender {

// The frame records are the renderer's vocabulary: zrender::FrameDesc is zframe::FrameDesc.
using namespace zframe;

struct Renderer;

// Tears the renderer down (waits for the device first); defined with the renderer record.
void renderer_drop(Renderer* renderer);
struct RendererDeleter {
    void operator()(Renderer* renderer) const { renderer_drop(renderer); }
};
using RendererPtr = std::unique_ptr<Renderer, RendererDeleter>;

// palette: the game palette, 768 bytes of red, green and blue.
zcore::Result<RendererPtr> renderer_new_windowed(RenderWindow& window, std::span<const uint8_t, 768> palette);
zcore::Result<RendererPtr> renderer_new_headless(uint32_t width, uint32_t height,
                                                 std::span<const uint8_t, 768> palette);

void renderer_request_resize(Renderer& r, uint32_t width, uint32_t height);
std::pair<uint32_t, uint32_t> renderer_drawable_size(const Renderer& r);
// "NAME (driver DRIVER)", or the name alone when the driver says nothing of itself.
std::string renderer_device_text(const Renderer& r);
// The largest multisample count the device renders with (the menus offer no more).
uint32_t renderer_max_msaa_samples(const Renderer& r);

// Pixels rows top to bottom, bytes red, green, blue, alpha.
struct CapturedFrame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

void renderer_request_capture(Renderer& r);
void renderer_set_export_mode(Renderer& r, bool on);
// Only while export mode is on: a frame rendered with the flag set renders into the read-back target and
// neither acquires nor presents, and a capture then reads that target. Outside export mode the flag stays
// clear (export mode's switch clears it too).
void renderer_set_present_suppressed(Renderer& r, bool on);
zcore::Result<CapturedFrame> renderer_take_capture(Renderer& r);

zcore::Result<TextureId> render_create_texture(Renderer& r, uint32_t width, uint32_t height,
                                               std::span<const uint8_t> rgba, SamplerIndex sampler);
void renderer_set_charset(Renderer& r, TextureId texture);
zcore::Result<void> render_update_texture(Renderer& r, TextureId texture, std::span<const uint8_t> rgba,
                                          uint32_t rows);
zcore::Result<void> render_set_texture_size(Renderer& r, TextureId texture, uint32_t width, uint32_t height);

zcore::Result<TextureId> render_create_picture(Renderer& r, const zformats::IndexedImage& picture);

// Faces in the order rt, bk, lf, ft, up, dn.
using SkyBoxFaces = std::array<zformats::RgbaImage, 6>;
zcore::Result<void> render_set_sky(Renderer& r, const std::optional<SkyBoxFaces>& faces);
// Nothing when a face is missing or does not decode, or when the name could reach outside gfx/env.
std::optional<SkyBoxFaces> render_load_skybox(const zcore::SearchPath& fs, std::string_view name);

zcore::Result<void> render_frame(Renderer& r, const FrameDesc& desc);

// The first view's counts, made only while show_tris or show_speeds is on (zero otherwise): the world
// surfaces drawn and their triangles, the triangles of the drawn models and sprites (two each), their sum,
// the visible leaves that meet the view, and the draw calls (world batches, the sky's among them, model
// instances and sprites). `wireframe`: the device draws the show_tris outlines.
struct FrameStatistics {
    uint32_t world_surfaces = 0, world_triangles = 0, entity_triangles = 0, triangles = 0, leaves = 0,
             draws = 0;
    bool wireframe = false;
};
struct GpuTimeEntry {
    std::string_view label;
    double microseconds = 0;
};
// The newest frame the timestamps measured (two frames behind the last one submitted): its fifteen passes
// in pass order, every view's share summed, and their total.
struct GpuFrameTimes {
    std::vector<GpuTimeEntry> passes;
    uint64_t frame_ns = 0;
};
struct FrameReport {
    FrameStatistics statistics;
    uint64_t fence_wait_ns = 0;       // the last frame's wait for its frame slot
    std::optional<GpuFrameTimes> gpu; // none while GPU timing is off and until its first frame is read
};
FrameReport renderer_frame_report(const Renderer& r);
// Timing also starts with VEM_GPUTIMES in the environment; either way it stays on. The averages of
// timing_gpu_pass_report (zrender/timing.h) start again from here.
void renderer_request_gpu_timing(Renderer& r);

// One map file for the world load: the parsed map, its replacement textures and external lighting.
struct WorldSource {
    const zformats::BspFile* map = nullptr;
    std::span<const ExternalTexture> replacements;
    std::optional<std::span<const uint8_t>> rgb;
    std::optional<std::span<const uint32_t>> e5bgr9;
    std::optional<std::span<const uint8_t>> direction;
    // Set when the caller already chose between the lighting files and the map's own lumps (and may have
    // chosen none, as with coloured light switched off): the lumps are then not taken in their place.
    bool lighting_final = false;
};
struct WorldModels {
    std::vector<ModelId> submodels; // the main map's submodels 1, 2, ...
    std::vector<ModelId> extra;     // one per extra file, in argument order
};
zcore::Result<WorldModels> world_load(Renderer& r, const WorldSource& main,
                                      std::span<const WorldSource> extra);
void world_unload(Renderer& r);

// Models live until the next world unload; each call waits for the device and returns once uploaded.
// overlays: RGBA pixels per skin group, applied where exactly as long as the group's skins.
zcore::Result<ModelId> render_register_alias_model(Renderer& r, const zformats::AliasModel& model,
                                                   std::span<const std::vector<uint8_t>> overlays);
zcore::Result<ModelId> render_register_sprite(Renderer& r, const zformats::SpriteModel& sprite);
// One skin set per mesh (IZM) or surface (MD3), in order; missing sets leave those parts without skins.
zcore::Result<ModelId> render_register_izm(Renderer& r, const zformats::IzmModel& model,
                                           std::span<const MeshSkinSet> skins);
zcore::Result<ModelId> render_register_mesh(Renderer& r, const zformats::Md3Model& model,
                                            std::span<const MeshSkinSet> skins);

} // namespace zrender
