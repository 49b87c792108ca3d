// The liquid effects, deterministic from the random state: wading, falling in and climbing out, eruptions,
// crossing lines, budgets, time jumps, non-finite points and the ripples a view's uniform block carries.
#include "zformats/bsp.h"
#include "zrender/renderer.h"
#include "zrender/renderer_state.h"
#include "zrender/view_uniforms.h"
#include "zrender/water.h"

#include "tests/support/map_builder.h"
#include "tests/support/zrender/render_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using zrender::WaterState;

// Water with its surface at z 0 for x below 1000; from x 2000 the same water under a solid cap.
std::optional<zrender::LiquidLevel> pool(const std::array<float, 3>& p) {
    // Written as a negated comparison so that a NaN height also gives no liquid. The x tests do
    // the same for a NaN x, and x from 1000 up to 2000 is dry. The y value is not looked at.
    if (!(p[2] <= 0.0f)) return std::nullopt;
    if (p[0] < 1000.0f) return zrender::LiquidLevel{0.0f, 1};
    if (p[0] >= 2000.0f) return zrender::LiquidLevel{0.0f, 1 | 4};
    return std::nullopt;
}

// Carries one water state from frame to frame. The switches, sources and eye are sent again with
// each frame, so a source left in place acts again until the test clears it.
struct Sim {
    WaterState s;
    bool ripples = true, splash = true, high = false;
    std::vector<zframe::WaterSource> sources;
    std::array<float, 3> eye{0, 0, 100};

    Sim() { s.colours = {0x04030201u, 0x14131211u, 0x24232221u}; }

    // One frame with one mesh body (key 7) at p, or none.
    std::vector<zrender::WaterDropInstance> frame(double time, std::optional<std::array<float, 3>> p = {}) {
        std::vector<zframe::RenderEntity> entities;
        if (p) {
            zframe::RenderEntity e;
            e.model = 3;
            e.key = 7;
            e.origin = *p;
            entities.push_back(e);
        }
        zrender::WaterFrameInputs in;
        in.time = time;
        in.entities = entities;
        in.is_mesh = [](uint32_t m) { return m == 3; };
        in.eye = eye;
        in.sources = sources;
        in.ripples_on = ripples;
        in.splash_on = splash;
        in.high_quality = high;
        return zrender::water_frame(s, pool, in);
    }
    // A drop can land in the very frame that made it and then counts among the landings, so only
    // the sum gives the number made.
    size_t emitted_drops() const { return s.drops.size() + s.landings.size(); }
};

