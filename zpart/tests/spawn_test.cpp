/*
 * Spawns effects through part_spawn_effect and checks the particle buckets, the fake world's
 * counters and the direction that is handed back. Each test builds its own Runtime from inline
 * config text, so no particles carry over between tests. Several tests then write into the loaded
 * definition to reach values that config text need not give. No frame is run here, so the checks
 * see the state right after the spawn call.
 */
#include "runtime_fixtures.h"

#include <cmath>
#include <set>

namespace {

using namespace zpart;
using zpart_test::Runtime;

// With die 0 the single particle is made even at density 0. With die 1 it appears at 0.3 but not
// at 0, so density is honoured for longer-lived particles. The spawn returns true in both cases.
TEST(PartSpawn, OneFrameSingleParticleSurvivesALowDensity) {
    for (float density : {0.3f, 0.0f}) {
        SCOPED_TRACE(density);
        ParticleSettings settings;
        settings.density = density;
        Runtime rt("r_part e\n{\ntexture vem_glow\ncount 1\ndie 0\n}\n"
                   "r_part f\n{\ntexture vem_glow\ncount 1\ndie 1\n}\n",
                   settings);
        EXPECT_TRUE(rt.spawn("e", {0, 0, 10}));
        EXPECT_EQ(rt.bucket("e").size(), 1u);
        EXPECT_TRUE(rt.spawn("f", {0, 0, 10}));
        EXPECT_EQ(rt.bucket("f").size(), density > 0 ? 1u : 0u);
    }
}

// 512 is 8 x 8 x 8, and a spawnorg of 16 spans 32 units, so a column is 4 units wide: offsets -16
// to -13 fall in column 0 and 12 to 15 in column 7.
TEST(PartSpawn, TeleboxLattice) {
    Runtime rt("r_part t\n{\ntexture vem_glow\ncount 512\ndie 1\nspawnmode telebox\nspawnorg 16 16\n}\n");
    ASSERT_TRUE(rt.spawn("t", {100, 200, 300}));
    const auto& ps = rt.bucket("t");
    ASSERT_EQ(ps.size(), 512u);
    std::set<int> cells_x, cells_y;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const float x = ps[i].org[0] - 100, y = ps[i].org[1] - 200;
        ASSERT_EQ(x, std::floor(x));
        ASSERT_GE(x, -16);
        ASSERT_LE(x, 15);
        ASSERT_GE(y, -16);
        ASSERT_LE(y, 15);
        // Adding 16 shifts the range to 0..31 before dividing: x = -5 gives 11 / 4, which is
        // column 2.
        const int cell_x = static_cast<int>(std::floor((x + 16) / 4));
        cells_x.insert(cell_x);
        cells_y.insert(static_cast<int>(std::floor((y + 16) / 4)));
        // The inner counter walks x first: particle i sits in column i mod 8.
        EXPECT_EQ(cell_x, static_cast<int>(i % 8)) << i;
    }
    EXPECT_EQ(cells_x.size(), 8u);
    EXPECT_EQ(cells_y.size(), 8u);
}

// 1e30 lies far outside the range of int, and converting such a float is undefined in C++. 3e38 is
// close to the largest float, so doubling it gives infinity. The count must still come out whole;
// positions are not checked.
TEST(PartSpawn, HugeLatticeValuesDoNotOverflow) {
    Runtime rt("r_part t\n{\ntexture vem_glow\ncount 6\ndie 1\nspawnmode telebox\n}\n"
               "r_part l\n{\ntexture vem_glow\ncount 6\ndie 1\nspawnmode lavasplash\n}\n");
    for (const char* name : {"t", "l"}) {
        rt.def(name).spawn_org = {1e30f, -1e30f};
        rt.def(name).spawn_param = {0, 3e38f};
        EXPECT_TRUE(rt.spawn(name, {0, 0, 0}));
        EXPECT_EQ(rt.bucket(name).size(), 6u);
    }
}

// When no surface is found, the direction falls back to (0, 1, 1) normalised, and the decal is
// projected along its opposite. The caller's FxDir is filled in with the direction used.
TEST(PartSpawn, DecalWithoutDirectionInOpenSpace) {
    Runtime rt("r_part d\n{\ntype decal\ntexture vem_glow\nscale 8\ndie 5\n}\n");
    FxDir dir;
    ASSERT_TRUE(part_spawn_effect(rt.sys, rt.lib, rt.world, {0, 0, 500}, dir, 1, rt.id("d"), nullptr));
    EXPECT_EQ(rt.world.projects, 1u);
    EXPECT_EQ(rt.world.last_centre, (Vec3{0, 0, 500}));
    EXPECT_NEAR(rt.world.last_normal[1], -0.7071068f, 1e-6f);
    EXPECT_NEAR(rt.world.last_normal[2], -0.7071068f, 1e-6f);
    EXPECT_TRUE(dir.present);
    EXPECT_EQ(dir.vector, (Vec3{0, 0.7071068f, 0.7071068f}));
    EXPECT_EQ(rt.world.traces, 6u);

    // Near the floor the shortest of the six traces finds it and the decal lands there.
    FxDir down;
    // A new FxDir is needed, because the first one is now marked present and would count as a
    // given direction.
    ASSERT_TRUE(part_spawn_effect(rt.sys, rt.lib, rt.world, {0, 0, 4}, down, 1, rt.id("d"), nullptr));
    EXPECT_EQ(rt.world.last_centre, (Vec3{0, 0, 0}));
    EXPECT_EQ(down.vector, (Vec3{0, 0, 1}));
    EXPECT_FALSE(rt.sys.decals.empty());

    // A decal size of zero stamps nothing.
    rt.def("d").scale = 0;
    const std::size_t before = rt.sys.decals.size();
    FxDir again;
    // True means that the effect was handled, not that a decal was made.
    EXPECT_TRUE(part_spawn_effect(rt.sys, rt.lib, rt.world, {0, 0, 4}, again, 1, rt.id("d"), nullptr));
    EXPECT_EQ(rt.sys.decals.size(), before);
}

