/*
 * Turns particles, beam segments and decals into vertices, indices and draw records for one view.
 * part_geom_emit takes a run of particles of one effect and picks the shape by the effect's type,
 * while beams and decals have their own entry points and go through part_geom_append. Both paths
 * end in add_batch, which joins neighbouring runs that share their draw state. The output is
 * appended to the caller's ParticleGeometry, whose library must be set first, along with the view
 * fields that the shape in question reads. Sprite rotation goes through a 128-step sine table, so
 * angles are coarse.
 */
#include "zpart/runtime.h"

#include "zpart/vec_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zpart {

using namespace vec;

namespace {

// One full turn in 128 steps of pi / 64, or 2.8125 degrees: entry 32 is a quarter turn, with sine
// 1. The values are worked out in double and rounded once.
struct AngleTables {
    std::array<float, 128> sin{}, cos{};
    AngleTables() {
        for (int k = 0; k < 128; ++k) {
            sin[k] = static_cast<float>(std::sin(k * std::numbers::pi / 64.0));
            cos[k] = static_cast<float>(std::cos(k * std::numbers::pi / 64.0));
        }
    }
};

// Built on the first call; the language makes that initialisation happen once even with several
// threads, and no other static object can see the tables unfilled.
const AngleTables& tables() {
    static const AngleTables t;
    return t;
}

#if !defined(__SSE2__)
float channel(float v) {
    // NaN and negatives give 0.
    return v > 0 ? (v < 1 ? v : 1) : 0;
}

// Truncates rather than rounds, as the SSE2 path does: 0.5 gives 127.5 and so 127.
uint32_t byte_of(float v) {
    return static_cast<uint32_t>(channel(v) * 255.0f);
}
#endif

// The four channels clamped to 0..1 (NaN as 0), scaled by 255 and truncated, red in the low byte.
inline uint32_t pack(float r, float g, float b, float a) {
#if defined(__SSE2__)
    // max(v, 0) answers 0 for NaN (the second operand wins), so this gives the scalar form's bytes.
    __m128 v = _mm_max_ps(_mm_setr_ps(r, g, b, a), _mm_setzero_ps());
    v = _mm_mul_ps(_mm_min_ps(v, _mm_set1_ps(1.0f)), _mm_set1_ps(255.0f));
    // The lanes already lie in 0 to 255, so the two saturating packs only narrow them, to 16 and
    // then 8 bits, without changing a value. Colour (1, 0.5, 0, 1) becomes the bytes 255, 127, 0,
    // 255, or 0xFF007FFF.
    const __m128i i = _mm_cvttps_epi32(v);
    const __m128i w = _mm_packs_epi32(i, i);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
#else
    return byte_of(r) | (byte_of(g) << 8) | (byte_of(b) << 16) | (byte_of(a) << 24);
#endif
}

// With red 1 and alpha 0.5, mode 0 stores red 255 and alpha 127, mode 1 red 127 and alpha 127, and
// mode 2 red 127 and alpha 0.
template <uint8_t kPremultiplied> inline uint32_t pack_colour(float r, float g, float b, float alpha) {
    if constexpr (kPremultiplied == 0) {
        return pack(r, g, b, alpha);
    } else {
        // Capped before the multiply, or an alpha above 1 would brighten the colour: red 0.4 with
        // alpha 2 must stay 0.4, not become 0.8. Negative alpha needs no care here, as pack clamps
        // the products to 0.
        const float a = std::min(alpha, 1.0f);
        return pack(r * a, g * a, b * a, kPremultiplied == 2 ? 0 : a);
    }
}

// Finds the first procedural slot of kind 0. When there is none, part_geom_emit draws no sparks at
// all.
std::optional<uint64_t> spark_slot(const EffectLibrary& lib) {
    for (std::size_t i = 0; i < lib.texture_slots.size(); ++i)
        if (const auto* p = std::get_if<ProceduralSlot>(&lib.texture_slots[i]); p && p->kind == 0) return i;
    return std::nullopt;
}

// Room for `extra` more, growing geometrically so that many one-particle runs stay linear.
template <class T> void make_room(std::vector<T>& v, std::size_t extra) {
    const std::size_t need = v.size() + extra;
    // With size and capacity 8 and 4 more wanted, this reserves 16 rather than 12.
    if (need > v.capacity()) v.reserve(std::max(need, 2 * v.capacity()));
}

// Call it after the indices are pushed, with first being the index count from before. The range
// from there to the end becomes a new draw or extends the last one.
void add_batch(ParticleGeometry& g, uint64_t texture, uint8_t blend, uint8_t line, uint8_t normal,
               uint32_t first) {
    auto count = static_cast<uint32_t>(g.indices.size()) - first;
    // A run whose particles were all culled leaves no draw, so each recorded draw has at least one
    // index.
    if (count == 0) return;
    // Joining needs equal state and ranges that touch: a draw of 6 indices from 0 followed by 12
    // from 6 becomes one of 18. Only the last draw is tried, which keeps the drawing order.
    if (!g.draws.empty()) {
        ParticleDraw& last = g.draws.back();
        if (last.texture == texture && last.blend == blend && last.line == line && last.normal == normal &&
            last.first_index + last.index_count == first) {
            last.index_count += count;
            return;
        }
    }
    g.draws.push_back({texture, first, count, blend, line, normal});
}

ParticleVertex vertex(const Vec3& p, float s, float t, uint32_t colour) {
    return {{p[0], p[1], p[2]}, {s, t}, colour};
}

// The corners go round the quad in order. The texture rectangle st is (s1, t1, s2, t2), and p0 and
// p2 take its opposite corners; both triangles share that diagonal.
void push_quad(ParticleGeometry& g, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3,
               const Vec4& st, uint32_t c) {
    auto base = static_cast<uint32_t>(g.vertices.size());
    g.vertices.push_back(vertex(p0, st[0], st[1], c));
    g.vertices.push_back(vertex(p1, st[0], st[3], c));
    g.vertices.push_back(vertex(p2, st[2], st[3], c));
    g.vertices.push_back(vertex(p3, st[2], st[1], c));
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) g.indices.push_back(base + k);
}

