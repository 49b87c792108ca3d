#include "src/program/mods_commands.h"
#include "src/program/tests/fixtures.h"

#include "src/menu/text_fields.h"

#include "zcore/path.h"
#include "zinput/keys.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

namespace zorva::program {
namespace {

namespace fs = std::filesystem;
using testing::ConsoleRun;
using testing::GameFolder;
using testing::make_host;

void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

TEST(ModsPage, OpensOnTheInstalledModsAndTheKeysReachIt) {
    GameFolder folder;
    write(folder.base.path() / "castle" / "maps" / "c1.bsp", "not a map");
    ConsoleRun run{make_host(folder)};
    Host& h = *run.host;
    run.lines(""); // the start screen's main menu opens in the second frame
    run.lines("menu_mods\n");
    ASSERT_EQ(h.menu.page, menu::kPageMods);
    const auto& m = h.menu.mods;
    ASSERT_EQ(m.mods.size(), 2u);
    EXPECT_EQ(m.mods[m.mods_view.filtered[0]].name, "kx1");
    EXPECT_EQ(m.mods_view.cursor, 1u); // the running game's row, below the archive row

    // Printable keys filter, and so do typed characters, Shift kept (a window's key then comes as its
    // character alone, once: menu_typed_text_test); Escape clears the filter, then goes back to the main
    // menu.
    EXPECT_TRUE(menu_wants_text(h));
    menu_key(h, 'c');
    EXPECT_EQ(m.mods_view.filter, "c");
    menu_char(h, 'A');
    EXPECT_EQ(m.mods_view.filter, "cA");
    menu_key(h, zinput::K_ESCAPE);
    EXPECT_TRUE(m.mods_view.filter.empty());
    menu_key(h, zinput::K_ESCAPE);
    EXPECT_EQ(h.menu.page, menu::kPageMain);

    // A mod named on the command opens on its maps.
    run.lines("menu_mods CASTLE\n");
    EXPECT_EQ(h.menu.page, menu::kPageLevels);
    EXPECT_EQ(m.mods[m.selected_mod].name, "castle");
    run.lines("menu_levels\n");
    EXPECT_EQ(m.mods[m.selected_mod].name, "kx1");
}

// A gamepad player types a page's filter with the on-screen keyboard: the Y button opens it, its keys
// type into the filter of the page's own list, which is filtered again, and B closes it, after which the
// keys reach the page again.
TEST(ModsPage, TheOnScreenKeyboardTypesIntoThePagesFilter) {
    GameFolder folder;
    write(folder.base.path() / "castle" / "maps" / "c1.bsp", "not a map");
    ConsoleRun run{make_host(folder)};
    Host& h = *run.host;
    run.lines("");
    struct Case {
        const char* command;
        menu::MenuPage page;
        vaultrix::ModMenuListView vaultrix::ModMenuState::*view;
    };
    const Case cases[] = {{"menu_mods\n", menu::kPageMods, &vaultrix::ModMenuState::mods_view},
                          {"menu_levels\n", menu::kPageLevels, &vaultrix::ModMenuState::maps_view},
                          {nullptr, menu::kPageArchive, &vaultrix::ModMenuState::archive_view}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.page));
        if (c.command)
            run.lines(c.command);
        else
            h.menu.page = c.page; // the archive page without fetching its index
        ASSERT_EQ(h.menu.page, c.page);
        const auto& view = h.menu.mods.*c.view;
        menu_key(h, menu::keys::YBUTTON);
        ASSERT_TRUE(menu::osk_is_open(h.menu));
        // Row 3 ("zxcvbnm-_:"), column 2: the c key.
        for (int32_t k : {menu::keys::DOWNARROW, menu::keys::DOWNARROW, menu::keys::DOWNARROW,
                          menu::keys::RIGHTARROW, menu::keys::RIGHTARROW, menu::keys::ABUTTON})
            menu_key(h, k);
        EXPECT_EQ(view.filter, "c");
        if (c.page == menu::kPageMods) {
            ASSERT_EQ(view.filtered.size(), 1u) << "filtered again";
            EXPECT_EQ(h.menu.mods.mods[view.filtered[0]].name, "castle");
        }
        menu_key(h, menu::keys::XBUTTON);
        EXPECT_EQ(view.filter, "");
        menu_key(h, menu::keys::BBUTTON);
        EXPECT_FALSE(menu::osk_is_open(h.menu));
        EXPECT_EQ(h.menu.page, c.page) << "closing the keyboard stays on the page";
        menu_key(h, 'x');
        EXPECT_EQ(view.filter, "x") << "the page takes the keys again";
        menu_key(h, zinput::K_ESCAPE);
    }
}

