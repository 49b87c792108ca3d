// The console's ports to the local server as the program fills them: a name that is no command goes to
// the local player's slot, the server's queued lines are shown through the game's localisation table,
// and the game program's command text runs before the next command of the host's buffer.
#include "src/program/tests/split_rig.h"

#include "zcore/cmd.h"
#include "zserver/commands.h"
#include "zserver/loc.h"
#include "zserver/local_game.h"
#include "zui/exec.h"

#include <gtest/gtest.h>

#include <string>

namespace zorva::program {
namespace {

struct LocalGame : testing::PlayHost {
    LocalGame() : PlayHost(1) { set("developer", "1"); }
    void run(std::string_view text) {
        zcore::cbuf_add_text(host->command_buffer, text, zcore::CmdOrigin::console);
        zui::cbuf_execute(*host);
    }
};

TEST(ConsolePorts, ANameNoOneKnowsGoesToTheLocalPlayersSlot) {
    LocalGame g;
    g.run("frobnicate now\n");
    EXPECT_NE(g.text().find("client 0 tried to frobnicate now"), std::string::npos) << g.text();
    EXPECT_EQ(g.text().find("Unknown command"), std::string::npos) << g.text();
    // Without a player of this machine on it, the running map does not take the line.
    g.host->client.local_slot.reset();
    g.run("frobnicate again\n");
    EXPECT_NE(g.text().find("Unknown command \"frobnicate\""), std::string::npos) << g.text();
}

TEST(ConsolePorts, TheServersLinesAreShownThroughTheGamesLocalisation) {
    LocalGame g;
    zserver::LocTable table;
    table.entries["greeting"] = "Welcome to the box";
    zserver::sv_loc_replace(*g.host->server, table);
    zserver::sv_print(*g.host->server, "$greeting\n");
    zui::console_flush_queued(*g.host);
    EXPECT_NE(g.text().find("Welcome to the box\n"), std::string::npos) << g.text();
    EXPECT_EQ(g.text().find("$greeting"), std::string::npos) << g.text();
}

TEST(ConsolePorts, TheServersCommandTextRunsInTheSameRun) {
    LocalGame g;
    // A server alias run by the server queues its text in the server's own buffer; the host's next run
    // takes it to the end of its buffer before its first command, not a server frame later.
    zserver::sv_cmd_execute(*g.host->server, "alias greet \"echo queued\"\n", zcore::CmdOrigin::console);
    zserver::sv_cmd_execute(*g.host->server, "greet\n", zcore::CmdOrigin::console);
    g.run("echo typed\n");
    const std::string t = g.text();
    ASSERT_NE(t.find("queued\n"), std::string::npos) << t;
    ASSERT_NE(t.find("typed\n"), std::string::npos) << t;
    EXPECT_LT(t.find("typed\n"), t.find("queued\n")) << t;
}

} // namespace
} // namespace zorva::program
