// The main menu's music: started on the main menu while no game runs, stopped when a game starts.
#include "src/program/demo_play.h"
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"
#include "src/program/view_step.h"

#include "tests/support/demo_file_builder.h"
#include "zcore/platform_fs.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

TEST(MenuMusic, TheMainMenuPlaysTrackTwoUntilAGameStarts) {
    testing::GameFolder folder{768, testing::playable_files()};
    auto host = testing::make_host(folder);
    host->port = 0;
    // The loader returns nothing for every name, so no music data is ever supplied; the checks
    // rest on the playing flag, the track number and the queued events.
    host->sound = std::make_unique<zsound::SoundHandle>(
        [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; }, 48000);
    // Runs console text at once, without a frame, which is why the test calls menu_music_step
    // itself after each change.
    auto run = [&](std::string_view text) {
        zcore::cbuf_add_text(host->command_buffer, text, zcore::CmdOrigin::console);
        zui::cbuf_execute(*host);
    };
    run("menu_music 0\ntogglemenu\n");
    menu_music_step(*host);
    EXPECT_FALSE(host->menu_music_playing) << "switched off";
    run("menu_music 1\n");
    menu_music_step(*host);
    EXPECT_TRUE(host->menu_music_playing);
    EXPECT_EQ(host->cd_audio.track, 2);

    {
        // Emptying the queue here means that a stop event found later was queued by the map start.
        // The lock ends with this block, so the frames below run without it held.
        auto& q = *host->sound->queue();
        std::lock_guard lock(q.mutex);
        q.events.clear();
    }
    run("map start\n");
    for (int i = 0; i < 3; ++i) host_frame(*host, 1.0 / 72, {});
    EXPECT_FALSE(host->menu_music_playing) << "a game stops it";
    auto& q = *host->sound->queue();
    // Declared after the host, so it is released before the host and its queue are destroyed.
    std::lock_guard lock(q.mutex);
    bool stopped = false;
    // A Music event with no stream is what counts as the stop; the flag alone would not show that
    // the sound side was told.
    for (const auto& e : q.events)
        if (const auto* m = std::get_if<zsound::Music>(&e); m && !m->stream) stopped = true;
    EXPECT_TRUE(stopped);
}

// A demo played behind the main menu keeps the menu's track; without the menu's music its track plays.
TEST(MenuMusic, ADemoBehindTheMenuKeepsTheMenuTrack) {
    for (bool menu_on : {true, false}) {
        SCOPED_TRACE(menu_on ? "menu music" : "no menu music");
        testing::GameFolder folder{768, testing::playable_files()};
        auto host = testing::make_host(folder);
        host->port = 0;
        host->sound = std::make_unique<zsound::SoundHandle>(
            [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; }, 48000);
        (void)zcore::cvar_set(host->cvars, "cl_autodemo", "0");
        // Track 5 is asked for between the two demo_level calls, and it differs from the menu's
        // track 2, so the track number tells which side won.
        zsupport::DemoFileBuilder d;
        zsupport::demo_level(d, {.blocks = 3});
        d.block(zsupport::StdMsgBuilder().cdtrack(5, 1).take());
        zsupport::demo_level(d, {.blocks = 3});
        ASSERT_TRUE(zcore::write_file_mkdirs(demo_game_folder(*host) / "cd.dem", d.close().bytes()));
        auto run = [&](std::string_view text) {
            zcore::cbuf_add_text(host->command_buffer, text, zcore::CmdOrigin::console);
            zui::cbuf_execute(*host);
        };
        run(menu_on ? "menu_music 1\ntogglemenu\n" : "menu_music 0\ntogglemenu\n");
        menu_music_step(*host);
        ASSERT_EQ(host->menu_music_playing, menu_on);
        run("playdemo cd\n");
        // Checked while the demo plays: once it ends, no demo keeps the menu's music allowed.
        bool played = false, kept = true, demo_track = false;
        // Up to 4 seconds of play in steps of 0.1. One mismatch leaves kept false for good, and
        // one frame on track 5 leaves demo_track true.
        for (int i = 0; i < 40; ++i) {
            host_frame(*host, 0.1, {});
            if (!host->demo.loaded) continue;
            played = true;
            kept = kept && host->menu_music_playing == menu_on;
            demo_track = demo_track || host->cd_audio.track == 5;
        }
        // Without this, a demo that never loaded would pass the next check, since kept starts out
        // true.
        EXPECT_TRUE(played);
        EXPECT_TRUE(kept);
        EXPECT_EQ(demo_track, !menu_on);
    }
}

} // namespace
} // namespace zorva::program
