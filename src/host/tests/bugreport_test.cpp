// Bug-report folders and the report text: names from the clock and the map, the numbered fallbacks and
// their end, what config.cfg and the command line keep of passwords, and report.json as a JSON reader
// sees it.
#include "src/host/bugreport.h"

#include "tests/support/temp_dir.h"
#include "zcore/json.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zorva::host {
namespace {

namespace fs = std::filesystem;

// Folder name and ISO stamp come from the same moment, so the two agree for one report. Times
// before 1970 clamp to the epoch: -5 gives the stamps of 0. The other two rows sit on calendar
// edges: the last second of January, where a slip of one second would change the month, and 29
// February 2000, a leap day in a century year.
TEST(BugReportStamps, FromTheClock) {
    struct Case {
        int64_t seconds;
        std::string_view folder, iso;
    } cases[] = {
        {1706745599, "20240131-235959", "2024-01-31T23:59:59Z"},
        {0, "19700101-000000", "1970-01-01T00:00:00Z"},
        {-5, "19700101-000000", "1970-01-01T00:00:00Z"},
        {951782400, "20000229-000000", "2000-02-29T00:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto m = utc_moment(c.seconds);
        EXPECT_EQ(bugreport_folder_stamp(m), c.folder);
        EXPECT_EQ(bugreport_iso_stamp(m), c.iso);
    }
}

TEST(BugReportFolder, NumbersTakenNamesAndStopsAfter999) {
    zsupport::TempDir dir;
    const fs::path base = dir.path() / "reports";
    // The plain name is tried first, and a taken one gets _2, _3 and so on up to _999. Two reports
    // made in the same second on the same map therefore land in separate folders.
    auto first = bugreport_folder_create(base, "20240131-235959", "e1m1");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->filename(), "20240131-235959_e1m1");
    auto second = bugreport_folder_create(base, "20240131-235959", "e1m1");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "20240131-235959_e1m1_2");
    // An empty map name becomes nomap, so the folder name never ends in a bare underscore.
    EXPECT_EQ(bugreport_folder_create(base, "s", "")->filename(), "s_nomap");
    // A server's map name never leaves the base folder.
    auto odd = bugreport_folder_create(base, "s", "../../x y");
    ASSERT_TRUE(odd);
    // Seven underscores follow the s: one joins stamp and map, and six replace the dots and
    // slashes of ../../ one for one. The space becomes the last underscore.
    EXPECT_EQ(odd->filename(), "s_______x_y");
    EXPECT_EQ(odd->parent_path(), base);
    // A server's map name of any length still names a folder the system can make.
    auto longer = bugreport_folder_create(base, "s", std::string(300, 'm'));
    ASSERT_TRUE(longer) << longer.error();
    // The map part is cut from 300 to 200 characters. With a 15-character stamp, the joining
    // underscore and a suffix such as _999 the whole name stays at 220, under the 255 that common
    // file systems allow.
    EXPECT_EQ(longer->filename(), "s_" + std::string(200, 'm'));

    // With the plain name and _2 made above, this takes everything up to _998 and leaves _999 as
    // the one free name.
    for (int n = 3; n <= 998; ++n) fs::create_directory(base / ("20240131-235959_e1m1_" + std::to_string(n)));
    auto last = bugreport_folder_create(base, "20240131-235959", "e1m1");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->filename(), "20240131-235959_e1m1_999");
    // Something is put inside the last folder so that the failing call can be shown to leave an
    // existing report's content alone.
    fs::create_directory(base / "20240131-235959_e1m1_999" / "old");
    auto none = bugreport_folder_create(base, "20240131-235959", "e1m1");
    ASSERT_FALSE(none);
    // When the numbers run out, the error names the last folder tried.
    EXPECT_NE(none.error().find("20240131-235959_e1m1_999: "), std::string::npos) << none.error();
    EXPECT_TRUE(fs::exists(base / "20240131-235959_e1m1_999" / "old"));
}

// A name counts as secret when it contains "password" in any letter case, so rcon_password and
// sv_PassWord both match. Config lines that set such a name are dropped whole. On the command line
// the option stays and only the argument after it becomes (hidden), which keeps the number and
// order of the arguments.
TEST(BugReportConfig, LeavesPasswordsOut) {
    EXPECT_EQ(
        bugreport_config_text({"unbindall", "bind x \"+jump\""}, {"fov \"90\"", "rcon_password \"hunter2\"",
                                                                  "sv_PassWord \"x\"", "name \"me\""}),
        "// config at the time of the bug report\nunbindall\nbind x \"+jump\"\nfov \"90\"\nname \"me\"\n");
    EXPECT_EQ(
        bugreport_cmdline({"-game", "x", "+rcon_password", "secret", "-Password", "p2", "+map", "e1m1"}),
        (std::vector<std::string>{"-game", "x", "+rcon_password", "(hidden)", "-Password", "(hidden)", "+map",
                                  "e1m1"}));
}

const zcore::JsonValue* member(const zcore::JsonValue& v, std::string_view key) {
    return zcore::json_object_get(v, key);
}

