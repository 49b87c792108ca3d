// The frame's aids: the grenade-arc ribbon and marker, the launch profiles, the box overlay's filter,
// pick and links, and the performance and speed samples.
#include "src/view/frame_aids.h"
#include "src/view/frame_lines.h"

#include "tests/support/zorva_view/frame_doubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorva::view {
namespace {

using testing::FakeRenderer;

// The pieces of a ribbon along x as (start, end) pairs of their x, from its vertices.
std::vector<std::pair<float, float>> pieces_along_x(const zframe::LineBatch& b, std::size_t first_vertex) {
    std::vector<std::pair<float, float>> out;
    for (std::size_t v = first_vertex; v + 3 < b.vertices.size(); v += 4)
        out.emplace_back(b.vertices[v].position[0], b.vertices[v + 1].position[0]);
    return out;
}

struct ArcRig {
    FakeRenderer renderer;
    GrenadeArcState state;
    zframe::LineBatch lines;
    void draw(std::vector<Vec3> path, bool dashed, uint32_t colour = 0xFF00FFFFu, Vec3 eye = {0, 0, 100},
              GrenadeArcImpact impact = {}, std::vector<Vec3> spreads = {}) {
        grenade_arc_draw(state, path, spreads, impact, eye, dashed, colour, &renderer, lines);
    }
};

TEST(GrenadeArc, DashedPathDrawsEveryOtherTenUnits) {
    ArcRig rig;
    rig.draw({{0, 0, 0}, {35, 0, 0}}, true);
    ASSERT_EQ(rig.lines.ranges.size(), 2u); // the marker, then the path
    const auto pieces = pieces_along_x(rig.lines, 4);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_FLOAT_EQ(pieces[0].first, 0);
    EXPECT_FLOAT_EQ(pieces[0].second, 10);
    EXPECT_FLOAT_EQ(pieces[1].first, 20);
    EXPECT_FLOAT_EQ(pieces[1].second, 30);
    EXPECT_EQ(rig.lines.ranges[1].index_count, 12u);
    // The walked length carries across the points: 0..15 and 15..35 make the same dashes.
    ArcRig split;
    split.draw({{0, 0, 0}, {15, 0, 0}, {35, 0, 0}}, true);
    const auto again = pieces_along_x(split.lines, 4);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_FLOAT_EQ(again[0].second, 10);
    EXPECT_FLOAT_EQ(again[1].first, 20);
    EXPECT_FLOAT_EQ(again[1].second, 30);
}

TEST(GrenadeArc, OnePointDrawsNothingAndBrokenPointsAreSkipped) {
    ArcRig one;
    one.draw({{0, 0, 0}}, false);
    EXPECT_TRUE(one.lines.ranges.empty());
    EXPECT_TRUE(one.renderer.textures.empty());
    // A point that is not a number is left out instead of stretching the ribbon across the map.
    ArcRig broken;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    broken.draw({{0, 0, 0}, {nan, 0, 0}, {10, 0, 0}, {20, 0, 0}}, false);
    EXPECT_EQ(pieces_along_x(broken.lines, 4).size(), 1u);
    // A huge dashed path stops at the piece limit instead of looping on.
    ArcRig huge;
    huge.draw({{0, 0, 0}, {1e9f, 0, 0}}, true);
    EXPECT_LE(huge.lines.ranges.back().index_count, kArcMaxPieces * 6);
}

TEST(GrenadeArc, MarkerFacesTheLastWayWithoutContactAndGrowsWithDistance) {
    struct Case {
        float distance, half;
    };
    for (Case c : {Case{100, 14}, Case{1000, 35}}) {
        ArcRig rig;
        // The flight met nothing: its path ends going along +x (the last step repeats its point).
        rig.draw({{0, 0, 0}, {50, 0, 0}, {50, 0, 0}}, false, 0xFF00FFFFu, {50, 0, c.distance});
        ASSERT_GE(rig.lines.vertices.size(), 4u);
        const auto& q0 = rig.lines.vertices[0].position;
        const auto& q2 = rig.lines.vertices[2].position;
        // Upright across the way it went, half a unit past its end, its half-size the base.
        EXPECT_NEAR(q0[0], 50.5f, 1e-4) << c.distance;
        EXPECT_NEAR(q2[0], 50.5f, 1e-4) << c.distance;
        EXPECT_NEAR((q0[1] - q2[1]) / 2, c.half, 1e-3) << c.distance;
        EXPECT_NEAR((q0[2] - q2[2]) / 2, c.half, 1e-3) << c.distance;
    }
    // A flight that hit the floor lies flat on it, half a unit up.
    ArcRig hit;
    hit.draw({{0, 0, 0}, {50, 0, 0}}, false, 0xFF00FFFFu, {50, 0, 100}, {true, {0, 0, 1}});
    ASSERT_GE(hit.lines.vertices.size(), 4u);
    EXPECT_NEAR(hit.lines.vertices[0].position[2], 0.5f, 1e-4);
    EXPECT_NEAR(hit.lines.vertices[2].position[2], 0.5f, 1e-4);
}

TEST(GrenadeArc, MarkerAlphaIsRaisedAndTexturesAreMadeOnce) {
    struct Case {
        float alpha;
        uint8_t path, marker;
    };
    for (Case c : {Case{0, 12, 76}, Case{0.9f, 229, 255}}) {
        const auto rgba = host::arc_colour(1, c.alpha);
        ArcRig rig;
        rig.draw({{0, 0, 0}, {10, 0, 0}}, false, pack_colour(rgba[0], rgba[1], rgba[2], rgba[3]));
        EXPECT_EQ(rig.lines.vertices.front().colour >> 24, c.marker) << c.alpha;
        EXPECT_EQ(rig.lines.vertices.back().colour >> 24, c.path) << c.alpha;
        rig.draw({{0, 0, 0}, {10, 0, 0}}, false);
        EXPECT_EQ(rig.renderer.textures.size(), 2u);
    }
    EXPECT_EQ(host::arc_colour(9, 1)[0], 165);  // row 6, grey
    EXPECT_EQ(host::arc_colour(-3, 1)[2], 255); // row 0, white
}

TEST(GrenadeArc, MarkerPixelsHaveDotRingAndArms) {
    const auto px = arc_marker_pixels();
    auto at = [&](int row, int col) { return px[static_cast<std::size_t>((row * 32 + col) * 4 + 3)]; };
    EXPECT_EQ(at(16, 16), 255); // centre
    EXPECT_EQ(at(16, 1), 255);  // ring
    EXPECT_EQ(at(16, 6), 255);  // arm
    EXPECT_EQ(at(8, 8), 0);
    EXPECT_EQ(at(0, 0), 0);
}

TEST(GrenadeArc, ProfilesByModelAndAddOn) {
    std::unordered_map<std::string, host::ArcProfile> learned;
    EXPECT_EQ(arc_profile_for_model(learned, "progs/v_rock.mdl").speed_forward, 600);
    EXPECT_EQ(arc_profile_for_model(learned, "progs/v_rebar.mdl").stop_on_impact, 1);
    EXPECT_EQ(arc_profile_for_model(learned, "progs/v_mod.mdl").trace_mode, kNoArcProfile);
    learned["progs/v_mod.mdl"].speed_forward = 777;
    EXPECT_EQ(arc_profile_for_model(learned, "progs/v_mod.mdl").speed_forward, 777);
    // The sticky charge goes from 600 to 1400 in two seconds.
    EXPECT_EQ(arc_fixed_profile(2, std::nullopt)->speed_forward, 600);
    EXPECT_EQ(arc_fixed_profile(2, 1.0)->speed_forward, 1000);
    EXPECT_EQ(arc_fixed_profile(2, 5.0)->speed_forward, 1400);
    EXPECT_EQ(arc_fixed_profile(5, std::nullopt)->velocity_factor, 0.5f);
    EXPECT_FALSE(arc_fixed_profile(3, std::nullopt));
}

zserver::BboxDebugEntry box(uint32_t edict, std::string classname, Vec3 lo, Vec3 hi) {
    zserver::BboxDebugEntry b;
    b.edict = edict;
    b.classname = std::move(classname);
    b.mins = lo;
    b.maxs = hi;
    return b;
}

BboxSettings settings(int32_t mode, std::string filter = "", int32_t links = 3, bool targets = true) {
    BboxSettings s;
    s.filter.mode = mode;
    s.filter.filter = std::move(filter);
    s.links = links;
    s.targets = targets;
    return s;
}

TEST(BboxOverlay, PickIsTheNearestBoxInFrontAndNeverOneAroundOrBehind) {
    std::vector<zserver::BboxDebugEntry> boxes = {
        box(1, "far", {190, -10, -10}, {210, 10, 10}), box(2, "near", {90, -10, -10}, {110, 10, 10}),
        box(3, "behind", {-110, -10, -10}, {-90, 10, 10}), box(4, "around", {-10, -10, -10}, {10, 10, 10})};
    const std::vector<std::size_t> all = {0, 1, 2, 3};
    EXPECT_EQ(bbox_pick(boxes, all, {0, 0, 0}, {0, 0, 0}), 1u);
    EXPECT_EQ(bbox_pick(boxes, std::vector<std::size_t>{2, 3}, {0, 0, 0}, {0, 0, 0}), std::nullopt);
    // Turned round, the box behind is in front.
    EXPECT_EQ(bbox_pick(boxes, std::vector<std::size_t>{2, 3}, {0, 0, 0}, {0, 180, 0}), 2u);
}

TEST(BboxOverlay, NeutralColourPickedAndLinkedAside) {
    std::vector<zserver::BboxDebugEntry> boxes = {box(5, "door", {90, -10, -10}, {110, 10, 10}),
                                                  box(6, "button", {0, 100, 0}, {10, 110, 10}),
                                                  box(7, "light", {0, -200, 0}, {10, -190, 10})};
    boxes[0].targetname = "d1";
    boxes[1].target = "d1";
    zframe::LineBatch lines;
    bbox_overlay_draw(boxes, settings(-1), {0, 0, 0}, {0, 0, 0}, 9, lines);
    ASSERT_EQ(lines.ranges.size(), 1u);
    EXPECT_EQ(line_range_mode_word(lines.ranges[0]), 264u);
    // One arrow (from the button to the picked door) and three boxes of eight corners.
    std::vector<uint32_t> colours;
    for (const auto& v : lines.vertices) colours.push_back(v.colour);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), pack_colour(255, 255, 255, 255)), 8);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), pack_colour(170, 170, 170, 170)), 8);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), pack_colour(255, 255, 255, 127)), 8);
    EXPECT_GE(std::count(colours.begin(), colours.end(), pack_colour(127, 63, 63, 127)), 2);
    // Without links and targets only the boxes are drawn.
    zframe::LineBatch plain;
    bbox_overlay_draw(boxes, settings(-1, "", 0, false), {0, 0, 0}, {0, 0, 0}, 9, plain);
    EXPECT_EQ(plain.vertices.size(), 24u);
}

