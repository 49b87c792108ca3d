#include "src/program/paths.h"
#include "src/program/profile.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

TEST(Profile, SeriesStatistics) {
    EXPECT_EQ(prof_stats_json({}), "null");
    EXPECT_EQ(prof_stats_json({4, 1, 3, 2}),
              "\t{\"mean\": 2.50, \"p50\": 3.00, \"p95\": 4.00, \"p99\": 4.00, \"max\": 4.00}");
    EXPECT_EQ(prof_stats_json({7.125}),
              "\t{\"mean\": 7.12, \"p50\": 7.12, \"p95\": 7.12, \"p99\": 7.12, \"max\": 7.12}");
}

TEST(Profile, ReadField) {
    EXPECT_EQ(prof_read_field("tv_sec: 17, tv_nsec: 5", "tv_sec:"), 17);
    EXPECT_EQ(prof_read_field("tv_sec: 17, tv_nsec: 5", "tv_usec:"), std::nullopt);
    EXPECT_EQ(prof_read_field("key:x", "key:"), std::nullopt);
}

TEST(Paths, AddRootComparesByComponent) {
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
    EXPECT_EQ(float_to_text_trimmed(0.001f), "0");
    EXPECT_EQ(float_to_text_trimmed(-0.004f), "-0");
    EXPECT_EQ(mission_pack_hud_kind({"kx1", "vorpalix", "vesko"}), 2u);
    EXPECT_EQ(mission_pack_hud_kind({"vesko", "TALVIK"}), 1u);
    EXPECT_EQ(mission_pack_hud_kind({"mymod"}), 0u);
    EXPECT_EQ(soundtrack_order_key("HX3"), (std::pair<uint32_t, std::string>{5, "hx3"}));
    EXPECT_EQ(soundtrack_order_key("other"), (std::pair<uint32_t, std::string>{9, "other"}));
}

TEST(Paths, StringCommandSplit) {
    std::vector<uint8_t> two{4, 'a', 'b', 0, 4, 'c', 0, 7, 4, 'x', 0};
    EXPECT_EQ(stringcmd_split(two), (std::vector<std::string>{"ab", "c"}));
    std::vector<uint8_t> open{4, 's', 'a', 'y'};
    EXPECT_EQ(stringcmd_split(open), (std::vector<std::string>{"say"}));
    std::vector<uint8_t> bad{4, 'a', 0xFF, 'b', 0};
    EXPECT_EQ(stringcmd_split(bad), (std::vector<std::string>{"a\xEF\xBF\xBD"
                                                              "b"}));
    EXPECT_TRUE(stringcmd_split({}).empty());
}

} // namespace
} // namespace zorva::program
