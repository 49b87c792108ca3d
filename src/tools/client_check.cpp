// A fake standard-protocol server for the client check: it accepts one connection on loopback, sends a
// print and a stuffed command line as one reliable message, and keeps the connection until the client
// says goodbye or the time is up. A server that sends what a hostile one would: the text of a file as its
// stuffed command lines, in place of the check's own line. And a demo file that carries such text.
// Usage: zorva_client_check <port file> [seconds [stuff file]]   writes its port to the file, exit 0
//                                                                 after a goodbye
//        zorva_client_check --free-port               prints a loopback UDP port free now
//        zorva_client_check --demo <out> <stuff file> writes a demo of one level on "start" whose
//                                                     blocks carry the file's text as stuffed lines
#include "zcore/platform.h"
#include "znet/control.h"
#include "znet/datagram.h"
#include "znet/protocol.h"
#include "znet/udp.h"

#include "tests/support/demo_file_builder.h"
#include "tests/support/std_msg_builder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> message(std::string_view stuffed) {
    std::vector<uint8_t> m;
    auto text = [&](uint8_t command, std::string_view s) {
        m.push_back(command);
        m.insert(m.end(), s.begin(), s.end());
        m.push_back(0);
    };
    text(znet::proto::svc_print, "hello from the fake server\n");
    text(znet::proto::svc_stufftext, stuffed);
    return m;
}

std::optional<std::string> file_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The level's sign-on and a few timed blocks, the stuffed text in the last of them, then the end.
int write_demo(const std::string& out, const std::string& stuffed) {
    zsupport::DemoFileBuilder d;
    zsupport::demo_level(d, {.map = "start", .blocks = 10, .start = 100, .step = 0.1f});
    d.block(zsupport::StdMsgBuilder().time(101).stufftext(stuffed).take());
    d.close();
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(d.bytes().data()),
               static_cast<std::streamsize>(d.bytes().size()));
    return file ? 0 : 1;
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
    if (args[0] == "--demo") {
        const auto stuffed = args.size() == 3 ? file_text(args[2]) : std::nullopt;
        if (!stuffed) {
            std::fprintf(stderr, "usage: zorva_client_check --demo <out> <stuff file>\n");
            return 2;
        }
        return write_demo(args[1], *stuffed);
    }
    const double seconds = args.size() > 1 ? std::strtod(args[1].c_str(), nullptr) : 30.0;
    std::string stuffed = "echo stuffed line arrived\n";
    if (args.size() > 2) {
        auto text = file_text(args[2]);
        if (!text) {
            std::fprintf(stderr, "client check: cannot read %s\n", args[2].c_str());
            return 2;
        }
        stuffed = std::move(*text);
    }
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
                    (void)znet::dgram_send_reliable(*conn, message(stuffed), now());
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
