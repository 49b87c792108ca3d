// `menu_newgame`: the single-player page with the new-game prompt of the plain start over it.
#include "src/menu/menu_input.h"
#include "src/program/host.h"
#include "src/program/tests/fixtures.h"

#include <gtest/gtest.h>

namespace zorva::program {
namespace {

TEST(MenuNewGame, OpensTheSinglePlayerPageWithItsNewGamePrompt) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    run.host->first_start_prompt = false;
    // The start-up frames open the main menu of their own; the command comes after them.
    run.lines("");
    run.lines("");
    run.host->menu.single_player_cursor = 3; // where the Levels row left it
    EXPECT_EQ(run.lines("menu_newgame\n"), "");
    const menu::MenuState& s = run.host->menu;
    EXPECT_EQ(s.page, menu::kPageSinglePlayer);
    EXPECT_EQ(s.single_player_cursor, 0u) << "on New game, under its prompt";
    EXPECT_TRUE(std::holds_alternative<menu::NewGameOptions>(s.popup));
    ASSERT_TRUE(s.pending_start);
    EXPECT_EQ(s.pending_start->command, menu::kPlainStart);
    EXPECT_EQ(s.pending_start->return_page, menu::kPageSinglePlayer);
    EXPECT_FALSE(s.pending_start->needs_skill);
}

} // namespace
} // namespace zorva::program
