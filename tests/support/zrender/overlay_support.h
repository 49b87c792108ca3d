// Test helpers for what a view draws over its opaque scene: lines, view models and see-through models.
//
//   alias_square_model(half, colour)     a classic model: a square of side 2 x half facing along x, seen
//                                        from both sides, with one skin of one palette index
//   solid_sprite(half, rgba)             a sprite of one frame: a square of side 2 x half of one colour,
//                                        parallel to the view
//   line_square_add(batch, square)       one triangle range: a square in the plane at x, around (y, 0)
//   solid_texture(renderer, rgba)        a permanent 2 x 2 texture of one colour
#pragma once

#include "zformats/mdl.h"
#include "zformats/spr.h"
#include "zframe/render_types.h"
#include "zrender/renderer.h"

#include "tests/support/zrender/render_support.h"

#include <array>
#include <cstdint>

namespace zsupport {

zformats::AliasModel alias_square_model(float half, uint8_t colour);

zformats::SpriteModel solid_sprite(int32_t half, std::array<uint8_t, 4> rgba);

struct LineSquare {
    float x = 0;         // the plane the square lies in
    float y = 0;         // its centre is (x, y, 0)
    float half = 32;     // half its side
    uint32_t colour = 0; // RGBA8, red lowest
    zframe::TextureId texture = 0;
    uint8_t blend = 0, soft = 1;
};
void line_square_add(zframe::LineBatch& b, const LineSquare& s);

zframe::TextureId solid_texture(zrender::Renderer& r, std::array<uint8_t, 4> rgba);

} // namespace zsupport
