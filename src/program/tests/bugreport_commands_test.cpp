// The `bugreport` command on a host in a temporary user folder with a fixed clock: the folder, its files,
// the screenshot it asks for and who may ask.
#include "src/program/bugreport_commands.h"
#include "src/program/capture.h"
#include "src/program/demo_play.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

#include "zcore/json.h"
#include "zcore/path.h"
#include "zcore/platform_fs.h"
#include "zserver/local_game.h"

#include "tests/support/zrender/render_support.h"
#include "zrender/renderer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zorva::program {
namespace {

namespace fs = std::filesystem;

// Runs the console command on a real host and then looks at what landed on disk and in the host's
// state. ReportHost pins the clock, so report folders have predictable names and a second report
// of the same map falls in the same second, which brings out the numbered suffixes. The command
// writes its files at once but leaves the picture as a request on the host, so the tests check
// that request and, in one case, pass it to screenshot_write themselves. Reports are read back
// through the JSON parser, with the parse asserted before its fields are dereferenced.
constexpr int64_t kMoment = 1706745599; // 2024-01-31 23:59:59 UTC

struct ReportHost {
    // The text in `before` runs ahead of `map start` in the same batch, so settings such as
    // maxplayers are in place when the level starts. It has no effect unless `playing` is true.
    explicit ReportHost(bool playing = false, bool autodemo = false, std::string_view before = "")
        : folder(768,
                 playing ? testing::playable_files() : std::vector<std::pair<std::string, std::string>>{}) {
        run.emplace(testing::make_host(folder));
        run->host->utc_seconds = [] { return kMoment; };
        run->host->port = 0;
        if (playing) {
            run->lines(std::string(before) +
                       (autodemo ? "cl_autodemo 1\nmap start\n" : "cl_autodemo 0\nmap start\n"));
            // The local client joins over several frames, so the level is not ready straight after
            // `map start`. The signon check is an EXPECT because gtest's ASSERT macros cannot be
            // used in a constructor; on failure the test body still runs.
            for (int i = 0; i < 5; ++i) host_frame(*run->host, 1.0 / 72, {});
            EXPECT_EQ(run->host->client.state.signon, 4);
        }
    }
    fs::path reports() const { return demo_game_folder(*run->host) / "bugreports"; }
    // A file that cannot be read comes back as an empty string, so a test that looks for the
    // absence of some text must also show that the file has content.
    std::string read(const fs::path& p) {
        auto bytes = zcore::read_whole_file(p);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    // Declared before `run`, so it is built first and destroyed last: the host goes away while its
    // folder still exists.
    testing::GameFolder folder;
    std::optional<testing::ConsoleRun> run;
};

TEST(BugreportCommand, NoWordsPrintTheUsageAndMakeNothing) {
    ReportHost h;
    // The second line does pass an argument, but one of blanks alone, which counts as no
    // description.
    for (std::string_view line : {"bugreport\n", "bugreport \"   \"\n"})
        EXPECT_EQ(
            h.run->lines(line),
            "bugreport \"description\" : save a report (json, save, config, screenshot) for developers\n");
    // Not even the parent folder may be made by a refused call.
    EXPECT_FALSE(fs::exists(h.reports()));
    EXPECT_FALSE(h.run->host->screenshot_request);
}

TEST(BugreportCommand, WithoutAGameWritesNomapAndNoSave) {
    ReportHost h;
    const fs::path first = h.reports() / "20240131-235959_nomap";
    EXPECT_EQ(h.run->lines("bugreport it  broke\n"),
              fmt::format("Bug report written to {}\n", zcore::path_text(first)));
    EXPECT_TRUE(fs::exists(first / "config.cfg"));
    EXPECT_FALSE(fs::exists(first / "save.sav"));
    auto json = zcore::json_parse(h.read(first / "report.json"));
    ASSERT_TRUE(json);
    // The command was typed with two spaces between the words; the description is joined from the
    // parsed words with one.
    EXPECT_EQ(*zcore::json_object_get(*json, "text")->as_string(), "it broke");
    EXPECT_EQ(*zcore::json_object_get(*json, "timestamp_utc")->as_string(), "2024-01-31T23:59:59Z");
    // The report keeps the map name empty; "nomap" appears in the folder name alone.
    EXPECT_EQ(*zcore::json_object_get(*json, "map")->as_string(), "");
    // A file that was not made keeps its key with a null value. The lookup is dereferenced, so
    // leaving the key out would break this line.
    EXPECT_EQ(zcore::json_object_get(*zcore::json_object_get(*json, "files"), "save")->kind(),
              zcore::JsonKind::null);
    // The screenshot goes into the folder with the next frame, the overlay hidden for it.
    ASSERT_TRUE(h.run->host->screenshot_request);
    // The request holds a bare file name and carries the report folder separately.
    EXPECT_EQ(h.run->host->screenshot_request->path, "screenshot.png");
    EXPECT_EQ(h.run->host->screenshot_request->folder, first);
    EXPECT_TRUE(h.run->host->bugreport_screenshot);

    // Same second and same map as the first report, so the name is taken and the new folder gets
    // "_2" instead of overwriting.
    h.run->lines("bugreport again\n");
    EXPECT_TRUE(fs::exists(h.reports() / "20240131-235959_nomap_2" / "report.json"));
    // A report folder elsewhere gets its screenshot too, written into that folder; blanks alone are no
    // folder setting.
    h.run->lines("bugreport_dir \"  \"\nbugreport blank\n");
    // Reaching "_3" in the default place shows that the blank setting fell back to it.
    EXPECT_TRUE(fs::exists(h.reports() / "20240131-235959_nomap_3"));
    // Earlier reports left a request behind; clearing it makes the later assertion prove that the
    // next report sets its own.
    h.run->host->screenshot_request.reset();
    zsupport::TempDir other;
    h.run->lines(fmt::format("bugreport_dir \"{}\"\nbugreport elsewhere\n", zcore::path_text(other.path())));
    // No suffix here: names are compared within the target folder, and this one starts empty.
    const fs::path there_dir = other.path() / "20240131-235959_nomap";
    auto there = zcore::json_parse(h.read(there_dir / "report.json"));
    ASSERT_TRUE(there);
    EXPECT_EQ(*zcore::json_object_get(*zcore::json_object_get(*there, "files"), "screenshot")->as_string(),
              "screenshot.png");
    ASSERT_TRUE(h.run->host->screenshot_request);
    // A 4 x 4 picture at four bytes a pixel, 64 bytes in all.
    const std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    const std::string line =
        screenshot_write(pixels, 4, 4, *h.run->host->screenshot_request, demo_game_folder(*h.run->host));
    EXPECT_EQ(line, fmt::format("Wrote {}\n", zcore::path_text(there_dir / "screenshot.png")));
    EXPECT_TRUE(fs::exists(there_dir / "screenshot.png"));
}

TEST(BugreportCommand, NamesTheGraphicsDeviceAndItsDriver) {
    ZSUPPORT_SKIP_WITHOUT_VULKAN_DEVICE();
    ReportHost h;
    auto renderer = zrender::renderer_new_headless(64, 48, zsupport::test_palette());
    ASSERT_TRUE(renderer) << renderer.error();
    h.run->host->renderer = std::move(*renderer);
    // The expected text is asked from the renderer itself, so the test does not depend on which
    // device is present.
    const std::string device = zrender::renderer_device_text(*h.run->host->renderer);
    // The CPU device names its driver too, so the text is more than the bare device name.
    EXPECT_NE(device.find(" (driver "), std::string::npos) << device;
    h.run->lines("bugreport gpu\n");
    auto json = zcore::json_parse(h.read(h.reports() / "20240131-235959_nomap" / "report.json"));
    ASSERT_TRUE(json);
    EXPECT_EQ(*zcore::json_object_get(*json, "gpu")->as_string(), device);
    h.run->host->renderer.reset();
}

TEST(BugreportCommand, InAGameSavesAndCopiesTheLastAutodemo) {
    ReportHost h(true);
    const fs::path demo = demo_game_folder(*h.run->host) / "autodemos" / "last.dem";
    fs::create_directories(demo.parent_path());
    std::ofstream(demo, std::ios::binary) << "demo bytes";
    // The planted file stands for an earlier recording. The level was started with cl_autodemo 0,
    // and the bytes compared below show that this file is the one copied.
    h.run->host->demo_rec.last_autodemo = demo;
    h.run->lines("cl_autodemo 1\nset rcon_password hunter2\nseta my_password x\nbugreport on start\n");
    const fs::path dir = h.reports() / "20240131-235959_start";
    EXPECT_TRUE(fs::exists(dir / "save.sav"));
    EXPECT_EQ(h.read(dir / "demo.dem"), "demo bytes");
    // One search covers both variables set above, since both names contain the word. It would also
    // pass on a missing file; the header check on the next line rules that out.
    EXPECT_EQ(h.read(dir / "config.cfg").find("password"), std::string::npos);
    EXPECT_TRUE(h.read(dir / "config.cfg").starts_with("// config at the time of the bug report\n"));
    auto json = zcore::json_parse(h.read(dir / "report.json"));
    ASSERT_TRUE(json);
    EXPECT_EQ(*zcore::json_object_get(*json, "map")->as_string(), "start");
    const auto* files = zcore::json_object_get(*json, "files");
    EXPECT_EQ(*zcore::json_object_get(*files, "save")->as_string(), "save.sav");
    EXPECT_EQ(*zcore::json_object_get(*files, "demo")->as_string(), "demo.dem");

    // last_autodemo still points at the planted file, yet with cl_autodemo off it is not attached.
    h.run->lines("cl_autodemo 0\nbugreport no demo\n");
    EXPECT_FALSE(fs::exists(h.reports() / "20240131-235959_start_2" / "demo.dem"));
    EXPECT_TRUE(fs::exists(h.reports() / "20240131-235959_start_2" / "save.sav"));
}

// A co-op game with room for four, played by one person here, is saved in the standard kind.
TEST(BugreportCommand, ACoopHostsSaveIsTheStandardKind) {
    ReportHost h(true, false, "maxplayers 4\ncoop 1\ndeathmatch 0\n");
    // Without this check, a host that ignored maxplayers would pass as a plain single-player save.
    ASSERT_EQ(zserver::sv_slot_count(*h.run->host->server), 4u);
    h.run->lines("bugreport coop\n");
    const fs::path dir = h.reports() / "20240131-235959_start";
    EXPECT_TRUE(fs::exists(dir / "save.sav"));
    EXPECT_FALSE(fs::exists(dir / "save.zsa"));
}

// The level's own automatic demo, still recording, is copied closed; the recording goes on.
TEST(BugreportCommand, CopiesTheRecordingAutomaticDemo) {
    ReportHost h(true, true);
    ASSERT_TRUE(h.run->host->client.receive.autodemo);
    h.run->lines("bugreport recording\n");
    const std::string demo = h.read(h.reports() / "20240131-235959_start" / "demo.dem");
    // Also guards the next line, as back() on an empty string is undefined.
    ASSERT_GT(demo.size(), 20u);
    EXPECT_EQ(demo.back(), 2); // the closing block's disconnect
    EXPECT_TRUE(h.run->host->client.receive.autodemo);
}

TEST(BugreportCommand, OnlyTheUsersTextFilesAReport) {
    ReportHost h;
    EXPECT_EQ(h.run->lines("bugreport from afar\n", zcore::CmdOrigin::server),
              "\"bugreport\" is not allowed from server\n");
    EXPECT_FALSE(fs::exists(h.reports()));
    // A dedicated server has no screenshot to give.
    h.run->host->dedicated = true;
    h.run->lines("bugreport dedicated\n");
    EXPECT_FALSE(h.run->host->screenshot_request);
    auto json = zcore::json_parse(h.read(h.reports() / "20240131-235959_nomap" / "report.json"));
    ASSERT_TRUE(json);
    EXPECT_EQ(zcore::json_object_get(*zcore::json_object_get(*json, "files"), "screenshot")->kind(),
              zcore::JsonKind::null);
}

} // namespace
} // namespace zorva::program