Vec4 colour_of(const Particle& p) {
    return {p.rgb[0], p.rgb[1], p.rgb[2], p.alpha};
}

// The size grows with scale, and with depth when the effect has a falloff. Scale 2, factor 1 and
// falloff 0 give 500 at any depth.
float size_value(const EffectDef& d, const Particle& p, float depth) {
    return p.scale * (d.scale_factor * 250.0f) + depth * p.scale * d.scale_falloff;
}

#if defined(__SSE2__)
// The wide corner code reads a particle's origin with the word behind it and writes a vertex's position
// with the word behind it.
static_assert(offsetof(Particle, rgb) == offsetof(Particle, org) + 3 * sizeof(float));
static_assert(offsetof(ParticleVertex, position) == 0 && offsetof(ParticleVertex, uv) == 3 * sizeof(float));
// Counted in floats because it is added to a float pointer; the assert below makes the division
// exact.
constexpr std::size_t kOrgWord = offsetof(Particle, org) / sizeof(float);
static_assert(offsetof(Particle, org) % sizeof(float) == 0);
#endif

// Four corners and six indices per particle, with every effect-wide choice made once outside the loop.
// Writes straight into room made for the whole run: the hot loop has no capacity checks.
template <bool kScaleOne, bool kCull, uint8_t kPremultiplied>
void emit_normals(ParticleGeometry& g, const EffectDef& d, std::span<const Particle> particles) {
    // Local copies, since the loop stores floats and the compiler could otherwise have to reread
    // these fields after each store.
    const Vec3 view = g.view_origin, fwd = g.forward, right = g.right, up = g.up;
    const bool cull_h = g.cull_horizontal != 0, cull_v = g.cull_vertical != 0;
    const float tan_h = g.tan_horizontal, tan_v = g.tan_vertical;
    const float size_k = d.scale_factor * 250.0f, falloff = d.scale_falloff;
    const std::size_t v0 = g.vertices.size(), i0 = g.indices.size();
    // Room for the case where nothing is culled. The raw pointers below are taken after both
    // resizes and stay valid only while neither vector grows, so nothing in the loop may push to
    // them.
    g.vertices.resize(v0 + 4 * particles.size());
    g.indices.resize(i0 + 6 * particles.size());
    ParticleVertex* vs = g.vertices.data() + v0;
    uint32_t* is = g.indices.data() + i0;
    auto base = static_cast<uint32_t>(v0);
#if defined(__SSE2__)
    const __m128 right4 = _mm_setr_ps(right[0], right[1], right[2], 0),
                 up4 = _mm_setr_ps(up[0], up[1], up[2], 0);
#endif
    for (const Particle& p : particles) {
        const Vec3 rel = sub(p.org, view);
        const float depth = dot(rel, fwd);
        float w;
        // A scale factor of exactly 1 makes the size independent of depth, so the falloff is not
        // read.
        if constexpr (kScaleOne) {
            w = p.scale * 0.25f;
        } else {
            // The same sum as size_value with the constant product taken out. Scale 2, factor 0.5,
            // falloff 1 and depth 100 give 250 + 200 = 450, so w is 0.7; below 20 it stays at
            // 0.25.
            const float v = p.scale * size_k + depth * p.scale * falloff;
            w = v < 20 ? 0.25f : 0.25f + v * 0.001f;
        }
        if constexpr (kCull) {
            // A generous radius: the corners lie 1.5 w from the origin, and this allows twice that
            // plus 1.
            const float r = 3 * std::abs(w) + 1;
            if (depth < -r) continue;
            // A sphere of radius r touching a slanted side plane needs r * sqrt(1 + tan * tan) of
            // slack, and (tan + 1) * r is never less, so visible sprites are kept. With tan 1,
            // depth 100 and r 4 the limit is 108. Skipping moves no pointer, so the next particle
            // takes the same place.
            if (cull_h && std::abs(dot(rel, right)) > tan_h * depth + (tan_h + 1) * r) continue;
            if (cull_v && std::abs(dot(rel, up)) > tan_v * depth + (tan_v + 1) * r) continue;
        }
        const float a = 1.5f * w;
        float s = 0, c = 1;
        if (p.angle != 0) {
            const uint32_t k = part_table_index(p.angle);
            s = part_sin(k);
            c = part_cos(k);
        }
        const uint32_t colour = pack_colour<kPremultiplied>(p.rgb[0], p.rgb[1], p.rgb[2], p.alpha);
        const Vec4& st = p.st;
#if defined(__SSE2__)
        // The same products and sums lane by lane as the scalar form below, so the corners are the same to
        // the bit; four lanes wide, with the fourth (the colour's red behind the origin, times nothing)
        // written first and then overwritten by the texture coordinate.
        const __m128 org = _mm_loadu_ps(reinterpret_cast<const float*>(&p) + kOrgWord);
        const __m128 vs_ = _mm_set1_ps(s), vc = _mm_set1_ps(c);
        const __m128 su = _mm_add_ps(_mm_mul_ps(right4, vs_), _mm_mul_ps(up4, vc)); // s right + c up
        const __m128 cs = _mm_sub_ps(_mm_mul_ps(right4, vc), _mm_mul_ps(up4, vs_)); // c right - s up
        const __m128 pa = _mm_set1_ps(a), na = _mm_set1_ps(-a);
        auto corner = [&](ParticleVertex& v, __m128 at, float u, float t) {
            _mm_storeu_ps(reinterpret_cast<float*>(&v), at); // position and (for now) u
            v.uv = {u, t};
            v.colour = colour;
        };
        // At angle 0, su is up and cs is right, so the corners lie below, left, above and right of
        // the origin at distance a: a diamond, which the angle then turns. With w 0.25, a is
        // 0.375.
        corner(vs[0], _mm_add_ps(org, _mm_mul_ps(su, na)), st[0], st[1]);
        corner(vs[1], _mm_add_ps(org, _mm_mul_ps(cs, na)), st[0], st[3]);
        corner(vs[2], _mm_add_ps(org, _mm_mul_ps(su, pa)), st[2], st[3]);
        corner(vs[3], _mm_add_ps(org, _mm_mul_ps(cs, pa)), st[2], st[1]);
#else
        const Vec3 su = add(mul(right, s), mul(up, c)); // s right + c up
        const Vec3 cs = sub(mul(right, c), mul(up, s)); // c right - s up
        const Vec3 p0 = mad(p.org, su, -a), p1 = mad(p.org, cs, -a), p2 = mad(p.org, su, a),
                   p3 = mad(p.org, cs, a);
        vs[0] = {{p0[0], p0[1], p0[2]}, {st[0], st[1]}, colour};
        vs[1] = {{p1[0], p1[1], p1[2]}, {st[0], st[3]}, colour};
        vs[2] = {{p2[0], p2[1], p2[2]}, {st[2], st[3]}, colour};
        vs[3] = {{p3[0], p3[1], p3[2]}, {st[2], st[1]}, colour};
#endif
        is[0] = base;
        is[1] = base + 1;
        is[2] = base + 2;
        is[3] = base;
        is[4] = base + 2;
        is[5] = base + 3;
        vs += 4;
        is += 6;
        base += 4;
    }
    // Cuts off the room that culled particles left unused. base has moved on by 4 for each
    // particle written, so it is the new vertex count; shrinking does not reallocate.
    g.vertices.resize(base);
    g.indices.resize(static_cast<std::size_t>(is - g.indices.data()));
}

