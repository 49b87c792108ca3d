/*
 * Appends lines and quads to one shared batch, with indices counted from the start of the whole
 * vertex list. Each primitive therefore takes the vertex count before it adds its own vertices and
 * offsets its indices by it. Lines add index pairs and quads add index triples, so the two must
 * not share a draw range. A caller notes the index count, adds primitives of one sort, then pushes
 * a range from that count.
 */
#include "src/view/frame_lines.h"

#include "src/view/frame_geometry.h"

#include <algorithm>
#include <cmath>

namespace zorva::view {

namespace {

using namespace geometry;

// The negated test catches NaN as well as negatives. Both tests come before the cast because
// converting an out-of-range float to a byte is undefined.
uint8_t byte_of(float v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<uint8_t>(v);
}

// Replaces whatever alpha `rgb` carried: 0xFF102030 with alpha 0 gives 0x00102030.
uint32_t with_alpha(uint32_t rgb, uint8_t a) {
    return (rgb & 0x00FFFFFFu) | (uint32_t{a} << 24);
}

uint32_t base(const zframe::LineBatch& b) {
    return static_cast<uint32_t>(b.vertices.size());
}

// The four vertices must go round the outline in order, as both triangles share the diagonal from
// n to n + 2.
void quad_indices(zframe::LineBatch& b, uint32_t n) {
    b.indices.insert(b.indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
}

} // namespace

uint32_t pack_colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

uint8_t colour_alpha_byte(float alpha) {
    return byte_of(alpha * 255.0f);
}

void line_batch_line(zframe::LineBatch& b, Vec3 from, Vec3 to, uint32_t colour) {
    uint32_t n = base(b);
    vertex(b, from, 0.5f, 0.5f, colour);
    vertex(b, to, 0.5f, 0.5f, colour);
    b.indices.insert(b.indices.end(), {n, n + 1});
}

// The head sits at the middle of the line, not at `to`. For a length of 100 the tip is at 50 and
// the barbs end 10 units behind it, 5 to each side.
void line_batch_arrow(zframe::LineBatch& b, Vec3 from, Vec3 to, Vec3 eye, uint32_t colour) {
    line_batch_line(b, from, to, colour);
    Vec3 d = sub(to, from);
    float len = length(d);
    // Guards the division below; a short or NaN length keeps the plain line without a head.
    if (!(len >= 1.0f)) return;
    Vec3 u = mul(d, 1.0f / len);
    Vec3 tip = add(from, mul(u, len / 2));
    // Perpendicular to both the line and the view, so the head lies open to the eye. It shrinks to
    // zero when the eye is in line with the arrow, and then no head is drawn.
    Vec3 c = cross(u, sub(tip, eye));
    float cl = length(c);
    if (!(cl >= 0.001f)) return;
    Vec3 n = mul(c, 1.0f / cl);
    float s = std::clamp(len * 0.1f, 4.0f, 16.0f);
    Vec3 back = sub(tip, mul(u, s));
    line_batch_line(b, tip, add(back, mul(n, s / 2)), colour);
    line_batch_line(b, tip, sub(back, mul(n, s / 2)), colour);
}

// `p` and `q` may be any two opposite corners. Bits 0, 1 and 2 of k choose between them for x, y
// and z.
void line_batch_box(zframe::LineBatch& b, Vec3 p, Vec3 q, uint32_t colour) {
    uint32_t n = base(b);
    for (uint32_t k = 0; k < 8; ++k)
        vertex(b, {(k & 1) ? p.x : q.x, (k & 2) ? p.y : q.y, (k & 4) ? p.z : q.z}, 0.5f, 0.5f, colour);
    // The two corners of an edge differ in exactly one bit: 2 and 6 differ in bit 2, so that edge
    // runs along z.
    static constexpr uint32_t kEdges[24] = {0, 1, 0, 2, 0, 4, 1, 3, 1, 5, 2, 3,
                                            2, 6, 3, 7, 4, 5, 4, 6, 5, 7, 6, 7};
    b.indices.reserve(b.indices.size() + 24);
    for (uint32_t e : kEdges) b.indices.push_back(n + e);
}

void line_batch_beam(zframe::LineBatch& b, Vec3 start, Vec3 end, Vec3 eye, Vec3 fallback_side, float width,
                     uint32_t rgb, float alpha) {
    Vec3 u = normalize_or_zero(sub(end, start));
    Vec3 side = normalize_or_zero(cross(u, sub(eye, end)));
    // The squared length is 1 or 0 after normalising. It is 0 for a beam without length or one
    // seen end on, where no side can be worked out.
    if (!(dot(side, side) > 0.5f)) side = fallback_side;
    // Half the band's width grows with distance so that far beams stay visible: the factor is 1.3
    // up to 325 units and 4 at 1000.
    float w = width * std::max(length(sub(end, eye)) * 0.004f, 1.3f);
    Vec3 s = sub(start, mul(u, w)), e = add(end, mul(u, w));
    uint32_t tail = with_alpha(rgb, 0), head = with_alpha(rgb, colour_alpha_byte(alpha));
    uint32_t n = base(b);
    vertex(b, sub(s, mul(side, w)), 0, 0, tail);
    vertex(b, sub(e, mul(side, w)), 0.5f, 0, head);
    vertex(b, add(e, mul(side, w)), 0.5f, 1, head);
    vertex(b, add(s, mul(side, w)), 0, 1, tail);
    quad_indices(b, n);
}

// `f` picks one of three frames side by side: 1 covers u from 1/3 to 2/3. The corners go round the
// outline, the first two along v = 0.
void line_batch_strip_quad(zframe::LineBatch& b, const Vec3 (&c)[4], float f, uint32_t rgb, float alpha) {
    uint32_t col = with_alpha(rgb, colour_alpha_byte(std::clamp(alpha, 0.0f, 1.0f)));
    uint32_t n = base(b);
    vertex(b, c[0], f / 3, 0, col);
    vertex(b, c[1], (f + 1) / 3, 0, col);
    vertex(b, c[2], (f + 1) / 3, 1, col);
    vertex(b, c[3], f / 3, 1, col);
    quad_indices(b, n);
}

void line_batch_tile_quad(zframe::LineBatch& b, Vec3 centre, Vec3 axis_a, Vec3 axis_b, float size,
                          uint32_t tile, uint32_t rgb, float alpha) {
    // Sixteen tiles lie in rows of four, so tile 6 starts at u 0.5, v 0.25.
    float tu = static_cast<float>(tile % 4) * 0.25f, tv = static_cast<float>(tile / 4) * 0.25f;
    uint32_t col = with_alpha(rgb, colour_alpha_byte(alpha));
    Vec3 a = mul(axis_a, size), bb = mul(axis_b, size);
    uint32_t n = base(b);
    vertex(b, add(sub(centre, a), bb), tu, tv, col);
    vertex(b, add(add(centre, a), bb), tu + 0.25f, tv, col);
    vertex(b, sub(add(centre, a), bb), tu + 0.25f, tv + 0.25f, col);
    vertex(b, sub(sub(centre, a), bb), tu, tv + 0.25f, col);
    quad_indices(b, n);
}

void line_batch_white_quad(zframe::LineBatch& b, Vec3 centre, Vec3 a, Vec3 bb) {
    uint32_t col = 0xFFFFFFFFu;
    uint32_t n = base(b);
    vertex(b, sub(sub(centre, a), bb), 0, 0, col);
    vertex(b, sub(add(centre, a), bb), 1, 0, col);
    vertex(b, add(add(centre, a), bb), 1, 1, col);
    vertex(b, add(sub(centre, a), bb), 0, 1, col);
    quad_indices(b, n);
}

// `size` is half a side when the axes are unit vectors.
void line_batch_quad(zframe::LineBatch& b, Vec3 centre, Vec3 axis_a, Vec3 axis_b, float size, uint32_t rgb,
                     float alpha) {
    uint32_t col = with_alpha(rgb, colour_alpha_byte(std::clamp(alpha, 0.0f, 1.0f)));
    Vec3 a = mul(axis_a, size), bb = mul(axis_b, size);
    uint32_t n = base(b);
    vertex(b, sub(sub(centre, a), bb), 0, 0, col);
    vertex(b, sub(add(centre, a), bb), 1, 0, col);
    vertex(b, add(add(centre, a), bb), 1, 1, col);
    vertex(b, add(sub(centre, a), bb), 0, 1, col);
    quad_indices(b, n);
}

void line_batch_tinted_quad(zframe::LineBatch& b, Vec3 centre, Vec3 axis_a, Vec3 axis_b, float size,
                            uint8_t alpha) {
    uint32_t col = pack_colour(150, 200, 235, alpha);
    Vec3 a = mul(axis_a, size), bb = mul(axis_b, size);
    // Keeps to the last quarter of the texture, 1/256 inside its borders; v runs opposite to
    // line_batch_quad.
    constexpr float lo = 129.0f / 256.0f, hi = 255.0f / 256.0f;
    uint32_t n = base(b);
    vertex(b, sub(sub(centre, a), bb), lo, hi, col);
    vertex(b, sub(add(centre, a), bb), hi, hi, col);
    vertex(b, add(add(centre, a), bb), hi, lo, col);
    vertex(b, add(sub(centre, a), bb), lo, lo, col);
    quad_indices(b, n);
}

// `first` counts indices, not vertices, and must be read before the primitives are added.
void line_batch_push_range(zframe::LineBatch& b, zframe::TextureId texture, uint32_t first, uint8_t blend,
                           uint8_t line_flag, uint8_t normal_flag, uint8_t fourth) {
    auto end = static_cast<uint32_t>(b.indices.size());
    if (end <= first) return;
    b.ranges.push_back(zframe::LineRange{texture, first, end - first, blend, line_flag, normal_flag, fourth});
}

// All three go together, since ranges point into the indices and those into the vertices.
void line_batch_clear(zframe::LineBatch& b) {
    b.vertices.clear();
    b.indices.clear();
    b.ranges.clear();
}

// Blend 2 with topology 1 gives 0x00000102.
uint32_t line_range_mode_word(const zframe::LineRange& r) {
    return uint32_t{r.blend} | uint32_t{r.topology} << 8 | uint32_t{r.soft} << 16 | uint32_t{r.gel} << 24;
}

} // namespace zorva::view
