// The commands that serve the menus: the video choices, the preset chooser and the multiplayer map list.
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/tests/fixtures.h"
#include "src/view/shader_presets.h"

#include "tests/support/map_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zorva_program/recording_menus.h"
#include "tests/support/zserver/save_rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zorva::program {
namespace {

using testing::ConsoleRun;
using testing::GameFolder;

std::string map_with(const std::vector<zsupport::MapEntityKeys>& entities) {
    auto map = zsupport::box_room_map();
    std::string text;
    for (const auto& e : entities) text += zsupport::entity_block(e);
    map.entities(text);
    auto bytes = map.build();
    return {bytes.begin(), bytes.end()};
}

TEST(MenuCommands, MenuPresetOpensTheChooserOnTheMainPage) {
    GameFolder folder;
    ConsoleRun run(testing::make_host(folder));
    std::vector<std::string> calls;
    run.host->menus = std::make_unique<testing::RecordingMenus>(calls);
    run.host->first_start_prompt = true;
    EXPECT_EQ(run.lines("menu_preset\n"), "");
    EXPECT_EQ(calls, (std::vector<std::string>{"page 54", "preset_chooser"}));
    EXPECT_FALSE(run.host->first_start_prompt);
}

TEST(MenuCommands, VidMenuTakesTheCurrentSize) {
    GameFolder folder;
    ConsoleRun run(testing::make_host(folder));
    run.lines("vid_width 800\nvid_height 600\nvid_fullscreen 7\n");
    EXPECT_EQ(run.lines("_vid_menu\n"), "");
    const auto& m = run.host->video_menu;
    EXPECT_EQ(m.current.width, 800u);
    EXPECT_EQ(m.current.height, 600u);
    EXPECT_EQ(m.fullscreen, 2);
}

// Only playable maps of the game in use: no sub-folders, no "b_" models, none without a player start,
// none that does not read; "start" first and the titles cleaned.
TEST(MenuCommands, NetmapsListsThePlayableMapsOfTheGameInUse) {
    const zsupport::MapEntityKeys start = {{"classname", "info_player_start"}};
    GameFolder folder{768,
                      {{"maps/e1m2.bsp", map_with({{{"classname", "worldspawn"}}, start})},
                       {"maps/e1m1.bsp", map_with({{{"classname", "worldspawn"},
                                                    {"message", "the\\nSlipgate \t Complex \x7f"}},
                                                   {{"classname", "info_player_deathmatch"}}})},
                       {"maps/start.bsp", map_with({{{"classname", "worldspawn"}}, start})},
                       {"maps/b_bh10.bsp", map_with({{{"classname", "worldspawn"}}, start})},
                       {"maps/sub/x.bsp", map_with({{{"classname", "worldspawn"}}, start})},
                       {"maps/nostart.bsp", map_with({{{"classname", "worldspawn"}}})},
                       {"maps/short.bsp", "BSP"},
                       {"maps/past.bsp", std::string("\x1d\0\0\0\xff\xff\0\0\x10\0\0\0", 12)}}};
    ConsoleRun run(testing::make_host(folder));
    EXPECT_EQ(run.lines("_netmaps\n"), "");
    const std::vector<zorva::mods::MapListEntry> want = {
        {"start", ""}, {"e1m1", "the Slipgate Complex"}, {"e1m2", ""}};
    EXPECT_EQ(run.host->net_maps, want);

    // A mod's list holds only its own maps, and a new list replaces the old.
    folder.base.write("mod/maps/m1.bsp", map_with({{{"classname", "worldspawn"}}, start}));
    ConsoleRun mod(testing::make_mod_host(folder, "mod"));
    mod.host->net_maps = want;
    mod.lines("_netmaps\n");
    EXPECT_EQ(mod.host->net_maps, (std::vector<zorva::mods::MapListEntry>{{"m1", ""}}));
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// The program's own menus behind the commands: the page machine takes the keys, and what a page starts
// runs as the player's own console text.
TEST(MenuCommands, TogglemenuAndMenuKeysDriveTheMenus) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    Host& h = *run.host;
    ASSERT_TRUE(h.first_start_prompt) << "a game folder with no configuration yet";
    EXPECT_EQ(run.lines("togglemenu\n"), "");
    EXPECT_EQ(h.menu.page, menu::kPageMain);
    EXPECT_EQ(h.input.key_destination, zinput::KEY_MENU);
    // The first start offers the graphics presets on the main menu, once.
    EXPECT_TRUE(std::holds_alternative<menu::GraphicsPresets>(h.menu.popup));
    EXPECT_FALSE(h.first_start_prompt);
    run.lines("menu_keys escape\n");
    EXPECT_EQ(h.menu.page, menu::kPageMain) << "Escape keeps the defaults and the page";
    run.lines("menu_keys downarrow nosuchkey downarrow\n");
    EXPECT_EQ(h.menu.main_cursor, 2u);
    run.lines("menu_keys escape\n");
    EXPECT_EQ(h.menu.page, menu::kPageClosed);
    run.lines("togglemenu\n");
    EXPECT_EQ(h.menu.main_cursor, 2u) << "reopened where it was";
    run.lines("menu_keys escape\n");

    // New game from the single-player page: the start's text runs, and the menu is closed.
    run.lines("deathmatch 1\ncoop 1\ntogglemenu\nmenu_keys uparrow uparrow enter enter enter\n");
    EXPECT_EQ(h.menu.page, menu::kPageClosed);
    EXPECT_EQ(run.cvar("deathmatch"), "0");
    EXPECT_EQ(run.cvar("coop"), "0");
    EXPECT_NE(h.input.key_destination, zinput::KEY_MENU) << "the keys leave the closed menu";

    // The four commands are the menus' own now.
    const auto stand_ins = zui::host_command_stand_ins(h.commands);
    for (std::string_view name : {"togglemenu", "menu_main", "menu_keys", "menu_text"})
        EXPECT_EQ(std::find(stand_ins.begin(), stand_ins.end(), name), stand_ins.end()) << name;
}

// A player opens Options from the main menu, enters Gameplay and steps Field of View with the keys; the
// typed text of a text field and the pointer reach the option pages too.
TEST(MenuCommands, AnOptionRowChangesItsSettingFromTheKeys) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    Host& h = *run.host;
    run.lines("fov 90\ntogglemenu\n");
    run.lines("menu_keys escape\n"); // the first start's preset chooser
    run.lines("menu_keys downarrow downarrow enter\n");
    ASSERT_EQ(h.menu.page, menu::kPageOptionsRoot) << int(h.menu.main_cursor);
    run.lines("menu_keys enter\n");
    ASSERT_EQ(h.menu.page, 0) << "Gameplay";
    run.lines("menu_keys downarrow downarrow rightarrow rightarrow leftarrow\n");
    EXPECT_EQ(run.cvar("fov"), "95");
    run.lines("menu_keys escape escape\n");
    EXPECT_EQ(h.menu.page, menu::kPageMain);