// Turns the effect's blend mode into a template argument once per run. Values other than 0 and 2
// count as 1, as in part_pack_color.
template <bool kScaleOne, bool kCull>
void emit_normals_by_blend(ParticleGeometry& g, const EffectDef& d, std::span<const Particle> particles) {
    switch (d.premultiplied) {
    case 0:
        return emit_normals<kScaleOne, kCull, 0>(g, d, particles);
    case 2:
        return emit_normals<kScaleOne, kCull, 2>(g, d, particles);
    default:
        return emit_normals<kScaleOne, kCull, 1>(g, d, particles);
    }
}

// Picks one of four loops by exact comparison of the scale factor with 1 and by the culling flag,
// so neither is tested per particle.
void emit_normal_run(ParticleGeometry& g, const EffectDef& d, std::span<const Particle> particles) {
    const bool one = d.scale_factor == 1;
    if (g.culling)
        one ? emit_normals_by_blend<true, true>(g, d, particles)
            : emit_normals_by_blend<false, true>(g, d, particles);
    else
        one ? emit_normals_by_blend<true, false>(g, d, particles)
            : emit_normals_by_blend<false, false>(g, d, particles);
}

void emit_spark(ParticleGeometry& g, const EffectDef& d, const Particle& p) {
    float r = p.rgb[0], gr = p.rgb[1], b = p.rgb[2], a = p.alpha;
    // Multiplied here instead of in pack_colour because the tail keeps the head's colour with
    // alpha 0; multiplying by the tail's own alpha would turn it black.
    if (d.premultiplied != 0) {
        float m = std::min(a, 1.0f);
        r *= m;
        gr *= m;
        b *= m;
        a = d.premultiplied == 2 ? 0 : m;
    }
    auto base = static_cast<uint32_t>(g.vertices.size());
    g.vertices.push_back(vertex(p.org, p.st[0], p.st[1], pack(r, gr, b, a)));
    // The line ends where the particle was 0.1 seconds ago at its present velocity: at speed 100
    // it is 10 units long.
    g.vertices.push_back(vertex(mad(p.org, p.vel, -0.1f), p.st[2], p.st[3], pack(r, gr, b, 0)));
    g.indices.push_back(base);
    g.indices.push_back(base + 1);
}

