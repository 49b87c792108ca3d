/*
 * Pins down the exact text of the profile report and the results of small path, formatting and
 * splitting helpers. The report tests work upward from the statistics of one series to the whole
 * JSON text, which is then parsed again to check its keys. The remaining tests call one helper at
 * a time with inputs at the edges of its rules.
 */
#include "src/program/host.h"
#include "src/program/paths.h"
#include "src/program/profile.h"

#include "zcore/json.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

TEST(Profile, SeriesStatistics) {
    EXPECT_EQ(prof_stats_json({}), "null");
    // The input is unsorted, yet percentiles refer to sorted order. The median position is 0.5 * 3
    // = 1.5, which rounds up to index 2 and so gives 3, not the average 2.5.
    EXPECT_EQ(prof_stats_json({4, 1, 3, 2}),
              "{\"mean\": 2.50, \"p50\": 3.00, \"p95\": 4.00, \"p99\": 4.00, \"max\": 4.00}");
    // 7.125 is exact in binary, so two-decimal formatting meets a true tie and rounds to the even
    // digit, 7.12.
    EXPECT_EQ(prof_stats_json({7.125}),
              "{\"mean\": 7.12, \"p50\": 7.12, \"p95\": 7.12, \"p99\": 7.12, \"max\": 7.12}");
}

TEST(Profile, PercentilesTakeTheNearestIndex) {
    std::vector<double> values;
    for (int i = 100; i >= 1; --i) values.push_back(i);
    // With 100 values the positions are fractions of 99: 49.5 rounds to index 50 (value 51), 94.05
    // to index 94 (value 95) and 98.01 to index 98 (value 99).
    EXPECT_EQ(prof_stats_json(values),
              "{\"mean\": 50.50, \"p50\": 51.00, \"p95\": 95.00, \"p99\": 99.00, \"max\": 100.00}");
}

// The report's keys in their fixed order, as a JSON reader sees them, for no frames and for some.
TEST(Profile, ReportKeysInOrder) {
    const char* keys[] = {"frames",
                          "mono_start",
                          "mono_end",
                          "wall_secs",
                          "cpu_fps",
                          "frame_us",
                          "fence_wait_us",
                          "phases_us",
                          "gpu_us",
                          "gpu_views_us",
                          "gpu_destinations_us",
                          "pxf_particles",
                          "frame_us_raw"};
    FrameProfile empty;
    // The end time is passed in, so the test gets exactly 1.5 seconds without waiting. With no
    // frames the rate must come out as 0.0, since a division by zero would print something JSON
    // cannot hold.
    const std::string none = profile_report_json(empty, {}, empty.started + std::chrono::milliseconds(1500));
    EXPECT_NE(none.find("  \"frames\": 0,\n"), std::string::npos) << none;
    EXPECT_NE(none.find("  \"cpu_fps\": 0.0,\n"), std::string::npos);
    EXPECT_NE(none.find("  \"wall_secs\": 1.500,\n"), std::string::npos);
    EXPECT_NE(none.find("  \"frame_us\": null,\n"), std::string::npos);
    EXPECT_NE(none.find("  \"gpu_us\": null,\n  \"gpu_views_us\": [],\n  \"gpu_destinations_us\": [],\n"),
              std::string::npos);
    EXPECT_TRUE(none.ends_with("  \"frame_us_raw\": []\n}\n"));

    FrameProfile two;
    for (double total : {16667.0, 33333.4}) {
        ProfileTiming t;
        t.total = total;
        t.phases[5] = total;
        two.timings.push_back(t);
        two.counters.push_back(ProfileCounters{3, 0, 0, 12, 18});
    }
    ProfileGpuReports gpu;
    gpu.passes = zrender::GpuPassReport{4, {{"world", 100.5}, {"models", 20.25}}};
    gpu.views = {zrender::GpuViewReport{{{"world", 1}}, 2}};
    // Start and end coincide here, so the frame rate can only come from the frame times: two
    // frames in 50000.4 microseconds give 40.0 per second.
    const std::string text = profile_report_json(two, gpu, two.started);
    EXPECT_NE(text.find("  \"cpu_fps\": 40.0,\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find("  \"gpu_us\": {\"frames\": 4, \"total\": 120.75, \"world\": 100.50, \"models\": 20.25},"),
        std::string::npos);
    // Raw frame times are written as whole microseconds, so 33333.4 becomes 33333.
    EXPECT_NE(text.find("\"frame_us_raw\": [16667,33333]\n}\n"), std::string::npos);
    for (const std::string& t : {none, text}) {
        auto json = zcore::json_parse(t);
        ASSERT_TRUE(json) << t;
        const auto* pairs = std::get_if<zcore::JsonPairs>(&json->v);
        ASSERT_NE(pairs, nullptr);
        // Sizes must agree before the loop, which uses the same index for both lists.
        ASSERT_EQ(pairs->size(), std::size(keys));
        for (std::size_t i = 0; i < pairs->size(); ++i) EXPECT_EQ((*pairs)[i].first, keys[i]);
    }
}

