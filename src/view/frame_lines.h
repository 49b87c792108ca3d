// The line batch's primitives: each appends vertices and indices to the frame's one batch of 3D lines and
// quads; the stage that called it then pushes the draw range that covers what it added.
//
//   line_batch_line / line_batch_arrow / line_batch_box        line pairs
//   line_batch_beam                                            a band facing the eye that fades in
//   line_batch_strip_quad / line_batch_tile_quad / line_batch_white_quad / line_batch_quad /
//   line_batch_tinted_quad                                     textured quads (two triangles each)
//   line_batch_push_range                                      one range over the indices since `first`
//   line_batch_clear                                           lengths to 0, storage kept
//   line_range_mode_word                                       a range's four mode bytes as one word
//   pack_colour / colour_alpha_byte                            R in the low byte; float alpha to a byte
#pragma once

#include "zcore/mathlib.h"
#include "zframe/render_types.h"

#include <cstdint>

namespace zorva::view {

using zcore::Vec3;

uint32_t pack_colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// clamp(alpha * 255, 0, 255), truncated; NaN gives 0.
uint8_t colour_alpha_byte(float alpha);

void line_batch_line(zframe::LineBatch& b, Vec3 from, Vec3 to, uint32_t colour);
void line_batch_arrow(zframe::LineBatch& b, Vec3 from, Vec3 to, Vec3 eye, uint32_t colour);
void line_batch_box(zframe::LineBatch& b, Vec3 p, Vec3 q, uint32_t colour);
void line_batch_beam(zframe::LineBatch& b, Vec3 start, Vec3 end, Vec3 eye, Vec3 fallback_side, float width,
                     uint32_t rgb, float alpha);
void line_batch_strip_quad(zframe::LineBatch& b, const Vec3 (&corners)[4], float frame, uint32_t rgb,
                           float alpha);
void line_batch_tile_quad(zframe::LineBatch& b, Vec3 centre, Vec3 axis_a, Vec3 axis_b, float size,
                          uint32_t tile, uint32_t rgb, float alpha);
void line_batch_white_quad(zframe::LineBatch& b, Vec3 centre, Vec3 half_a, Vec3 half_b);
void line_batch_quad(zframe::LineBatch& b, Vec3 centre, Vec3 axis_a, Vec3 axis_b, float size, uint32_t rgb,
                     float alpha);
void line_batch_tinted_quad(zframe::LineBatch& b, Vec3 centre, Vec3 axis_a, Vec3 axis_b, float size,
                            uint8_t alpha);

// Pushes {texture, first, count since first, mode bytes} when indices were added since `first`.
void line_batch_push_range(zframe::LineBatch& b, zframe::TextureId texture, uint32_t first, uint8_t blend,
                           uint8_t line_flag, uint8_t normal_flag = 0, uint8_t fourth = 0);
void line_batch_clear(zframe::LineBatch& b);
uint32_t line_range_mode_word(const zframe::LineRange& r);

} // namespace zorva::view
