/*
 * Connects the discovery results held by the client session to the menu's server browser, and
 * opens the folder browser from the console. Search states are translated into the menu's own
 * enum, and the lists are passed on together with the stored servers that the menu filters
 * against.
 */
#include "src/program/browser_page.h"

#include "src/menu/menu_browser.h"
#include "src/menu/menu_folder.h"
#include "src/program/dispatch.h"
#include "src/program/host.h"

namespace zorva::program {

namespace {

void cmd_menu_dirbrowser(zui::ConsoleHost& h, const zui::CommandArgs&) {
    Host& host = host_of(h);
    // When the menus don't draw this page the command does nothing, so the player isn't left on a
    // page that can't be seen.
    if (!host.menus->draws_page(host, menu::kPageFolderBrowser)) return;
    menu::menu_open_folder_browser(host.menu);
    input_mode_sync(host);
}

constexpr zui::CommandBinding kBindings[] = {
    {"menu_dirbrowser", cmd_menu_dirbrowser},
};

} // namespace

// Any status not named here is shown as idle.
menu::BrowserSearch browser_search_state(ClientSession::SearchStatus status) {
    switch (status) {
    case ClientSession::SearchStatus::searching:
        return menu::BrowserSearch::searching;
    case ClientSession::SearchStatus::finished:
        return menu::BrowserSearch::finished;
    case ClientSession::SearchStatus::failed:
        return menu::BrowserSearch::failed;
    default:
        return menu::BrowserSearch::idle;
    }
}

// Tab 0 takes the local list and status; every other value takes the internet ones.
void browser_page_take(Host& host, uint8_t tab) {
    const ClientSession& c = host.client;
    menu::server_browser_take_results(host.menu, tab, tab == 0 ? c.local_list : c.internet_list,
                                      browser_search_state(tab == 0 ? c.local_status : c.internet_status),
                                      host.servers);
}

void browser_page_sync(Host& host) {
    const ClientSession& c = host.client;
    host.menu.server_browser.lists[0].search = browser_search_state(c.local_status);
    host.menu.server_browser.lists[1].search = browser_search_state(c.internet_status);
}

void browser_page_refilter(Host& host) {
    menu::server_browser_refilter(host.menu, host.servers);
}

std::optional<zclient::ServerListEntry> browser_page_find_server(const Host& host, std::string_view address) {
    return menu::browser_find_server(host.menu, address);
}

std::span<const zui::CommandBinding> browser_page_bindings() {
    return kBindings;
}

} // namespace zorva::program
