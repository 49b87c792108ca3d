/*
 * Covers the per-map statistics from JSON text to records, from a finished run into a record, and
 * out to vem_stats.json and back. Records sit in a vector sorted by lower-case map name, and the
 * tests index it directly on the strength of that order. Reading is lenient and turns bad input
 * into empty or default values, whereas saving reports failure and leaves the earlier file in
 * place.
 */
#include "src/host/player_stats.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zorva::host;
using zsupport::TempDir;

TEST(PlayerStats, UnusableFilesLoadEmpty) {
    // Wrong types, absent maps and text that is not JSON end in an empty set of records, with no
    // error for the caller to handle.
    for (const char* text : {"", "[]", "{\"maps\": 5}", "{\"version\": 1}", "{\"maps\": {}} x", "nonsense"})
        EXPECT_TRUE(stats_from_json(text).maps.empty()) << text;
    TempDir t;
    EXPECT_TRUE(stats_load(t / "missing").maps.empty());
}

TEST(PlayerStats, FieldsReadClampedAndCaseVariantsMergeIntoTheEarlier) {
    // Counts are forced into an unsigned 32-bit range: -3 becomes 0, 2.9 drops its fraction to 2,
    // and 1e12 stops at 4294967295. A time list needs an array, so the bare 12.5 of pb_100 is
    // ignored, and the short pb_any is filled up with zeros.
    PlayerStats s = stats_from_json(R"({"maps": {
        "E1M1": {"kills": -3, "total_kills": 2.9, "secrets": 1e12, "pb_any": [12.5], "pb_100": 12.5},
        "e1m1": {"kills": 50},
        "a": 7,
        "b": {"best_time": "x", "completions": 3, "pb_nohit": [1, "x", 3, 4, 5]}}})");
    // E1M1 and e1m1 are one map. The entry that comes first in the text supplies the values, so
    // kills ends as 0 and the later 50 is not taken.
    ASSERT_EQ(s.maps.size(), 3u);
    EXPECT_EQ(s.maps[0].name, "a");
    // An entry that is not an object still makes a record, with all fields at their defaults.
    EXPECT_EQ(s.maps[0], MapStats{.name = "a"});
    EXPECT_EQ(s.maps[1].name, "b");
    EXPECT_EQ(s.maps[1].completions, 3u);
    // The text in the second slot reads as 0 without shifting its neighbours, and the fifth number
    // is dropped.
    EXPECT_EQ(s.maps[1].pb_nohit, (SkillTimes{1, 0, 3, 4}));
    const MapStats& e = s.maps[2];
    EXPECT_EQ(e.name, "e1m1");
    EXPECT_EQ(e.kills, 0u);
    EXPECT_EQ(e.total_kills, 2u);
    EXPECT_EQ(e.secrets, 4294967295u);
    EXPECT_EQ(e.pb_any, (SkillTimes{12.5f, 0, 0, 0}));
    EXPECT_EQ(e.pb_100, (SkillTimes{}));
    EXPECT_EQ(stats_find_map(s, "E1M1"), &s.maps[2]);
    EXPECT_EQ(stats_find_map(s, "e1m2"), nullptr);
}