TEST(ModsPage, StatisticsTimesOrderTheRecentList) {
    GameFolder folder;
    write(folder.base.path() / "older" / "maps" / "a.bsp", "x");
    write(folder.base.path() / "newer" / "maps" / "a.bsp", "x");
    ConsoleRun run{make_host(folder)};
    const fs::path user = folder.user_game().parent_path();
    write(user / "older" / "vem_stats.json", "{}");
    write(user / "newer" / "vem_stats.json", "{}");
    const auto now = fs::last_write_time(user / "older" / "vem_stats.json");
    fs::last_write_time(user / "older" / "vem_stats.json", now - std::chrono::hours(2));
    run.lines("_mods\n");
    const auto& m = run.host->menu.mods;
    ASSERT_EQ(m.mods_view.filtered.size(), 3u);
    EXPECT_EQ(m.mods[m.mods_view.filtered[0]].name, "newer");
    EXPECT_EQ(m.mods[m.mods_view.filtered[1]].name, "older");
    EXPECT_EQ(m.mods[m.mods_view.filtered[2]].name, "kx1");
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

TEST(GameCommand, TheNewCommandLineKeepsOptionsAndDropsStartUpCommands) {
    using Args = std::vector<std::string>;
    struct Case {
        Args old_args, mod_args;
        std::optional<std::string_view> map;
        Args want;
    };
    const Case cases[] = {
        // -game bar goes with its value, +map e1m1 and +skill -1 with theirs; -width ends the dropping.
        {{"-game", "bar", "+map", "e1m1", "-width", "800", "+skill", "-1"},
         {"-game", "foo"},
         {},
         {"-width", "800", "-game", "foo"}},
        {{"-VESKO", "-GAME"},
         {"-vorpalix", "-game", "foo"},
         "m2",
         {"-vorpalix", "-game", "foo", "+map", "m2"}},
        // Values after a start-up command stay dropped until an option; a lone '-' is a value.
        {{"+exec", "a.cfg", "-", "2", "-nosound", "x"}, {}, {}, {"-nosound", "x"}},
        {{"-1e5", "-inf", "-NaN", "-.5", "-e5"}, {}, {}, {"-1e5", "-inf", "-NaN", "-.5", "-e5"}},
        {{"+map", "-1e5", "-inf", "-.5", "-e5", "v"}, {}, {}, {"-e5", "v"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game_restart_args(c.old_args, c.mod_args, c.map), c.want)
            << ::testing::PrintToString(c.old_args);
}

// A level of another mod is started at the skill the player chose, and as the customized game or not:
// neither is archived, so both go on the new command line before the map.
TEST(GameCommand, ALevelInAnotherModKeepsTheChosenSkill) {
    zcore::CvarRegistry reg;
    zcore::cvar_register(reg, "skill", "1", 0);
    zcore::cvar_register(reg, "custom_enable", "0", zcore::CVAR_ARCHIVE);
    zcore::cvar_set(reg, "skill", "3");
    zcore::cvar_set(reg, "custom_enable", "1");
    const std::vector<std::string> level = game_level_settings(reg);
    EXPECT_EQ(level, (std::vector<std::string>{"+skill", "3", "+custom_enable", "1"}));
    const std::vector<std::string> old_args{"-width", "800", "+skill", "0", "+map", "e1m1"};
    const std::vector<std::string> mod_args{"-game", "foo"};
    EXPECT_EQ(game_restart_args(old_args, mod_args, "m2", level),
              (std::vector<std::string>{"-width", "800", "-game", "foo", "+skill", "3", "+custom_enable", "1",
                                        "+map", "m2"}));
}

TEST(GameCommand, UsageTheRunningGameAndAFolderNotInstalled) {
    GameFolder folder{768, testing::playable_files()};
    ConsoleRun run{make_host(folder)};
    EXPECT_EQ(run.lines("game\n"), "\"game\" is \"kx1\"\ngame <dir> [map] : switch to another mod\n");
    EXPECT_EQ(run.lines("game KX1\n"), "");
    EXPECT_EQ(run.lines("game nosuch\n"),
              fmt::format("game: no game dir \"nosuch\" in {}\n", zcore::path_text(folder.base.path())));
    EXPECT_FALSE(run.host->quit_requested);
    // The running game with a map starts it as a single-player level.
    run.lines("game kx1 start\n");
    for (int i = 0; i < 20 && run.host->client.state.map_name != "start"; ++i) run.lines("");
    EXPECT_EQ(run.host->client.state.map_name, "start");
    EXPECT_EQ(run.cvar("deathmatch"), "0");
    EXPECT_FALSE(run.host->quit_requested);
}

} // namespace
} // namespace zorva::program
