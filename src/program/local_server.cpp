#include "src/program/local_server.h"

#include "src/program/host.h"
#include "src/program/listen_socket.h"

#include "zclient/receive.h"
#include "zcore/lang.h"
#include "zserver/client_commands.h"
#include "zserver/connect.h"
#include "zserver/frame.h"
#include "zserver/local_game.h"
#include "zui/console.h"
#include "zui/exec.h"

#include <fmt/format.h>

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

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
    const bool running = zserver::sv_map_running(sv);
    const bool want = running && zserver::sv_slot_count(sv) >= needed;
    if (!want && host.listen_socket) close_listen_socket(host);
    if (want && !host.listen_socket) {
        auto ls = listen_socket_open(znet::net_address_v4(0, 0, 0, 0, host.port));
        if (!ls) {
            const std::string port = fmt::format("{}", host.port);
            print(host, "UDP bind on port {} failed: {}\n", {port, ls.error()});
            // The next frame binds any free port.
            host.port = 0;
        } else {
            const std::string port = fmt::format("{}", znet::udp_local_address(ls->socket).port);
            print(host, "UDP listening on port {}\n", {port});
            host.listen_socket = std::move(*ls);
        }
    }

    ClientSession& c = host.client;
    if (c.connection || c.zw) {
        // A local game replaces the remote one.
        if (running)
            cl_disconnect(host);
        else
            return;
    }
    if (running) {
        split_players_sync(host);
        if (host.dedicated) return;
        if (c.local_slot && zserver::sv_slot_active(sv, *c.local_slot)) return;
        zclient::signon_log_clear(c.receive.signon);
        c.state = zclient::client_state_new();
        if (const zcore::Cvar* name = zcore::cvar_get(host.cvars, "_cl_name"))
            c.state.player_name = name->text;
        auto [ok, slot] = zserver::sv_connect_client(sv, "player", 0);
        if (!ok) {
            c.local_slot.reset();
            return;
        }
        c.local_slot = slot;
        zui::console_flush_queued(host);
        host_loopback_receive(host);
        return;
    }
    const bool held = c.local_slot.has_value();
    c.local_slot.reset();
    if (held || c.state.signon != 0) cl_disconnect(host);
}

bool local_server_hold(const Host&) {
    // The world is held for an open menu or automap of a single-player game and for an add-on's hit-stop;
    // the menus, the automap and the client that sets hit-stops are not built yet, so nothing holds it.
    return false;
}

namespace {
constexpr std::size_t kSplitPendingViewEvents = 64;
} // namespace

void local_server_step(Host& host, double tick_time) {
    zserver::Server& sv = *host.server;
    zserver::sv_move_command_text(sv, host.command_buffer);
    zserver::sv_frame(sv, tick_time, local_server_hold(host));
    // The server printed the error when it was raised; the local game ends here.
    if (zserver::sv_error_pending(sv)) zserver::sv_end_local_game(sv);
    if (host.listen_socket) sv_send_client_datagrams(*host.listen_socket, sv, host.realtime);
    // Then the local players' messages, player 1 first.
    host_loopback_receive(host);
    for (auto& split : host.client.splits) {
        std::vector<std::vector<uint8_t>> messages;
        for (auto& m : zserver::sv_client_take_flushed(sv, split.slot)) messages.push_back(std::move(m));
        for (auto& m : zserver::sv_client_take_outgoing(sv, split.slot)) messages.push_back(std::move(m));
        zclient::host_loopback_deliver(split, std::move(messages));
    }
    // The extra split-screen players' own clients, through the same parse. Their damage and bonus
    // flashes wait in the client's event list for the frame's view of that player; the frame takes them
    // each frame, and a run without frames keeps only the latest few.
    for (std::size_t index = 0; index < host.split_players.size(); ++index) {
        SplitPlayer& player = host.split_players[index];
        std::vector<std::vector<uint8_t>> messages;
        for (auto& m : zserver::sv_client_take_flushed(sv, player.slot)) messages.push_back(std::move(m));
        for (auto& m : zserver::sv_client_take_outgoing(sv, player.slot)) messages.push_back(std::move(m));
        if (messages.empty()) continue;
        zclient::SplitClient link;
        link.slot = player.slot;
        link.state = std::move(player.client);
        zclient::host_loopback_deliver(link, std::move(messages));
        player.client = std::move(link.state);
        auto& pending = player.client.events;
        for (auto& e : link.view_blends) pending.push_back(std::move(e));
        // The client step plays the player's hit feedback: 0 a hit, 1 a kill (a kill wins the frame).
        if (link.hit_confirm != 0 && index < host.split_hit_feedback.size()) {
            uint8_t& kind = host.split_hit_feedback[index].pending;
            if (kind != 1) kind = link.hit_confirm == 2 ? 1 : 0;
        }
        if (pending.size() > kSplitPendingViewEvents)
            pending.erase(pending.begin(),
                          pending.end() - static_cast<std::ptrdiff_t>(kSplitPendingViewEvents));
    }
}

} // namespace zorva::program
