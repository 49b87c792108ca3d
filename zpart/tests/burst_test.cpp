/*
 * Checks which effect a burst or a weather volume picks, how many particles it leaves in that
 * effect's bucket and which colour index ends up in the definition. The tests build a Runtime from
 * script text, call the runner on its system, library and world, and then read the buckets and
 * definitions back. No frame runs between the calls, so particles do not age and bucket sizes add
 * up from call to call within one Runtime.
 */
#include "runtime_fixtures.h"

#include "tests/support/zpart/image_builders.h"

namespace {

using namespace zpart;
using zpart_test::Runtime;

// Count 1 in each block makes the number of particles equal the burst's own count, so bucket sizes
// can be compared with it directly.
constexpr const char* kDefaults = "r_part d0\n{\ntexture vem_glow\ncount 1\ndie 1\n}\n"
                                  "r_part d2\n{\ntexture vem_glow\ncount 1\ndie 1\n}\n"
                                  "r_part d3\n{\ntexture vem_glow\ncount 1\ndie 1\n}\n";

// The defaults are ids looked up by name, so the script has to be loaded before they are assigned.
// The fourth slot stays empty.
Runtime with_defaults(std::string extra = "") {
    Runtime rt(std::string(kDefaults) + extra);
    part_set_palette(rt.lib, zsupport::synthetic_palette());
    rt.sys.default_effects = {rt.id("d0"), rt.id("d2"), rt.id("d3"), std::nullopt};
    return rt;
}

TEST(PartBursts, DefaultBySize) {
    struct Case {
        int32_t count;
        // The counts straddle the switches between defaults: 20 gives d0 and 25 gives d2, while
        // 130 still gives d2 and 131 gives d3.
        const char* used;
    } cases[] = {{25, "d2"}, {20, "d0"}, {131, "d3"}, {130, "d2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Runtime rt = with_defaults();
        MemoryFileSource files;
        EXPECT_TRUE(
            part_run_particle_effect(rt.sys, rt.lib, files, rt.world, {0, 0, 10}, {0, 0, 0}, 73, c.count));
        ASSERT_EQ(rt.bucket(c.used).size(), static_cast<std::size_t>(c.count));
        // Colour 73 is stored as 72, the start of its run of eight, and the random part of 8
        // spreads the particles over entries 72 to 79.
        EXPECT_EQ(rt.def(c.used).color_index, 72);
        EXPECT_EQ(rt.def(c.used).color_index_rand, 8);
        for (const Particle& p : rt.bucket(c.used)) {
            // Adding 0.5 rounds to the nearest entry; a plain cast would turn 71.999 into 71 and
            // fail the lower bound.
            const int red = static_cast<int>(p.rgb[0] * 255 + 0.5f); // the synthetic palette's red is i
            EXPECT_GE(red, 72);
            EXPECT_LE(red, 79);
        }
    }
    Runtime none("r_part x\n{\ncount 1\n}\n");
    MemoryFileSource files;
    EXPECT_FALSE(part_run_particle_effect(none.sys, none.lib, files, none.world, {}, {}, 73, 25));
}

TEST(PartBursts, NamedBurstsAndNegativeColours) {
    Runtime rt = with_defaults("r_part pe_-1\n{\ntexture vem_glow\ncount 1\ndie 1\n}\n"
                               "r_part pe_73\n{\ntexture vem_glow\ncount 1\ndie 1\n}\n");
    MemoryFileSource files;
    EXPECT_TRUE(part_run_particle_effect(rt.sys, rt.lib, files, rt.world, {0, 0, 10}, {}, -1, 3));
    EXPECT_EQ(rt.bucket("pe_-1").size(), 3u);
    // A block named after the colour wins over the size default, which for 25 would be d2, so d2
    // must stay empty.
    EXPECT_TRUE(part_run_particle_effect(rt.sys, rt.lib, files, rt.world, {0, 0, 10}, {}, 73, 25));
    EXPECT_EQ(rt.bucket("pe_73").size(), 25u);
    EXPECT_TRUE(rt.bucket("d2").empty());
}

TEST(PartWeather, NamesColoursAndLimits) {
    Runtime rt = with_defaults("r_part te_snow_15\n{\ntexture vem_glow\ncount 2\ndie 1\n}\n"
                               "r_part te_snow\n{\ntexture vem_glow\ncount 2\ndie 1\n}\n");
    MemoryFileSource files;
    // The volume's 10 times the block's count of 2 gives 20 particles, and the name carrying the
    // colour is preferred to plain te_snow.
    part_run_te_effect(rt.sys, rt.lib, files, rt.world, {-100, -100, 10}, {-50, -50, 60}, {0, 0, -30}, 10, 15,
                       "snow");
    EXPECT_EQ(rt.bucket("te_snow_15").size(), 20u);
    EXPECT_TRUE(rt.bucket("te_snow").empty());
    for (const Particle& p : rt.bucket("te_snow_15")) {
        EXPECT_GE(p.org[0], -100);
        EXPECT_LE(p.org[0], -50);
    }
    // There is no te_snow_9, so plain te_snow plays and takes colour 9 into its definition.
    part_run_te_effect(rt.sys, rt.lib, files, rt.world, {-100, -100, 10}, {-50, -50, 60}, {0, 0, -30}, 10, 9,
                       "snow");
    EXPECT_EQ(rt.bucket("te_snow").size(), 20u);
    EXPECT_EQ(rt.def("te_snow").color_index, 9);
    // No te_rain exists either, so the first default d0 is used, with 10 times its count of 1.
    part_run_te_effect(rt.sys, rt.lib, files, rt.world, {-100, -100, 10}, {-50, -50, 60}, {0, 0, -30}, 10, 9,
                       "rain");
    EXPECT_EQ(rt.bucket("d0").size(), 10u);

    // A count of 0, a limit already reached, a huge count that fires nothing: all end at once.
    rt.def("te_snow").count = 0;
    part_run_te_effect(rt.sys, rt.lib, files, rt.world, {}, {}, {}, 1e30f, 9, "snow");
    EXPECT_EQ(rt.bucket("te_snow").size(), 20u);
    rt.sys.settings.density = 0;
    part_run_te_effect(rt.sys, rt.lib, files, rt.world, {}, {}, {}, 1e30f, 15, "snow");
    EXPECT_EQ(rt.bucket("te_snow_15").size(), 20u);
    // Density goes back to 1 so that the particle limit alone can stop the next call.
    rt.sys.settings.density = 1;
    rt.sys.settings.max_particles = 1;
    part_run_te_effect(rt.sys, rt.lib, files, rt.world, {}, {}, {}, 1e30f, 15, "snow");
    EXPECT_EQ(rt.bucket("te_snow_15").size(), 20u);
}

} // namespace
