/*
 * Builds one 64 x 48 unit quad in three model formats, together with the view, palette and entity
 * that show it at one unit to the pixel, and reads the drawn result back. The builders touch no
 * renderer; the entity puts their model 32 units ahead of the eye. The read-back functions send a
 * render target through a neutral post draw, so they need a renderer whose targets exist. The last
 * functions work out on the CPU the values to compare such pixels with.
 */
#include "tests/support/zrender/model_pixels_support.h"

#include "tests/support/zrender/render_support.h"
#include "zrender/post.h"
#include "zrender/renderer_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zsupport {

// An even index and the odd one after it share red and green, and blue tells them apart: 2 gives
// (1, 126, 7) and 3 gives (1, 126, 10). All 256 colours therefore differ, and a wrong index shows
// in the pixels.
std::array<uint8_t, 768> model_palette() {
    std::array<uint8_t, 768> p{};
    for (size_t i = 0; i < 256; ++i) {
        p[i * 3] = static_cast<uint8_t>(i / 2);
        p[i * 3 + 1] = static_cast<uint8_t>((255 - i) / 2);
        p[i * 3 + 2] = static_cast<uint8_t>(((i * 7) & 255) / 2);
    }
    return p;
}

zframe::ViewDesc quad_view() {
    zframe::ViewDesc v;
    v.kind = 0;
    v.fov = 90; // tangents 1 across and 0.75 down: 64 x 48 units at 32 ahead
    v.width = kQuadViewWidth;
    v.height = kQuadViewHeight;
    return v;
}

// Each entry of poses becomes a frame of its own with that single pose, so the frame number picks
// the entry. An empty list gives a model without frames.
MdlSpec mdl_quad_spec(const std::vector<uint8_t>& skin, uint32_t side, const std::vector<QuadPose>& poses,
                      uint32_t flags) {
    MdlSpec s;
    s.skin_width = static_cast<int32_t>(side);
    s.skin_height = static_cast<int32_t>(side);
    // Vertices are unsigned bytes, so the quad is laid out from 0 to 64 and 0 to 48, and this
    // offset centres it on the view axis.
    s.translate = {0, -32, -24};
    s.radius = 48;
    s.flags = flags;
    s.num_verts = 4;
    MdlSkinSpec single;
    single.images.push_back(skin);
    s.skins.push_back(std::move(single));
    // Skin coordinates count texels from 0, so the far corner is side - 1: a 4 x 4 skin uses 0 and
    // 3.
    const int32_t last = static_cast<int32_t>(side) - 1;
    // Upper left, upper right, lower right, lower left as the eye sees them (+y is to the left).
    s.tex_coords = {{0, 0, 0}, {0, last, 0}, {0, last, last}, {0, 0, last}};
    s.triangles = {{1, 0, 1, 2}, {1, 0, 2, 3}};
    for (const QuadPose& p : poses) {
        MdlPoseSpec pose;
        // The sum is cut to a byte, so shift must not exceed 191 or 64 + shift wraps round. A
        // shift of 16 gives 80 and 16, which the translation turns into 48 and -16.
        auto y = [&](int v) { return static_cast<uint8_t>(v + p.shift); };
        pose.verts = {{0, y(64), 48, p.normal},
                      {0, y(0), 48, p.normal},
                      {0, y(0), 0, p.normal},
                      {0, y(64), 0, p.normal}};
        pose.bbox_max = {0, y(64), 48, 0};
        MdlFrameSpec frame;
        frame.poses.push_back(std::move(pose));
        s.frames.push_back(std::move(frame));
    }
    return s;
}

// Corner order matches the MDL quad, but MD3 texture coordinates are fractions of the skin, so the
// corners lie on its outer edges and not on texel centres.
Md3Spec md3_quad_spec(uint8_t zenith, uint8_t azimuth) {
    Md3Spec s;
    Md3FrameSpec frame;
    frame.mins = {0, -32, -24};
    frame.maxs = {0, 32, 24};
    frame.radius = 48;
    s.frames.push_back(frame);
    Md3SurfaceSpec surface;
    surface.shaders.push_back("skin");
    surface.triangles = {{0, 1, 2}, {0, 2, 3}};
    surface.st = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Positions are 16-bit integers: 32 units become 2048 and -24 become -1536, well within range.
    auto v = [&](int y, int z) {
        return Md3TestVertex{0, static_cast<int16_t>(y * 64), static_cast<int16_t>(z * 64), zenith, azimuth};
    };
    surface.xyz = {v(32, 24), v(-32, 24), v(-32, -24), v(32, -24)};
    s.surfaces.push_back(std::move(surface));
    return s;
}

