/*
 * Checks how particles, sparks, decals and surface triangles become vertices, indices and draw
 * batches. A runtime built from a small effect script supplies the library and the geometry state,
 * and emit calls append to that state, so counts grow from call to call until the state is reset.
 * Expected corners are worked out by hand or from the same table functions the emitter uses. A
 * quad takes four vertices and six indices, a spark two of each. Later tests cover colour packing,
 * decals that move with a brush model, and the weights of surface triangles.
 */
#include "runtime_fixtures.h"

#include <cmath>
#include <numbers>

namespace {

using namespace zpart;
using zpart_test::Runtime;

// White, opaque and covering the whole texture, so a correct vertex colour packs to 0xFFFFFFFF and
// any other value shows up at once.
Particle particle_at(Vec3 org, float scale, float angle = 0) {
    Particle p;
    p.org = org;
    p.scale = scale;
    p.angle = angle;
    p.rgb = {1, 1, 1};
    p.alpha = 1;
    p.st = {0, 0, 1, 1};
    return p;
}

Vec3 pos(const ParticleVertex& v) {
    return {v.position[0], v.position[1], v.position[2]};
}

// The tolerance absorbs the rounding of the sine and cosine tables; the run test below compares
// exactly instead.
void expect_near(const Vec3& a, const Vec3& b) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-4f) << "component " << k;
}

