/*
 * Checks how a decal is cut out of world surfaces into triangles, with their texture coordinates,
 * fade and time of death. Most tests spawn a decal through a Runtime and walk the effect's list of
 * live decals; the last one calls the clipper directly with planes of its own. Sizes, polygon
 * limits and the decal limit are tested at or near the values where the outcome changes.
 */
#include "runtime_fixtures.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace zpart;
using zpart_test::floor_decal;
using zpart_test::Runtime;

constexpr const char* kDecals = "r_part d\n{\ntype decal\ntexture vem_glow\ndie 5\nalpha 1\n}\n"
                                "r_part p\n{\ntexture vem_glow\ndie 2\nalpha 1\n}\n";

// Follows the bucket's chain of indices from decal_head until kNone32. The pointers lead into the
// system's own decal storage, so fetch them again after anything that may add decals.
std::vector<const Decal*> live_decals(const Runtime& rt, EffectId e) {
    std::vector<const Decal*> out;
    for (uint32_t i = rt.sys.buckets[e].decal_head; i != kNone32; i = rt.sys.decals[i].next)
        out.push_back(&rt.sys.decals[i]);
    return out;
}

TEST(PartDecals, FloorDecalIsASquareOfSideD) {
    Runtime rt(kDecals);
    const EffectId d = rt.id("d");
    part_spawn_decal(rt.sys, rt.lib, rt.world, floor_decal(d, {0, 0, 0}, 16), 16);
    auto decals = live_decals(rt, d);
    ASSERT_EQ(decals.size(), 2u);
    // The bounds start inverted, so the first vertex replaces them.
    float lo = 1e9f, hi = -1e9f, smin = 1e9f, smax = -1e9f;
    for (const Decal* dc : decals)
        for (int v = 0; v < 3; ++v) {
            EXPECT_EQ(dc->verts[v][2], 0.0f);
            // The x and y of the vertices share one range, which is enough for a square centred on
            // the origin: a side of 16 reaches from -8 to 8.
            lo = std::min({lo, dc->verts[v][0], dc->verts[v][1]});
            hi = std::max({hi, dc->verts[v][0], dc->verts[v][1]});
            smin = std::min({smin, dc->st[v][0], dc->st[v][1]});
            smax = std::max({smax, dc->st[v][0], dc->st[v][1]});
            EXPECT_EQ(dc->fade[v], 1.0f);
        }
    EXPECT_FLOAT_EQ(lo, -8);
    EXPECT_FLOAT_EQ(hi, 8);
    EXPECT_FLOAT_EQ(smin, 0);
    EXPECT_FLOAT_EQ(smax, 1);
    EXPECT_FLOAT_EQ(decals[0]->die, 5);
    EXPECT_EQ(rt.sys.active_effects.front(), d);
}

TEST(PartDecals, CornerWrapsOntoTheWallUnlessNoPerpendicular) {
    struct Case {
        bool noperpendicular;
        bool wall_part;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noperpendicular);
        ParticleSettings settings;
        settings.decal_noperpendicular = c.noperpendicular;
        Runtime rt(kDecals, settings);
        const EffectId d = rt.id("d");
        // A side of 16 at x = 60 covers 52 to 68, so 4 units reach past the wall at x = 64 and
        // have to go onto it or be lost.
        part_spawn_decal(rt.sys, rt.lib, rt.world, floor_decal(d, {60, 0, 0}, 16), 16);
        bool on_wall = false;
        for (const Decal* dc : live_decals(rt, d)) {
            const bool wall = dc->verts[0][0] == 64 && dc->verts[1][0] == 64 && dc->verts[2][0] == 64;
            for (int v = 0; v < 3; ++v) {
                EXPECT_LE(dc->verts[v][0], 64.0f);
                // On the floor z is 0 and the fade is 1; up the wall it falls with height over
                // half the size, so at 4 units it is 1 - 4 / 8 = 0.5. With perpendicular surfaces
                // left out the fade stays 1.
                const float expected = c.noperpendicular ? 1.0f : 1.0f - std::abs(dc->verts[v][2]) / 8.0f;
                EXPECT_NEAR(dc->fade[v], expected, 1e-5f);
            }
            on_wall = on_wall || wall;
        }
        EXPECT_EQ(on_wall, c.wall_part);
        EXPECT_FALSE(live_decals(rt, d).empty());
    }
}