void emit_sparkfan(ParticleGeometry& g, const EffectDef& d, const Particle& p) {
    const float depth = dot(sub(p.org, g.view_origin), g.forward);
    const float v = size_value(d, p, depth);
    // The tail length in seconds of travel. A size of 500 gives 0.05 + 0.05 = 0.1; sizes under 20
    // give 0.05.
    const float h = v < 20 ? 0.05f : 0.05f + v * 0.0001f;
    const Vec3 tail = mad(p.org, p.vel, -h);
    // At right angles to both the velocity and the line to the eye, so the triangle's base, 2 *
    // scale wide, is turned to the viewer.
    const Vec3 side = normalize(cross(p.vel, sub(g.view_origin, tail)));
    const uint32_t c = part_pack_color(colour_of(p), d.premultiplied);
    auto base = static_cast<uint32_t>(g.vertices.size());
    g.vertices.push_back(vertex(p.org, p.st[0], p.st[1], c));
    g.vertices.push_back(vertex(mad(tail, side, -p.scale), p.st[0], p.st[3], c));
    g.vertices.push_back(vertex(mad(tail, side, p.scale), p.st[2], p.st[1], c));
    for (uint32_t k : {0u, 1u, 2u}) g.indices.push_back(base + k);
}

void emit_textured_spark(ParticleGeometry& g, const EffectDef& d, const Particle& p) {
    const float speed = length(p.vel);
    // A particle at rest gets a zero direction instead of a division by zero.
    const Vec3 dir = speed > 0 ? mul(p.vel, 1.0f / speed) : Vec3{0, 0, 0};
    const float hw = p.scale * 0.5f;
    const float s1f = d.stretch_factor[0], s2f = d.stretch_factor[1];
    // Half the quad's length. A negative factor is a fixed length, zero means 0.05 seconds of
    // travel and a positive one is seconds. At speed 200, factors -8, 0 and 0.1 give 8, 10 and 20.
    float len = s1f < 0 ? -s1f : (s1f == 0 ? speed * 0.05f : speed * s1f);
    // Keeps slow sparks from getting too short for their width: second factor 1 and half width 15
    // raise a length of 10 to 15.
    len = std::max(len, s2f * hw);
    const Vec3 t = mad(p.org, dir, -len), h = mad(p.org, dir, len);
    // Each end gets its own side vector because the line to the eye differs along the spark.
    const Vec3 side_t = normalize(cross(dir, sub(g.view_origin, t)));
    const Vec3 side_h = normalize(cross(dir, sub(g.view_origin, h)));
    push_quad(g, mad(t, side_t, -hw), mad(t, side_t, hw), mad(h, side_h, hw), mad(h, side_h, -hw), p.st,
              part_pack_color(colour_of(p), d.premultiplied));
}

