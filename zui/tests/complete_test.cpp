#include "zui/complete.h"

#include "tests/support/temp_dir.h"
#include "tests/support/zui/console_fakes.h"
#include "zcore/fs.h"
#include "zui/edit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zui::key;
using zsupport::ConsoleRig;

TEST(CompletionMatch, Scores) {
    struct Case {
        const char* candidate;
        const char* typed;
        std::optional<int32_t> score;
    } cases[] = {
        {"map", "map", 2000},
        {"MAP", "map", 2000},
        {"maps", "map", 1197},
        {"map_reload", "ma", 1176},
        {"r_lightmap", "map", 600 - 10 - 4 * 7}, // inside a word
        {"r_map_x", "map", 850 - 7 - 4 * 2},     // right after '_'
        {"bitmaps", "map", 600 - 7 - 4 * 3},
        {"echo", "ecoh", std::nullopt},
        {"sv_gravity", "svg", 250 - 10 + 35 + 25 + 35 - 3}, // s at 0, v follows, g after '_' one byte on
        {"cl_forwardspeed", "cfs", 250 - 15 + 35 + 35 - 3 * 2 - 3 * 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zui::completion_match(c.candidate, c.typed), c.score) << c.candidate;
}

struct CompleteTest : ::testing::Test {
    CompleteTest() {
        zcore::cvar_register(rig.cvars, "con_modern", "1", 0);
        zcore::cvar_register(rig.cvars, "sensitivity", "5", 0);
        zcore::cvar_register(rig.cvars, "sv_gravity", "800", 0);
        rig.server.commands = {"map", "changelevel", "god"};
    }
    zui::Console& con() { return rig.host->console; }
    void type(std::string_view text) {
        for (char c : text) zui::console_char_input(con(), static_cast<unsigned char>(c));
    }
    void key(zui::KeyNum k) { zui::console_key(*rig.host, k); }
    ConsoleRig rig;
};

TEST_F(CompleteTest, CommandWordCandidates) {
    zui::completion_sources_refresh(*rig.host);
    type("map");
    ASSERT_TRUE(con().completion_visible);
    EXPECT_EQ(con().completions[0].text, "map");
    EXPECT_EQ(con().completions[0].score, 2015);
    EXPECT_EQ(con().completions[0].kind, zui::CompletionKind::command);
    EXPECT_EQ(con().completions[0].description, "load a level (map <bsp>)");
    EXPECT_LE(con().completions.size(), 12u);
    for (std::size_t i = 1; i < con().completions.size(); ++i)
        EXPECT_LE(con().completions[i].score, con().completions[i - 1].score);
}

TEST_F(CompleteTest, AliasesAndCvarsAreRanked) {
    rig.run("alias sens_low \"  sensitivity 2 \"\n");
    zui::completion_sources_refresh(*rig.host);
    type("sens");
    ASSERT_GE(con().completions.size(), 2u);
    EXPECT_EQ(con().completions[0].text, "sens_low");
    EXPECT_EQ(con().completions[0].kind, zui::CompletionKind::alias);
    EXPECT_EQ(con().completions[0].description, "sensitivity 2");
    EXPECT_EQ(con().completions[1].text, "sensitivity");
    EXPECT_EQ(con().completions[1].description, "= \"5\"");
    zcore::cvar_set(rig.cvars, "sensitivity", "7");
    zui::completion_sources_refresh(*rig.host);
    zui::completion_refresh(con());
    EXPECT_EQ(con().completions[1].description, "= \"7\" (default \"5\")");
}

TEST_F(CompleteTest, CvarValueCandidates) {
    zcore::cvar_set(rig.cvars, "sensitivity", "7");
    zui::completion_sources_refresh(*rig.host);
    type("Sensitivity ");
    ASSERT_EQ(con().completions.size(), 2u);
    EXPECT_EQ(con().completions[0].text, "7");
    EXPECT_EQ(con().completions[0].description, "current value");
    EXPECT_EQ(con().completions[1].text, "5");
    EXPECT_EQ(con().completions[1].description, "default value");
    EXPECT_EQ(con().completion_start, 12u);
}

// A value may have been set by a server or a mod. Tab writes it so that the line, run, sets exactly that
// value and runs nothing else: quoted when it holds a blank, a separator, a shell or comment start or a
// tokenizer character, and with no double quote or line break that could end the quotes or the line.
TEST_F(CompleteTest, ValuesWrittenByTabRunAsThatOneValue) {
    struct Case {
        std::string value;
        std::string written; // after "sensitivity "
        std::string stored;  // what running the line sets
    } cases[] = {
        {"7", "7", "7"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
        {"0; quit", "\"0; quit\"", "0; quit"},
        {"1;quit", "\"1;quit\"", "1;quit"},
        {"1 | sh -c evil", "\"1 | sh -c evil\"", "1 | sh -c evil"},
        {"!rm -rf x", "\"!rm -rf x\"", "!rm -rf x"},
        {"2\"; quit; echo \"", "\"2; quit; echo \"", "2; quit; echo "},
        {"\"", "\"\"", ""},
        {"a\nquit", "\"aquit\"", "aquit"},
        {"b\r\nquit", "\"bquit\"", "bquit"},
        {"10.0.0.1:26000", "\"10.0.0.1:26000\"", "10.0.0.1:26000"},
        {"//comment", "\"//comment\"", "//comment"},
        {"{x}", "\"{x}\"", "{x}"},
        {"", "\"\"", ""},
    };
    for (const Case& c : cases) {
        zcore::cvar_set(rig.cvars, "sensitivity", c.value);
        zui::completion_clear(con());
        con().completion_cycling = false;
        con().input_line = "sensitivity ";
        con().cursor = con().input_line.size();
        key(TAB);
        EXPECT_EQ(con().input_line, "sensitivity " + c.written) << c.value;
        key(ENTER);
        zcore::cvar_set(rig.cvars, "sensitivity", "unchanged");
        zui::cbuf_execute(*rig.host);
        EXPECT_EQ(zcore::cvar_get(rig.cvars, "sensitivity")->text, c.stored) << c.value;
        EXPECT_FALSE(rig.host->quit_requested) << c.value;
        EXPECT_TRUE(rig.shell.spawns.empty()) << c.value;
        EXPECT_EQ(rig.print_text().find("Unknown command"), std::string::npos) << c.value;
        EXPECT_TRUE(rig.host->command_buffer.empty()) << c.value;
    }
}

// File names come from packs a mod or a download brought; they are written the same way.
TEST_F(CompleteTest, FileNamesWrittenByTabStayOneArgument) {
    con().complete_maps = {"x;quit", "my map"};
    struct Case {
        const char* typed;
        const char* line;
    } cases[] = {{"map x", "map \"x;quit\" "}, {"map my", "map \"my map\" "}};
    for (const Case& c : cases) {
        zui::completion_clear(con());
        con().completion_cycling = false;
        con().input_line = c.typed;
        con().cursor = con().input_line.size();
        key(TAB);
        EXPECT_EQ(con().input_line, c.line);
    }
    key(ENTER);
    zui::cbuf_execute(*rig.host);
    EXPECT_EQ(rig.server.executed, std::vector<std::string>{"map \"my map\" "});
    EXPECT_FALSE(rig.host->quit_requested);
}

TEST_F(CompleteTest, NoListForShellLinesPipesAndSecondArguments) {
    zui::completion_sources_refresh(*rig.host);
    for (const char* line : {"!ls", "  bash ls", "sh x", "cmd | gr", "map e1 e2", "echo a; "}) {
        con().input_line = line;
        con().cursor = con().input_line.size();
        zui::completion_refresh(con());
        EXPECT_FALSE(con().completion_visible) << line;
        EXPECT_EQ(con().completion_start, 0u) << line;
    }
}

TEST_F(CompleteTest, SecondCommandAfterSemicolon) {
    zcore::cvar_register(rig.cvars, "cl_bob", "0", 0);
    zui::completion_sources_refresh(*rig.host);
    type("echo a; cl");
    ASSERT_TRUE(con().completion_visible);
    EXPECT_EQ(con().completion_start, 8u);
    EXPECT_EQ(con().completions[0].text, "clear"); // commands rank 15 above cvars
}

TEST_F(CompleteTest, MapArguments) {
    con().complete_maps = {"e1m1", "e1m10", "start", "e2m1", "dm3"};
    con().input_line = "map ";
    con().cursor = 4;
    zui::completion_refresh(con());
    ASSERT_EQ(con().completions.size(), 5u);
    EXPECT_EQ(con().completions[0].text, "dm3"); // shortest first, then by text
    EXPECT_EQ(con().completions[0].score, 497);
    EXPECT_EQ(con().completions[0].description, "bsp map");
    EXPECT_EQ(con().completions[1].text, "e1m1");
    con().input_line = "map e1";
    con().cursor = 6;
    zui::completion_refresh(con());
    ASSERT_EQ(con().completions.size(), 3u); // e2m1 matches as a subsequence
    EXPECT_EQ(con().completions[0].text, "e1m1");
    EXPECT_EQ(con().completions[1].text, "e1m10");
    EXPECT_EQ(con().completion_start, 4u);
}

TEST_F(CompleteTest, TabCyclesAndShiftTabGoesBack) {
    con().complete_demos = {"aa", "ab", "ac"};
    con().input_line = "playdemo a";
    con().cursor = con().input_line.size();
    key(TAB);
    EXPECT_EQ(con().input_line, "playdemo aa");
    key(TAB);
    EXPECT_EQ(con().input_line, "playdemo ab");
    rig.keys.held.insert(SHIFT);
    key(TAB);
    EXPECT_EQ(con().input_line, "playdemo aa");
    key(TAB);
    EXPECT_EQ(con().input_line, "playdemo ac"); // wraps to the last
    rig.keys.held.erase(SHIFT);
    key(UPARROW);
    EXPECT_EQ(con().input_line, "playdemo ab");
    key(RIGHTARROW); // at the end with the popup shown: write and close
    EXPECT_FALSE(con().completion_visible);
    EXPECT_EQ(con().input_line, "playdemo ab");
}

TEST_F(CompleteTest, SingleCandidateGetsABlankAndRepeats) {
    con().complete_scripts = {"autoexec.cfg"};
    con().input_line = "exec auto";
    con().cursor = con().input_line.size();
    key(TAB);
    EXPECT_EQ(con().input_line, "exec autoexec.cfg ");
    key(TAB);
    EXPECT_EQ(con().input_line, "exec autoexec.cfg ");
    EXPECT_EQ(con().cursor, con().input_line.size());
}

TEST_F(CompleteTest, ClassicTabListsAtMost64AndCompletesTheCommonPrefix) {
    zcore::cvar_set(rig.cvars, "con_modern", "0");
    for (int i = 0; i < 70; ++i) zcore::cvar_register(rig.cvars, "sv_Thing" + std::to_string(i), "0", 0);
    zui::console_char_input(con(), 's');
    zui::console_char_input(con(), 'v');
    zui::console_char_input(con(), '_');
    key(TAB);
    EXPECT_EQ(con().input_line, "sv_");
    zui::console_char_input(con(), 't');
    key(TAB);
    EXPECT_EQ(con().input_line, "sv_Thing");
    std::string text = rig.print_text();
    std::size_t listed = 0;
    for (std::size_t at = text.find("  sv_"); at != std::string::npos; at = text.find("  sv_", at + 1))
        ++listed;
    EXPECT_EQ(listed, 128u); // two Tabs of 64
}

TEST_F(CompleteTest, ClassicTabSingleAndCaseFolding) {
    zcore::cvar_set(rig.cvars, "con_modern", "0");
    rig.run("alias Version_check \"echo\"\n");
    for (char c : std::string("echo 1;vers")) zui::console_char_input(con(), static_cast<unsigned char>(c));
    key(TAB);
    EXPECT_EQ(con().input_line, "echo 1;version");
    auto names = zui::classic_completions(*rig.host, "GO");
    EXPECT_EQ(names, (std::vector<std::string>{"god", "goggles"}));
    for (char c : std::string(" zzz")) zui::console_char_input(con(), static_cast<unsigned char>(c));
    key(TAB);
    EXPECT_EQ(con().input_line, "echo 1;version zzz");
}

TEST_F(CompleteTest, FileSources) {
    zsupport::TempDir dir;
    dir.write("kx1/maps/e1m1.bsp", "x");
    dir.write("kx1/maps/b_shell0.bsp", "x");
    dir.write("kx1/maps/dm3.bsp", "x");
    dir.write("kx1/autoexec.cfg", "x");
    dir.write("kx1/demo1.dem", "x");
    zcore::SearchPath sp(dir.path());
    ASSERT_TRUE(zcore::fs_add_game_dir(sp, "kx1"));
    rig.host->search_path = &sp;
    dir.write("kx1/s1.sav", "x");
    dir.write("kx1/s1.zsa", "x");
    dir.write("kx1/a0.zsa", "x");
    dir.write("kx1/notes.txt", "x");
    dir.write("kx1/x.SAV", "x");
    rig.host->game_user_dir = dir / "kx1";
    rig.hooks.mods = {"hipnotic", "mymod"};
    zui::console_completion_files(*rig.host);
    EXPECT_EQ(con().complete_saves, (std::vector<std::string>{"a0", "s1"}));
    EXPECT_EQ(con().complete_maps, (std::vector<std::string>{"dm3", "e1m1"}));
    EXPECT_EQ(con().complete_scripts, (std::vector<std::string>{"autoexec.cfg"}));
    EXPECT_EQ(con().complete_demos, (std::vector<std::string>{"demo1"}));
    EXPECT_EQ(con().complete_mods, (std::vector<std::string>{"hipnotic", "mymod"}));
    EXPECT_FALSE(con().complete_commands.empty());
    rig.host->game_user_dir = dir / "missing";
    zui::console_completion_files(*rig.host);
    EXPECT_TRUE(con().complete_saves.empty());
}

} // namespace
