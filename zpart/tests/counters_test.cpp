// The particle system's counts as the report and the frame profile print them: live particles, beams and
// decals that change as effects play and end, the loaded definitions, and the report's text.
#include "runtime_fixtures.h"

#include "zpart/counters.h"

#include <string>
#include <vector>

namespace {

using namespace zpart;
using zpart_test::Runtime;

constexpr const char* kEffects = "r_part spark\n{\ntexture vem_glow\ncount 3\ndie 0.5\n}\n"
                                 "r_part b\n{\ntype beam\ntexture vem_glow\nstep 10\ndie 0.5\nscale 2\n}\n"
                                 "r_part d\n{\ntype decal\ntexture vem_glow\ndie 0.5\nalpha 1\n}\n";

TEST(PartCounters, CountsFollowTheEffectsThatPlayAndEnd) {
    Runtime rt(kEffects);
    EXPECT_EQ(part_counts(rt.sys), ParticleCounts{});
    ASSERT_TRUE(rt.spawn("spark", {0, 0, 10}));
    TrailHandle handle;
    Vec3 start{0, 0, 10};
    ASSERT_TRUE(part_run_trail(rt.sys, rt.lib, rt.world, start, {30, 0, 10}, rt.id("b"), 0.01f, 0, &handle));
    part_spawn_decal(rt.sys, rt.lib, rt.world, zpart_test::floor_decal(rt.id("d"), {0, 0, 0}, 16), 16);
    rt.frame(0.01);
    const ParticleCounts live = part_counts(rt.sys);
    EXPECT_EQ(live.particles, rt.sys.live_particles);
    EXPECT_GE(live.particles, 3u);
    EXPECT_EQ(live.beams, 3u) << "a strip point every 10 units of the 30";
    EXPECT_GT(live.decals, 0u);
    EXPECT_EQ(live.vertices, rt.geom.vertices.size());
    EXPECT_EQ(live.indices, rt.geom.indices.size());
    EXPECT_EQ(part_effect_live(rt.sys, rt.id("spark")), 3u);
    EXPECT_EQ(rt.sys.effect_requests, 1u);
    // Everything dies within the half second; a frame later no pool entry is in use.
    rt.frame(1);
    rt.frame(0.01);
    const ParticleCounts gone = part_counts(rt.sys);
    EXPECT_EQ(gone.particles, 0u);
    EXPECT_EQ(gone.decals, 0u);
    EXPECT_EQ(part_effect_live(rt.sys, rt.id("spark")), 0u);
}

TEST(PartCounters, TheReportListsConfigsCountsPrecachesRainAndActiveEffects) {
    Runtime rt(kEffects);
    rt.lib.loaded_configs = {"test", "my \"own\""};
    // A name referred to but never read from a script is a definition that is not loaded.
    part_lookup_or_add_effect(rt.lib, "test", "missing");
    const std::vector<std::string> precache = {"", "spark", "", "b"};
    std::string text = part_info_text(rt.lib, rt.sys, precache);
    EXPECT_EQ(text, "configs: [\"test\", \"my \\\"own\\\"\"]\ntypes: 4 (3 loaded), textures: " +
                        std::to_string(rt.lib.texture_slots.size()) +
                        "\nprecached: 2\nparticles: 0, beams: 0, decals: 0\n"
                        "first precaches: [\"spark\", \"b\"]\nrequests: 0\n");
    ASSERT_TRUE(rt.spawn("spark", {0, 0, 10}));
    part_entity_state(rt.sys, 7, {});
    part_entity_state(rt.sys, 3, {});
    zpart::FrameInput in;
    in.time = rt.now = 0.01;
    in.brushes = {BrushInstance{3}};
    part_frame(rt.sys, rt.lib, rt.world, in, rt.geom);
    text = part_info_text(rt.lib, rt.sys, precache);
    EXPECT_NE(text.find("particles: 3, beams: 0, decals: 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("requests: 1\nrain submodels: [3, 7], emitting: [3]\n  test.spark: 3\n"),
              std::string::npos)
        << text;
}

} // namespace
