// The level index, seek points and their thinning, over demos built from the message tables.
#include "src/demo/index.h"

#include "src/demo/record.h"
#include "tests/support/demo_file_builder.h"
#include "tests/support/std_msg_builder.h"
#include "zclient/parse.h"

#include <gtest/gtest.h>

namespace {

using namespace zorva::demo;
using zsupport::DemoFileBuilder;
using zsupport::StdMsgBuilder;

// One level of `seconds` at one block a second; `signs_on` false leaves it at sign-on stage 3.
void level(DemoFileBuilder& d, std::string_view map, int seconds, bool signs_on = true) {
    zsupport::demo_level(d, {.map = std::string(map), .blocks = seconds + 1, .entities = signs_on ? 1u : 0u});
}

TEST(DemoIndex, ThreeLevelsLieEndToEnd) {
    DemoFileBuilder d;
    level(d, "e1m1", 60);
    level(d, "e1m2", 60);
    level(d, "e1m3", 60);
    DemoIndex index = demo_index_build(d.close().bytes());
    ASSERT_EQ(index.segments.size(), 3u);
    EXPECT_DOUBLE_EQ(index.total, 180);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(index.segments[i].offset, 60.0 * static_cast<double>(i));
        EXPECT_EQ(index.segments[i].level, i);
    }
    EXPECT_EQ(index.segments[1].map, "e1m2");
    EXPECT_DOUBLE_EQ(index.segments[1].start, 100);
}

TEST(DemoIndex, ALevelThatNeverSignsOnKeepsTheOrdinalsOfTheOthers) {
    DemoFileBuilder d;
    level(d, "a", 10);
    level(d, "skipped", 10, false);
    level(d, "c", 10);
    DemoIndex index = demo_index_build(d.close().bytes());
    ASSERT_EQ(index.segments.size(), 2u);
    EXPECT_EQ(index.segments[1].map, "c");
    // The playback counts "skipped" as level 1, so "c" is its level 2.
    EXPECT_EQ(index.segments[1].level, 2u);
    EXPECT_EQ(demo_index_segment(index, 2), std::optional<size_t>(1));
    EXPECT_FALSE(demo_index_segment(index, 1));
}

TEST(DemoIndex, DamagedInputEndsTheScanWithWhatWasRead) {
    DemoFileBuilder d;
    level(d, "a", 5);
    d.block({0xFE, 1, 2}).block(StdMsgBuilder().time(200).take());
    DemoIndex index = demo_index_build(d.bytes());
    ASSERT_EQ(index.segments.size(), 1u);
    EXPECT_DOUBLE_EQ(index.total, 5);
    EXPECT_DOUBLE_EQ(demo_index_build(std::vector<uint8_t>{}).total, 0);
}

zclient::ClientState at(double t) {
    zclient::ClientState cs = zclient::client_state_new();
    cs.signon = 4;
    cs.mtime[0] = t;
    return cs;
}

TEST(SeekPoints, HalfASecondApartPerLevel) {
    SeekPoints sp;
    EXPECT_TRUE(seek_points_add(sp, at(10), 0, 1));
    EXPECT_FALSE(seek_points_add(sp, at(10.3), 0, 2));
    // The same time in the next level still gets its point.
    EXPECT_TRUE(seek_points_add(sp, at(10.3), 1, 3));
    EXPECT_TRUE(seek_points_add(sp, at(5), 0, 4));
    ASSERT_EQ(sp.points.size(), 3u);
    // Sorted by level, then time.
    EXPECT_EQ(sp.points[0].file_position, 4u);
    EXPECT_EQ(sp.points[2].file_position, 3u);
    EXPECT_EQ(sp.bytes, 3 * demo_snapshot_size(at(0)));
}

TEST(SeekPoints, OverTheBudgetThinningKeepsEachLevelsFirstPointAndTheRecentOnes) {
    SeekPoints sp;
    const uint64_t each = demo_snapshot_size(at(0));
    // One point a second in each of two levels, as a generous budget would have left them.
    for (int lvl = 0; lvl < 2; ++lvl)
        for (int t = 0; t <= 100; ++t) {
            sp.points.push_back(
                {zclient::client_snapshot_take(at(t)), static_cast<uint32_t>(lvl), double(t), 0, each});
            sp.bytes += each;
        }
    const size_t before = sp.points.size();
    // Thinning at 5 s with the newest point at 100 s of level 1.
    demo_snapshots_thin(sp, 1, 100, 5);
    EXPECT_LT(sp.points.size(), before);
    auto has = [&](uint32_t lvl, double t) {
        for (const auto& p : sp.points)
            if (p.level == lvl && p.time == t) return true;
        return false;
    };
    EXPECT_TRUE(has(0, 0));
    EXPECT_TRUE(has(1, 0));
    for (int t = 88; t <= 100; ++t) EXPECT_TRUE(has(1, t)) << t;
    EXPECT_FALSE(has(0, 3));
    EXPECT_EQ(sp.bytes, sp.points.size() * each);
}

TEST(SeekPoints, TheBudgetDoublesTheSpacing) {
    SeekPoints sp;
    const uint64_t each = demo_snapshot_size(at(0));
    for (int t = 0; t < 400; ++t) seek_points_add(sp, at(t), 0, 0, 40 * each);
    EXPECT_LE(sp.bytes, 40 * each);
}

TEST(RecordState, StatsAboveThirtyOneGoAsCommentsAndBigStatesSplit) {
    zclient::ClientState cs = zclient::client_state_new();
    cs.signon = 4;
    cs.stats[40] = 7;
    cs.stats[3] = 12;
    cs.view_entity = 1;
    cs.scoreboard.assign(1, zclient::ScoreEntry{std::string(300, 'n'), 3, 4, 0});
    for (size_t i = 32; i < 200; ++i) cs.stats[i] = static_cast<int32_t>(i);
    cs.stats[40] = 7;
    for (auto& s : cs.light_styles) s = std::string(60, 'm');
    auto messages = demo_state_messages(cs, 2);
    ASSERT_GT(messages.size(), 1u);
    std::string all;
    for (const auto& m : messages) {
        EXPECT_LE(m.size(), kStateFlushBytes + 400);
        all.append(m.begin(), m.end());
    }
    EXPECT_NE(all.find("//st 40 7\n"), std::string::npos);
    // Played into a fresh client, the state comes back.
    zclient::ClientState back = zclient::client_state_new();
    for (const auto& m : messages) ASSERT_TRUE(zclient::CL_ParseServerMessage(back, m));
    EXPECT_EQ(back.stats[3], 12);
    EXPECT_EQ(back.view_entity, 1u);
    EXPECT_EQ(back.light_styles[5], cs.light_styles[5]);
}

} // namespace