TEST(Water, TheRandomGeneratorIsXorshiftOnTheState) {
    WaterState s;
    // Zero is a fixed point of xorshift: shifting and xoring it gives zero again, so without the
    // replacement by 1 the generator would return 0 forever.
    s.random = 0; // taken as 1
    float u = zrender::water_random(s);
    // From 1 the three steps give 8193, 8193 and 270369. The float is then 1056 / 16777216, about
    // 0.00006.
    uint32_t x = 1;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_EQ(s.random, x);
    EXPECT_FLOAT_EQ(u, static_cast<float>(x >> 8) / 16777216.0f);
    for (int i = 0; i < 1000; ++i) {
        float v = zrender::water_random(s);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
}

TEST(Water, WadingRipplesBySpeedAndDepth) {
    struct Case {
        const char* what;
        float z, step; // depth of the body and its move per 0.1 s frame
        std::optional<float> ripple;
    };
    // The expected strengths follow speed / 320 held between 0.2 and 0.6: 100 / 320 is 0.3125, and
    // 500 / 320 would be 1.5625 but gives 0.6. At 40 units/s the quotient is 0.125 and there is no
    // ripple at all.
    const Case cases[] = {
        {"40 units/s", -10, 4.0f, std::nullopt},
        {"64 units/s", -10, 6.4f, 0.2f},
        {"100 units/s", -10, 10.0f, 0.3125f},
        {"192 units/s", -10, 19.2f, 0.6f},
        {"500 units/s", -10, 50.0f, 0.6f},
        {"deeper than 48", -49, 19.2f, std::nullopt},
        {"a body that does not move", -10, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        Sim sim;
        // The first frame only records where the body is; speed comes from the move to the next
        // frame, so 6.4 units in 0.1 s are 64 units/s.
        sim.frame(1.0, std::array<float, 3>{0, 0, c.z});
        sim.frame(1.1, std::array<float, 3>{c.step, 0, c.z});
        if (!c.ripple) {
            EXPECT_TRUE(sim.s.ripples.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(sim.s.ripples.size(), 1u) << c.what;
        EXPECT_NEAR(sim.s.ripples[0].strength, *c.ripple, 1e-5) << c.what;
        EXPECT_EQ(sim.s.ripples[0].z, 0.0f) << "on the surface";
        EXPECT_FLOAT_EQ(sim.s.ripples[0].start, 1.1f);
        EXPECT_TRUE(sim.s.drops.empty()) << "wading makes no drops";
    }
    // At most one ripple every 0.3 s.
    Sim sim;
    sim.frame(1.0, std::array<float, 3>{0, 0, -10});
    sim.frame(1.1, std::array<float, 3>{20, 0, -10});
    sim.frame(1.2, std::array<float, 3>{40, 0, -10});
    sim.frame(1.3, std::array<float, 3>{60, 0, -10});
    EXPECT_EQ(sim.s.ripples.size(), 1u);
    sim.frame(1.45, std::array<float, 3>{80, 0, -10});
    EXPECT_EQ(sim.s.ripples.size(), 2u);
}

TEST(Water, FallingInAndClimbingOut) {
    struct Case {
        const char* what;
        float from, to;
        float ripple;
        size_t drops;
    };
    // A move of 35 units in 0.1 s through the surface at 0 is 350 units/s. Leaving gives half the
    // ripple of a fall at the same speed, and at 80 units/s the fall ripples without throwing
    // drops.
    const Case cases[] = {
        {"a fall at 350 units/s", 17.5f, -17.5f, 1.6f, 32},
        {"leaving at 350 units/s", -17.5f, 17.5f, 0.8f, 19},
        {"a fall at 80 units/s", 4.0f, -4.0f, 0.4f, 0},
    };
    for (const Case& c : cases) {
        Sim sim;
        sim.frame(1.0, std::array<float, 3>{0, 0, c.from});
        sim.frame(1.1, std::array<float, 3>{0, 0, c.to});
        // More than one is allowed, because drops that land in the same frame add their own
        // ripples behind the body's.
        ASSERT_GE(sim.s.ripples.size(), 1u) << c.what;
        EXPECT_NEAR(sim.s.ripples[0].strength, c.ripple, 1e-5) << c.what;
        EXPECT_EQ(sim.emitted_drops(), c.drops) << c.what;
        for (const auto& d : sim.s.drops) EXPECT_LE(d.palette_index, 4) << "water's colour word";
    }
    // Without splash a fall only ripples.
    Sim dry;
    dry.splash = false;
    dry.frame(1.0, std::array<float, 3>{0, 0, 17.5f});
    dry.frame(1.1, std::array<float, 3>{0, 0, -17.5f});
    EXPECT_EQ(dry.s.ripples.size(), 1u);
    EXPECT_EQ(dry.emitted_drops(), 0u);
}

TEST(Water, EruptionsByDepth) {
    struct Case {
        float depth;
        std::optional<float> ripple;
        size_t spray, drops;
    };
    // The expected ripple weakens with depth, from 2.5 at the surface to 1.25 at 100 and none at
    // 200, where the spray and the drops have ended as well.
    const Case cases[] = {{0, 2.5f, 32 + 44, 120},
                          {100, 1.25f, 20 + 29, 70},
                          {200, std::nullopt, 0, 0},
                          {300, std::nullopt, 0, 0}};
    for (const Case& c : cases) {
        Sim sim;
        sim.frame(1.0);
        // The second value picks the kind of source: 1 for an eruption, 0 for a line that may
        // cross the surface.
        sim.sources = {{{0, 0, -c.depth}, 1}};
        sim.frame(1.1);
        if (!c.ripple) {
            EXPECT_TRUE(sim.s.ripples.empty()) << c.depth;
        } else {
            // Behind it, a ripple for each of the first two drops that landed this frame.
            ASSERT_EQ(sim.s.ripples.size(), 1 + std::min<size_t>(sim.s.landings.size(), 2)) << c.depth;
            EXPECT_NEAR(sim.s.ripples[0].strength, *c.ripple, 1e-5) << c.depth;
        }
        EXPECT_EQ(sim.s.spray.size(), c.spray) << c.depth;
        EXPECT_EQ(sim.emitted_drops(), c.drops) << c.depth;
    }
    // The spray budget caps an eruption: low quality holds 128, so a second one adds only 52.
    Sim sim;
    sim.frame(1.0);
    sim.sources = {{{0, 0, 0}, 1}, {{0, 0, 0}, 1}};
    sim.frame(1.1);
    EXPECT_EQ(sim.s.spray.size(), 128u);
}

TEST(Water, ACrossingLineRipplesWhereItMeetsAnOpenSurface) {
    Sim sim;
    sim.frame(1.0);
    // The line runs between the eye at z 100 and this point at z -50, so it meets the surface at z
    // 0 straight below the eye.
    sim.sources = {{{0, 0, -50}, 0}};
    sim.frame(1.1);
    ASSERT_EQ(sim.s.ripples.size(), 1 + std::min<size_t>(sim.s.landings.size(), 2));
    EXPECT_NEAR(sim.s.ripples[0].strength, 0.42f, 1e-6);
    for (size_t i = 1; i < sim.s.ripples.size(); ++i) EXPECT_EQ(sim.s.ripples[i].strength, 0.25f);
    EXPECT_EQ(sim.s.ripples[0].z, 0.0f);
    EXPECT_NEAR(sim.s.ripples[0].x, 0.0f, 1e-3);
    EXPECT_EQ(sim.emitted_drops(), 15u);

    Sim capped;
    // The eye moves above the point so that the whole line stays in the capped part, where the
    // level differs from open water only by the extra bit 4.
    capped.eye = {3000, 0, 100};
    capped.frame(1.0);
    capped.sources = {{{3000, 0, -50}, 0}};
    capped.frame(1.1);
    EXPECT_TRUE(capped.s.ripples.empty());
    EXPECT_EQ(capped.emitted_drops(), 0u);
    // An eruption under the cap is handled as a crossing, and the cap stops that too.
    capped.sources = {{{3000, 0, -50}, 1}};
    capped.frame(1.2);
    EXPECT_TRUE(capped.s.ripples.empty());
    EXPECT_TRUE(capped.s.spray.empty());
}

TEST(Water, TheSameStateAndInputsGiveTheSameEffects) {
    auto run = [] {
        Sim sim;
        sim.s.random = 12345;
        sim.frame(1.0, std::array<float, 3>{0, 0, 17.5f});
        sim.sources = {{{10, 0, -20}, 1}};
        sim.frame(1.1, std::array<float, 3>{0, 0, -17.5f});
        return sim;
    };
    Sim a = run(), b = run();
    ASSERT_EQ(a.s.drops.size(), b.s.drops.size());
    for (size_t i = 0; i < a.s.drops.size(); ++i) {
        EXPECT_EQ(a.s.drops[i].x, b.s.drops[i].x);
        EXPECT_EQ(a.s.drops[i].vz, b.s.drops[i].vz);
        EXPECT_EQ(a.s.drops[i].palette_index, b.s.drops[i].palette_index);
    }
    ASSERT_EQ(a.s.spray.size(), b.s.spray.size());
    EXPECT_EQ(a.s.random, b.s.random);
}

TEST(Water, BudgetsEvictTheOldestRippleButLandingsNever) {
    WaterState s;
    for (int i = 0; i < 8; ++i) zrender::ripple_add(s, {float(i), 0, 0}, 1.0 + i * 0.01, 1.0f, 8);
    zrender::ripple_add(s, {99, 0, 0}, 2.0, 1.0f, 8);
    ASSERT_EQ(s.ripples.size(), 8u);
    EXPECT_EQ(s.ripples.front().x, 1.0f) << "the oldest went, the order of the rest kept";
    EXPECT_EQ(s.ripples.back().x, 99.0f);

    // A drop landing while the list is full adds no ripple.
    Sim sim;
    sim.frame(1.0);
    for (int i = 0; i < 8; ++i) zrender::ripple_add(sim.s, {float(i), 0, 0}, 1.0, 1.0f, 8);
    // At 10 units/s the drop covers its 0.5 units to the surface within the 0.05 s step, and the
    // expiry of 9 is far enough away not to end it first.
    zrender::SplashDrop d;
    d.expiry = 9;
    d.z = 0.5f;
    d.vz = -10;
    sim.s.drops.push_back(d);
    sim.frame(1.05);
    EXPECT_EQ(sim.s.landings.size(), 1u);
    EXPECT_EQ(sim.s.ripples.size(), 8u);
    for (const auto& r : sim.s.ripples) EXPECT_EQ(r.strength, 1.0f);
}

TEST(Water, RipplesLiveTwoAndAHalfSeconds) {
    Sim sim;
    sim.frame(1.0);
    zrender::ripple_add(sim.s, {0, 0, 0}, 1.0, 0.5f, 8);
    sim.frame(1.9);
    sim.frame(2.8);
    sim.frame(3.49);
    EXPECT_EQ(sim.s.ripples.size(), 1u);
    // The age is now exactly 2.5 s and the ripple is gone, so the limit itself is already too old;
    // at 3.49 the age was 2.49.
    sim.frame(3.5);
    EXPECT_TRUE(sim.s.ripples.empty());
}

TEST(Water, TimeJumpsEmptyTheListsAndNoStepMakesNoBodyEffect) {
    Sim sim;
    sim.frame(5.0, std::array<float, 3>{0, 0, 17.5f});
    sim.sources = {{{0, 0, 0}, 1}};
    sim.frame(5.1);
    EXPECT_FALSE(sim.s.spray.empty());
    // Left in place, the source would erupt again in the next frame and hide whether the lists
    // were emptied.
    sim.sources.clear();
    // Time running backwards counts as a jump. The body is now below the surface after being above
    // it, but without a remembered position that is no fall.
    sim.frame(4.0, std::array<float, 3>{0, 0, -17.5f});
    EXPECT_TRUE(sim.s.spray.empty());
    EXPECT_TRUE(sim.s.ripples.empty());
    EXPECT_EQ(sim.emitted_drops(), 0u) << "the body came back fresh";
    // h = 0: the same time again moves the body but makes nothing.
    sim.frame(4.0, std::array<float, 3>{0, 0, 17.5f});
    EXPECT_TRUE(sim.s.ripples.empty());
}

TEST(Water, NonFinitePointsMakeNoEffect) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Sim sim;
    sim.frame(1.0, std::array<float, 3>{nan, 0, 0});
    EXPECT_TRUE(sim.s.bodies.empty());
    // The pool function returns a level for all three points, since it ignores y and accepts
    // infinities, so the finite check has to be made in the water step itself.
    sim.sources = {{{inf, 0, -10}, 1}, {{0, nan, -10}, 0}, {{0, 0, -inf}, 1}};
    sim.frame(1.1, std::array<float, 3>{0, inf, 0});
    EXPECT_TRUE(sim.s.ripples.empty());
    EXPECT_TRUE(sim.s.spray.empty());
    EXPECT_EQ(sim.emitted_drops(), 0u);
    // A non-finite eye leaves crossings out; huge and NaN times stay defined.
    sim.eye = {nan, 0, 0};
    sim.sources = {{{0, 0, -50}, 0}};
    sim.frame(1.2);
    EXPECT_TRUE(sim.s.ripples.empty());
    sim.frame(1e300);
    sim.frame(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(sim.s.ripples.empty());
}

TEST(Water, EffectsOffResetsAndSplashAloneMakesNoRipples) {
    Sim sim;
    sim.ripples = false;
    sim.frame(1.0, std::array<float, 3>{0, 0, 17.5f});
    sim.frame(1.1, std::array<float, 3>{0, 0, -17.5f});
    EXPECT_TRUE(sim.s.ripples.empty());
    EXPECT_EQ(sim.emitted_drops(), 32u);
    // With both effects off the whole state resets, even though a body is passed in: bodies are
    // forgotten and the clock goes back to 0.
    sim.splash = false;
    sim.frame(1.2, std::array<float, 3>{0, 0, -17.5f});
    EXPECT_TRUE(sim.s.drops.empty());
    EXPECT_TRUE(sim.s.bodies.empty());
    EXPECT_EQ(sim.s.last_time, 0.0);
}

TEST(Water, BodiesAreMeshEntitiesWithATrackableKey) {
    std::vector<zframe::RenderEntity> entities(4);
    for (auto& e : entities) {
        e.model = 3;
        e.key = 9;
    }
    // Each entity fails in one way only: a key of 0, a key with a bit above the low 24, an
    // exclusion value, or a model that is no mesh.
    entities[0].key = 0;
    entities[1].key = 0x01000009u;
    entities[2].exclusion[2] = 1;
    entities[3].model = 4;
    WaterState s;
    zrender::WaterFrameInputs in;
    in.time = 1.0;
    in.entities = entities;
    in.is_mesh = [](uint32_t m) { return m == 3; };
    in.ripples_on = true;
    in.view_state.tag = 1;
    in.view_state.point = {0, 0, 30};
    zrender::water_frame(s, pool, in);
    ASSERT_EQ(s.bodies.size(), 1u) << "only the viewer";
    EXPECT_EQ(s.bodies.begin()->first, -1);
    // The viewer is tracked 23 units below its view point, 30 - 23 = 7, under the key -1.
    EXPECT_EQ(s.bodies.begin()->second.z, 7.0f);
}

TEST(Water, TheUniformBlockCarriesTheFirst32Ripples) {
    WaterState s;
    for (int i = 0; i < 40; ++i) s.ripples.push_back({float(i), 1, 2, 3, float(i) / 10});
    zframe::RenderSettings settings;
    settings.water_ripples_amount = 9;
    settings.water_caustics_amount = 0.5f;
    settings.water_quality_high = 1;
    auto u = zrender::water_uniforms(s, settings);
    EXPECT_EQ(u.water, (std::array<float, 4>{4, 0.5f, 40, 1}));
    EXPECT_EQ(u.ripples[31], (std::array<float, 4>{31, 1, 2, 3}));
    // Strengths are packed four to a row, so ripple 31 is at row 7, column 3, with 31 / 10 = 3.1.
    EXPECT_FLOAT_EQ(u.strengths[7][3], 3.1f);
    settings.water_ripples_amount = 0;
    settings.water_caustics_amount = 0;
    // With both amounts at 0 the count is sent as 0 although the state still holds 40 ripples.
    EXPECT_EQ(zrender::water_uniforms(s, settings).water[2], 0.0f);
}

} // namespace

namespace {

// The frame runs the step before its views: a viewer dropping into the water map's pool leaves a ripple
// in the first view's uniform block.
TEST(WaterFrame, AViewerFallingIntoWaterRipplesTheViewBlock) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    auto map = zformats::bsp_read(zsupport::water_map().build());
    ASSERT_TRUE(map);
    auto palette = zsupport::test_palette();
    auto made = zrender::renderer_new_headless(32, 24, palette);
    ASSERT_TRUE(made) << made.error();
    zrender::Renderer& r = **made;
    zrender::WorldSource src;
    src.map = &*map;
    ASSERT_TRUE(zrender::world_load(r, src, {}));

    zrender::FrameDesc desc;
    desc.settings.water_ripples_amount = 1.0f;
    desc.default_view.kind = 0;
    desc.default_view.origin = {-128, 0, 150};
    desc.water_view_state.tag = 1;
    desc.time = 1.0;
    // The water step takes the body 23 below this point: it goes from 17.5 above the surface at 96
    // to 17.5 below in 0.1 s, 350 units/s, hence the 1.6 of the fall table.
    desc.water_view_state.point = {-128, 0, 96 + 23 + 17.5f};
    ASSERT_TRUE(zrender::render_frame(r, desc));
    desc.time = 1.1;
    desc.water_view_state.point = {-128, 0, 96 + 23 - 17.5f};
    ASSERT_TRUE(zrender::render_frame(r, desc));
    ASSERT_EQ(r.water.ripples.size(), 1u);
    EXPECT_NEAR(r.water.ripples[0].strength, 1.6f, 1e-5);
    EXPECT_NEAR(r.water.ripples[0].z, 96.0f, 0.5f) << "the surface, as the world's liquid level finds it";

    int blocks = 0;
    for (const zrender::FrameSlot& slot : r.frames) {
        zrender::ViewUniforms u;
        // The first view's block is at the start of each frame slot's mapped memory, so it is
        // copied out from there.
        std::memcpy(&u, slot.arena.allocation.mapped, sizeof(u));
        // The first frame had no ripple yet, so a count of 1 picks out the block the second frame
        // wrote.
        if (u.water[2] != 1.0f) continue;
        ++blocks;
        EXPECT_EQ(u.water[0], 1.0f);
        EXPECT_EQ(u.ripples[0][0], -128.0f);
        EXPECT_EQ(u.ripples[0][2], r.water.ripples[0].z);
        EXPECT_EQ(u.ripples[0][3], 1.1f);
        EXPECT_NEAR(u.ripple_strengths[0][0], 1.6f, 1e-5);
    }
    EXPECT_EQ(blocks, 1) << "the second frame's block";

    // Both effects off: the state resets.
    desc.settings.water_ripples_amount = 0.0f;
    desc.time = 1.2;
    ASSERT_TRUE(zrender::render_frame(r, desc));
    EXPECT_TRUE(r.water.ripples.empty());
}

} // namespace
