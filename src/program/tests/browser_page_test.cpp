// The browser pages in the program: a LAN search over loopback filling the server browser, joining from it,
// the favourites' marks, the help and folder commands, and a chosen folder reaching _apply_user_data_dir.
#include "src/menu/menu_browser.h"
#include "src/menu/menu_folder.h"
#include "src/menu/menu_help_page.h"
#include "src/menu/menu_input.h"
#include "src/program/browser_page.h"
#include "src/program/connect.h"
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/menu_commands.h"
#include "src/program/tests/fixtures.h"

#include "src/host/user_dir.h"
#include "tests/support/temp_dir.h"
#include "znet/control.h"
#include "znet/udp.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace zorva::program {
namespace {

using testing::ConsoleRun;
using testing::GameFolder;

TEST(BrowserPage, ALanSearchFillsTheBrowserAndConnectQueuesTheAddress) {
    GameFolder folder;
    ConsoleRun run(testing::make_host(folder));
    run.lines(""); // past the start-up frames, which open the main menu
    Host& host = *run.host;
    auto server = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    ASSERT_TRUE(server);
    const uint16_t port = znet::udp_local_address(*server).port;
    host.port = port;
    host.client.broadcast = znet::net_address_v4_loopback(0);
    // Join Game's server-browser row: the page, and a search of the LAN tab.
    menu::MenuActions out;
    menu::menu_page_action(host.menu, 1, host.cvars, out);
    ASSERT_EQ(host.menu.page, menu::kPageServerBrowser);
    ASSERT_EQ(out.front(), menu::MenuAction::command("slist\n"));
    run.lines("slist\n");
    EXPECT_EQ(host.menu.server_browser.lists[0].search, menu::BrowserSearch::searching);
    std::vector<uint8_t> buf(2048);
    std::optional<znet::NetAddress> asker;
    for (int i = 0; i < 400 && !asker; ++i) {
        auto got = znet::udp_recv_from(*server, buf);
        if (got && *got)
            asker = (*got)->from;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(asker);
    znet::CtrlServerInfoReply reply;
    reply.host_name = "Lan box";
    reply.map_name = "start";
    reply.players = 1;
    reply.max_players = 4;
    (void)znet::udp_send_to(*server, znet::net_build_control_reply(reply), *asker);
    for (int i = 0; i < 200 && host.client.local_search; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        run.lines("");
    }
    const menu::ServerBrowserList& lan = host.menu.server_browser.lists[0];
    EXPECT_EQ(lan.search, menu::BrowserSearch::finished);
    ASSERT_EQ(lan.visible.size(), 1u);
    EXPECT_EQ(lan.entries[0].name, "Lan box");
    EXPECT_EQ(menu::server_row_cells(lan.entries[0])[3], "1/4");
    // The page must be up for the keys to reach it.
    host.menu.page = menu::kPageServerBrowser;
    host.command_buffer = {};
    menu_key(host, menu::keys::ENTER);
    EXPECT_EQ(host.command_buffer.text(), fmt::format("connect 127.0.0.1:{}\n", port));
    EXPECT_EQ(host.menu.page, menu::kPageClosed);
    // The connection is recorded as recent with what the browser knows of the server, in the file too,
    // and the browser marks its row at once.
    run.lines("");
    ASSERT_FALSE(host.servers.recents.empty());
    const zclient::ServerListEntry& recent = host.servers.recents.front();
    EXPECT_EQ(recent.address, fmt::format("127.0.0.1:{}", port));
    EXPECT_EQ(recent.name, "Lan box");
    EXPECT_EQ(recent.map, "start");
    EXPECT_EQ(recent.players, 1);
    EXPECT_EQ(recent.max_players, 4);
    EXPECT_TRUE(lan.entries[0].is_recent);
    const auto saved = zcore::read_text_file(host::user_dir(host::user_dir_overrides(), host::process_env()) /
                                             "servers.txt");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, fmt::format("rec\t127.0.0.1:{}\tNZ\tkx1\tDM\tLan box\tstart\n", port));
}

TEST(BrowserPage, AFavouriteIsMarkedAtOnce) {
    GameFolder folder;
    ConsoleRun run(testing::make_host(folder));
    run.lines(""); // past the start-up frames, which open the main menu
    Host& host = *run.host;
    zclient::ServerListEntry e;
    e.address = "10.0.0.9:26000";
    e.name = "Far";
    e.answered = true;
    host.client.local_list = {e};
    browser_page_take(host, 0);
    run.lines("server_fav 10.0.0.9:26000\n");
    ASSERT_EQ(host.servers.favourites.size(), 1u);
    EXPECT_EQ(host.servers.favourites[0].name, "Far"); // the details come from the browser
    EXPECT_TRUE(host.menu.server_browser.lists[0].entries[0].is_favourite);
    // The Internet tab lists the favourite without a ping until it answers.
    ASSERT_EQ(host.menu.server_browser.lists[1].entries.size(), 1u);
    EXPECT_FALSE(host.menu.server_browser.lists[1].entries[0].answered);
}

TEST(BrowserPage, AFavouriteTakesTheDetailsOfARecentServerTheBrowserLists) {
    GameFolder folder;
    ConsoleRun run(testing::make_host(folder));
    run.lines(""); // past the start-up frames, which open the main menu
    Host& host = *run.host;
    // A server joined before, listed on the Internet tab from the recent list though no search found it.
    zclient::ServerListEntry e;
    e.address = "Games.Example.net:26000";
    e.name = "Old haunt";
    e.map = "e1m3";
    e.game = "kx1";
    host.servers.recents = {e};
    browser_page_refilter(host);
    ASSERT_EQ(host.menu.server_browser.lists[1].entries.size(), 1u);
    // "*" on its row names the address as the browser shows it; the case of a host name is no matter.
    run.lines("server_fav \"games.example.net:26000\"\n");
    ASSERT_EQ(host.servers.favourites.size(), 1u);
    EXPECT_EQ(host.servers.favourites[0].name, "Old haunt");
    EXPECT_EQ(host.servers.favourites[0].map, "e1m3");
    const menu::ServerBrowserList& internet = host.menu.server_browser.lists[1];
    ASSERT_EQ(internet.entries.size(), 1u);
    EXPECT_EQ(internet.entries[0].name, "Old haunt"); // the row keeps its name
    EXPECT_TRUE(internet.entries[0].is_favourite);
}

TEST(BrowserPage, HelpOpensAtATopicAndTheFolderBrowserAtTheRoot) {
    GameFolder folder;
    ConsoleRun run(testing::make_host(folder));
    run.lines(""); // past the start-up frames, which open the main menu
    Host& host = *run.host;
    EXPECT_EQ(run.lines("help Multi\n"), "");
    EXPECT_EQ(host.menu.page, menu::kPageHelp);
    EXPECT_EQ(menu::help_pages(0)[host.menu.help.section].title, "Multiplayer");
    run.lines("togglemenu\nMENU_HELP\n");
    EXPECT_EQ(host.menu.page, menu::kPageHelp);
    EXPECT_EQ(menu::help_pages(0)[host.menu.help.section].title, "Multiplayer");
    run.lines("menu_dirbrowser\n");
    EXPECT_EQ(host.menu.page, menu::kPageFolderBrowser);
    EXPECT_FALSE(host.menu.folder_browser.path.empty());
}

TEST(BrowserPage, AChosenFolderBecomesTheUserDataFolder) {
    GameFolder folder;
    ConsoleRun run(testing::make_host(folder));
    run.lines(""); // past the start-up frames, which open the main menu
    Host& host = *run.host;
    zsupport::TempDir dir;
    dir.mkdir("old/zorva-source-port");
    dir.mkdir("new");
    menu::menu_open_folder_browser(host.menu, dir / "new", dir / "old/zorva-source-port", dir / "platform");
    menu_key(host, menu::keys::XBUTTON); // Select Folder: the old folder is empty, so no question
    ASSERT_TRUE(host.pending_user_dir);
    EXPECT_EQ(host.pending_user_dir->folder, std::filesystem::absolute(dir / "new").lexically_normal());
    EXPECT_FALSE(host.pending_user_dir->copy_existing);
    EXPECT_EQ(host.command_buffer.text(), "_apply_user_data_dir\n");
    EXPECT_EQ(host.menu.page, 0);
}

} // namespace
} // namespace zorva::program