TEST(Profile, ReadField) {
    EXPECT_EQ(prof_read_field("tv_sec: 17, tv_nsec: 5", "tv_sec:"), 17);
    EXPECT_EQ(prof_read_field("tv_sec: 17, tv_nsec: 5", "tv_usec:"), std::nullopt);
    // A label with no digits after it gives no value, which keeps it distinct from a real 0.
    EXPECT_EQ(prof_read_field("key:x", "key:"), std::nullopt);
}

TEST(Paths, AddRootComparesByComponent) {
    // The doubled and trailing slashes make the spellings differ as strings while naming the same
    // folder. A root equal to the base is not added, and neither is one already listed.
    zcore::SearchPath sp("/data//games");
    fs_add_root(sp, "/data/games/");
    EXPECT_TRUE(sp.mod_roots.empty());
    fs_add_root(sp, "/mods");
    fs_add_root(sp, "/mods/");
    EXPECT_EQ(sp.mod_roots.size(), 1u);
}

TEST(Paths, SmallRoutines) {
    EXPECT_EQ(float_to_text_trimmed(1.5f), "1.5");
    EXPECT_EQ(float_to_text_trimmed(2.0f), "2");
    EXPECT_EQ(float_to_text_trimmed(0.25f), "0.25");
    // Numbers are formatted with two decimals, then trailing zeros and a bare point are cut: 0.001
    // goes through "0.00" to "0". The sign survives this, so -0.004 ends as "-0".
    EXPECT_EQ(float_to_text_trimmed(0.001f), "0");
    EXPECT_EQ(float_to_text_trimmed(-0.004f), "-0");
    EXPECT_EQ(mission_pack_hud_kind({"kx1", "vorpalix", "vesko"}), 2u);
    EXPECT_EQ(mission_pack_hud_kind({"vesko", "TALVIK"}), 1u);
    EXPECT_EQ(mission_pack_hud_kind({"mymod"}), 0u);
    // The key pairs a rank with the lower-cased name. Pairs compare the rank first, so this entry
    // sorts before "other" with its 9, and names decide only between equal ranks.
    EXPECT_EQ(soundtrack_order_key("HX3"), (std::pair<uint32_t, std::string>{5, "hx3"}));
    EXPECT_EQ(soundtrack_order_key("other"), (std::pair<uint32_t, std::string>{9, "other"}));
}

TEST(Paths, StringCommandSplit) {
    // Each string follows a byte 4 and ends at a zero. The 7 stands where a 4 is needed, so
    // splitting stops there and "x" is never returned.
    std::vector<uint8_t> two{4, 'a', 'b', 0, 4, 'c', 0, 7, 4, 'x', 0};
    EXPECT_EQ(stringcmd_split(two), (std::vector<std::string>{"ab", "c"}));
    // Without a closing zero, the text up to the end of the buffer still counts as a string.
    std::vector<uint8_t> open{4, 's', 'a', 'y'};
    EXPECT_EQ(stringcmd_split(open), (std::vector<std::string>{"say"}));
    std::vector<uint8_t> bad{4, 'a', 0xFF, 'b', 0};
    // The invalid byte 0xFF turns into the three-byte UTF-8 replacement character. The literal is
    // split because "b" is also a hex digit and would otherwise be read as part of the last
    // escape.
    EXPECT_EQ(stringcmd_split(bad), (std::vector<std::string>{"a\xEF\xBF\xBD"
                                                              "b"}));
    EXPECT_TRUE(stringcmd_split({}).empty());
}

} // namespace
} // namespace zorva::program