// Lies flat in the xy plane whatever the view, with all corners at the particle's height and
// p.scale away from its origin. part_geom_emit also uses it for the types it has no other shape
// for.
void emit_flat_decal(ParticleGeometry& g, const EffectDef& d, const Particle& p) {
    float s = 0, c = 1;
    if (p.angle != 0) {
        uint32_t k = part_table_index(p.angle);
        s = part_sin(k);
        c = part_cos(k);
    }
    const float h = p.scale;
    const Vec3& o = p.org;
    push_quad(g, add(o, {-h * s, -h * c, 0}), add(o, {-h * c, h * s, 0}), add(o, {h * s, h * c, 0}),
              add(o, {h * c, -h * s, 0}), p.st, part_pack_color(colour_of(p), d.premultiplied));
}

} // namespace

// The factor is 64 / pi, so one turn spans 128 entries. The fraction is cut off and the mask wraps
// whole turns: angle 1 gives 20.37 and entry 20, angle -1 gives -20 and entry 108, the same place
// on the circle.
uint32_t part_table_index(float angle) {
    const float v = angle * 20.3718318939209f;
    return static_cast<uint32_t>(static_cast<uint64_t>(trunc_i64(v)) & 127u);
}

// Masks the index again, so any value is a valid argument.
float part_sin(uint32_t index) {
    return tables().sin[index & 127u];
}
float part_cos(uint32_t index) {
    return tables().cos[index & 127u];
}

