// The demo commands on a real host over the box room: recording, its names and the write gate, playback
// of what was recorded, the start-up loop and deleting.
#include "src/demo/file.h"
#include "src/menu/menu_demos_list.h"
#include "src/program/demo_play.h"
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/run.h"

#include "fixtures.h"
#include "tests/support/demo_file_builder.h"
#include "tests/support/std_msg_builder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <thread>
#include <tuple>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;
using testing::RecordingSink;

struct DemoHost {
    GameFolder folder{768, testing::playable_files()};
    std::unique_ptr<Host> host = make_host(folder);
    RecordingSink out;
    DemoHost() {
        host->console.error_sink = &out;
        host->port = 0;
        (void)zcore::cvar_set(host->cvars, "cl_autodemo", "0");
        zui::cbuf_execute(*host);
        out.text_.clear();
    }
    ~DemoHost() { host->console.error_sink = &zui::stderr_sink(); }
    std::string run(std::string_view text, zcore::CmdOrigin origin = zcore::CmdOrigin::console) {
        // A stopped demo is converted on a worker; its report is not the next command's answer.
        for (const auto& [path, done] : host->demo_rec.converting) done.wait();
        frame_job_results(*host);
        out.text_.clear();
        zcore::cbuf_add_text(host->command_buffer, text, origin);
        frames(1);
        return out.text_;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The test program gives its player no health: the death menu it puts up would hold the world.
            if (host->menu_page == kMenuDeathPage) host->menu_page = kMenuNoPage;
            host_frame(*host, 0.1, {});
        }
    }
    std::filesystem::path game() const { return demo_game_folder(*host); }
    std::vector<uint8_t> read(std::string_view name) const {
        auto b = zcore::read_whole_file(game() / std::string(name));
        return b ? *b : std::vector<uint8_t>{};
    }
    bool exists(std::string_view name) const { return zcore::disk_path_exists(game() / std::string(name)); }
};

