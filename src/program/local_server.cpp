#include "src/program/local_server.h"

#include "src/program/host.h"
#include "src/program/listen_socket.h"

#include "zcore/lang.h"
#include "zserver/frame.h"
#include "zserver/local_game.h"
#include "zui/console.h"

#include <fmt/format.h>

#include <initializer_list>
#include <span>

namespace zorva::program {

namespace {

void print(Host& host, std::string_view text, std::initializer_list<std::string_view> args) {
    zui::console_print(host.console, zcore::lang_format(zcore::lang_translate(zcore::lang_current(), text),
                                                        std::span(args.begin(), args.size())));
}

void close_listen_socket(Host& host) {
    listen_drop_all(*host.listen_socket, *host.server, host.realtime);
    host.listen_socket.reset();
}

} // namespace

void net_listen_udp(Host& host) {
    zserver::Server& sv = *host.server;
    // A dedicated server has no local player, so even a single slot is there for a remote one.
    const size_t needed = host.dedicated ? 1 : 2;
    const bool want = zserver::sv_map_running(sv) && zserver::sv_slot_count(sv) >= needed;
    if (!want) {
        if (host.listen_socket) close_listen_socket(host);
        return;
    }
    if (host.listen_socket) return;
    // A port that could not be bound is tried again with the next map, not every frame.
    if (host.listen_failed_spawn == zserver::sv_spawn_count(sv)) return;
    auto ls = listen_socket_open(znet::net_address_v4(0, 0, 0, 0, host.port));
    if (!ls) {
        const std::string port = fmt::format("{}", host.port);
        print(host, "UDP bind on port {} failed: {}\n", {port, ls.error()});
        host.listen_failed_spawn = zserver::sv_spawn_count(sv);
        return;
    }
    const std::string port = fmt::format("{}", znet::udp_local_address(ls->socket).port);
    print(host, "UDP listening on port {}\n", {port});
    host.listen_socket = std::move(*ls);
    // A listen server's own player joins through the client, which is not built yet.
}

bool local_server_hold(const Host&) {
    // The world is held for an open menu or automap of a single-player game and for an add-on's hit-stop;
    // the menus, the automap and the client that sets hit-stops are not built yet, so nothing holds it.
    return false;
}

void local_server_step(Host& host, double tick_time) {
    zserver::Server& sv = *host.server;
    zserver::sv_move_command_text(sv, host.command_buffer);
    zserver::sv_frame(sv, tick_time, local_server_hold(host));
    // The server printed the error when it was raised; the local game ends here.
    if (zserver::sv_error_pending(sv)) zserver::sv_end_local_game(sv);
    if (host.listen_socket) sv_send_client_datagrams(*host.listen_socket, sv, host.realtime);
}

} // namespace zorva::program
