// The host's side of the server browser and the folder browser.
//
//   browser_search_state(status)    a discovery's state as the server browser shows it
//   browser_page_take(host, tab)    a search's results into the browser's tab (the discovery step)
//   browser_page_sync(host)         both tabs' search states from the discovery (every frame)
//   browser_page_refilter(host)     favourite and recent marks renewed in both tabs, both lists rebuilt
//   browser_page_find_server(host, address)   the first server the browser lists at that address (LAN tab
//                                   first; "zw://" and ASCII case not counted)
//   browser_page_bindings()         menu_dirbrowser
#pragma once

#include "src/menu/menu_browser_state.h"
#include "src/program/connect.h"
#include "zui/exec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorva::program {

struct Host;

menu::BrowserSearch browser_search_state(ClientSession::SearchStatus status);
void browser_page_take(Host& host, uint8_t tab);
void browser_page_sync(Host& host);
void browser_page_refilter(Host& host);
std::optional<zclient::ServerListEntry> browser_page_find_server(const Host& host, std::string_view address);
std::span<const zui::CommandBinding> browser_page_bindings();

} // namespace zorva::program