// The report is checked twice: as raw text, for number formats and escapes that a parser would
// smooth over, and then through the JSON parser, for key order and decoded values.
TEST(BugReportText, ThirtyEightEntriesAJsonReaderAccepts) {
    BugReportState s;
    s.map = "e1m1";
    s.game = "KX1";
    s.game_dirs = {"KX1"};
    s.origin = {544, -12.5f, 24};
    s.view_height = 22;
    s.fog = {0.05f, 0.3f, 0.25f, 0.2f};
    s.fog_time = 12.5;
    s.server_time = 3.25;
    s.skill = 1;
    s.stats = {100, 50, 1, 25, 25, 0, 0, 0};
    s.monsters = {3, 10};
    // 40 lines here and one below make 41, of which the report keeps the newest 30. The first kept
    // is therefore number 11, counted from 0. The blank and tab at the end of each line are there
    // to be trimmed.
    for (int i = 0; i < 40; ++i) s.console_lines.push_back("line " + std::to_string(i) + " \t");
    // The byte 0xFF cannot occur in UTF-8, so it has to be replaced by U+FFFD (EF BF BD) for the
    // text to stay valid JSON.
    s.console_lines.push_back(std::string("bad \xff byte"));
    s.key_cvars = {{"fov", "90"}, {"hud_layout", "a\"b"}};
    const std::string text = bugreport_write(s, "a \"q\" \\ \t\n\x01 end", "2024-01-31T23:59:59Z",
                                             {std::string("save.sav"), true, true, false});
    ASSERT_TRUE(text.ends_with("\n}\n"));
    EXPECT_NE(text.find("  \"text\": \"a \\\"q\\\" \\\\ \\t\\n\\u0001 end\",\n"), std::string::npos) << text;
    // The view position is the origin raised by the view height: 24 + 22 = 46.
    EXPECT_NE(text.find("  \"viewpos\": [544.000, -12.500, 46.000],\n"), std::string::npos);
    // The command takes the origin itself, so z is 24.00 here and not the 46 of the view position.
    // Three zeros for the angles follow.
    EXPECT_NE(text.find("  \"setpos_command\": \"setpos 544.00 -12.50 24.00 0.00 0.00 0.00\",\n"),
              std::string::npos);
    EXPECT_NE(text.find("  \"server_time\": 3.250,\n"), std::string::npos);
    EXPECT_NE(text.find("  \"skill\": 1,\n"), std::string::npos);
    EXPECT_NE(text.find("\"fog\": \"Fog { density: 0.05, color: [0.3, 0.25, 0.2], time: 12.5 }\""),
              std::string::npos);
    EXPECT_NE(text.find("\"monsters\": [3, 10]"), std::string::npos);

    auto json = zcore::json_parse(text);
    ASSERT_TRUE(json) << text;
    const auto* pairs = std::get_if<zcore::JsonPairs>(&json->v);
    ASSERT_NE(pairs, nullptr);
    const char* keys[] = {"text",       "timestamp_utc",
                          "version",    "map",
                          "level_name", "game",
                          "gamedirs",   "cmdline",
                          "viewpos",    "origin",
                          "viewangles", "velocity",
                          "viewheight", "setpos_command",
                          "on_ground",  "in_water",
                          "paused",     "intermission",
                          "level_time", "server_time",
                          "skill",      "deathmatch",
                          "coop",       "maxclients",
                          "custom",     "demo_playback",
                          "stats",      "visible_entities",
                          "fog",        "sky",
                          "resolution", "gpu",
                          "headless",   "os",
                          "arch",       "recent_console",
                          "key_cvars",  "files"};
    // The size must match before the loop below, which indexes both lists with the same counter.
    ASSERT_EQ(pairs->size(), std::size(keys));
    for (std::size_t i = 0; i < pairs->size(); ++i) EXPECT_EQ((*pairs)[i].first, keys[i]);

    const auto* console = std::get_if<zcore::JsonArray>(&member(*json, "recent_console")->v);
    ASSERT_EQ(console->size(), 30u);
    EXPECT_EQ(*console->front().as_string(), "line 11");
    EXPECT_EQ(*console->back().as_string(), "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(*member(*member(*json, "key_cvars"), "hud_layout")->as_string(), "a\"b");
    const auto* files = member(*json, "files");
    EXPECT_EQ(*member(*files, "save")->as_string(), "save.sav");
    // A file that was not made keeps its key with a null value, so a reader finds the same four
    // keys in each report.
    EXPECT_EQ(member(*files, "demo")->kind(), zcore::JsonKind::null);
    EXPECT_EQ(*member(*files, "screenshot")->as_string(), "screenshot.png");

    // No game: an empty map, no server time, nothing but config.cfg; tiny fog numbers take an exponent.
    BugReportState idle;
    idle.fog = {0.00001f, 0, 1, 0};
    const std::string bare = bugreport_write(idle, "x", "t", {std::nullopt, false, false, false});
    EXPECT_NE(bare.find("  \"map\": \"\",\n"), std::string::npos);
    EXPECT_NE(bare.find("  \"server_time\": 0.000,\n"), std::string::npos);
    EXPECT_NE(bare.find("  \"recent_console\": [],\n"), std::string::npos);
    EXPECT_NE(bare.find("  \"key_cvars\": {},\n"), std::string::npos);
    // 0.00001 is written with an exponent, while 0.05 above stays plain. Whole numbers keep a
    // decimal, as in 1.0.
    EXPECT_NE(bare.find("Fog { density: 1.0e-05, color: [0.0, 1.0, 0.0], time: 0.0 }"), std::string::npos)
        << bare;
    EXPECT_NE(bare.find("  \"files\": {\"save\": null, \"config\": null, \"screenshot\": null, "
                        "\"demo\": null}\n}\n"),
              std::string::npos);
    EXPECT_TRUE(zcore::json_parse(bare));
}

} // namespace
} // namespace zorva::host