std::vector<uint8_t> izm_quad_bytes(const IzmQuad& quad) {
    IzmSpec s;
    const uint32_t name = s.add_text("quad"), skin = s.add_text("skin"), j0 = s.add_text("root"),
                   j1 = s.add_text("moved");
    s.num_vertexes = 4;
    const float ys[4] = {32, -32, -32, 32}, zs[4] = {24, 24, -24, -24};
    std::vector<float> positions, st, normals;
    std::vector<uint8_t> indexes, weights;
    for (int i = 0; i < 4; ++i) {
        positions.insert(positions.end(), {0, ys[i], zs[i]});
        st.insert(st.end(), {ys[i] > 0 ? 0.0f : 1.0f, zs[i] > 0 ? 0.0f : 1.0f});
        normals.insert(normals.end(), {0, 0, 1});
        // Slots 0 and 1 name joints 0 and 1. The last two slots name joint 0 again, so weights[2]
        // and weights[3] add to its share.
        indexes.insert(indexes.end(), {0, 1, 0, 0});
        weights.insert(weights.end(), quad.weights.begin(), quad.weights.end());
    }
    // The third argument has to match the number of values the loop above appended per vertex for
    // that array.
    s.arrays.push_back(izm_array(0, 7, 3, izm_f32_data(positions)));
    s.arrays.push_back(izm_array(1, 7, 2, izm_f32_data(st)));
    s.arrays.push_back(izm_array(2, 7, 3, izm_f32_data(normals)));
    s.arrays.push_back(izm_array(4, 1, 4, izm_u8_data(indexes)));
    s.arrays.push_back(izm_array(5, 1, 4, izm_u8_data(weights)));
    s.triangles = {{0, 1, 2}, {0, 2, 3}};
    s.meshes.push_back({name, skin, 0, 4, 0, 2});
    IzmJointSpec root;
    root.name = j0;
    IzmJointSpec moved;
    moved.name = j1;
    s.joints = {root, moved};
    IzmPoseSpec first, second;
    // Element 1 is the y offset. With the default weights the quad follows joint 0 alone, 16 units
    // to the right on screen.
    first.channel_offset[1] = quad.joint0_shift;
    second.channel_offset[1] = quad.joint1_shift;
    s.poses = {first, second};
    s.anims.push_back({name, 0, 1, 10, 0});
    s.num_frames = 1;
    // The half-width of 32 plus the default joint 1 shift of 32 just reaches 64; a larger shift
    // would carry the quad out of these bounds.
    s.bounds.push_back({{-1, -64, -64}, {1, 64, 64}, 64, 64});
    return build_izm(s);
}

zframe::RenderEntity quad_entity(zframe::ModelId model) {
    zframe::RenderEntity e;
    e.model = model;
    e.origin = {32, 0, 0};
    return e;
}

namespace {

// A target of the scene's size drawn through the post shader with every setting neutral.
zcore::Result<zrender::CapturedFrame> neutral_capture(zrender::Renderer& r, uint32_t slot) {
    // Both callers test r.targets before this dereference, and a new caller must do the same.
    const zrender::OffscreenTargets& t = *r.targets;
    zrender::PostBlock block; // gamma and contrast 1, no dither, no goggles, no blur
    block.scene_slot = slot;
    block.size = {float(t.render_width), float(t.render_height)};
    return post_capture(r, block);
}

} // namespace

zcore::Result<zrender::CapturedFrame> scene_colour(zrender::Renderer& r) {
    if (!r.targets || !r.targets->scene_colour.slot) return zcore::Error{"scene_colour needs scene targets"};
    return neutral_capture(r, *r.targets->scene_colour.slot);
}

zcore::Result<zrender::CapturedFrame> glow_colour(zrender::Renderer& r) {
    if (!r.targets || !r.targets->bloom || !r.targets->bloom->source.slot)
        return zcore::Error{"glow_colour needs bloom on"};
    return neutral_capture(r, *r.targets->bloom->source.slot);
}

// A negative coordinate wraps to a huge unsigned value and so counts as outside. The -1 it yields
// can equal no stored byte, so a comparison with a real colour fails.
Rgba rgba_at(const zrender::CapturedFrame& f, uint32_t x, uint32_t y) {
    if (x >= f.width || y >= f.height) return {-1, -1, -1, -1};
    const std::array<uint8_t, 4> p = pixel_at(f, x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Texel 100 at light 1.5 gives 150, while texel 200 at light 2 is clamped and gives 255.
int lit_texel(int texel, double light) {
    double v = std::clamp(double(texel) / 255.0 * light, 0.0, 1.0);
    return static_cast<int>(std::lround(v * 255.0));
}

// The lowest bits of x and y decide the highest bits of the result, so neighbours land far apart:
// (0, 0) gives 0, (1, 0) gives 192, (0, 1) gives 128 and (1, 1) gives 64.
uint32_t ordered_dither(uint32_t x, uint32_t y) {
    uint32_t X = x & 15, Y = y & 15;
    uint32_t w = (Y ^ X) | (X << 8);
    // These two steps open gaps between the bits: bit n of x ^ y moves to bit 2n, and bit n of x
    // to bit 8 + 2n.
    w = (w ^ (w << 2)) & 0x3333u;
    w = (w ^ (w << 1)) & 0x5555u;
    // Shifting by 7 drops the bits of x into the odd places 1, 3, 5 and 7, between those of x ^ y.
    w = w | (w >> 7);
    uint32_t reversed = 0;
    for (int i = 0; i < 32; ++i) reversed |= ((w >> i) & 1u) << (31 - i);
    // The reversal put bits 0 to 7 into the top byte; the shift keeps those and discards the copy
    // of x left above them.
    return reversed >> 24;
}

} // namespace zsupport