TEST(BboxOverlay, FilterWordsKeepTheThreeSetsAndNoPassingBoxDrawsNothing) {
    std::vector<zserver::BboxDebugEntry> boxes = {
        box(3, "monster_dog", {}, {1, 1, 1}), box(8, "item_health", {}, {1, 1, 1}),
        box(9, "item_healthbig", {}, {1, 1, 1}), box(10, "trigger_once", {}, {1, 1, 1}),
        box(11, "light_torch", {}, {1, 1, 1})};
    const auto kept = bbox_filtered(boxes, settings(1, "#3 =item_health torch"));
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, 1, 4}));
    zframe::LineBatch lines;
    bbox_overlay_draw(boxes, settings(1, "nothing_matches"), {}, {}, 9, lines);
    EXPECT_TRUE(lines.ranges.empty());
    EXPECT_TRUE(lines.indices.empty());
}

// The hull faces as the cache holds them for hull 2, with the point-file trail, from the origin.
struct DebugRig {
    FakeRenderer renderer;
    zcore::CvarRegistry cvars;
    zformats::BspFile map;
    zworld::HullModel hulls;
    DebugOverlayState state;
    std::vector<Vec3> trail;
    DebugRig() {
        zcore::cvar_register(cvars, "r_showclip", "3", 0);
        // Two squares facing the eye, their nearest points 1535 and 1536 units away.
        for (float x : {1535.0f, 1536.0f})
            state.hull.faces.push_back({{x, -8, -8}, {x, 8, -8}, {x, 8, 8}, {x, -8, 8}});
        state.hull.hull = 2;
        state.hull_map = "e1m1";
        state.hull_source = &map;
    }
    zframe::LineBatch draw(bool local_single) {
        DebugOverlayInputs in;
        in.cvars = &cvars;
        in.port = &renderer;
        in.local_single = local_single;
        in.map = &map;
        in.hulls = &hulls;
        in.map_name = "e1m1";
        in.point_trail = trail;
        zframe::LineBatch lines;
        debug_overlays_draw(state, in, lines);
        return lines;
    }
};

