// The personal-best ghost: categories, time-stamped names, the search of the user's folder, the track
// built from a demo made in code, playback and the key that keeps a failed search from repeating.
#include "src/view/frame_aids_ghost.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorva::view {
namespace {

using zsupport::DemoFileBuilder;
using zsupport::DemoRunPoint;

TEST(GhostNames, CategoriesAndTimes) {
    // The setting's values do not map in order: 2 gives category 2 and 4 gives category 1. The
    // searches below take the category, not the setting.
    EXPECT_EQ(ghost_category(1), 0);
    EXPECT_EQ(ghost_category(2), 2);
    EXPECT_EQ(ghost_category(4), 1);
    EXPECT_EQ(ghost_category(5), 3);
    // 3 has no category although 2 and 4 do. NaN and 1e30 do not fit an integer, so converting
    // them without a check first would be undefined.
    for (float off : {0.0f, 3.0f, 6.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f})
        EXPECT_FALSE(ghost_category(off)) << off;
    struct Case {
        const char* rest;
        std::optional<uint64_t> time;
    };
    // Times are whole hundredths of a second: 1m05s30 is (60 + 5) * 100 + 30 = 6530. Seconds take
    // exactly two characters below 60, and "+5" fills them. A numeric suffix such as "_2" leaves
    // the time alone. A minute is 6000 hundredths, so 3000000000000000 minutes still fit 64 bits
    // while 4000000000000000 would overflow and are refused.
    for (Case c :
         {Case{"1m05s30", 6530}, Case{"0m59s99_2", 5999}, Case{"1m60s00", std::nullopt},
          Case{"1m5s00", std::nullopt}, Case{"1m+5s00", 6500}, Case{"+m05s00", std::nullopt},
          Case{"-1m05s00", std::nullopt}, Case{"1m05s3", std::nullopt}, Case{"1m05s30_", std::nullopt},
          Case{"1m05s30_x", std::nullopt}, Case{"99999999999999999999m00s00", std::nullopt},
          Case{"4000000000000000m00s00", std::nullopt},
          Case{"3000000000000000m00s00", 18000000000000000000u}})
        EXPECT_EQ(ghost_name_time(c.rest), c.time) << c.rest;
}

TEST(GhostSearch, QuickestNameWinsAndTheExactFileFirst) {
    zsupport::TempDir dir;
    dir.write("e1m1_pb_any_normal_1m05s30.dem", "x");
    dir.write("E1M1_pb_any_normal_0m59s99_2.DEM", "x");
    dir.write("e1m1_pb_any_normal_0m10s00.demo", "x");
    dir.write("e1m1_pb_any_normal_0m09s00.dem/inside", "x"); // a folder
    dir.write("e1m1_pb_any_hard_0m01s00.dem", "x");
    // Three quicker names must lose here: the 10 s one has another extension, the 9 s one is a
    // folder and the 1 s one is for another skill. That leaves 59.99 s against 65.30 s, with
    // letter case ignored.
    auto found = ghost_search(dir.path(), "e1m1", 1, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "E1M1_pb_any_normal_0m59s99_2.DEM");
    // The "any-100" run counts for both of its categories, not for no-hit.
    dir.write("e1m1_pb_any-100_normal_0m30s00.dem", "x");
    EXPECT_EQ(ghost_search(dir.path(), "e1m1", 1, 2)->filename(), "e1m1_pb_any-100_normal_0m30s00.dem");
    EXPECT_FALSE(ghost_search(dir.path(), "e1m1", 1, 1));
    // This name carries no time, yet it is taken ahead of the 30 s run, which also counts for
    // category 0.
    dir.write("ghosts/e1m1_any_normal.dem", "x");
    EXPECT_EQ(ghost_search(dir.path(), "e1m1", 1, 0)->filename(), "e1m1_any_normal.dem");
    EXPECT_FALSE(ghost_search(dir.path(), "e1m1", 4, 0));
}

std::vector<uint8_t> run_demo(std::string_view map, const std::vector<DemoRunPoint>& points) {
    DemoFileBuilder d;
    zsupport::demo_run(d, map, points);
    d.close();
    return d.bytes();
}

TEST(GhostTrack, TeleportSnapsAndYawTurnsTheShortWay) {
    // Each point is a time, an origin and a yaw.
    const auto bytes = run_demo("e1m1", {{1, {0, 0, 0}, 0}, {2, {200, 0, 0}, 170}, {3, {210, 0, 0}, -170}});
    const GhostTrack track = ghost_track_build(bytes, "E1M1");
    ASSERT_EQ(track.samples.size(), 3u);
    ASSERT_EQ(track.models, std::vector<std::string>{"progs/player.mdl"});
    // A step of 200 units is not blended: the pose holds the old place until halfway between the
    // samples, then jumps to the new one.
    EXPECT_FLOAT_EQ(ghost_pose_at(track, 1.4, false)->sample.origin.x, 0);
    EXPECT_FLOAT_EQ(ghost_pose_at(track, 1.5, false)->sample.origin.x, 200);
    const auto mid = ghost_pose_at(track, 2.5, false);
    EXPECT_NEAR(mid->sample.origin.x, 205, 0.01);
    // From 170 to -170 the short way is 20 degrees through 180, while a plain average would give
    // 0. The halfway yaw may come out as 180 or -180, hence the absolute value.
    EXPECT_NEAR(std::fabs(mid->sample.angles.y), 180, 0.5);
    EXPECT_FALSE(ghost_pose_at(track, 3.1, false));
    // The first sample, at 1 s, is shown 0.4 s early but not 0.6 s early; past the last sample the
    // ghost is gone within 0.1 s.
    EXPECT_TRUE(ghost_pose_at(track, 0.6, false));
    EXPECT_FALSE(ghost_pose_at(track, 0.4, false));
    EXPECT_EQ(ghost_alpha(19), 0);
    EXPECT_FLOAT_EQ(ghost_alpha(64), 0.45f);
}

TEST(GhostTrack, OnlyTheMatchingLevelAndAnOversizedBlockStops) {
    DemoFileBuilder d;
    zsupport::demo_run(d, "start", {{1, {0, 0, 0}, 0}});
    zsupport::demo_run(d, "e1m1", {{5, {1, 0, 0}, 0}, {6, {2, 0, 0}, 0}});
    zsupport::demo_run(d, "e1m2", {{9, {3, 0, 0}, 0}});
    d.close();
    const GhostTrack track = ghost_track_build(d.bytes(), "e1m1");
    ASSERT_EQ(track.samples.size(), 2u);
    EXPECT_EQ(track.samples[0].time, 5);

    DemoFileBuilder big;
    zsupport::demo_run(big, "e1m1", {{5, {1, 0, 0}, 0}});
    // One block of 96001 bytes ends the reading: the sample before it stays, the run after it is
    // lost.
    big.block(std::vector<uint8_t>(96001, 1));
    zsupport::demo_run(big, "e1m1", {{6, {2, 0, 0}, 0}});
    EXPECT_EQ(ghost_track_build(big.bytes(), "e1m1").samples.size(), 1u);
    // Bytes that are no demo give no samples and no failure.
    EXPECT_TRUE(ghost_track_build(std::vector<uint8_t>(40, 0xff), "e1m1").samples.empty());
}

// A signed-on client on e1m1 at 5.5 s, and a local game on normal skill, category any, viewed from 500
// units above the origin.
zclient::ClientState signed_on_client() {
    zclient::ClientState cl = zclient::client_state_new();
    cl.map_name = "e1m1";
    cl.signon = 4;
    cl.time = 5.5;
    return cl;
}

// The inputs keep a pointer to `cl`, so the client state must outlive them.
GhostInputs local_inputs(const zclient::ClientState& cl, const std::filesystem::path& folder) {
    GhostInputs in;
    in.code = 0;
    in.skill = 1;
    in.local_single = true;
    in.client = &cl;
    in.user_folder = folder;
    in.view_origin = {0, 0, 500};
    return in;
}

TEST(GhostFrame, DrawnAtItsTimeAndAFailedSearchWaitsForANewKey) {
    zsupport::TempDir dir;
    zclient::ClientState cl = signed_on_client();
    GhostInputs in = local_inputs(cl, dir.path());
    in.model = [](std::string_view name) -> std::optional<zframe::ModelId> {
        return name == "progs/player.mdl" ? std::optional<zframe::ModelId>(7) : std::nullopt;
    };
    GhostState st;
    std::vector<EntityInstance> out;
    // Nothing is in the folder yet, so the search fails, but its key is stored all the same.
    ghost_frame(st, in, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(st.key);
    dir.write("e1m1_pb_any_normal_0m05s00.dem", run_demo("e1m1", {{5, {0, 0, 0}, 0}, {6, {10, 0, 0}, 0}}));
    ghost_frame(st, in, out);
    EXPECT_TRUE(out.empty()); // the same key: not searched again
    in.code = 2;
    ghost_frame(st, in, out); // a new key, but no run of that category
    // Only the last key is remembered, so going back to category 0 counts as new and the file
    // written meanwhile is found.
    in.code = 0;
    ghost_frame(st, in, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].model, 7u);
    // At 5.5 s the client is halfway between the samples at 5 s (x = 0) and 6 s (x = 10).
    EXPECT_NEAR(out[0].origin.x, 5, 0.01);
    EXPECT_FLOAT_EQ(out[0].alpha, 0.45f);
    EXPECT_EQ(out[0].highlight, 1);
    EXPECT_EQ(out[0].is_player, 1);
    // Off clears it; a deathmatch or remote game only skips drawing.
    in.local_single = false;
    ghost_frame(st, in, out);
    // `ghost_frame` appends and `out` was not cleared, so the count staying at 1 means nothing was
    // added.
    EXPECT_EQ(out.size(), 1u);
    EXPECT_TRUE(st.track);
    in.code.reset();
    ghost_frame(st, in, out);
    EXPECT_FALSE(st.track);
    EXPECT_FALSE(st.key);
}

TEST(GhostFrame, AFileOverItsLimitGivesNoGhost) {
    zsupport::TempDir dir;
    const auto file =
        dir.write("ghosts/e1m1_any_normal.dem", run_demo("e1m1", {{5, {0, 0, 0}, 0}, {6, {9, 0, 0}, 0}}));
    zclient::ClientState cl = signed_on_client();
    GhostInputs in = local_inputs(cl, dir.path());
    in.model = [](std::string_view) -> std::optional<zframe::ModelId> { return 7; };
    GhostState st;
    std::vector<EntityInstance> out;
    ghost_frame(st, in, out);
    // This shows that the run loads at its normal size, so the empty result below can only come
    // from the padding.
    ASSERT_EQ(out.size(), 1u);
    // The same run padded past the limit (a sparse file: nothing is written) is not read at all.
    std::filesystem::resize_file(file, kGhostMaxFileBytes + 1);
    // A fresh state is needed: the first one already holds the key and track for these inputs and
    // would not search again.
    GhostState again;
    out.clear();
    ghost_frame(again, in, out);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(again.track);
}

} // namespace
} // namespace zorva::view