TEST(PartGeometry, NormalParticleCorners) {
    Runtime rt("r_part e\n{\ntexture vem_glow\nscale 8\nscalefactor 1\n}\n");
    const EffectId e = rt.id("e");
    struct Case {
        const char* what;
        float scale_factor, angle;
        Vec3 org;
        // With factor 1 this is 1.5 times a quarter of the scale: 8 x 0.25 x 1.5 = 3. The depth
        // case gives 1.5 x 4.25 = 6.375.
        float half; // distance of the corners from the origin
        float c;    // cosine of the quantized angle: +1 a diamond, -1 the same turned half way
    } cases[] = {
        {"scale 8, factor 1, angle 0: corners 3 out", 1, 0, {100, 0, 0}, 3, 1},
        {"factor 0 at depth 1000, scale 4: w = 4.25", 0, 0, {1000, 0, 0}, 1.5f * 4.25f, 1},
        {"a start angle of -pi reads inside the tables", 1, -std::numbers::pi_v<float>, {100, 0, 0}, 3, -1},
        {"a NaN angle reads entry 0", 1, std::nanf(""), {100, 0, 0}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The effect is already parsed at this point, so factor and falloff are written by hand as
        // a pair that sums to one: 1 and 0, or 0 and 1.
        rt.def("e").scale_factor = c.scale_factor;
        rt.def("e").scale_falloff = 1 - c.scale_factor;
        // Resetting drops the vertices of the previous case and restores the default view, but it
        // also clears the library pointer, which must be set again before emitting.
        rt.geom = {};
        rt.geom.library = &rt.lib;
        const float scale = c.scale_factor == 1 ? 8.0f : 4.0f;
        part_geom_emit_one(rt.geom, e, particle_at(c.org, scale, c.angle));
        ASSERT_EQ(rt.geom.vertices.size(), 4u);
        EXPECT_EQ(rt.geom.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
        // The default view looks along +x, so right is -y and up is +z.
        const Vec3 up{0, 0, 1}, right{0, -1, 0};
        // Corners 0 to 3 lie at -up, -right, +up and +right. For a = 3 at (100, 0, 0) they are
        // (100, 0, -3), (100, 3, 0), (100, 0, 3) and (100, -3, 0). A cosine of -1 makes a
        // negative, which swaps opposite corners.
        const float a = c.half * c.c;
        expect_near(pos(rt.geom.vertices[0]),
                    {c.org[0] - a * up[0], c.org[1] - a * up[1], c.org[2] - a * up[2]});
        expect_near(pos(rt.geom.vertices[1]), {c.org[0] - a * right[0], c.org[1] - a * right[1], c.org[2]});
        expect_near(pos(rt.geom.vertices[2]), {c.org[0], c.org[1], c.org[2] + a});
        expect_near(pos(rt.geom.vertices[3]), {c.org[0], c.org[1] + a * right[1], c.org[2]});
        EXPECT_EQ(rt.geom.vertices[0].colour, 0xFFFFFFFFu);
    }
}

// The corners of a run are the corner formulas evaluated in floats, to the bit, and every corner carries
// its own texture coordinates: for turned particles seen along a slanted view, with culling off.
TEST(PartGeometry, RunCornersAreTheFormulasToTheBit) {
    Runtime rt("r_part e\n{\ntexture vem_glow\nscale 8\nscalefactor 1\n}\n");
    const EffectId e = rt.id("e");
    rt.geom = {};
    rt.geom.library = &rt.lib;
    // The three axes are of unit length and at right angles to each other, and right has no zero
    // component, so a mixed-up axis changes the result.
    rt.geom.forward = {0.6f, 0.64f, 0.48f};
    rt.geom.right = {0.8f, -0.48f, -0.36f};
    rt.geom.up = {0, 0.6f, -0.8f};
    std::vector<Particle> run;
    // The angles run from 0 to 0.29 x 36 = 10.44, past a full turn, so the table index has to
    // wrap.
    for (int i = 0; i < 37; ++i) {
        Particle p =
            particle_at({13.7f * i - 91.3f, 0.37f * i * i, 1000.0f / (i + 1)}, 1.3f + 0.7f * i, 0.29f * i);
        // The left and right texture edges differ for every particle, and so do top and bottom, so
        // swapped corners can't pass.
        p.st = {0.1f * i, 0.2f, 0.3f + i, 0.9f};
        run.push_back(p);
    }
    part_geom_emit(rt.geom, e, run);
    ASSERT_EQ(rt.geom.vertices.size(), 4 * run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
        SCOPED_TRACE(i);
        const Particle& p = run[i];
        float s = 0, c = 1;
        // An angle of exactly 0, here only particle 0, uses sine 0 and cosine 1 without reading
        // the tables.
        if (p.angle != 0) {
            const uint32_t k = part_table_index(p.angle);
            s = part_sin(k);
            c = part_cos(k);
        }
        const float a = 1.5f * (p.scale * 0.25f);
        const Vec3& r = rt.geom.right;
        const Vec3& u = rt.geom.up;
        // Comparison below is exact, so the grouping of these products and sums matters: another
        // order may round differently in the last bit.
        const float su[3] = {r[0] * s + u[0] * c, r[1] * s + u[1] * c, r[2] * s + u[2] * c};
        const float cs[3] = {r[0] * c - u[0] * s, r[1] * c - u[1] * s, r[2] * c - u[2] * s};
        // Corners 0 and 2 are opposite ends of one diagonal, 1 and 3 of the other; the signs make
        // the first two negative.
        const float* axes[4] = {su, cs, su, cs};
        const float sign[4] = {-a, -a, a, a};
        const float uv[4][2] = {
            {p.st[0], p.st[1]}, {p.st[0], p.st[3]}, {p.st[2], p.st[3]}, {p.st[2], p.st[1]}};
        for (int v = 0; v < 4; ++v) {
            const ParticleVertex& got = rt.geom.vertices[4 * i + v];
            for (int k = 0; k < 3; ++k) EXPECT_EQ(got.position[k], p.org[k] + axes[v][k] * sign[v]) << v << k;
            EXPECT_EQ(got.uv[0], uv[v][0]) << v;
            EXPECT_EQ(got.uv[1], uv[v][1]) << v;
            EXPECT_EQ(got.colour, 0xFFFFFFFFu);
        }
    }
}

TEST(PartGeometry, CullingSkipsWhatIsBehindTheView) {
    Runtime rt("r_part e\n{\ntexture vem_glow\nscale 8\nscalefactor 1\n}\n");
    const EffectId e = rt.id("e");
    rt.geom.culling = true;
    part_geom_emit_one(rt.geom, e, particle_at({-20, 0, 0}, 8)); // r = 3 x 2 + 1 = 7 < 20
    // Depth -5 plus the radius 7 is still in front of the view plane, while -20 + 7 is not.
    part_geom_emit_one(rt.geom, e, particle_at({-5, 0, 0}, 8));  // within its radius: kept
    EXPECT_EQ(rt.geom.vertices.size(), 4u);
    rt.geom.culling = false;
    // The same particle that was dropped above now adds its four vertices, so the earlier skip
    // came from culling alone.
    part_geom_emit_one(rt.geom, e, particle_at({-20, 0, 0}, 8));
    EXPECT_EQ(rt.geom.vertices.size(), 8u);
}

TEST(PartGeometry, BatchesMergeAndSparksSplitThem) {
    Runtime rt("r_part a\n{\ntexture vem_glow\nblend add\n}\n"
               "r_part b\n{\ntexture vem_glow\nblend add\n}\n"
               "r_part s\n{\ntype spark\nblend add\n}\n");
    const Particle p = particle_at({100, 0, 0}, 4);
    // Two different effects with equal texture and blend share one draw: 2 quads x 6 indices = 12.
    part_geom_emit_one(rt.geom, rt.id("a"), p);
    part_geom_emit_one(rt.geom, rt.id("b"), p);
    ASSERT_EQ(rt.geom.draws.size(), 1u);
    EXPECT_EQ(rt.geom.draws[0].index_count, 12u);
    EXPECT_EQ(rt.geom.draws[0].normal, 1);

    // The spark draws lines and can't join the quads. The quad after it opens a third batch
    // although its state equals the first, because draws keep the order of emission.
    part_geom_emit_one(rt.geom, rt.id("s"), p);
    part_geom_emit_one(rt.geom, rt.id("a"), p);
    ASSERT_EQ(rt.geom.draws.size(), 3u);
    EXPECT_EQ(rt.geom.draws[1].line, 1);
    EXPECT_EQ(rt.geom.draws[1].index_count, 2u);
    // The spark effect names no texture, so its draw must point at the library slot that holds
    // procedural texture 0.
    EXPECT_EQ(rt.geom.draws[1].texture,
              0u + static_cast<uint64_t>(std::find(rt.lib.texture_slots.begin(), rt.lib.texture_slots.end(),
                                                   TextureSlot{ProceduralSlot{0}}) -
                                         rt.lib.texture_slots.begin()));
    // Every batch covers the index array once, in order.
    uint32_t next = 0;
    // The batches hold 12, 2 and 6 indices, so they start at 0, 12 and 14 and end at 20.
    for (const ParticleDraw& d : rt.geom.draws) {
        EXPECT_EQ(d.first_index, next);
        next += d.index_count;
    }
    EXPECT_EQ(next, rt.geom.indices.size());
}

TEST(PartGeometry, SparksOfZeroVelocityAndColourPacking) {
    Runtime rt("r_part s\n{\ntype spark\n}\n");
    Particle p = particle_at({5, 5, 5}, 1);
    p.rgb = {1, 0.5f, 0};
    p.alpha = 0.5f;
    part_geom_emit_one(rt.geom, rt.id("s"), p);
    ASSERT_EQ(rt.geom.vertices.size(), 2u);
    // Without velocity the line has no length, yet both ends are still emitted. The second end has
    // alpha 0, so a spark fades out along its line.
    EXPECT_EQ(pos(rt.geom.vertices[0]), pos(rt.geom.vertices[1]));
    EXPECT_EQ(rt.geom.vertices[1].colour >> 24, 0u);

    // Red is in the lowest byte and alpha in the highest, and fractions are cut off: 0.5 x 255 =
    // 127.5 gives 0x7F. Mode 1 multiplies the colours by alpha, so green becomes 0.25 x 255 =
    // 63.75, or 0x3F. Mode 2 does the same and also clears alpha. Out-of-range values are clamped
    // and NaN becomes 0.
    struct Case {
        Vec4 colour;
        uint8_t premultiplied;
        uint32_t packed;
    } cases[] = {
        {{1, 0.5f, 0, 0.5f}, 0, 0x7F007FFFu},
        {{1, 0.5f, 0, 0.5f}, 1, 0x7F003F7Fu},
        {{1, 0.5f, 0, 0.5f}, 2, 0x00003F7Fu},
        {{2, -1, std::nanf(""), 3}, 0, 0xFF0000FFu},
    };
    for (const Case& c : cases) EXPECT_EQ(part_pack_color(c.colour, c.premultiplied), c.packed);
}

// Knows one brush model, key 3, moved by 10 along x. Any other key has no offset.
struct Offsets final : BrushOffsetLookup {
    std::optional<Vec3> offset(int32_t key) const override {
        if (key == 3) return Vec3{10, 0, 0};
        return std::nullopt;
    }
};

TEST(PartGeometry, DecalFragmentsFollowTheirBrushModel) {
    Runtime rt("r_part d\n{\ntype decal\ntexture vem_glow\n}\n");
    Offsets offsets;
    rt.geom.brush_offsets = &offsets;
    Decal dc;
    dc.rgba = {1, 1, 1, 1};
    // Fade scales the alpha of each vertex, so vertex 1 packs 0.5 x 255 as 127.
    dc.fade = {1, 0.5f, 0};
    dc.verts = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}};
    dc.entity = 3;
    part_geom_decal(rt.geom, rt.id("d"), dc);
    ASSERT_EQ(rt.geom.vertices.size(), 3u);
    EXPECT_EQ(pos(rt.geom.vertices[1]), (Vec3{11, 0, 0}));
    EXPECT_EQ(rt.geom.vertices[1].colour >> 24, 127u);
    // A model the lookup can't find drops the whole decal, so the vertex count stays at 3.
    dc.entity = 7;
    part_geom_decal(rt.geom, rt.id("d"), dc);
    EXPECT_EQ(rt.geom.vertices.size(), 3u);
    // Entity 0 is drawn where it stands, without an offset, even though the lookup has none for
    // that key. Vertex 4 is the second corner of this second triangle.
    dc.entity = 0;
    part_geom_decal(rt.geom, rt.id("d"), dc);
    EXPECT_EQ(pos(rt.geom.vertices[4]), (Vec3{1, 0, 0}));
}

