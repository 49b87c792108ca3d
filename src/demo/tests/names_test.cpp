// Demo names and time texts.
#include "src/demo/names.h"

#include "tests/support/temp_dir.h"
#include "zclient/receive.h"

#include <gtest/gtest.h>

namespace {

using namespace zorva::demo;
using zsupport::TempDir;

// Accepted texts give seconds and a mode; refused ones must give nothing at all, not a zero time.
TEST(DemoNames, TimeArguments) {
    using Mode = TimeArg::Mode;
    struct Case {
        const char* text;
        std::optional<std::pair<double, Mode>> want;
    };
    // "1::2" and "1:" fail on an empty piece, "1:-5" on a sign past the front, and "1e400" because
    // it doesn't fit a double. A leading zero piece adds nothing: "0:1:30" is 90 seconds.
    const Case cases[] = {
        {"+10", std::pair{10.0, Mode::forward}},
        {"-1:00", std::pair{60.0, Mode::backward}},
        {"1:30.5", std::pair{90.5, Mode::absolute}},
        {"0:1:30", std::pair{90.0, Mode::absolute}},
        {"1:02:03", std::pair{3723.0, Mode::absolute}},
        {"1::2", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"1:", std::nullopt},
        {"1:-5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = demo_parse_time_arg(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        // A refused text has no value to compare, and both sides already agree on that.
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->seconds, c.want->first) << c.text;
        EXPECT_EQ(got->mode, c.want->second) << c.text;
    }
}

TEST(DemoNames, FileNamesAndCandidates) {
    EXPECT_EQ(demo_record_file_name("foo", "dem"), "foo.dem");
    EXPECT_EQ(demo_record_file_name("foo.dem", "dem"), "foo.dem");
    // The extension is matched by exact case, so ".DEM" gets a second one.
    EXPECT_EQ(demo_record_file_name("foo.DEM", "dem"), "foo.DEM.dem");
    // An extension the user typed wins over the one passed in.
    EXPECT_EQ(demo_record_file_name("x.zwd", "dem"), "x.zwd");
    EXPECT_EQ(demo_play_candidates("intro"),
              (std::vector<std::string>{"intro.dem", "intro.zwd", "intro.mvd"}));
    // A dot in the name means it is taken as typed, with no other candidates.
    EXPECT_EQ(demo_play_candidates("autodemos/x.dem"), (std::vector<std::string>{"autodemos/x.dem"}));
    EXPECT_EQ(demo_display_name("20240131-235959_e1m1"), "e1m1_20240131-235959");
    EXPECT_EQ(demo_display_name("plain"), "plain");
    // With nothing after the underscore there is no map to put first, so the stem stays as it is.
    EXPECT_EQ(demo_display_name("trailing_"), "trailing_");
    // Hundredths are cut, not rounded: 65.327 s counts as 6532 of them.
    EXPECT_EQ(pb_time_text(65.327), "1m05s32");
    EXPECT_EQ(pb_time_text(-3), "0m00s00");
    EXPECT_EQ(zclient::map_name_sanitize("my map!"), "my_map_");
    // Refused characters are replaced one for one, so the length stays the same.
    EXPECT_EQ(zclient::map_name_sanitize("!?"), "__");
    EXPECT_EQ(zclient::autodemo_map_part(""), "map");
}

TEST(DemoNames, GhostPath) {
    EXPECT_EQ(ghost_demo_path("g", "E1M1", 0, 1), std::filesystem::path("g/ghosts/e1m1_any_normal.dem"));
    // Skill 9 is out of range and falls back to normal, while category 3 is the last valid one.
    EXPECT_EQ(ghost_demo_path("g", "a b", 3, 9), std::filesystem::path("g/ghosts/a_b_100-nohit_normal.dem"));
}

TEST(DemoKeep, ASecondKeepOfOneNameTakesTheNextCounter) {
    TempDir dir;
    auto a = dir.write("autodemos/20240101-000000_e1m1.dem", "a");
    auto b = dir.write("autodemos/20240101-000001_e1m1.dem", "b");
    dir.write("autodemos/20240101-000001_e1m1.zsd", "bz");
    auto first = demo_keep_move(dir.path(), a, "run");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->filename(), "run.dem");
    // The typed extension is dropped before the counter is added, so the result is run_2.dem and
    // not run.dem_2.dem.
    auto second = demo_keep_move(dir.path(), b, "run.dem");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->filename(), "run_2.dem");
    // The .zsd follows its demo to the counted name.
    EXPECT_EQ(dir.read("run_2.zsd"), "bz");
    // A lone .zsd of a name also takes that name.
    auto c = dir.write("autodemos/c.dem", "c");
    dir.write("solo.zsd", "z");
    auto third = demo_keep_move(dir.path(), c, "solo");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->filename(), "solo_2.dem");
    // Keeping a demo whose target is itself leaves it in place.
    auto same = demo_keep_move(dir.path(), dir / "run.dem", "run");
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, dir / "run.dem");
    // The first demo's content is still there, so neither the second keep nor this one wrote over
    // it.
    EXPECT_EQ(dir.read("run.dem"), "a");
    // A name that would leave the folder is refused.
    EXPECT_FALSE(demo_keep_move(dir.path(), dir / "run.dem", "/tmp/evil"));
}

} // namespace