TEST(PlayerStats, RunsMergeIntoTheBestOfEachField) {
    PlayerStats s;
    RunResult run;
    run.time = 101.25f;
    run.pb_any = {0, 101.25f, 0, 0};
    run.kills = 5;
    run.total_kills = 10;
    stats_record_run(s, "E1M2", run);
    stats_record_run(s, "dm3", {});
    stats_record_run(s, "start", {});
    ASSERT_EQ(s.maps.size(), 3u);
    EXPECT_EQ(s.maps[0].name, "dm3");
    EXPECT_EQ(s.maps[1].name, "e1m2");
    EXPECT_EQ(s.maps[2].name, "start");

    // This reference stays valid because the later runs all hit an existing map. Recording a new
    // name would insert into the vector and could move its elements.
    MapStats& m = s.maps[1];
    m.pb_any[1] = 95.5f;
    m.best_time = 95.5f;
    stats_record_run(s, "e1m2", run); // slower: kept
    EXPECT_EQ(m.pb_any[1], 95.5f);
    EXPECT_EQ(m.best_time, 95.5f);
    run.time = 90;
    run.pb_any = {0, 90, 0, 0};
    run.pb_100 = {0, 90, 0, 0};
    run.kills = 3;
    run.secrets = 2;
    stats_record_run(s, "E1m2", run); // faster: taken; a stored 0 takes any time
    EXPECT_EQ(m.pb_any[1], 90.0f);
    EXPECT_EQ(m.pb_100[1], 90.0f);
    EXPECT_EQ(m.best_time, 90.0f);
    EXPECT_EQ(m.kills, 5u); // the largest seen
    EXPECT_EQ(m.secrets, 2u);
    // One for each recorded run: the first, the slower and the faster.
    EXPECT_EQ(m.completions, 3u);
    RunResult untimed;
    untimed.kills = 9;
    stats_record_run(s, "e1m2", untimed); // counts the completion and the counts, no time
    EXPECT_EQ(m.best_time, 90.0f);
    EXPECT_EQ(m.pb_any[1], 90.0f);
    EXPECT_EQ(m.kills, 9u);
    EXPECT_EQ(m.completions, 4u);
}

TEST(PlayerStats, TheFileIsWrittenInItsLayoutAndReadsBackTheSame) {
    PlayerStats s;
    RunResult run;
    run.time = 83.456f;
    run.pb_any = {0, 83.456f, 0, 0};
    run.pb_nohit = {0.125f, 0, 0, 0};
    run.kills = 7;
    stats_record_run(s, "e1m1", run);
    // Times are rounded to two decimals. 0.125 is exact in binary, so its 0.13 shows that a tie
    // goes up, and an unset time is a bare 0.
    EXPECT_EQ(stats_to_json(s), "{\n"
                                "  \"version\": 1,\n"
                                "  \"maps\": {\n"
                                "    \"e1m1\": {\n"
                                "      \"kills\": 7,\n"
                                "      \"total_kills\": 0,\n"
                                "      \"secrets\": 0,\n"
                                "      \"total_secrets\": 0,\n"
                                "      \"best_time\": 83.46,\n"
                                "      \"completions\": 1,\n"
                                "      \"pb_any\": [0, 83.46, 0, 0],\n"
                                "      \"pb_100\": [0, 0, 0, 0],\n"
                                "      \"pb_nohit\": [0.13, 0, 0, 0],\n"
                                "      \"pb_100_nohit\": [0, 0, 0, 0]\n"
                                "    }\n"
                                "  }\n"
                                "}\n");
    EXPECT_EQ(stats_to_json({}), "{\n  \"version\": 1,\n  \"maps\": {}\n}\n");

    TempDir t;
    ASSERT_TRUE(stats_save(s, t / "user/kx1")); // the folder is made
    EXPECT_FALSE(t.exists("user/kx1/vem_stats.json.tmp"));
    const std::string first = t.read("user/kx1/vem_stats.json");
    PlayerStats loaded = stats_load(t / "user/kx1");
    ASSERT_EQ(loaded.maps.size(), 1u);
    // The loaded time is the rounded 83.46, not the original 83.456, which is why a second save
    // repeats the same bytes.
    EXPECT_NEAR(loaded.maps[0].best_time, 83.46f, 1e-4);
    ASSERT_TRUE(stats_save(loaded, t / "user/kx1"));
    EXPECT_EQ(t.read("user/kx1/vem_stats.json"), first); // save, load, save: the same bytes
}

TEST(PlayerStats, AFailedSaveLeavesTheOldFile) {
    TempDir t;
    PlayerStats s;
    stats_record_run(s, "start", {});
    ASSERT_TRUE(stats_save(s, t / "g"));
    const std::string before = t.read("g/vem_stats.json");
    // The file inside keeps that folder from being empty, so a plain remove cannot clear it out of
    // the way.
    t.write("g/vem_stats.json.tmp/blocker", "x"); // the temporary name is taken by a folder
    stats_record_run(s, "e1m1", {});
    auto saved = stats_save(s, t / "g");
    EXPECT_FALSE(saved);
    EXPECT_EQ(t.read("g/vem_stats.json"), before);
}

} // namespace