TEST(PartGeometry, SurfaceTriangles) {
    // The polygon is split as a fan around its first point, so the second triangle's first edge is
    // the diagonal (10, 10, 0). Each half has area 50, hence a weight near 100.
    std::vector<Vec3> square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    auto tris = part_surface_triangles(square, 5, {0, 0, 1});
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0].weight, tris[1].weight);
    EXPECT_GT(tris[0].weight, 0);
    EXPECT_NEAR(tris[0].weight, 100.0f, 3.0f); // twice the area, the angle quantized to pi/64
    EXPECT_EQ(tris[0].effect, 5u);
    EXPECT_EQ(tris[1].edge1, (Vec3{10, 10, 0}));
    // Two points form no triangle and give an empty list.
    EXPECT_TRUE(part_surface_triangles(std::vector<Vec3>(2), 5, {}).empty());
    std::vector<Vec3> many(64);
    // A fan whose consecutive edges stand 0.3 rad apart, so every triangle has weight.
    for (std::size_t i = 1; i < many.size(); ++i)
        many[i] = {100 * std::cos(static_cast<float>(i) * 0.3f), 100 * std::sin(static_cast<float>(i) * 0.3f),
                   0};
    EXPECT_TRUE(part_surface_triangles(many, 5, {}).empty());
    // 64 points are refused outright and 63 are accepted, so the limit lies between them.
    many.pop_back();
    EXPECT_FALSE(part_surface_triangles(many, 5, {}).empty());
}

} // namespace
