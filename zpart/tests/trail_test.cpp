/*
 * Lays trails with part_run_trail and checks how many particles appear and where they sit along x.
 * The start point is passed by reference and moved on by the call, so tests use a fresh one for
 * each call. A TrailHandle passed to successive calls joins them into one trail; null leaves them
 * without that link.
 */
#include "runtime_fixtures.h"

#include <cmath>

namespace {

using namespace zpart;
using zpart_test::Runtime;

constexpr const char* kTrails = "r_part s\n{\ntexture vem_glow\nstep 8\ndie 1\n}\n"
                                "r_part c\n{\ntexture vem_glow\ncount 30\ndie 1\n}\n"
                                "r_part a\n{\ntexture vem_glow\nstep 8\ndie 1\naverageout\n}\n";

std::vector<float> xs(const std::vector<Particle>& ps) {
    std::vector<float> out;
    for (const Particle& p : ps) out.push_back(p.org[0]);
    return out;
}

// Particles land at 0, 8 and so on up to 96, which makes 13. The start ends at 13 x 8 = 104, the
// first step past the end.
TEST(PartTrails, StepTrailOverOneHundredUnits) {
    Runtime rt(kTrails);
    Vec3 start{0, 0, 10};
    ASSERT_TRUE(part_run_trail(rt.sys, rt.lib, rt.world, start, {100, 0, 10}, rt.id("s"), 0.01f, 0, nullptr));
    const auto x = xs(rt.bucket("s"));
    ASSERT_EQ(x.size(), 13u);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_FLOAT_EQ(x[i], 8.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(start[0], 104);
}

// Laid separately, each 50 units would hold 7 particles, 14 in all. The first call steps to 56, 6
// past its end; taking that from the second 50 leaves 44, room for 6 more.
TEST(PartTrails, TwoCallsSharingASlotLayAsOne) {
    Runtime rt(kTrails);
    TrailHandle handle;
    Vec3 a{0, 0, 10};
    ASSERT_TRUE(part_run_trail(rt.sys, rt.lib, rt.world, a, {50, 0, 10}, rt.id("s"), 0.01f, 0, &handle));
    EXPECT_EQ(rt.bucket("s").size(), 7u);
    Vec3 b{50, 0, 10};
    ASSERT_TRUE(part_run_trail(rt.sys, rt.lib, rt.world, b, {100, 0, 10}, rt.id("s"), 0.01f, 0, &handle));
    ASSERT_EQ(rt.bucket("s").size(), 13u);
    EXPECT_FLOAT_EQ(rt.bucket("s")[7].org[0], 50); // the second call starts at its own start
}

// 30 x 0.01 is 0.3 of a particle a call. Three calls reach 0.9 and lay nothing; the fourth reaches
// 1.2 and lays one. The handle is null, so the fraction is kept elsewhere.
TEST(PartTrails, CountTrailCarriesItsFraction) {
    Runtime rt(kTrails);
    for (int call = 1; call <= 4; ++call) {
        Vec3 start{0, 0, 10};
        ASSERT_TRUE(
            part_run_trail(rt.sys, rt.lib, rt.world, start, {100, 0, 10}, rt.id("c"), 0.01f, call, nullptr));
        EXPECT_EQ(rt.bucket("c").size(), call < 4 ? 0u : 1u) << call;
    }
}

// 100 / 8 = 12.5 is rounded up to 13 gaps of about 7.69 units, giving 14 particles with one on
// each end.
TEST(PartTrails, AverageOutSpacesEvenly) {
    Runtime rt(kTrails);
    Vec3 start{0, 0, 10};
    ASSERT_TRUE(part_run_trail(rt.sys, rt.lib, rt.world, start, {100, 0, 10}, rt.id("a"), 0.01f, 0, nullptr));
    const auto x = xs(rt.bucket("a"));
    ASSERT_GE(x.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) EXPECT_NEAR(x[i], 100.0f / 13 * static_cast<float>(i), 1e-3f);
}

TEST(PartTrails, StepsThatAreNotPositiveLayNothing) {
    Runtime rt(kTrails);
    struct Case {
        const char* what;
        const char* effect;
        Vec3 end;
        float step;
    } cases[] = {
        {"averageout over no distance is 0/0", "a", {0, 0, 10}, 8},
        {"a NaN step", "s", {100, 0, 10}, std::nanf("")},
        {"an infinite step", "s", {100, 0, 10}, INFINITY},
        {"a negative step", "s", {100, 0, 10}, -8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one Runtime and buckets are not emptied, so a particle laid by an
        // earlier case would show later too.
        rt.def(c.effect).step = c.step;
        Vec3 start{0, 0, 10};
        EXPECT_TRUE(
            part_run_trail(rt.sys, rt.lib, rt.world, start, c.end, rt.id(c.effect), 0.01f, 0, nullptr));
        EXPECT_EQ(rt.bucket(c.effect).size(), 0u);
    }
    Vec3 start{};
    EXPECT_FALSE(part_run_trail(rt.sys, rt.lib, rt.world, start, {1, 0, 0}, 12345, 0.01f, 0, nullptr));
}

TEST(PartTrails, BeamTrailFormsOneStripAcrossCalls) {
    Runtime rt("r_part b\n{\ntype beam\ntexture vem_glow\nstep 10\ndie 1\nscale 2\n}\n");
    TrailHandle handle;
    for (int call = 0; call < 3; ++call) {
        Vec3 start{static_cast<float>(call) * 30, 0, 10};
        ASSERT_TRUE(part_run_trail(rt.sys, rt.lib, rt.world, start,
                                   {static_cast<float>(call + 1) * 30, 0, 10}, rt.id("b"), 0.01f, 0,
                                   &handle));
    }
    // One list from the head through every point, the newest point being the open end.
    const ParticleBucket& b = rt.sys.buckets[rt.id("b")];
    std::size_t n = 0;
    uint32_t last = kNone32;
    // The limit of 100 ends the walk even if the links form a loop.
    for (int32_t i = b.trail_head; i >= 0 && n < 100; ++n) {
        last = static_cast<uint32_t>(i);
        const uint32_t next = rt.sys.trail_points[last].next;
        // The head is signed with a negative end mark, while next uses kNone32, so the end is
        // translated.
        i = next == kNone32 ? -1 : static_cast<int32_t>(next);
    }
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(rt.sys.trail_points[last].flags & kPointOpenEnd, kPointOpenEnd);
    rt.frame(0.01);
    EXPECT_EQ(rt.geom.draws.size(), 1u);
    // Three calls lay 3 points each; 9 points make 8 segments of 6 indices.
    EXPECT_EQ(rt.geom.indices.size(), 8u * 6);
}

} // namespace
