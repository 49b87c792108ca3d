// Surface classes from texture names, and the mean colour of a hit surface.
#include "src/impacts/surfaces.h"

#include "tests/support/map_builder.h"
#include "zformats/bsp.h"

#include <gtest/gtest.h>

namespace zorva::impacts {
namespace {

TEST(SurfaceClasses, NamesGiveTheirClassByTheFirstRuleThatApplies) {
    struct Case {
        const char* name;
        SurfaceClass c;
    };
    // Several rows pin the order of the rules: "wood_metal" is wood because wood is tried before
    // metal, and "metal_grass" is metal because metal is tried before ground. Near misses matter
    // too: "met_floor" is metal but "met" falls through to stone, as does the empty name. Case is
    // ignored, as "SKY4" and "Plank2" show.
    const Case cases[] = {
        {"sky1", SurfaceClass::none},       {"SKY4", SurfaceClass::none},
        {"*teleport", SurfaceClass::none},  {"*lava1", SurfaceClass::lava},
        {"*04water1", SurfaceClass::water}, {"!slime0", SurfaceClass::slime},
        {"+0exit", SurfaceClass::metal},    {"+0met1", SurfaceClass::metal},
        {"+ab", SurfaceClass::stone},       {"+aground", SurfaceClass::ground},
        {"door03_1", SurfaceClass::wood},   {"door02_1", SurfaceClass::metal},
        {"wood_metal", SurfaceClass::wood}, {"metal_grass", SurfaceClass::metal},
        {"grass1", SurfaceClass::ground},   {"city4_6", SurfaceClass::stone},
        {"", SurfaceClass::stone},          {"trigger", SurfaceClass::none},
        {"CLIP", SurfaceClass::none},       {"cop1_1", SurfaceClass::metal},
        {"m5_", SurfaceClass::metal},       {"met_floor", SurfaceClass::metal},
        {"met", SurfaceClass::stone},       {"Plank2", SurfaceClass::wood},
    };
    for (const Case& c : cases) EXPECT_EQ(surface_class_from_texture(c.name), c.c) << c.name;
    EXPECT_TRUE(is_wood_texture("door04"));
    EXPECT_FALSE(is_wood_texture("door0"));
}

TEST(SurfaceClasses, FootstepMaterials) {
    EXPECT_EQ(footstep_material_of(SurfaceClass::stone), kFootstepStone);
    // A surface without a class shares the stone footstep.
    EXPECT_EQ(footstep_material_of(SurfaceClass::none), kFootstepStone);
    EXPECT_EQ(footstep_material_of(SurfaceClass::metal), 1);
    EXPECT_EQ(footstep_material_of(SurfaceClass::wood), 2);
    EXPECT_EQ(footstep_material_of(SurfaceClass::ground), 3);
    EXPECT_EQ(footstep_material_of(SurfaceClass::water), kFootstepWater);
    EXPECT_EQ(footstep_material_of(SurfaceClass::lava), kFootstepLava);
}

TEST(SurfaceColours, AFirstHitWithoutAPaletteKeepsTheDefaultAndAPaletteGivesTheMean) {
    // All 64 pixels of the 8 x 8 texture hold index 1, so its mean colour is exactly palette entry
    // 1.
    auto map = zformats::bsp_read(zsupport::effects_room_map()
                                      .texture_pixels("plank_floor", 8, 8, std::vector<uint8_t>(64, 1))
                                      .build());
    ASSERT_TRUE(map);
    const zworld::HullModel hulls = zworld::model_build_hulls(*map);
    EffectWorld w(*map, hulls, {});
    // One cache serves the whole test, and the order of lookups matters: what the first one stores
    // decides what the second returns.
    HitFxSurfaceCache cache;
    const zpart::FxTrace stone = w.fx_trace_line({-50, 0, 50}, {-50, 0, -50});
    HitFxSurface s = hitfx_surface_info(cache, w, stone);
    EXPECT_EQ(s.surface, SurfaceClass::stone);
    // The class sits in the low byte, with red, green and blue above it: stone is 1 and the
    // default colour is 120, 115, 105.
    EXPECT_EQ(s.packed(), 1u | 120u << 8 | 115u << 16 | 105u << 24);
    // The colour is kept: a palette arriving later does not change it.
    cache.palette = std::vector<uint8_t>(768, 200);
    // A recomputed mean would read 200, since the palette holds 200 in every byte.
    EXPECT_EQ(hitfx_surface_info(cache, w, stone).r, 120);

    // Every pixel of "plank_floor" is index 1.
    (*cache.palette)[3] = 30;
    (*cache.palette)[4] = 60;
    (*cache.palette)[5] = 90;
    // The plank floor at x = 50 has not been looked up before, so its colour comes from the
    // palette as edited above: bytes 3 to 5 are entry 1.
    s = hitfx_surface_info(cache, w, w.fx_trace_line({50, 0, 50}, {50, 0, -50}));
    EXPECT_EQ(s.surface, SurfaceClass::wood);
    EXPECT_EQ(s.r, 30);
    EXPECT_EQ(s.g, 60);
    EXPECT_EQ(s.b, 90);
    // A miss gives stone in the default colour.
    s = hitfx_surface_info(cache, w, zpart::FxTrace{1, {0, 0, 0}, {0, 0, 1}, 0});
    EXPECT_EQ(s.surface, SurfaceClass::stone);
}

} // namespace
} // namespace zorva::impacts