TEST(PartDecals, PolygonSizeLimitsAndBadSizes) {
    Runtime rt(kDecals);
    const EffectId d = rt.id("d");
    rt.world.surfaces = {zsupport::FakeFxWorld::ring_polygon(385)};
    // A polygon of 385 points is passed over whole, while 384 is the largest one taken.
    part_spawn_decal(rt.sys, rt.lib, rt.world, floor_decal(d, {0, 0, 0}, 64), 64);
    EXPECT_TRUE(rt.sys.decals.empty());
    rt.world.surfaces = {zsupport::FakeFxWorld::ring_polygon(384)};
    part_spawn_decal(rt.sys, rt.lib, rt.world, floor_decal(d, {0, 0, 0}, 64), 64);
    EXPECT_EQ(rt.sys.decals.size(), 382u); // the whole ring fans into n - 2 triangles

    Runtime bad(kDecals);
    for (float size : {0.0f, -4.0f, std::nanf(""), INFINITY}) {
        part_spawn_decal(bad.sys, bad.lib, bad.world, floor_decal(bad.id("d"), {0, 0, 0}, 16), size);
        EXPECT_TRUE(bad.sys.decals.empty()) << size;
    }
    // No projection was counted, so the bad sizes are turned away before the world is asked for
    // surfaces.
    EXPECT_EQ(bad.world.projects, 0u);
}

TEST(PartDecals, StainsOutliveTheirParticleAndTheLimitHolds) {
    ParticleSettings settings;
    settings.max_decals = 1;
    Runtime rt(kDecals, settings);
    const EffectId p = rt.id("p");
    part_spawn_decal(rt.sys, rt.lib, rt.world, floor_decal(p, {0, 0, 0}, 16), 16);
    auto decals = live_decals(rt, p);
    ASSERT_EQ(decals.size(), 1u); // the second triangle meets the limit
    // The particle lives 2 s and its stain stays 20 s longer, so a stamp at time 0 ends at 22.
    EXPECT_FLOAT_EQ(decals[0]->die, 22);
}

TEST(PartDecals, PointsOnAPlaneAreNotDuplicated) {
    Runtime rt(kDecals);
    DecalInfo info = floor_decal(rt.id("d"), {0, 0, 0}, 16);
    std::array<DecalPlane, 6> planes{};
    planes.fill({{0, 0, 1}, -100}); // far away: everything inside
    planes[0] = {{1, 0, 0}, 0};     // keeps x >= 0; two corners lie within 1/32 of it
    std::vector<DecalTriangle> out;
    // The corners at x = 0.01 lie within 1/32 (0.03125) of the plane and count as on it. They are
    // kept once, and the edges from them to x = -4 add no crossing points, so two points remain
    // and no triangle can be made.
    std::vector<Vec3> quad{{0.01f, -4, 0}, {0.01f, 4, 0}, {-4, 4, 0}, {-4, -4, 0}};
    part_decal_fragment(planes, info, false, out, quad);
    EXPECT_TRUE(out.empty()); // what is left is a sliver of two points
    // The edge from (4, 4) to (-4, 4) crosses the plane at (0, 4). With the corner on the plane
    // and (4, 4) that makes three points, one triangle; a crossing added next to the corner at
    // 0.01 would have made it two.
    quad = {{0.01f, -4, 0}, {4, 4, 0}, {-4, 4, 0}};
    part_decal_fragment(planes, info, false, out, quad);
    ASSERT_EQ(out.size(), 1u);
    for (const Vec3& v : out[0]) EXPECT_GE(v[0], -1.0f / 32);
}

} // namespace
