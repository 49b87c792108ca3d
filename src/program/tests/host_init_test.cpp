/*
 * Pins down what host initialisation leaves behind before any game runs. The first test reads the
 * cvar tables directly and the last calls the palette conversion alone; those between build a host
 * with make_host over a GameFolder and inspect its cvars, commands, console and command buffer.
 * Files that a test wants the host to find are written before make_host, because initialisation is
 * what reads them. Two tests go a step further, typing into the console or running frames, to show
 * that the initial state holds up in use.
 */
#include "src/program/frame.h"
#include "src/program/host_cvars.h"
#include "src/program/tests/fixtures.h"

#include "zcore/ascii.h"
#include "zui/commands.h"
#include "zui/edit.h"

#include <algorithm>
#include <string_view>

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;

// The sizes are asserted before the rows, so a short table ends the test instead of being indexed
// past its end. Checking the last row of each table catches a row dropped or inserted earlier,
// since the names after it shift.
TEST(HostCvars, TablesHoldTheirRowsInOrder) {
    auto tables = host_cvar_tables();
    ASSERT_EQ(tables[0].size(), 256u);
    ASSERT_EQ(tables[1].size(), 142u);
    ASSERT_EQ(tables[2].size(), 4u);
    struct Row {
        std::size_t table, index;
        std::string_view name, value;
        uint32_t flags;
    } rows[] = {
        {0, 0, "cl_deathaction", "0", zcore::CVAR_ARCHIVE},
        {0, 9, "host_maxfps", "250", zcore::CVAR_ARCHIVE},
        {0, 27, "cl_bobcycle", "0.6", 0},
        {0, 255, "scr_textscale", "1", 0},
        {1, 0, "gamecfg", "0", 0},
        {1, 141, "vid_minsize", "0", 0},
        {2, 3, "addon_goggles_quality", "1", zcore::CVAR_ARCHIVE},
    };
    for (const auto& r : rows) {
        const auto& row = tables[r.table][r.index];
        EXPECT_EQ(row.name, r.name);
        EXPECT_EQ(row.default_text, r.value) << r.name;
        EXPECT_EQ(row.flags, r.flags) << r.name;
    }
}

TEST(HostCvars, RegisteredWithDefaultsAndFlags) {
    GameFolder folder;
    auto host = make_host(folder);
    // Text that is not a number, such as "auto" or "ffmpeg", gives the value 0, and so does empty
    // text. Flags of 0 mean neither archived nor a rule.
    struct Case {
        std::string_view name, text;
        float value;
        uint32_t flags;
    } cases[] = {
        {"cl_movespeedkey", "2.0", 2.0f, 0},
        {"cl_anglespeedkey", "1.5", 1.5f, 0},
        {"r_particle_tracelimit", "16777216", 16777216.0f, 0},
        {"gl_farclip", "16384", 16384.0f, 0},
        {"sv_aimassist", "0", 0, zcore::CVAR_RULE},
        {"language", "auto", 0, zcore::CVAR_ARCHIVE},
        {"capture_ffmpeg", "ffmpeg", 0, zcore::CVAR_ARCHIVE},
        {"r_particledesc", "classic", 0, 0},
        {"bugreport_dir", "", 0, 0},
        {"chase_active", "0", 0, 0},
        {"scr_printspeed", "8", 8.0f, 0},
        // Shown by an option page: archived whatever its own row says.
        {"_export_name", "", 0, zcore::CVAR_ARCHIVE},
        {"_demo_rename", "", 0, zcore::CVAR_ARCHIVE},
    };
    for (const auto& c : cases) {
        const auto* cv = zcore::cvar_get(host->cvars, c.name);
        ASSERT_NE(cv, nullptr) << c.name;
        EXPECT_EQ(cv->text, c.text) << c.name;
        EXPECT_EQ(cv->value, c.value) << c.name;
        // The mask keeps just the two bits the cases speak of, so a cvar carrying some other flag
        // still passes.
        EXPECT_EQ(cv->flags & (zcore::CVAR_ARCHIVE | zcore::CVAR_RULE), c.flags) << c.name;
    }
    // Registration order: the host's rows first, bugreport_dir right after them.
    EXPECT_EQ(host->cvars.cvars[0].name, "cl_deathaction");
    // The tables hold 256 + 142 + 4 = 402 rows, which take indices 0 to 401. A row added to a
    // table moves this index as well as a size in the test above.
    EXPECT_EQ(host->cvars.cvars[402].name, "bugreport_dir");
    auto masters = zcore::cvar_get(host->cvars, "net_zwmasters")->text;
    EXPECT_EQ(std::count(masters.begin(), masters.end(), ' '), 2);
}

TEST(HostCommands, EveryNameWithItsSharedHandlers) {
    GameFolder folder;
    auto host = make_host(folder);
    const auto& table = host->commands.commands;
    EXPECT_EQ(zui::host_command_names().size(), 224u);
    // Keys in the table are lower case, so each listed name is folded before the lookup.
    for (auto name : zui::host_command_names()) EXPECT_TRUE(table.contains(zcore::ascii_lower(name))) << name;
    EXPECT_EQ(table.at("+forward").name, "+forward");
    for (auto [a, b] : {std::pair{"bash", "sh"}, {"scr_autoscale", "cfg_unbindall"}})
        EXPECT_EQ(table.at(a).handler, table.at(b).handler) << a;
    // An unequal pair backs up the equal ones: a table giving every command the same handler would
    // pass the loop above.
    EXPECT_NE(table.at("exec").handler, table.at("stuffcmds").handler);
}

