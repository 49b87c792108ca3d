// A remote player for the dedicated-server check: asks a server on loopback for its information,
// connects, and signs on the way the client does, until it reaches the last sign-on stage.
// Usage: zorva_dedicated_check <port> <map> [seconds [host name]]   exit 0 when signed on, 1 otherwise
//        zorva_dedicated_check --free-port                            prints a loopback UDP port free now
#include "zclient/client_state.h"
#include "zclient/parse.h"
#include "zcore/platform.h"
#include "znet/control.h"
#include "znet/datagram.h"
#include "znet/udp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Wire {
    znet::UdpSocket socket;
    Clock::time_point start = Clock::now();
    double now() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    std::optional<std::pair<std::vector<uint8_t>, znet::NetAddress>> receive(double wait) {
        const double until = now() + wait;
        std::vector<uint8_t> buf(65536);
        for (;;) {
            auto got = znet::udp_recv_from(socket, buf);
            if (got && *got) {
                buf.resize((*got)->length);
                return std::make_pair(std::move(buf), (*got)->from);
            }
            if (now() >= until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Asks until a control reply comes: the server may still be starting.
    std::optional<znet::ControlReply> ask(const znet::ControlRequest& req, const znet::NetAddress& to,
                                          double deadline) {
        while (now() < deadline) {
            (void)znet::udp_send_to(socket, znet::net_build_control_request(req), to);
            // A late answer to an information request sent again while the server was busy is no answer
            // to a connect.
            if (auto got = receive(0.25))
                if (auto reply = znet::net_parse_control_reply(got->first))
                    if (std::holds_alternative<znet::CtrlServerInfoReply>(*reply) ==
                        std::holds_alternative<znet::CtrlServerInfo>(req))
                        return reply;
        }
        return std::nullopt;
    }
};

int fail(const char* what) {
    std::fprintf(stderr, "dedicated check: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // UTF-8 on every platform, as the program reads its own.
    const std::vector<std::string> args = zcore::process_args(argc, argv);
    if (args.size() == 1 && args[0] == "--free-port") {
        auto probe = znet::udp_socket_open(znet::net_address_v4_loopback(0));
        if (!probe) return fail("no socket");
        std::printf("%u\n", znet::udp_local_address(*probe).port);
        return 0;
    }
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zorva_dedicated_check <port> <map> [seconds [host name]]\n");
        return 2;
    }
    const auto port = static_cast<uint16_t>(std::strtoul(args[0].c_str(), nullptr, 10));
    const std::string map = args[1];
    const double seconds = args.size() > 2 ? std::strtod(args[2].c_str(), nullptr) : 20.0;
    // Compared as bytes: the server sends its name as UTF-8, and a name beyond ASCII shows that its +command
    // reached the server whole (on Windows through the UTF-16 command line).
    const std::optional<std::string> host_name =
        args.size() > 3 ? std::optional<std::string>(args[3]) : std::nullopt;
    const znet::NetAddress server = znet::net_address_v4_loopback(port);

    Wire w;
    auto sock = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    if (!sock) return fail("no client socket");
    w.socket = std::move(*sock);

    auto info = w.ask(znet::CtrlServerInfo{znet::kNetGameName, znet::kNetProtocolVersion}, server, seconds);
    if (!info || !std::holds_alternative<znet::CtrlServerInfoReply>(*info))
        return fail("no server information");
    const auto& si = std::get<znet::CtrlServerInfoReply>(*info);
    std::printf("server information: \"%s\" on %s, %u of %u players\n", si.host_name.c_str(),
                si.map_name.c_str(), si.players, si.max_players);
    if (si.map_name != map) return fail("the server runs another map");
    if (host_name && si.host_name != *host_name) return fail("the server has another host name");

    auto accept =
        w.ask(znet::CtrlConnect{znet::kNetGameName, znet::kNetProtocolVersion}, server, w.now() + 5);
    if (!accept || !std::holds_alternative<znet::CtrlAccept>(*accept)) return fail("connect not accepted");
    auto peer = znet::net_accept_peer(server, server, std::get<znet::CtrlAccept>(*accept));
    if (!peer) return fail("accept names no port");

    znet::DatagramConnection conn = znet::dgram_connection_new(*peer, w.now());
    zclient::ClientState state = zclient::client_state_new();
    auto flush = [&] {
        for (const auto& d : conn.outgoing) (void)znet::udp_send_to(w.socket, d, *peer);
        conn.outgoing.clear();
    };
    auto send_command = [&](const std::string& text) { (void)zclient::cl_queue_string_cmd(state, text); };

    const double deadline = w.now() + seconds;
    while (w.now() < deadline && state.signon < 4) {
        if (!state.reliable.data.empty()) {
            if (!znet::dgram_send_reliable(conn, state.reliable.data, w.now()))
                return fail("reliable send failed");
            state.reliable.clear();
        }
        znet::dgram_tick(conn, w.now());
        flush();
        auto got = w.receive(0.05);
        if (!got) continue;
        auto r = znet::dgram_receive(conn, got->second, got->first, w.now());
        flush();
        if (r.kind == znet::DgramReceived::Kind::Nothing) continue;
        if (auto parsed = zclient::CL_ParseServerMessage(state, r.message); !parsed) {
            std::fprintf(stderr, "dedicated check: %s\n", parsed.error().c_str());
            return 1;
        }
        for (const auto& e : state.events)
            if (const auto* st = std::get_if<zclient::ev::StuffText>(&e))
                if (st->text.find("cmd pext") != std::string::npos) send_command("pext");
        state.events.clear();
    }
    if (state.signon < 4) {
        std::fprintf(stderr, "dedicated check: sign-on stopped at stage %d\n", state.signon);
        return 1;
    }
    std::printf("signed on to %s\n", state.map_name.c_str());
    return 0;
}