TEST(PartSpawn, SelfAssocFiresLibrarySizePlusOneTimes) {
    Runtime rt("r_part e\n{\ntexture vem_glow\ncount 1\ndie 1\n}\n");
    rt.def("e").assoc = rt.id("e"); // the loader refuses such a loop; a library built in code need not
    EXPECT_TRUE(rt.spawn("e", {0, 0, 10}));
    // The chain is ended by a count, not by noticing the loop: one effect in the library would
    // leave 2 particles.
    EXPECT_EQ(rt.bucket("e").size(), rt.lib.effects.size() + 1);
}

TEST(PartSpawn, CountsThatAreNotFiniteMakeNothing) {
    Runtime rt("r_part e\n{\ntexture vem_glow\ncount 4\ndie 1\n}\n"
               "r_part pf\n{\ntexture vem_glow\ncount 4\ndie 1\nperframe\n}\n");
    for (float scale : {INFINITY, -INFINITY, std::nanf("")}) {
        EXPECT_TRUE(rt.spawn("e", {0, 0, 10}, std::nullopt, scale));
        EXPECT_EQ(rt.bucket("e").size(), 0u) << scale;
    }
    // An unknown id is the case that returns false. The direction is a writable reference, so it
    // needs a real object, which the unique_ptr keeps alive until the call ends.
    EXPECT_FALSE(
        part_spawn_effect(rt.sys, rt.lib, rt.world, {}, *std::make_unique<FxDir>(), 1, 9999, nullptr));
    // perframe with a frame time of 0 divides by 0.000001, and the limit ends it.
    ParticleSettings small;
    // 4 / 0.000001 asks for 4 million particles, so the cap of 100 is what decides the result.
    small.max_particles = 100;
    Runtime pf("r_part pf\n{\ntexture vem_glow\ncount 4\ndie 1\nperframe\n}\n", small);
    EXPECT_TRUE(pf.spawn("pf", {0, 0, 10}));
    EXPECT_EQ(pf.sys.live_particles, 100u);
}

TEST(PartSpawn, WaterReplacementAndGates) {
    Runtime rt("r_part wet\n{\ntexture vem_glow\ncount 1\ndie 1\n}\n"
               "r_part e\n{\ntexture vem_glow\ncount 1\ndie 1\ninwater wet\n}\n"
               "r_part dry\n{\ntexture vem_glow\ncount 1\ndie 1\nnotunderwater\n}\n");
    const Vec3 in_water{-300, 300, 50};
    EXPECT_TRUE(rt.spawn("e", in_water));
    EXPECT_EQ(rt.bucket("wet").size(), 1u);
    EXPECT_EQ(rt.bucket("e").size(), 0u);
    EXPECT_TRUE(rt.spawn("dry", in_water));
    EXPECT_EQ(rt.bucket("dry").size(), 0u);
    EXPECT_TRUE(rt.spawn("dry", {0, 0, 50}));
    EXPECT_EQ(rt.bucket("dry").size(), 1u);
    // With the switch off neither gate applies: e keeps its own particle instead of passing it to
    // wet, and dry spawns under water, bringing its bucket from 1 to 2.
    rt.sys.settings.content_switch = false;
    EXPECT_TRUE(rt.spawn("e", in_water));
    EXPECT_TRUE(rt.spawn("dry", in_water));
    EXPECT_EQ(rt.bucket("e").size(), 1u);
    EXPECT_EQ(rt.bucket("dry").size(), 2u);
}

TEST(PartSpawn, NegativeRotationShapesReadInsideTheTables) {
    Runtime rt("r_part u\n{\ntexture vem_glow\ncount 8\ndie 1\nspawnmode uniformcircle\nspawnorg 10 0\n}\n");
    // The rotation is written straight into the definition; a huge negative angle must still lead
    // to a valid table index.
    rt.def("u").spawn_param = {-1e9f, 0};
    EXPECT_TRUE(rt.spawn("u", {0, 0, 10}));
    for (const Particle& p : rt.bucket("u")) EXPECT_TRUE(std::isfinite(p.org[0]));
}

} // namespace
