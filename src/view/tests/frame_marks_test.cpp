// Impact marks: switches, ageing, the limit, the atlas and the drawing.
#include "src/view/frame_marks.h"

#include "tests/support/zorva_view/frame_doubles.h"
#include "tests/support/zpart/fake_fx_world.h"

#include <gtest/gtest.h>

#include <limits>

namespace zorva::view {
namespace {

WorldMark mark(uint8_t kind, double created, std::size_t vertices = 4) {
    WorldMark m;
    m.kind = kind;
    m.created = created;
    m.normal = {0, 0, 1};
    for (std::size_t i = 0; i < vertices; ++i)
        m.vertices.push_back(
            {static_cast<float>(i % 2), static_cast<float>(i / 2), {static_cast<float>(i), 0, 0}});
    return m;
}

zcore::CvarRegistry switches(const char* bullets, const char* nails, const char* scorches) {
    zcore::CvarRegistry cv;
    zcore::cvar_register(cv, "r_enhancedfx", "1", 0);
    zcore::cvar_register(cv, "r_enhancedparticles", "1", 0);
    zcore::cvar_register(cv, "r_impact_bullets", bullets, 0);
    zcore::cvar_register(cv, "r_impact_nails", nails, 0);
    zcore::cvar_register(cv, "r_impact_scorches", scorches, 0);
    return cv;
}

TEST(ImpactMarks, OnlyNailsDropsBulletAndScorchMarks) {
    ImpactStore store;
    store.world_marks = {mark(0, 1), mark(1, 1), mark(2, 1)};
    impact_marks_upkeep(store, impact_switches_read(switches("0", "1", "0")), 2, 120, 512);
    ASSERT_EQ(store.world_marks.size(), 1u);
    EXPECT_EQ(store.world_marks[0].kind, 1);
}

TEST(ImpactMarks, LimitDropsTheOldestOfEitherQueue) {
    ImpactStore store;
    for (int i = 0; i < 256; ++i) store.world_marks.push_back(mark(0, 10 + i));
    for (int i = 0; i < 256; ++i) {
        LooseMark m;
        m.created = 5.0 + i;
        store.loose_marks.push_back(m);
    }
    store.world_marks.push_back(mark(0, 300));
    const ImpactSwitches on{true, true, true};
    impact_marks_upkeep(store, on, 300, 600, 512);
    EXPECT_EQ(store.world_marks.size() + store.loose_marks.size(), 512u);
    EXPECT_EQ(store.loose_marks.size(), 255u); // the loose mark made at 5 was the oldest
    // A mark exactly the lifetime old goes.
    store.world_marks.push_back(mark(0, 180));
    impact_marks_upkeep(store, on, 300, 120, 2048);
    for (const auto& m : store.world_marks) EXPECT_LT(300 - m.created, 120);
}

TEST(ImpactMarks, OffAndOnKeepsTheAtlas) {
    ImpactStore store;
    store.world_marks = {mark(0, 1)};
    store.atlas_ready = true;
    store.atlas = 7;
    impact_marks_upkeep(store, ImpactSwitches{}, 3, 120, 512);
    EXPECT_TRUE(store.world_marks.empty());
    EXPECT_TRUE(store.atlas_ready);
    EXPECT_EQ(store.atlas, 7u);
}

TEST(ImpactMarks, FadeOverTheLastFiveSeconds) {
    EXPECT_EQ(impact_mark_alpha(120, 0), 255);
    EXPECT_EQ(impact_mark_alpha(120, 115), 255);
    EXPECT_EQ(impact_mark_alpha(120, 117.5), 127);
    EXPECT_EQ(impact_mark_alpha(120, 120), 0);
    EXPECT_EQ(impact_mark_alpha(120, std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(ImpactMarks, DrawingFansCellsAndNails) {
    ImpactStore store;
    store.atlas = 3;
    store.world_marks = {mark(2, 0, 2)};
    zframe::LineBatch lines;
    impact_marks_draw(store, 1, 120, lines);
    EXPECT_TRUE(lines.indices.empty()); // two vertices make no triangle
    EXPECT_TRUE(lines.ranges.empty());
    store.world_marks = {mark(0, 0), mark(2, 0)};
    LooseMark nail;
    nail.axis = {0, 0, 1}; // straight up: the x axis is the reference
    store.loose_marks = {nail};
    impact_marks_draw(store, 1, 120, lines);
    ASSERT_EQ(lines.ranges.size(), 2u);
    EXPECT_EQ(lines.ranges[0].index_count, 2u * 2 * 3);
    EXPECT_EQ(lines.ranges[1].index_count, 4u * 9);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LE(lines.vertices[i].uv[0], 1.0f / 3); // a bullet hole's cell
    for (std::size_t i = 4; i < 8; ++i) EXPECT_GE(lines.vertices[i].uv[0], 1.0f / 3);
    EXPECT_FLOAT_EQ(lines.vertices[0].position[2], 0.12f); // lifted off the surface
}

TEST(ImpactMarks, NoMarksNoAtlas) {
    zsupport::FakeFxWorld world;
    testing::FakeRenderer renderer;
    ImpactStore store;
    StandInNotes notes;
    std::vector<std::string> said;
    notes.print = [&](std::string_view t) { said.emplace_back(t); };
    zframe::LineBatch lines;
    const auto cv = switches("1", "0", "1");
    impact_marks_frame(store, {zclient::Impact{0, {0, 0, 1}}}, cv, 1, world, {0, 0, 100}, &renderer, lines,
                       notes);
    EXPECT_TRUE(renderer.textures.empty());
    EXPECT_EQ(said, (std::vector<std::string>{"hit_source_estimate is not available yet\n",
                                              "impact_mark_trace is not available yet\n"}));
    store.world_marks = {mark(0, 1)};
    impact_marks_frame(store, {}, cv, 2, world, {0, 0, 100}, &renderer, lines, notes);
    ASSERT_EQ(renderer.textures.size(), 1u);
    EXPECT_EQ(renderer.textures[0].width, 96u);
    EXPECT_TRUE(store.atlas_ready);
    const auto& px = renderer.textures[0].rgba;
    EXPECT_EQ(px[(15 * 96 + 15) * 4], 18); // the hole's dark centre
    EXPECT_EQ(px[(15 * 96 + 64 + 15) * 4 + 3], 255);
}

} // namespace
} // namespace zorva::view
