// Scene builders shared by the renderer's pass and pixel tests: the renderer, the map and the frame
// description each test starts from, with the defaults written here once so a test states only what its
// assertions depend on.
//
//   headless_renderer(w, h)        a headless renderer of w x h pixels with the test palette (null and a
//                                  test failure when it does not start)
//   map_parsed(builder)            the builder's map read back as map records
//   uniform_light(map, byte)       every face lit by one sample value, style 0 alone (128 is a light of 1.0)
//   uniform_lit_map(builder, byte) map_parsed with uniform_light
//   world_load_map(renderer, map)  the map loaded as the renderer's world (the map stays with the caller)
//   view_at(origin, angles, ...)   a 3D view: kind 0, field of view 90, 64 x 48 unless given
//   frame_of(view)                 a frame description of that one view and nothing else
//   entity_at(model, origin)       a render entity of a model at a point, every other field at its default
//   rgba8(rgba)                    four bytes as one RGBA8 word, red lowest (the colour of a line vertex)
#pragma once

#include "zformats/bsp.h"
#include "zframe/render_types.h"
#include "zrender/renderer.h"

#include "tests/support/map_builder.h"

#include <array>
#include <cstdint>

namespace zsupport {

zrender::RendererPtr headless_renderer(uint32_t width = 64, uint32_t height = 48);

zformats::BspFile map_parsed(const MapBuilder& b);
void uniform_light(zformats::BspFile& map, uint8_t value);
zformats::BspFile uniform_lit_map(const MapBuilder& b, uint8_t value);
void world_load_map(zrender::Renderer& r, const zformats::BspFile& map);

zframe::ViewDesc view_at(std::array<float, 3> origin, std::array<float, 3> angles, uint32_t width = 64,
                         uint32_t height = 48, float fov = 90.0f);
zframe::FrameDesc frame_of(const zframe::ViewDesc& view);

zframe::RenderEntity entity_at(zframe::ModelId model, std::array<float, 3> origin);

uint32_t rgba8(std::array<uint8_t, 4> rgba);

} // namespace zsupport
