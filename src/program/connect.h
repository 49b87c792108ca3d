// The client's games: the connect commands, the end of a game, and player 1's seat in the local server.
//
//   LastServer, ClientSession       the last server connected to; the client's part of the host
//   cmd_connect(host, text)         a standard-protocol server ("zw://..." goes to cmd_zwconnect)
//   cmd_zwconnect(host, text)       a ZorvaWorld server
//   cmd_reconnect(host)             the last server again, when no game runs
//   host_shutdown_local_session(h)  ends the local game, the listen server's remote players and every link
//   cl_disconnect(host)             ends the client side of any game
//   host_loopback_receive(host)     player 1's messages from the local server, through the receive path
//   remote_connection_step(host)    one frame of the standard connection: poll, receive, send commands
//   cl_send_string_command(host, t) a string command to whatever the client is connected to
//   client_receive_host(host)       the receive path's view of the host (console, command buffer, cvars)
//   cmd_slist(host, internet)       starts a search; server_discovery_step(host) runs both each frame
//   cmd_*_command                   the console commands built here
#pragma once

#include "zclient/address.h"
#include "zclient/client_state.h"
#include "zclient/connection.h"
#include "zclient/discovery.h"
#include "zclient/receive.h"
#include "zclient/zw_connection.h"
#include "zui/commands.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zorva::program {

struct Host;

struct LastServer {
    znet::NetAddress address;
    bool zorvaworld = false;
};

struct ClientSession {
    zclient::ClientState state = zclient::client_state_new();
    zclient::ReceivePath receive;
    std::optional<zclient::ClientConnection> connection;
    // The console has said which server accepted the connection: said once, whichever poll read the accept.
    bool connection_announced = false;
    std::optional<zclient::ZwConnection> zw;
    std::optional<uint64_t> local_slot;
    std::optional<LastServer> last_server;
    // The ZorvaWorld server's game folder as it joined the search path.
    std::optional<std::filesystem::path> zw_game_path;
    std::shared_ptr<zclient::NameResolver> resolver = std::make_shared<zclient::SystemResolver>();
    // Server discovery: the running searches (local network, internet) and the browser's two lists.
    std::optional<zclient::ServerDiscovery> local_search, internet_search;
    std::vector<zclient::ServerListEntry> local_list, internet_list;
    enum class SearchStatus : uint8_t { none, searching, finished, failed };
    SearchStatus local_status = SearchStatus::none, internet_status = SearchStatus::none;
    // Where the local search broadcasts; tests point it at the loopback address.
    znet::NetAddress broadcast = znet::net_address_v4(255, 255, 255, 255, 0);
};

void cmd_connect(Host& host, std::string_view text);
void cmd_zwconnect(Host& host, std::string_view text);
void cmd_reconnect(Host& host);
void host_shutdown_local_session(Host& host);
void cl_disconnect(Host& host);
void host_loopback_receive(Host& host);
void remote_connection_step(Host& host);
void zw_connection_step(Host& host);
void cl_send_string_command(Host& host, std::string_view text);
std::unique_ptr<zclient::ReceiveHost> client_receive_host(Host& host);
// The console commands: connect, zwconnect, reconnect, disconnect and cmd.
void cmd_connect_command(zui::ConsoleHost& host, const zui::CommandArgs& args);
void cmd_zwconnect_command(zui::ConsoleHost& host, const zui::CommandArgs& args);
void cmd_reconnect_command(zui::ConsoleHost& host, const zui::CommandArgs& args);
void cmd_disconnect_command(zui::ConsoleHost& host, const zui::CommandArgs& args);
void cmd_forward_command(zui::ConsoleHost& host, const zui::CommandArgs& args);
void cmd_slist_command(zui::ConsoleHost& host, const zui::CommandArgs& args);
void cmd_slist_internet_command(zui::ConsoleHost& host, const zui::CommandArgs& args);
void cmd_server_fav_command(zui::ConsoleHost& host, const zui::CommandArgs& args);
void cmd_slist(Host& host, bool internet);
void server_discovery_step(Host& host);

} // namespace zorva::program