TEST(DebugOverlays, HullFacesWithinReachAndTheTrailInEveryGame) {
    DebugRig rig;
    zframe::LineBatch lines = rig.draw(true);
    ASSERT_EQ(lines.ranges.size(), 1u);
    EXPECT_EQ(line_range_mode_word(lines.ranges[0]), 0u);
    EXPECT_EQ(lines.ranges[0].index_count, 6u); // the square at 1535 only
    EXPECT_EQ(rig.renderer.textures.size(), 1u);
    zcore::cvar_set(rig.cvars, "r_showclip", "-1");
    EXPECT_TRUE(rig.draw(true).ranges.empty());
    zcore::cvar_set(rig.cvars, "r_showclip", "3");
    rig.trail = {{0, 0, 0}};
    EXPECT_EQ(rig.draw(true).ranges.size(), 1u); // one point: no arrow
    rig.trail.push_back({100, 0, 0});
    lines = rig.draw(false); // a network game: only the trail
    ASSERT_EQ(lines.ranges.size(), 1u);
    EXPECT_EQ(line_range_mode_word(lines.ranges[0]), 256u);
    EXPECT_EQ(rig.renderer.textures.size(), 1u); // one white texture for all of them
}

class FakeSources final : public PerfSources {
public:
    ProcessStats process() override { return stats; }
    void gpu_timing_want() override { ++timing_asked; }
    std::optional<double> gpu_pass_ms() override { return gpu; }
    ProcessStats stats;
    std::optional<double> gpu;
    int timing_asked = 0;
};

