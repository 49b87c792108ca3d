// Small model scenes for exact pixel tests of the model shaders on the CPU device.
//
//   model_palette()               every channel at most 127, so a texel doubled by full light never clips
//   kQuadView*                    the view the quads fill: 64 x 48 pixels, eye at the origin looking along +x
//   quad_view()                   that view as a ViewDesc
//   QuadPose, mdl_quad_spec(...)  an MDL quad that fills the view from 32 units ahead, one pose per entry
//   md3_quad_spec(...)            the same quad as an MD3 surface, with the given normal bytes
//   IzmQuad, izm_quad_bytes(...)  the same quad as a skeletal model: two joints, one frame moving them
//   quad_entity(model)            a RenderEntity that shows the quad
//   scene_colour(r)               the scene target as the scene shaders left it (a neutral post draw)
//   glow_colour(r)                the glow shaders' second output, the bloom source, the same way
//   Rgba, rgba_at(frame, x, y)    one pixel of a read-back as signed channels (-1 outside)
//   lit_texel(texel, light)       the 8-bit value a texel channel times a light gives in the scene target
//   ordered_dither(x, y)          the 16 x 16 ordered-dither value (0..255) of a pixel, from its bit recipe
#pragma once

#include "tests/support/format_builders.h"
#include "tests/support/model_builders.h"
#include "zframe/render_types.h"
#include "zrender/renderer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zsupport {

std::array<uint8_t, 768> model_palette();

inline constexpr uint32_t kQuadViewWidth = 64, kQuadViewHeight = 48;
zframe::ViewDesc quad_view();

// One pose of the quad: every vertex carries the normal byte; the whole quad is moved by `shift` units
// along y (to the left on screen).
struct QuadPose {
    uint8_t normal = 0;
    uint8_t shift = 0;
};

// skin: side x side palette indices, row by row, top row first; the quad's corners sit on the centres of
// the corner texels, so a texel's colour is exact over the pixels nearer to it than to a neighbour of
// another colour. flags: the model's flag word (0x4000 asks for the alpha test).
MdlSpec mdl_quad_spec(const std::vector<uint8_t>& skin, uint32_t side, const std::vector<QuadPose>& poses,
                      uint32_t flags = 0);

// One frame; the four vertices' file positions (1/64 units), all with the given normal bytes.
Md3Spec md3_quad_spec(uint8_t zenith, uint8_t azimuth);

// The quad's four vertices ride joints 0 and 1 with `weights` (255 = 1); the one frame moves each joint
// by its shift along y (to the left on screen), away from the bind pose.
struct IzmQuad {
    std::array<uint8_t, 4> weights{255, 0, 0, 0};
    float joint0_shift = -16.0f, joint1_shift = 32.0f;
};
std::vector<uint8_t> izm_quad_bytes(const IzmQuad& quad);

zframe::RenderEntity quad_entity(zframe::ModelId model);

// The scene colour target after a frame, through the post shader with every setting neutral.
zcore::Result<zrender::CapturedFrame> scene_colour(zrender::Renderer& r);
// Only while bloom is on, so that the bloom source exists.
zcore::Result<zrender::CapturedFrame> glow_colour(zrender::Renderer& r);

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
};
Rgba rgba_at(const zrender::CapturedFrame& f, uint32_t x, uint32_t y);

// round(clamp(texel / 255 * light, 0, 1) * 255): what the 8-bit scene target keeps.
int lit_texel(int texel, double light);

// Interleave the bits of x ^ y and x, then reverse them: every value 0..255 once per 16 x 16 tile.
uint32_t ordered_dither(uint32_t x, uint32_t y);

} // namespace zsupport