uint32_t part_pack_color(const Vec4& colour, uint8_t premultiplied) {
    switch (premultiplied) {
    case 0:
        return pack_colour<0>(colour[0], colour[1], colour[2], colour[3]);
    case 2:
        return pack_colour<2>(colour[0], colour[1], colour[2], colour[3]);
    default:
        return pack_colour<1>(colour[0], colour[1], colour[2], colour[3]);
    }
}

void part_geom_emit(ParticleGeometry& g, EffectId effect, std::span<const Particle> particles) {
    // These early returns come before anything is appended, so a refused run leaves the geometry
    // unchanged.
    if (particles.empty() || g.library == nullptr || effect >= g.library->effects.size()) return;
    const EffectDef& d = g.library->effects[effect];
    if (d.type == kTypeBeam || d.type == kTypeDecal || d.type == kTypeHidden || d.type > kTypeHidden) return;
    // Line sparks use the procedural slot and ignore the effect's own texture. Without a slot
    // nothing is drawn.
    const std::optional<uint64_t> texture = d.type == kTypeSpark ? spark_slot(*g.library) : d.texture_slot;
    if (!texture) return;
    // Must be read before the shapes push their indices, since add_batch works out the run's
    // length from it.
    const auto first = static_cast<uint32_t>(g.indices.size());
    const std::size_t n = particles.size();
    switch (d.type) {
    case kTypeSpark:
        make_room(g.vertices, 2 * n);
        make_room(g.indices, 2 * n);
        for (const Particle& p : particles) emit_spark(g, d, p);
        break;
    case kTypeSparkfan:
        make_room(g.vertices, 3 * n);
        make_room(g.indices, 3 * n);
        for (const Particle& p : particles) emit_sparkfan(g, d, p);
        break;
    default:
        make_room(g.vertices, 4 * n);
        make_room(g.indices, 6 * n);
        if (d.type == kTypeNormal) {
            emit_normal_run(g, d, particles);
        } else if (d.type == kTypeTexturedSpark)
            for (const Particle& p : particles) emit_textured_spark(g, d, p);
        else
            for (const Particle& p : particles) emit_flat_decal(g, d, p);
        break;
    }
    // The line and normal flags are part of the draw state, so line indices never join a triangle
    // draw. The effect itself is not, so two effects with equal state can share one.
    add_batch(g, *texture, d.blend, d.type == kTypeSpark ? 1 : 0, d.type == kTypeNormal ? 1 : 0, first);
}

// A run of one. Successive calls with equal draw state still end up in a single draw.
void part_geom_emit_one(ParticleGeometry& g, EffectId effect, const Particle& particle) {
    part_geom_emit(g, effect, std::span<const Particle>(&particle, 1));
}

void part_geom_append(ParticleGeometry& g, EffectId effect, std::span<const ParticleVertex> vertices,
                      std::span<const uint32_t> pattern) {
    if (g.library == nullptr || effect >= g.library->effects.size()) return;
    const EffectDef& d = g.library->effects[effect];
    if (!d.texture_slot) return;
    const auto base = static_cast<uint32_t>(g.vertices.size());
    const auto first = static_cast<uint32_t>(g.indices.size());
    g.vertices.insert(g.vertices.end(), vertices.begin(), vertices.end());
    // The pattern counts from 0 within the given vertices and is shifted by base. Entries past the
    // end are left out, so no index points beyond what was inserted.
    for (uint32_t k : pattern)
        if (k < vertices.size()) g.indices.push_back(base + k);
    add_batch(g, *d.texture_slot, d.blend, 0, d.type == kTypeNormal ? 1 : 0, first);
}

