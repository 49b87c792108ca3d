// The main menu's music: started on the main menu while no game runs, stopped when a game starts.
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"
#include "src/program/view_step.h"

#include "zui/exec.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

TEST(MenuMusic, TheMainMenuPlaysTrackTwoUntilAGameStarts) {
    testing::GameFolder folder{768, testing::playable_files()};
    auto host = testing::make_host(folder);
    host->port = 0;
    host->sound = std::make_unique<zsound::SoundHandle>(
        [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; }, 48000);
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
        auto& q = *host->sound->queue();
        std::lock_guard lock(q.mutex);
        q.events.clear();
    }
    run("map start\n");
    for (int i = 0; i < 3; ++i) host_frame(*host, 1.0 / 72, {});
    EXPECT_FALSE(host->menu_music_playing) << "a game stops it";
    auto& q = *host->sound->queue();
    std::lock_guard lock(q.mutex);
    bool stopped = false;
    for (const auto& e : q.events)
        if (const auto* m = std::get_if<zsound::Music>(&e); m && !m->stream) stopped = true;
    EXPECT_TRUE(stopped);
}

} // namespace
} // namespace zorva::program