    // The Player Setup name takes typed text, without what could end a command.
    run.lines("_cl_name \"\"\nmenu_keys uparrow enter downarrow downarrow enter\n");
    ASSERT_EQ(h.menu.page, 52);
    EXPECT_TRUE(menu_wants_text(h));
    run.lines("menu_text \"ab;c\"\n");
    EXPECT_EQ(run.cvar("_cl_name"), "abc");
}

// The Preset row offers the built-in presets, then a game directory's and the user's own, found in the
// game directories' shaders folders and the program's preset folders (where a relative name is looked
// for), each once; choosing one names it as those folders do.
TEST(MenuCommands, ThePresetRowOffersTheBuiltInTheGamesAndTheUsersPresets) {
    testing::GameFolder folder;
    zsupport::TempDir program;
    zsupport::TempDir mod;
    mod.write("shaders/modlook.slangp", "shaders = 0\n");
    program.write("assets/slang/mine/warm.slangp", "shaders = 0\n");
    program.write("assets/slang/mine/deeper/cold.slangp", "shaders = 0\n");
    program.write("slang/crt/crt-aperture.slangp", "shaders = 0\n"); // a built-in name: listed once
    program.write("slang/notes.txt", "not a preset");
    program.write("slang/LOUD.SLANGP", "shaders = 0\n"); // the extension is exact
    testing::ConsoleRun run(testing::make_host(folder));
    Host& h = *run.host;
    view::ShaderPresetHost& presets = h.frame_assembly.shader_presets;
    presets.folders = {program.path() / "assets" / "slang", program.path() / "slang"};
    presets.game_folders = {mod.path() / "shaders"};
    presets.list.clear();
    run.lines("togglemenu\n");
    std::vector<std::string> want = view::shader_preset_builtin_list();
    want.push_back("modlook");
    want.push_back("mine/warm");
    want.push_back("mine/deeper/cold");
    EXPECT_EQ(h.menu.shader_presets, want);
    const std::vector<std::filesystem::path> search = {
        mod.path() / "shaders", program.path() / "assets" / "slang", program.path() / "slang"};
    for (const char* name : {"modlook", "mine/warm", "mine/deeper/cold"})
        EXPECT_TRUE(view::shader_preset_path(name, search)) << name;
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

// The menu route to the player's files and user-only settings: the ffmpeg row of the video recording
// page typed into, then the first save of the load page deleted and the other installed mod's levels
// started. Text of the user's own runs it; from anywhere else the menus' keys and text are refused with
// the gate's message, and the save, the setting and the program stay as they were.
TEST(MenuCommands, OnlyTheUsersTextPressesTheMenusKeys) {
    using zcore::CmdOrigin;
    const CmdOrigin origins[] = {CmdOrigin::console, CmdOrigin::user_config,  CmdOrigin::key_content,
                                 CmdOrigin::content, CmdOrigin::game_program, CmdOrigin::demo,
                                 CmdOrigin::server};
    for (CmdOrigin origin : origins) {
        SCOPED_TRACE(std::string(zcore::cmd_origin_name(origin)));
        testing::GameFolder folder;
        folder.base.write("other/maps/start.bsp", "x");
        const std::filesystem::path save = folder.user_game() / "s0.sav";
        std::filesystem::create_directories(save.parent_path());
        zsupport::HandSave hand;
        hand.block({{"killed_monsters", "0"}}).block({{"message", "Hall"}}).block({{"health", "100"}});
        std::ofstream(save, std::ios::binary) << hand.text();
        testing::ConsoleRun run(testing::make_host(folder));
        run.lines("");
        run.lines(""); // the start-up frames, which open the main menu with its first-start chooser
        run.lines("menu_keys escape\n");
        const bool user = zcore::cmd_origin_is_user(origin);
        const std::string refused =
            fmt::format("\"menu_keys\" is not allowed from {}\n", zcore::cmd_origin_name(origin));

        run.lines("menu_options video\n");
        EXPECT_EQ(run.host->menu.page, 47);
        const std::string printed = run.lines("menu_keys uparrow\nmenu_text evil\nmenu_keys enter\n", origin);
        EXPECT_EQ(run.cvar("capture_ffmpeg"), user ? "ffmpegevil" : "ffmpeg");
        if (!user) {
            EXPECT_NE(printed.find(refused), std::string::npos) << printed;
            EXPECT_NE(printed.find(fmt::format("\"menu_text\" is not allowed from {}\n",
                                               zcore::cmd_origin_name(origin))),
                      std::string::npos)
                << printed;
        }

        run.lines("menu_load\n");
        run.lines("menu_keys del y\n", origin);
        run.lines(""); // the queued deletion runs
        EXPECT_EQ(std::filesystem::exists(save), !user);

        // (The user's own Enter here starts a new copy of the program: not in a test.)
        if (user) continue;
        run.lines("menu_mods \"other\"\n");
        const uint32_t page = run.host->menu.page;
        run.lines("menu_keys enter\n", origin);
        EXPECT_EQ(run.host->menu.page, page) << "the page took no key";
        EXPECT_FALSE(run.host->quit_requested);
    }
}

// What the menus queue for a key runs with the origin of the text that pressed it: a menu_keys line of
// the user's config quits as that config, not as the console (which alone may run shell lines).
TEST(MenuCommands, TheMenusActionsKeepTheOriginOfTheirKey) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    run.lines("");
    run.lines(""); // the start-up frames open the main menu
    run.lines("menu_quit\n");
    ASSERT_EQ(run.host->menu.page, 60);
    run.host->command_buffer = {};
    menu_key(*run.host, 'y', zcore::CmdOrigin::user_config);
    auto queued = zcore::cbuf_next_command(run.host->command_buffer);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->text, "quit");
    EXPECT_EQ(queued->origin, zcore::CmdOrigin::user_config);
}

