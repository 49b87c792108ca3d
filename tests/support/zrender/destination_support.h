// Scenes for pixel tests of liquids and destination views: one-colour textures, views, captures of the
// output and of the destination images, and pixel comparisons.
//
//   flat_texture(builder, name, index)     a 16x16 texture of one palette index
//   textured_room(builder, mins, maxs, t)  six 16-unit walls of texture t around an empty inner box
//   teleporter_room(destination, angle, ...)  a 512-unit room with a teleporter slab at its middle, its
//                                          trigger and one destination
//   portal_pair(from, to, ...)             a placed portal record linked to another portal's frame
//   test_palette_rgb(index)                that index's colour in test_palette()
//   scene_view(origin, angles, fov)        a 64x48 3D view
//   map_load(renderer, builder)            compiles, reads and loads a map (the map stays with the caller)
//   destination_capture(renderer, i)       destination image i, drawn through the post shader
//   max_difference(a, b)                   the largest channel difference of two same-sized pictures
//   pixels_of(frame, rgb, tolerance)       how many pixels are within tolerance of a colour
#pragma once

#include "zformats/bsp.h"
#include "zframe/render_types.h"
#include "zrender/renderer.h"

#include "tests/support/zrender/render_support.h"

#include "tests/support/map_builder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace zsupport {

void flat_texture(MapBuilder& b, const std::string& name, uint8_t index);
void textured_room(MapBuilder& b, zcore::Vec3 mins, zcore::Vec3 maxs, const std::string& texture);
// The room spans -256..256 (textures "wall"); the slab spans x -8..8, y -32..32, z 0..96 ("*teleport");
// the destination stands at `destination` ("x y z") facing `angle`. Both textures are flat palette
// indices.
MapBuilder teleporter_room(const std::string& destination, const std::string& angle, uint8_t wall,
                           uint8_t teleporter);
std::array<uint8_t, 3> test_palette_rgb(uint8_t index);
// Enabled, kind 1, half sizes 28 x 48, colour (200, 100, 50); centre, normal and up of both ends.
zframe::PortalView portal_pair(std::array<float, 3> centre, std::array<float, 3> normal,
                               std::array<float, 3> linked_centre, std::array<float, 3> linked_normal,
                               std::array<float, 3> up = {0, 0, 1});
zframe::ViewDesc scene_view(std::array<float, 3> origin, std::array<float, 3> angles, float fov = 90.0f);

// The map the world was loaded from; null (with a test failure) when it did not build or load.
std::unique_ptr<zformats::BspFile> map_load(zrender::Renderer& r, const MapBuilder& b);

// An empty frame (with a test failure) when the frame or its capture failed.
// After a frame: the whole destination image i (its used area starts at the top left).
zrender::CapturedFrame destination_capture(zrender::Renderer& r, uint32_t index);

// 256 when the sizes differ.
int max_difference(const zrender::CapturedFrame& a, const zrender::CapturedFrame& b);
size_t pixels_of(const zrender::CapturedFrame& f, std::array<uint8_t, 3> rgb, int tolerance = 1);

} // namespace zsupport
