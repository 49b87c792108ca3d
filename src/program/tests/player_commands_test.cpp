/*
 * Exercises the player console commands at two levels: the argument parsers called directly, then
 * the same rules through a host that runs command lines and returns the printed text. State
 * persists between lines of one run, so later commands see what earlier ones set.
 */
#include "src/program/player_commands.h"
#include "src/program/tests/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zorva::program {
namespace {

using testing::ConsoleRun;
using testing::GameFolder;
using testing::make_host;

TEST(PlayerCommands, PortNameAndColorTables) {
    // Valid ports run from 1 to 65534, so both neighbours are refused, as are text without digits
    // and a number too large for 32 bits.
    for (auto bad : {"0", "65535", "-5", "abc", "", "+", "99999999999"}) EXPECT_FALSE(port_arg(bad)) << bad;
    EXPECT_EQ(port_arg("+26001"), 26001);
    EXPECT_EQ(port_arg("65534"), 65534);
    struct Color {
        const char* text;
        int32_t value;
    };
    // The results match keeping the low four bits and then capping at 13: 20 becomes 4, while -1
    // becomes 15 and then 13. Fractions are cut, not rounded, and text that is no number counts as
    // 0.
    for (auto [text, value] : {Color{"20", 4}, Color{"-1", 13}, Color{"abc", 0}, Color{"13", 13},
                               Color{"14", 13}, Color{"3.9", 3}, Color{"nan", 0}, Color{"1e30", 13}})
        EXPECT_EQ(color_arg(text), value) << text;
    // Quotes and the newline are dropped, but the semicolon stays in the name.
    EXPECT_EQ(player_name_clean("Big \"Bad\"\n; quit"), "Big Bad; quit");

    GameFolder folder;
    ConsoleRun run(make_host(folder));
    std::string bad = "Bad value, must be between 1 and 65534\n";
    EXPECT_EQ(run.lines("port 0\nport 65535\nport -5\nport abc\n"), bad + bad + bad + bad);
    EXPECT_EQ(run.lines("port +26001\nport\n"), "\"port\" is \"26001\"\n");
    run.lines("name Big Bad\n");
    EXPECT_EQ(run.cvar("_cl_name"), "Big Bad");
    run.lines("name \"Big Bad\"\n");
    EXPECT_EQ(run.cvar("_cl_name"), "Big Bad");
    // A quote typed into the name never closes the command it is sent in.
    run.lines("name Big \"Bad\" Wolf\n");
    EXPECT_EQ(run.cvar("_cl_name"), "Big Bad Wolf");
    run.lines("color 20\n");
    // Both colours share one number, first times 16 plus second. A single argument fills both: 20
    // reduces to 4, and 4 * 16 + 4 is 68.
    EXPECT_EQ(run.cvar("_cl_color"), "68");
    run.lines("color -1\n");
    EXPECT_EQ(run.cvar("_cl_color"), "221");
    run.lines("color 3 abc\n");
    // The unreadable second argument counts as 0 instead of copying the first, so the value is 3 *
    // 16 + 0.
    EXPECT_EQ(run.cvar("_cl_color"), "48");
    EXPECT_EQ(run.lines("color\n"), "\"color\" is \"3 0\"\ncolor <0-13> [0-13]\n");
    EXPECT_EQ(run.lines("pause\n"), "") << "no game and no connection: nothing";
}

TEST(PlayerCommands, ServerFavReportsOnlyWhatWasSaved) {
    GameFolder folder;
    ConsoleRun run(make_host(folder));
    EXPECT_EQ(run.lines("server_fav\n"), "Favorites: (none)\nusage: server_fav <address>\n");
    EXPECT_EQ(run.lines("server_fav 1.2.3.4:26000\n"), "Added 1.2.3.4:26000 to favorites\n");
    // The command toggles: repeating an address that is already saved removes it.
    EXPECT_EQ(run.lines("server_fav 1.2.3.4:26000\n"), "Removed 1.2.3.4:26000 from favorites\n");
    // servers.txt cannot be written where a folder of that name stands: the change is not reported as made.
    auto file = host::user_dir(host::user_dir_overrides(), host::process_env()) / "servers.txt";
    std::filesystem::remove(file);
    // The inner folder keeps the directory non-empty, so a plain remove cannot clear it to make
    // room for the file.
    std::filesystem::create_directories(file / "x");
    std::string text = run.lines("server_fav 5.6.7.8:26000\n");
    EXPECT_TRUE(text.starts_with("server_fav: ")) << text;
    EXPECT_EQ(text.find("Added"), std::string::npos) << text;
}

} // namespace
} // namespace zorva::program
