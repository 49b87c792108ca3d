// The renderer's public interface: the one object through which the program uses the GPU.
//
//   RenderWindow                   the game window as the renderer sees it (render_window.h)
//   Renderer, RendererPtr          the renderer; dropping the pointer tears everything down in order
//   renderer_new_windowed(window, palette) / renderer_new_headless(w, h, palette)
//   renderer_request_resize        a new drawable size, applied by the next frame
//   renderer_request_capture / renderer_take_capture / renderer_set_export_mode, CapturedFrame
//   renderer_drawable_size         the current drawable size
//   render_create_texture          a permanent RGBA8 texture; its TextureId
//   renderer_set_charset           the texture of the game's character set, made by the host at start-up
//   render_update_texture          replaces a texture's pixels (rows below `rows` become transparent black)
//   render_set_texture_size        a texture's new logical size, applied by its next update
//   render_frame                   renders one frame description; an error text on failure
//
// The frame description types live in zframe/render_types.h. Every call runs on the main thread.
#pragma once

#include "zcore/result.h"
#include "zframe/render_types.h"
#include "zrender/render_window.h"

#include <cstdint>
#include <memory>
#include <span>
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

// Pixels rows top to bottom, bytes red, green, blue, alpha.
struct CapturedFrame {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

void renderer_request_capture(Renderer& r);
void renderer_set_export_mode(Renderer& r, bool on);
zcore::Result<CapturedFrame> renderer_take_capture(Renderer& r);

zcore::Result<TextureId> render_create_texture(Renderer& r, uint32_t width, uint32_t height,
                                               std::span<const uint8_t> rgba, SamplerIndex sampler);
void renderer_set_charset(Renderer& r, TextureId texture);
zcore::Result<void> render_update_texture(Renderer& r, TextureId texture, std::span<const uint8_t> rgba,
                                          uint32_t rows);
zcore::Result<void> render_set_texture_size(Renderer& r, TextureId texture, uint32_t width, uint32_t height);

zcore::Result<void> render_frame(Renderer& r, const FrameDesc& desc);

} // namespace zrender