TEST(HostInit, RestoresUserFilesAndQueuesTheStartupScript) {
    GameFolder folder;
    // The bare cvar name follows the assignment on purpose: a line without a value must not clear
    // what the line before it set. The upper-case spelling shows that names match in any case.
    folder.user.write("zorva-source-port/global.cfg",
                      "// kept\nBUGREPORT_DIR \"/tmp/reports one\"\nbugreport_dir\nfov 100\n");
    folder.user.write("zorva-source-port/kx1/console_history.txt", "a\na\n\nb\na\n");
    auto host = make_host(folder);
    EXPECT_EQ(zcore::cvar_get(host->cvars, "bugreport_dir")->text, "/tmp/reports one");
    // The file's a, a, blank, b, a becomes a, b, a: the blank line goes and so does the repeat
    // right after its twin, while the last a stays because b lies between.
    EXPECT_EQ(host->console.history, (std::vector<std::string>{"a", "b", "a"}));
    // The position equals the size, one past the newest entry.
    EXPECT_EQ(host->console.history_pos, 3u);
    // The script is still waiting in the buffer, so it is queued but not yet run when make_host
    // returns.
    EXPECT_EQ(host->command_buffer.text(), "exec zorva.rc\n");
    EXPECT_EQ(zcore::cvar_get(host->cvars, "scr_usekfont")->text, "0");
    EXPECT_TRUE(host->first_start_prompt);
    EXPECT_TRUE(host->console.forced);
    EXPECT_EQ(host->port, 26000);
}

// The full-screen console of a fresh start completes the arguments of the file commands at once: host
// initialisation reads the maps, scripts, demos, saves and game directories before any game ran.
TEST(HostInit, TheFirstConsoleCompletesFileArguments) {
    GameFolder folder(768, {{"maps/start.bsp", "b"}, {"autoexec.cfg", "echo x"}, {"d1.dem", "d"}});
    folder.user.write("zorva-source-port/kx1/s1.sav", "s");
    folder.base.write("mymod/maps/other.bsp", "b");
    auto host = make_host(folder);
    ASSERT_TRUE(host->console.forced);
    struct Case {
        std::u32string_view typed;
        std::string_view candidate;
    } cases[] = {{U"map ", "start"},
                 {U"exec ", "autoexec.cfg"},
                 {U"playdemo ", "d1"},
                 {U"load ", "s1"},
                 {U"game ", "mymod"}};
    for (const Case& c : cases) {
        // All cases share one console, so the line and cursor are reset together; a leftover
        // cursor would point past the emptied line.
        host->console.input_line.clear();
        host->console.cursor = 0;
        // Typing goes through the character input, one at a time, because the completions checked
        // below are expected to follow from typing alone.
        for (char32_t ch : c.typed) zui::console_char_input(host->console, ch);
        std::vector<std::string> texts;
        for (const auto& e : host->console.completions) texts.push_back(e.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.candidate), texts.end())
            << std::string(c.candidate) << " not among " << ::testing::PrintToString(texts);
    }
}

// A fresh start shows the full-screen console already down: the first frames draw it whole, with its input
// line at the foot of the screen, instead of sliding it down for a quarter of a second.
TEST(HostInit, TheConsoleStartsFullScreenAndFullyLowered) {
    GameFolder folder;
    auto host = make_host(folder);
    EXPECT_TRUE(host->console.forced);
    EXPECT_TRUE(host->console.open);
    EXPECT_EQ(host->console_shown, 1.0f);
    // Three frames of 1/8 s cover 0.375 s, longer than the slide would take, and a slide would
    // already show below 1 in the first.
    for (int i = 0; i < 3; ++i) {
        host_frame(*host, 1.0 / 8, {});
        EXPECT_EQ(host->console_shown, 1.0f) << "frame " << i;
    }
}

TEST(HostInit, HistoryKeepsTheNewestThousand) {
    GameFolder folder;
    std::string text;
    // Every line differs, so dropping repeats cannot shorten the list. Of cmd0 to cmd1499 the
    // newest thousand start at 1500 - 1000 = 500.
    for (int i = 0; i < 1500; ++i) text += "cmd" + std::to_string(i) + "\n";
    folder.user.write("zorva-source-port/kx1/console_history.txt", text);
    auto host = make_host(folder);
    ASSERT_EQ(host->console.history.size(), 1000u);
    EXPECT_EQ(host->console.history.front(), "cmd500");
    EXPECT_EQ(host->console.history_pos, 1000u);
}

TEST(HostInit, ConsoleCharactersFromThePalette) {
    std::array<uint8_t, 768> palette{};
    // Entry 5 starts at byte 5 * 3 = 15, hence the colour 15, 16, 17 below. Values stop at 250, so
    // an alpha of 255 cannot be a stray palette byte.
    for (std::size_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i % 251);
    std::vector<uint8_t> lump(16384, 0);
    lump[1] = 5;
    auto rgba = conchars_rgba(lump, palette);
    // One lump byte becomes four output bytes, so the pixel set through lump[1] sits at bytes 4 to
    // 7.
    ASSERT_EQ(rgba.size(), 16384u * 4);
    EXPECT_EQ(rgba[3], 0);                                      // index 0 is fully transparent
    EXPECT_EQ((std::array{rgba[4], rgba[5], rgba[6], rgba[7]}), // index 5 takes its colour, opaque
              (std::array<uint8_t, 4>{15, 16, 17, 255}));
}

} // namespace
} // namespace zorva::program
