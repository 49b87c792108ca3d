// A fake standard-protocol server for the client check: it accepts one connection on loopback, sends a
// print and a stuffed command line as one reliable message, and keeps the connection until the client
// says goodbye or the time is up.
// Usage: zorva_client_check <port file> [seconds]   writes its port to the file, exit 0 after a goodbye
//        zorva_client_check --free-port               prints a loopback UDP port free now
#include "zcore/platform.h"
#include "znet/control.h"
#include "znet/datagram.h"
#include "znet/protocol.h"
#include "znet/udp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> message() {
    std::vector<uint8_t> m;
    auto text = [&](uint8_t command, std::string_view s) {
        m.push_back(command);
        m.insert(m.end(), s.begin(), s.end());
        m.push_back(0);
    };
    text(znet::proto::svc_print, "hello from the fake server\n");
    text(znet::proto::svc_stufftext, "echo stuffed line arrived\n");
    return m;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = zcore::process_args(argc, argv);
    if (args.empty()) {
        std::fprintf(stderr, "usage: zorva_client_check <port file> [seconds]\n");
        return 2;
    }
    if (args[0] == "--free-port") {
        auto probe = znet::udp_socket_open(znet::net_address_v4_loopback(0));
        if (!probe) return 1;
        std::printf("%u\n", znet::udp_local_address(*probe).port);
        return 0;
    }
    const double seconds = args.size() > 1 ? std::strtod(args[1].c_str(), nullptr) : 30.0;
    auto sock = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    if (!sock) return 1;
    {
        std::ofstream out(args[0]);
        out << znet::udp_local_address(*sock).port << "\n";
    }
    const auto start = Clock::now();
    auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::optional<znet::DatagramConnection> conn;
    std::vector<uint8_t> buf(65536);
    bool sent = false;
    while (now() < seconds) {
        auto got = znet::udp_recv_from(*sock, buf);
        if (!got || !*got) {
            if (conn) {
                znet::dgram_tick(*conn, now());
                for (const auto& d : conn->outgoing) (void)znet::udp_send_to(*sock, d, conn->peer);
                conn->outgoing.clear();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        std::span<const uint8_t> bytes(buf.data(), (*got)->length);
        if (auto req = znet::net_parse_control_request(bytes)) {
            if (std::holds_alternative<znet::CtrlConnect>(*req)) {
                (void)znet::udp_send_to(
                    *sock,
                    znet::net_build_control_reply(znet::CtrlAccept{znet::udp_local_address(*sock).port}),
                    (*got)->from);
                if (!conn) conn = znet::dgram_connection_new((*got)->from, now());
                if (!sent) {
                    (void)znet::dgram_send_reliable(*conn, message(), now());
                    sent = true;
                }
                std::printf("client connected from %s\n", znet::net_address_text((*got)->from).c_str());
            }
            continue;
        }
        if (!conn) continue;
        auto r = znet::dgram_receive(*conn, (*got)->from, bytes, now());
        for (const auto& d : conn->outgoing) (void)znet::udp_send_to(*sock, d, conn->peer);
        conn->outgoing.clear();
        if (r.kind == znet::DgramReceived::Kind::Unreliable && r.message.size() == 1 &&
            r.message[0] == znet::proto::clc_disconnect) {
            std::printf("client said goodbye\n");
            return 0;
        }
    }
    std::fprintf(stderr, "client check: no goodbye from the client\n");
    return 1;
}