TEST(PerfSamples, WindowClosesAtHalfASecond) {
    FakeSources src;
    PerfStats s;
    const PerfWants wants = perf_wants_of(std::vector<uint8_t>{hud::HUD_FPS});
    int frames = 0;
    while (!s.frames_valid && frames < 200) {
        perf_stats_sample(s, wants, 1.0f / 120, frames / 120.0, src);
        ++frames;
    }
    EXPECT_NEAR(frames, 60, 1);
    EXPECT_NEAR(s.fps, 120, 0.5);
    EXPECT_NEAR(s.frame_ms, 8.33, 0.01);
    // No element that needs them: nothing is summed.
    PerfStats none;
    perf_stats_sample(none, perf_wants_of({}), 1, 0, src);
    EXPECT_EQ(none.count, 0u);
}

TEST(PerfSamples, ProcessorShareAndGpuTiming) {
    FakeSources src;
    src.stats.processors = 4;
    src.stats.cpu_seconds = 10;
    PerfStats s;
    // A hidden gpu element counts: timing goes on and the passes are read.
    const PerfWants wants = perf_wants_of(std::vector<uint8_t>{hud::HUD_CPU, hud::HUD_GPU});
    src.gpu = 3.5;
    perf_stats_sample(s, wants, 0.5f, 100, src);
    EXPECT_FALSE(s.cpu_valid); // no earlier sample
    EXPECT_EQ(src.timing_asked, 1);
    EXPECT_TRUE(s.gpu_valid);
    EXPECT_FLOAT_EQ(s.gpu_ms, 3.5f);
    src.stats.cpu_seconds = 10.4; // 40% of one core over a second
    src.gpu.reset();              // no timestamps (a CPU device): no value, no failure
    perf_stats_sample(s, wants, 1.0f, 101, src);
    EXPECT_TRUE(s.cpu_valid);
    EXPECT_NEAR(s.cpu_percent, 10, 1e-3);
    EXPECT_FALSE(s.gpu_valid);
    EXPECT_EQ(src.timing_asked, 1);
}

TEST(SpeedMeter, PeakOverWindowsAndAClockGoingBack) {
    SpeedMeter m;
    EXPECT_FALSE(speed_meter_update(m, {300, 400, 0}, 1.0).first);
    const auto shown = speed_meter_update(m, {0, 0, 0}, 1.01);
    EXPECT_TRUE(shown.first);
    EXPECT_FLOAT_EQ(shown.second, 500);
    EXPECT_FALSE(speed_meter_update(m, {30, 40, 0}, 0.5).first); // the clock went back
    EXPECT_FLOAT_EQ(speed_meter_update(m, {0, 0, 0}, 0.6).second, 50);
}

TEST(SpeedText, TextAndPlace) {
    zcore::CvarRegistry cv;
    zcore::cvar_register(cv, "scr_showspeed", "1", 0);
    zcore::cvar_register(cv, "scr_showspeed_ofs", "-1000", 0);
    EXPECT_EQ(speed_text_build(true, 320.7f, false, cv), "320");
    EXPECT_FALSE(speed_text_build(false, 320, false, cv));
    EXPECT_FALSE(speed_text_build(true, 320, true, cv));
    EXPECT_EQ(speed_text_build(true, std::numeric_limits<float>::quiet_NaN(), false, cv), "0");
    EXPECT_EQ(speed_text_y(240, cv), 0);
    zcore::cvar_set(cv, "scr_showspeed_ofs", "1000");
    EXPECT_EQ(speed_text_y(240, cv), 232);
}

} // namespace
} // namespace zorva::view