void part_geom_beam_segment(ParticleGeometry& g, EffectId effect, const TrailPoint& a, const TrailPoint& b,
                            const Particle& pa, const Particle& pb) {
    if (g.library == nullptr || effect >= g.library->effects.size()) return;
    if (g.library->effects[effect].type != kTypeBeam) return;
    // Each end takes its side from its own direction, so two segments that meet with the same
    // point and particle share an edge without a crack.
    const Vec3 side_b = normalize(cross(b.dir, sub(g.view_origin, pb.org)));
    const Vec3 side_a = normalize(cross(a.dir, sub(g.view_origin, pa.org)));
    // For beams, angle and angle_speed act as texture scale and scroll rate. With s 100, angle
    // 0.01, clock 2 and speed 0.5 the coordinate is 1 + 1 = 2.
    const float sb = b.s * pb.angle + g.clock * pb.angle_speed;
    const float sa = a.s * pa.angle + g.clock * pa.angle_speed;
    const float t1 = pa.st[1], t2 = pa.st[3];
    const uint32_t cb = part_pack_color(colour_of(pb), 0), ca = part_pack_color(colour_of(pa), 0);
    const std::array<ParticleVertex, 4> v{vertex(mad(pb.org, side_b, -pb.scale), sb, t1, cb),
                                          vertex(mad(pb.org, side_b, pb.scale), sb, t2, cb),
                                          vertex(mad(pa.org, side_a, pa.scale), sa, t2, ca),
                                          vertex(mad(pa.org, side_a, -pa.scale), sa, t1, ca)};
    static constexpr std::array<uint32_t, 6> kQuad{0, 1, 2, 0, 2, 3};
    part_geom_append(g, effect, v, kQuad);
}

void part_geom_decal(ParticleGeometry& g, EffectId effect, const Decal& f) {
    if (g.library == nullptr || effect >= g.library->effects.size()) return;
    const EffectDef& d = g.library->effects[effect];
    std::array<Vec3, 3> corners = f.verts;
    // From 1 up, the decal belongs to an entity and its corners are moved by that entity's current
    // offset. With no offset to be had the decal is not drawn; lower numbers use the stored
    // corners as they are.
    if (f.entity >= 1) {
        std::optional<Vec3> off = g.brush_offsets ? g.brush_offsets->offset(f.entity) : std::nullopt;
        if (!off) return;
        for (Vec3& c : corners) c = add(c, *off);
    }
    std::array<ParticleVertex, 3> v;
    for (int i = 0; i < 3; ++i) {
        uint32_t colour;
        if (d.premultiplied == 0) {
            colour = pack(f.rgba[0], f.rgba[1], f.rgba[2], f.rgba[3] * f.fade[i]);
        } else {
            // Here alpha is capped before the fade, while the branch above fades first and clamps
            // after. Alpha 2 with fade 0.25 gives 0.25 here and 0.5 there.
            const float a = std::min(f.rgba[3], 1.0f);
            const float k = a * f.fade[i];
            colour = pack(f.rgba[0] * k, f.rgba[1] * k, f.rgba[2] * k, d.premultiplied == 2 ? 0 : k);
        }
        v[i] = vertex(corners[i], f.st[i][0], f.st[i][1], colour);
    }
    static constexpr std::array<uint32_t, 3> kTriangle{0, 1, 2};
    part_geom_append(g, effect, v, kTriangle);
}

std::vector<SurfaceTriangle> part_surface_triangles(std::span<const Vec3> points, EffectId effect,
                                                    const Vec3& normal) {
    std::vector<SurfaceTriangle> out;
    // Fewer than three points span no area, and more than 63 are refused; both give an empty list.
    if (points.size() < 3 || points.size() > 63) return out;
    const Vec3& p0 = points[0];
    // A fan from the first point, so n points give at most n - 2 triangles. It covers the outline
    // properly only when that is convex.
    for (std::size_t j = 1; j + 1 < points.size(); ++j) {
        const Vec3 e1 = sub(points[j], p0), e2 = sub(points[j + 1], p0);
        const float l1 = length(e1), l2 = length(e2);
        const float angle = std::acos(dot(e1, e2) / (l1 * l2));
        // About twice the triangle's area: legs 3 and 4 at a right angle give about 12. The sine
        // comes from the table, so a corner angle under one step, 2.8 degrees, gives 0 and the
        // sliver is dropped, as is a triangle with an edge of zero length.
        const float weight = l1 * l2 * part_sin(part_table_index(angle));
        if (weight > 0) out.push_back({0.0, effect, p0, e1, e2, weight, normal});
    }
    return out;
}

} // namespace zpart