// The export page opens on its export row, so that Enter exports, and with its own notice in place of
// what a rename left there.
TEST(MenuCommands, MenuExportOpensOnItsExportRowWithItsOwnNotice) {
    testing::GameFolder folder;
    testing::ConsoleRun run(testing::make_host(folder));
    run.lines("");
    run.lines("");
    Host& h = *run.host;
    h.menu.notice_lines = {"Renaming an automatic demo moves it to the saved demos."};
    h.menu.option_cursor = 3; // where the last option page left it: the GPU Encoding row here
    run.lines("menu_export demo1\n");
    ASSERT_EQ(h.menu.page, 48);
    EXPECT_EQ(h.menu.option_cursor, 7u) << "Export Whole Demo: there is no highlighted clip";
    EXPECT_EQ(h.menu.notice_lines, (std::vector<std::string>{"Demo: demo1"}));
    const std::string gpu = run.cvar("capture_gpu");
    h.command_buffer = {};
    menu_key(h, menu::keys::ENTER);
    auto queued = zcore::cbuf_next_command(h.command_buffer);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->text, "_export_go whole");
    EXPECT_EQ(h.menu.page, menu::kPageClosed);
    EXPECT_EQ(run.cvar("capture_gpu"), gpu) << "no setting changed";
}

} // namespace
} // namespace zorva::program
