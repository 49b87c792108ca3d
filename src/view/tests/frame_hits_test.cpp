// Hit sparks and shotgun tracers: motion, bounces, ageing and caps of the sparks, the tracer streaks
// along a shot and behind a pellet, and their textures.
#include "src/view/frame_hits.h"
#include "src/view/frame_lines.h"
#include "src/view/frame_tracers.h"

#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zpart/fake_fx_world.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorva::view {
namespace {

using hitfx::HitSpark;

HitSpark chip(zpart::Vec3 at, zpart::Vec3 velocity) {
    HitSpark s;
    s.position = at;
    s.velocity = velocity;
    s.lifetime = 10;
    s.size = 1;
    s.bounces_left = 3;
    s.kind = hitfx::kSparkStreak;
    return s;
}

// One motion step of `dt` over the sparks.
void step(hitfx::HitSparkSystem& sys, zpart::FxWorld& world, double dt) {
    hitfx::hitsparks_update(sys, &world, sys.last_update + dt, 800);
}

TEST(HitSparks, ChipSticksOnAFloorAndBouncesOffAWall) {
    zsupport::FakeFxWorld world;
    hitfx::HitSparkSystem sys;
    sys.sparks = {chip({0, 0, 1}, {0, 0, -30}), chip({63, 0, 50}, {30, 0, 0})};
    step(sys, world, 0.1);
    ASSERT_EQ(sys.sparks.size(), 2u);
    EXPECT_EQ(sys.sparks[0].resting, 1);
    EXPECT_EQ(sys.sparks[0].velocity, (zpart::Vec3{}));
    EXPECT_EQ(sys.sparks[1].resting, 0);
    EXPECT_EQ(sys.sparks[1].bounces_left, 2);
    EXPECT_LT(sys.sparks[1].velocity[0], 0); // thrown back off the wall
    // A spark with no bounces left falls through without tracing.
    const uint64_t traces = world.traces;
    hitfx::HitSparkSystem ghost;
    ghost.sparks = {chip({0, 0, 1}, {0, 0, -30})};
    ghost.sparks[0].bounces_left = 0;
    step(ghost, world, 0.1);
    EXPECT_EQ(world.traces, traces);
    EXPECT_LT(ghost.sparks[0].position[2], 0);
}

TEST(HitSparks, StoppedStreakLivesAtMostAFrameMore) {
    zsupport::FakeFxWorld world;
    HitSpark s = chip({0, 0, 1}, {0, 0, -30});
    s.kind = hitfx::kSparkPuff; // the hot streak
    s.bounces_left = 1;
    hitfx::HitSparkSystem sys;
    sys.sparks = {s};
    step(sys, world, 0.05);
    ASSERT_EQ(sys.sparks.size(), 1u);
    EXPECT_LE(sys.sparks[0].lifetime, sys.sparks[0].age + 0.05f + 1e-6f);
    step(sys, world, 0.05);
    EXPECT_TRUE(sys.sparks.empty());
}

TEST(HitSparks, ATimeStepThatIsNoNumberMovesNothing) {
    zsupport::FakeFxWorld world;
    for (double now : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        hitfx::HitSparkSystem sys;
        sys.sparks = {chip({0, 0, 40}, {0, 0, -30})};
        hitfx::hitsparks_update(sys, &world, now, 800);
        ASSERT_EQ(sys.sparks.size(), 1u);
        EXPECT_EQ(sys.sparks[0].age, 0) << now;
        EXPECT_EQ(sys.sparks[0].position[2], 40) << now;
    }
}

TEST(HitSparks, CapKeepsTheNewest) {
    zcore::CvarRegistry cvars;
    zcore::cvar_register(cvars, "r_particle_quality", "0", 0);
    const impacts::ImpactSettings s = impacts::impact_settings_read(cvars);
    EXPECT_EQ(s.particle_budget, 1024u);
    EXPECT_FLOAT_EQ(s.rate_scale, 0.5f);
    hitfx::HitSparkSystem sys;
    sys.sparks.resize(1500);
    for (std::size_t i = 0; i < sys.sparks.size(); ++i) sys.sparks[i].age = static_cast<float>(i);
    hitfx::hitsparks_trim(sys, s.particle_budget);
    ASSERT_EQ(sys.sparks.size(), 1024u);
    EXPECT_EQ(sys.sparks.front().age, 476); // the oldest 476 went
    hitfx::hitsparks_trim(sys, 0);
    EXPECT_TRUE(sys.sparks.empty());
}

TEST(HitSparks, LevelNeedsTheEnhancedSwitchesAndQuality) {
    struct Case {
        const char *fx, *enhanced, *quality;
        uint8_t level;
    };
    const Case cases[] = {{"4", "1", "2", 4}, {"4", "1", "1", 3}, {"4", "1", "0", 2},
                          {"4", "0", "2", 0}, {"9", "1", "2", 4}, {"-1", "1", "2", 0}};
    for (const Case& c : cases) {
        zcore::CvarRegistry cvars;
        zcore::cvar_register(cvars, "r_impact_fx", c.fx, 0);
        zcore::cvar_register(cvars, "r_enhancedfx", c.enhanced, 0);
        zcore::cvar_register(cvars, "r_enhancedparticles", "1", 0);
        zcore::cvar_register(cvars, "r_particle_quality", c.quality, 0);
        EXPECT_EQ(impacts::impact_settings_read(cvars).effect_level, c.level)
            << c.fx << " " << c.enhanced << " " << c.quality;
    }
}

TEST(HitSparks, AtlasFramesAndDrawPasses) {
    const auto px = spark_atlas_pixels();
    ASSERT_EQ(px.size(), 96u * 32 * 4);
    auto alpha = [&](int x, int y) { return px[static_cast<std::size_t>((y * 96 + x) * 4 + 3)]; };
    EXPECT_GT(alpha(15, 15), 200); // the glow's centre
    EXPECT_EQ(alpha(0, 0), 0);     // and its corner
    EXPECT_EQ(alpha(32 + 15, 15), 255);
    EXPECT_EQ(px[0], 255); // white everywhere, only alpha varies

    std::vector<HitSpark> sparks(3);
    const uint8_t kinds[3] = {hitfx::kSparkChip, hitfx::kSparkStreak, hitfx::kSparkFlash};
    for (std::size_t k = 0; k < 3; ++k) {
        sparks[k].kind = kinds[k];
        sparks[k].lifetime = 1;
        sparks[k].age = 0.5f;
        sparks[k].size = 2;
        sparks[k].position = {100, 0, 0};
    }
    zframe::LineBatch lines;
    sparks_draw(sparks, ViewBlock{}, 9, lines);
    ASSERT_EQ(lines.ranges.size(), 3u);
    EXPECT_EQ(line_range_mode_word(lines.ranges[0]), 65536u); // dust
    EXPECT_EQ(line_range_mode_word(lines.ranges[1]), 0u);     // chips
    EXPECT_EQ(line_range_mode_word(lines.ranges[2]), 2u);     // flashes and streaks
    for (const auto& r : lines.ranges) EXPECT_EQ(r.texture, 9u);
}

// A streak is its size wide and p1 times its size long along its angle: wood splinters 4:1, water
// and slime spray 2:1.
TEST(HitSparks, StreakStretchedAlongItsAngle) {
    struct Case {
        float p1, angle;
        float across_right, across_up; // the quad's extent along the view's right and up axes
    } cases[] = {{1, 0, 2, 2}, {2, 0, 4, 2}, {4, 0, 8, 2}, {4, 1.5707964f, 2, 8}};
    for (const Case& c : cases) {
        HitSpark s;
        s.kind = hitfx::kSparkStreak;
        s.lifetime = 1;
        s.size = 1;
        s.p1 = c.p1;
        s.angle = c.angle;
        s.position = {100, 0, 0};
        zframe::LineBatch lines;
        sparks_draw({s}, ViewBlock{}, 9, lines);
        ASSERT_EQ(lines.vertices.size(), 4u);
        float y0 = 1e9f, y1 = -1e9f, z0 = 1e9f, z1 = -1e9f;
        for (const auto& v : lines.vertices) {
            EXPECT_NEAR(v.position[0], 100, 1e-4); // in the view plane
            y0 = std::min(y0, v.position[1]), y1 = std::max(y1, v.position[1]);
            z0 = std::min(z0, v.position[2]), z1 = std::max(z1, v.position[2]);
        }
        EXPECT_NEAR(y1 - y0, c.across_right, 1e-4) << c.p1 << " " << c.angle;
        EXPECT_NEAR(z1 - z0, c.across_up, 1e-4) << c.p1 << " " << c.angle;
    }
}

TEST(Tracers, StreakRunsAlongTheShotAndFades) {
    const TracerShot shot{10, {0, 0, 0}, {900, 0, 0}};
    std::vector<TracerSegment> out;
    ASSERT_TRUE(tracer_segments_build(shot, 10.2, {0, 0, 0}, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[1].to.x, 900); // the head at the end
    EXPECT_FLOAT_EQ(out[1].alpha, 1);
    EXPECT_FLOAT_EQ(out[0].alpha, 0.6f);
    out.clear();
    EXPECT_FALSE(tracer_segments_build(shot, 10.381, {0, 0, 0}, out));
    EXPECT_TRUE(out.empty());
    // Seen from away from the start, the first part is not drawn: 40 units, or half a short shot.
    ASSERT_TRUE(tracer_segments_build(shot, 10.1, {0, 50, 0}, out));
    EXPECT_FLOAT_EQ(out[0].from.x, 40);
    out.clear();
    ASSERT_TRUE(tracer_segments_build({10, {0, 0, 0}, {60, 0, 0}}, 10.1, {0, 50, 0}, out));
    EXPECT_FLOAT_EQ(out[0].from.x, 30);
}

TEST(Tracers, PelletsFromTheGunOrTrailingAndFutureShotsGo) {
    zclient::ClientState cl = testing::frame_client(3);
    cl.mtime = {10, 9.9};
    const float xs[] = {200, 400, 150};
    for (int i = 0; i < 3; ++i) {
        auto& e = cl.entities[2 + i];
        e.effects = 0x80;
        e.origin = {xs[i], 0, 0};
        e.msg_origins = {Vec3{xs[i], 0, 0}, Vec3{xs[i] - (i == 2 ? 0.5f : 50), 0, 0}};
    }
    std::vector<TracerShot> shots{{11, {0, 0, 0}, {100, 0, 0}}, {9.95, {0, 0, 0}, {900, 0, 0}}};
    TracerState state;
    testing::FakeRenderer renderer;
    zframe::LineBatch lines;
    ViewBlock view;
    tracers_frame(state, shots, cl, view, &renderer, lines);
    EXPECT_EQ(state.pellets.size(), 3u);                  // the one that barely moved is listed
    ASSERT_EQ(shots.size(), 1u);                          // the shot from the future went at once
    ASSERT_EQ(state.segments.size(), 2u + 2u);            // two pellets and the live shot's two streaks
    EXPECT_FLOAT_EQ(state.segments[0].from.x, 18);        // from the gun
    EXPECT_FLOAT_EQ(state.segments[1].from.x, 400 - 150); // trailing behind itself
    ASSERT_EQ(lines.ranges.size(), 1u);
    EXPECT_EQ(line_range_mode_word(lines.ranges[0]), 2u);
    ASSERT_EQ(renderer.textures.size(), 1u);
    EXPECT_EQ(renderer.textures[0].width, 16u);
    // Without a new message the pellets draw nothing.
    cl.mtime = {10, 10};
    shots.clear();
    tracers_frame(state, shots, cl, view, &renderer, lines);
    EXPECT_TRUE(state.segments.empty());
}

} // namespace
} // namespace zorva::view
