/*
 * Makes squares of one colour as an alias model, a sprite or a range in a line batch, and a small
 * texture to put on the last. With a flat colour, texture orientation and filtering drop out of
 * what a test reads back. Only the texture needs a renderer; its id goes into LineSquare before
 * the square is added to a batch.
 */
#include "tests/support/zrender/overlay_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace zsupport {

zformats::AliasModel alias_square_model(float half, uint8_t colour) {
    zformats::AliasModel m;
    // Vertex bytes 0 and 255 span the square: scale x 255 = 2 x half.
    float scale = 2.0f * half / 255.0f;
    m.scale = {scale, scale, scale};
    m.translate = {0, -half, -half};
    // The corners lie about 1.414 x half from the centre, so 1.5 covers them.
    m.bounding_radius = half * 1.5f;
    m.skin_width = 8;
    m.skin_height = 8;
    m.num_verts = 4;
    m.skins.push_back({{}, {std::vector<uint8_t>(64, colour)}});
    m.tex_coords = {{0, 0, 0}, {0, 8, 0}, {0, 8, 8}, {0, 0, 8}};
    // Both windings, so one pair faces the eye whichever side it looks from.
    m.triangles = {{1, {0, 1, 2}}, {1, {0, 2, 3}}, {1, {0, 2, 1}}, {1, {0, 3, 2}}};
    zformats::AliasFrameGroup g;
    zformats::AliasFrame f;
    f.verts = {{0, 0, 0, 0}, {0, 255, 0, 0}, {0, 255, 255, 0}, {0, 0, 255, 0}};
    g.frames.push_back(std::move(f));
    m.frames.push_back(std::move(g));
    return m;
}

zformats::SpriteModel solid_sprite(int32_t half, std::array<uint8_t, 4> rgba) {
    zformats::SpriteModel sprite;
    sprite.version = 32;
    sprite.sprite_type = 2; // parallel to the view
    sprite.bounding_radius = float(half) * 1.5f;
    zformats::SpriteFrameGroup group;
    zformats::SpriteFrame f;
    // The offsets lead left and up from the sprite's origin to its top left corner, which centres
    // the square.
    f.origin_x = -half;
    f.origin_y = half;
    // half must be positive, since a negative one would turn into a huge unsigned size. A half of
    // 4 gives 8 x 8 pixels, or 256 bytes.
    f.width = f.height = uint32_t(2 * half);
    for (uint32_t i = 0; i < f.width * f.height; ++i)
        f.pixels.insert(f.pixels.end(), rgba.begin(), rgba.end());
    group.frames.push_back(std::move(f));
    sprite.frames = {std::move(group)};
    return sprite;
}

void line_square_add(zframe::LineBatch& b, const LineSquare& s) {
    // Both counts are taken before anything is appended. Indices count from the start of the
    // batch, so the second square of a batch has base 4 and first 6 and appends 4, 5, 6, 4, 6, 7.
    const uint32_t base = static_cast<uint32_t>(b.vertices.size());
    const uint32_t first = static_cast<uint32_t>(b.indices.size());
    auto v = [&](float y, float z, float u, float t) {
        b.vertices.push_back({{s.x, s.y + y, z}, {u, t}, s.colour});
    };
    v(-s.half, -s.half, 0, 1);
    v(s.half, -s.half, 1, 1);
    v(s.half, s.half, 1, 0);
    v(-s.half, s.half, 0, 0);
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) b.indices.push_back(base + i);
    zframe::LineRange range;
    range.texture = s.texture;
    range.first_index = first;
    range.index_count = 6;
    range.blend = s.blend;
    range.topology = 0;
    range.soft = s.soft;
    b.ranges.push_back(range);
}

zframe::TextureId solid_texture(zrender::Renderer& r, std::array<uint8_t, 4> rgba) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    auto id = zrender::render_create_texture(r, 2, 2, pixels, 0);
    // EXPECT_TRUE does not end the test, so a failed creation is recorded here and the caller
    // carries on with id 0.
    EXPECT_TRUE(id) << id.error();
    return id ? *id : 0;
}

} // namespace zsupport