std::string text(const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

TEST(DemoRecord, WhileDisconnectedTheFileHoldsTheLineAndTheJoinClosesIt) {
    DemoHost h;
    EXPECT_NE(h.run("record foo\n").find("Recording to "), std::string::npos);
    EXPECT_EQ(text(h.read("foo.dem")), "-1\n");
    const std::string joined = h.run("map start\n");
    EXPECT_NE(joined.find("Completed demo\n"), std::string::npos) << joined;
    const auto bytes = h.read("foo.dem");
    ASSERT_EQ(bytes.size(), 3u + 17u);
    EXPECT_EQ(bytes.back(), 2);
    EXPECT_EQ(h.run("stop\n"), "Not recording a demo.\n");
}

TEST(DemoRecord, NamesStayInTheGameFolder) {
    DemoHost h;
    h.run("record foo.DEM\n");
    EXPECT_TRUE(h.exists("foo.DEM.dem"));
    h.run("stop\n");
    for (std::string_view bad : {"record ../up\n", "record /tmp/zorva_demo_abs\n", "record a/../../b\n"})
        EXPECT_EQ(h.run(bad), "Relative pathnames are not allowed.\n") << bad;
    EXPECT_FALSE(zcore::disk_path_exists("/tmp/zorva_demo_abs.dem"));
    EXPECT_EQ(h.run("playdemo ../../etc/passwd\n"), "ERROR: couldn't open ../../etc/passwd.\n");
    EXPECT_EQ(h.run("playdemo intro\n"), "ERROR: couldn't open intro.dem.\n");
}

TEST(DemoRecord, TheMapFormWritesItsTrackAndRecordsFromTheSignOn) {
    DemoHost h;
    const std::string started = h.run("record m start +3\n");
    h.frames(5);
    ASSERT_NE(started.find("Recording to "), std::string::npos) << started;
    h.run("stop\n");
    const auto bytes = h.read("m.dem");
    ASSERT_GT(bytes.size(), 40u);
    EXPECT_EQ(text(bytes).substr(0, 2), "3\n");
    // Its first block is the server info of the level it joined.
    auto first = zorva::demo::demo_read_block(bytes, 2);
    ASSERT_TRUE(first);
    EXPECT_NE(std::find(first->message.begin(), first->message.end(), uint8_t{11}), first->message.end());
    h.run("disconnect\n");
    h.run("record n start abc\n");
    h.frames(3);
    h.run("stop\n");
    EXPECT_EQ(text(h.read("n.dem")).substr(0, 3), "-1\n");
}

TEST(DemoRecord, AMidGameStartPlaysBackToTheSameState) {
    DemoHost h;
    const std::string map = h.run("map start\n");
    for (int i = 0; i < 200 && h.host->client.state.signon != 4; ++i) h.frames(1);
    ASSERT_EQ(h.host->client.state.signon, 4) << map;
    h.host->client.state.stats[40] = 7;
    h.run("record mid\n");
    h.frames(5);
    const auto live = h.host->client.state;
    h.run("stop\n");
    const std::string shown = h.run("playdemo mid\n");
    EXPECT_NE(shown.find("Playing demo from mid.dem.\n"), std::string::npos) << shown;
    h.frames(40);
    const auto& cs = h.host->client.state;
    EXPECT_TRUE(h.host->demo.loaded); // paused on its last frame
    EXPECT_TRUE(h.host->demo.paused);
    EXPECT_EQ(h.host->demo.overlay_until, std::numeric_limits<double>::infinity()) << "the bar is pinned";
    EXPECT_EQ(cs.map_name, live.map_name);
    EXPECT_EQ(cs.signon, 4);
    EXPECT_EQ(cs.stats[0], live.stats[0]);
    EXPECT_EQ(cs.view_entity, live.view_entity);
    ASSERT_EQ(cs.entities.size(), live.entities.size());
    // What the entities show, which a standard and an extended stream (the recording before and after its
    // background conversion) both carry.
    auto shown_of = [](const zclient::ClientEntity& e) {
        return std::tuple(e.model, e.frame, e.colormap, e.skin, e.effects, e.msg_origins[0], e.msg_angles[0]);
    };
    for (size_t i = 1; i < cs.entities.size(); ++i)
        EXPECT_EQ(shown_of(cs.entities[i]), shown_of(live.entities[i])) << i;
    // The mid-game state carries stat 40 as a comment line.
    const std::string file = text(h.read("mid.dem"));
    EXPECT_NE(file.find("//st 40 7\n"), std::string::npos);
}

TEST(DemoRecord, TimedemoReportsItsFrames) {
    DemoHost h;
    h.run("record t start\n");
    h.frames(20);
    h.run("stop\n");
    h.run("timedemo t\n");
    std::string all;
    for (int i = 0; i < 60 && h.host->demo.loaded; ++i) {
        h.frames(1);
        all += h.out.text_;
    }
    EXPECT_FALSE(h.host->demo.loaded);
    EXPECT_NE(all.find(" frames "), std::string::npos) << all;
    EXPECT_EQ(all.find("0 frames "), std::string::npos) << all;
}

TEST(DemoRecord, OutsideTextMayNotReplaceOrDelete) {
    DemoHost h;
    h.run("record keep\n");
    h.run("stop\n");
    const auto before = h.read("keep.dem");
    EXPECT_NE(h.run("record keep\n", zcore::CmdOrigin::server).find("may not replace"), std::string::npos);
    EXPECT_EQ(h.read("keep.dem"), before);
    for (std::string_view line : {"_demo_delete keep\n", "demo_keep x\n", "demo_convert keep\n",
                                  "_demo_keep_file keep.dem\n", "_demo_rename keep other\n"})
        EXPECT_NE(h.run(line, zcore::CmdOrigin::demo).find("is not allowed from demo"), std::string::npos)
            << line;
    EXPECT_TRUE(h.exists("keep.dem"));
    // A new name is fine from outside text.
    h.run("record fresh\n", zcore::CmdOrigin::server);
    EXPECT_TRUE(h.exists("fresh.dem"));
}

TEST(DemoDelete, AnEntryLosesOnlyItsOwnFile) {
    DemoHost h;
    for (std::string_view n : {"x.dem", "x.zsd", "x.mvd", "y.zwd"})
        ASSERT_TRUE(zcore::write_file_mkdirs(h.game() / std::string(n), std::vector<uint8_t>{1}));
    h.run("_demo_delete x.mvd\n");
    EXPECT_FALSE(h.exists("x.mvd"));
    EXPECT_TRUE(h.exists("x.dem"));
    EXPECT_TRUE(h.exists("x.zsd"));
    h.run("_demo_delete x\n");
    EXPECT_FALSE(h.exists("x.dem"));
    EXPECT_FALSE(h.exists("x.zsd"));
    h.run("_demo_delete y.zwd\n");
    EXPECT_FALSE(h.exists("y.zwd"));
    // The demos page names the .zsd original of a converted demo: both go.
    for (std::string_view n : {"z.dem", "z.zsd"})
        ASSERT_TRUE(zcore::write_file_mkdirs(h.game() / std::string(n), std::vector<uint8_t>{1}));
    h.run("_demo_delete z.zsd\n");
    EXPECT_FALSE(h.exists("z.zsd"));
    EXPECT_FALSE(h.exists("z.dem"));
}

TEST(DemoLoop, ThreeDemosPlayInTurn) {
    DemoHost h;
    h.host->demo_rec.loop = {"a", "b", "c"};
    h.host->demo_rec.loop_pos = 0;
    std::string queued;
    for (int i = 0; i < 4; ++i) {
        h.host->command_buffer = {};
        demo_startdemos_next(*h.host);
        queued += std::string(h.host->command_buffer.text());
    }
    EXPECT_EQ(queued,
              "_playdemo_loop \"a\"\n_playdemo_loop \"b\"\n_playdemo_loop \"c\"\n_playdemo_loop \"a\"\n");
    h.host->command_buffer = {};
    h.host->demo_rec.loop.clear();
    EXPECT_EQ(h.run("demos\n"), "No demos listed with startdemos\n");
    EXPECT_EQ(h.host->demo_rec.loop_pos, -1);
}

// The start-up script's loop plays when the program was started without a map, a demo or a connection.
TEST(DemoLoop, TheStartupScriptsLoopPlaysAtLaunch) {
    const auto demo = zsupport::DemoFileBuilder().block({1}).bytes();
    DemoHost h;
    ASSERT_TRUE(zcore::write_file_mkdirs(h.game() / "demo1.dem", demo));
    h.host->demo_rec.loop_pos = demo_loop_launch_position(std::vector<std::string>{"-headless", "+set", "x"});
    const std::string played = h.run("startdemos demo1 demo2 demo3\n");
    EXPECT_EQ(played.rfind("3 demo(s) in loop\nPlaying demo from demo1.dem.\n", 0), 0u) << played;
    EXPECT_GE(h.host->demo_rec.loop_pos, 1);

    const std::vector<std::vector<std::string>> instead = {
        {"+map", "start"}, {"+MAP", "start"},   {"+playdemo", "d"},    {"+timedemo", "d"}, {"+load", "s0"},
        {"+connect", "h"}, {"+zwconnect", "h"}, {"+demo_export", "d"}, {"+map start"}};
    for (const auto& args : instead) {
        DemoHost other;
        ASSERT_TRUE(zcore::write_file_mkdirs(other.game() / "demo1.dem", demo));
        other.host->demo_rec.loop_pos = demo_loop_launch_position(args);
        const std::string text = other.run("startdemos demo1\n");
        EXPECT_EQ(text.find("Playing demo"), std::string::npos) << args[0] << ": " << text;
        EXPECT_EQ(other.host->demo_rec.loop_pos, -1) << args[0];
    }
}

// A new game started over the start-up loop ends the demo that plays and the loop: the demo neither parses
// into the new game's client nor plays the next demo over it later.
TEST(DemoLoop, ANewGameEndsTheLoopAndThePlayingDemo) {
    DemoHost h;
    h.run("record a start\n");
    h.frames(20);
    h.run("disconnect\n");
    h.host->demo_rec.loop_pos = 0;
    const std::string played = h.run("startdemos a a\n");
    ASSERT_NE(played.find("Playing demo from a.dem.\n"), std::string::npos) << played;
    h.frames(3);
    ASSERT_TRUE(h.host->demo.loaded);

    std::string after = h.run("map start\n");
    for (int i = 0; i < 60; ++i) {
        h.frames(1);
        after += h.out.text_;
    }
    EXPECT_FALSE(h.host->demo.loaded);
    EXPECT_FALSE(h.host->client.state.demo_playback);
    EXPECT_EQ(h.host->demo_rec.loop_pos, -1);
    EXPECT_EQ(after.find("Playing demo"), std::string::npos) << after;
    EXPECT_EQ(h.host->client.state.signon, 4) << after;
    EXPECT_EQ(h.host->client.state.map_name, "start");
    EXPECT_TRUE(h.host->client.local_slot.has_value());
    EXPECT_EQ(h.run("demo_speed 2\n"), "Not playing a demo.\n");
}

// Names that end up in queued command text cannot add commands of their own.
TEST(DemoLoop, NamesCannotInjectCommands) {
    DemoHost h;
    h.run("set injected 0\n");
    EXPECT_EQ(h.run("record x \"start;set injected 1\"\n"), "record: refused map name\n");
    EXPECT_FALSE(h.host->demo_rec.pending);
    h.run("startdemos \"a;set injected 1\" c\n");
    EXPECT_EQ(h.host->demo_rec.loop, (std::vector<std::string>{"c"}));
    // A loop entry is queued as one quoted word.
    h.host->demo_rec.loop = {"x;set injected 1"};
    h.host->demo_rec.loop_pos = 0;
    h.host->command_buffer = {};
    demo_startdemos_next(*h.host);
    h.frames(1);
    EXPECT_EQ(zcore::cvar_get(h.host->cvars, "injected")->text, "0");
}

TEST(DemoPlay, RecordDuringPlaybackIsRefused) {
    DemoHost h;
    ASSERT_TRUE(zcore::write_file_mkdirs(h.game() / "p.dem", zsupport::DemoFileBuilder().block({1}).bytes()));
    h.run("playdemo p\n");
    ASSERT_TRUE(h.host->demo.loaded);
    EXPECT_EQ(h.run("record q\n"), "Can't record during demo playback\n");
    EXPECT_EQ(h.run("demo_speed 100\n"), "");
    EXPECT_EQ(h.host->demo.speed, 8);
    EXPECT_NE(h.run("demo_speed abc\n").find("now 8"), std::string::npos);
    EXPECT_EQ(h.run("demo_seek 1::2\n"),
              "demo_seek <time> : jump to a time in the playing demo (90, 1:30, +10, -10)\n");
    EXPECT_EQ(h.run("demo_pov 2\n").substr(0, 37), "demo_pov: POV switching requires an .");
}

// The Pause key is bound to `pause`: while a demo plays it pauses the demo and asks nothing of a game.
TEST(DemoPlay, PauseTogglesTheDemo) {
    DemoHost h;
    h.run("record p start\n");
    h.frames(20);
    h.run("disconnect\n");
    h.run("playdemo p\n");
    ASSERT_TRUE(h.host->demo.loaded);
    ASSERT_FALSE(h.host->demo.paused);
    EXPECT_EQ(h.run("pause\n"), "");
    EXPECT_TRUE(h.host->demo.paused);
    h.run("pause\n");
    EXPECT_FALSE(h.host->demo.paused);
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// Three levels of 60 s of the box room, one block a second.
std::vector<uint8_t> three_levels() {
    zsupport::DemoFileBuilder d;
    for (int lvl = 0; lvl < 3; ++lvl) zsupport::demo_level(d, {});
    return d.close().bytes();
}

TEST(DemoSeek, ASeekLandsInTheRightLevelAndWaitsForTheIndex) {
    DemoHost h;
    ASSERT_TRUE(zcore::write_file_mkdirs(h.game() / "three.dem", three_levels()));
    h.run("playdemo three\n");
    ASSERT_TRUE(h.host->demo.loaded);
    // Asked for before the index (built on a worker thread) is in: remembered, and a later request
    // replaces it. A worker that was quicker than the two requests makes them seek at once.
    demo_seek_absolute(*h.host, 10);
    demo_seek_absolute(*h.host, 90);
    if (h.host->demo.seek_pending) {
        EXPECT_EQ(h.host->demo.seek_target, 90);
    }
    for (int i = 0; i < 200 && h.host->demo.seek_pending; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        h.frames(1);
    }
    ASSERT_FALSE(h.host->demo.seek_pending);
    const auto& cs = h.host->client.state;
    EXPECT_EQ(h.host->client.receive.events.demo_level, std::optional<uint32_t>(1));
    EXPECT_NEAR(cs.mtime[0], 130, 1.0);
    ASSERT_TRUE(demo_position(*h.host));
    EXPECT_NEAR(*demo_position(*h.host), 90, 1.0);
    // Back inside the level, then into the first one; out of range clamps.
    demo_seek_absolute(*h.host, 70);
    EXPECT_EQ(h.host->client.receive.events.demo_level, std::optional<uint32_t>(1));
    EXPECT_NEAR(cs.mtime[0], 110, 1.0);
    demo_seek_absolute(*h.host, 5);
    EXPECT_EQ(h.host->client.receive.events.demo_level, std::optional<uint32_t>(0));
    EXPECT_NEAR(cs.mtime[0], 105, 1.0);
    demo_seek_absolute(*h.host, -20);
    EXPECT_NEAR(*demo_position(*h.host), 0, 1.0);
    demo_seek_absolute(*h.host, 1e9);
    EXPECT_NEAR(*demo_position(*h.host), 180, 1.0);
    h.run("demo_seek -1:00\n");
    EXPECT_NEAR(*demo_position(*h.host), 120, 1.5);
    h.run("demo_mark_in\n");
    ASSERT_TRUE(h.host->demo.mark_in);
    EXPECT_NEAR(*h.host->demo.mark_in, 120, 1.5);
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

size_t autodemos(const DemoHost& h) {
    return demo_folder_files(h.game() / "autodemos").size();
}

TEST(Autodemo, AShortLevelLeavesNoneALongerOneIsKeptOnRequest) {
    DemoHost h;
    (void)zcore::cvar_set(h.host->cvars, "cl_autodemo", "1");
    h.run("map start\n");
    h.frames(5);
    EXPECT_EQ(autodemos(h), 1u);
    h.run("disconnect\n");
    EXPECT_EQ(autodemos(h), 0u) << "a level of under 2 s";
    h.run("map start\n");
    h.frames(40);
    EXPECT_EQ(h.run("demo_keep best\n"), "This level's demo will be kept when it ends.\n");
    const std::string ended = h.run("disconnect\n");
    EXPECT_NE(ended.find("Kept demo best.dem\n"), std::string::npos) << ended;
    EXPECT_TRUE(h.exists("best.dem"));
    EXPECT_EQ(autodemos(h), 0u);
    EXPECT_EQ(h.run("demo_keep\n"), "No auto-demo to keep.\n");
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

TEST(DemoRecord, ToggledRecordingsOfOneSecondTakeTheNextCounter) {
    DemoHost h;
    EXPECT_EQ(h.run("record_toggle\n"), "Can't record - try again when connected\n");
    h.run("map start\n");
    for (int i = 0; i < 200 && h.host->client.state.signon < 2; ++i) h.frames(1);
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        const std::string started = h.run("record_toggle\n");
        ASSERT_NE(started.find("Recording to "), std::string::npos) << started;
        const size_t slash = started.find_last_of("/\\");
        names.push_back(started.substr(slash + 1, started.size() - slash - 3));
        EXPECT_NE(h.run("record_toggle\n").find("Completed demo\n"), std::string::npos);
    }
    // start_YYYYMMDD-hhmmss.dem, and within the same second start_YYYYMMDD-hhmmss_2.dem.
    ASSERT_EQ(names[0].size(), std::string("start_20240131-235959.dem").size()) << names[0];
    EXPECT_TRUE(names[0].starts_with("start_")) << names[0];
    if (names[1].size() != names[0].size()) {
        EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 4) + "_2.dem");
    }
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

TEST(Timedemo, TheReportCountsFromTheSecondFrame) {
    DemoHost h;
    h.host->timedemo.running = true;
    h.host->timedemo.frames = 101;
    h.host->timedemo.start = std::chrono::steady_clock::now();
    h.out.text_.clear();
    timedemo_report(*h.host);
    EXPECT_TRUE(h.out.text_.starts_with("100 frames ")) << h.out.text_;
    EXPECT_FALSE(h.host->timedemo.start);
    h.out.text_.clear();
    timedemo_report(*h.host); // nothing without a start
    EXPECT_EQ(h.out.text_, "");
}

// A timedemo measures how fast frames come: the loop aims at no rate while it runs, whatever
// host_maxfps says, and at host_maxfps again once it ends.
TEST(Timedemo, TheLoopDoesNotWaitWhileItRuns) {
    DemoHost h;
    (void)zcore::cvar_set(h.host->cvars, "host_maxfps", "60");
    EXPECT_EQ(target_rate(*h.host), 60.0f);
    h.host->timedemo.running = true;
    EXPECT_EQ(target_rate(*h.host), 0.0f);
    h.host->timedemo = Timedemo{};
    EXPECT_EQ(target_rate(*h.host), 60.0f);
}

// The demos page as a player reaches it: `menu_demos` lists the recorded demo, the scan worker fills in
// its map and length, and the page's Delete asks first and then removes it from the folder and the list.
TEST(DemosPage, TheListTheScanAndADeleteFromThePage) {
    DemoHost h;
    h.run("map start\n");
    for (int i = 0; i < 200 && h.host->client.state.signon != 4; ++i) h.frames(1);
    h.run("record d1\n");
    h.frames(30);
    h.run("stop\n");
    h.run("disconnect\n");
    h.run("menu_demos\n");
    ASSERT_EQ(h.host->menu_page, menu::kPageDemos);
    const auto& page = h.host->menu.demos;
    ASSERT_EQ(page.entries[0].size(), 1u);
    EXPECT_EQ(page.entries[0][0].stem, "d1");
    for (int i = 0; i < 500 && !page.entries[0][0].length; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.frames(1);
    }
    ASSERT_TRUE(page.entries[0][0].length) << "the scan reports";
    EXPECT_GT(*page.entries[0][0].length, 0);
    EXPECT_EQ(page.entries[0][0].map, "start");
    h.run("menu_keys DEL\n");
    ASSERT_TRUE(std::holds_alternative<menu::Confirm>(h.host->menu.popup));
    h.run("menu_keys y\n");
    h.frames(1);
    EXPECT_FALSE(h.exists("d1.dem"));
    EXPECT_TRUE(page.entries[0].empty()) << "the list is built again";
}

// A new name for a demo stays one plain file name in the game folder: no separator of any system, no
// drive letter, no parent folder.
TEST(DemoRename, TheNewNameIsOnePlainFileName) {
    DemoHost h;
    const auto folder = h.game();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "old.dem") << "-1\n";
    for (std::string_view bad : {"a:b", "c:evil", "x/y", "x\\y", "..", "", " .dem "}) {
        EXPECT_EQ(h.run(fmt::format("_demo_rename old.dem \"{}\"\n", bad)), "Not a valid demo name.\n")
            << bad;
        EXPECT_TRUE(h.exists("old.dem")) << bad;
    }
    EXPECT_EQ(h.run("_demo_rename old.dem fine\n"), "Renamed demo to fine.dem\n");
    EXPECT_TRUE(h.exists("fine.dem"));
}

// Renaming on the demos page keeps the renamed demo in hand: an automatic demo kept under a name moves to
// the saved list, which becomes the page's tab with that demo selected and in view.
TEST(DemoRename, ThePageFollowsTheRenamedDemo) {
    DemoHost h;
    const auto folder = h.game();
    std::filesystem::create_directories(folder / "autodemos");
    const auto demo = zsupport::DemoFileBuilder().block({1}).bytes();
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(zcore::write_file_mkdirs(folder / fmt::format("s{:02}.dem", i), demo));
    // The oldest demo of all: kept, it sorts last among the saved ones, below the first screenful.
    const auto automatic = folder / "autodemos" / "20260101-120000_start.dem";
    ASSERT_TRUE(zcore::write_file_mkdirs(automatic, demo));
    std::filesystem::last_write_time(automatic, std::filesystem::last_write_time(folder / "s00.dem") -
                                                    std::chrono::hours(24));
    h.run("_scandemos\n");
    menu::DemosPage& page = h.host->menu.demos;
    page.tab = 1;
    page.cursor = {0, 0};
    h.run("_demo_rename autodemos/20260101-120000_start.dem zzkept\n");
    ASSERT_TRUE(h.exists("zzkept.dem"));
    EXPECT_EQ(page.tab, 0);
    const menu::DemoListEntry* selected = menu::demos_selected_entry(page);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->path.filename(), "zzkept.dem");
    EXPECT_EQ(page.cursor[0], 30u);
    EXPECT_LE(page.scroll[0], page.cursor[0]);
    EXPECT_LT(page.cursor[0], page.scroll[0] + menu::kDemosRows);
}

} // namespace
} // namespace zorva::program
