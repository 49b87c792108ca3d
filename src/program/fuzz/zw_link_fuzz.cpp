// What a ZorvaWorld server can send a connected client, through the connection step the host frame runs:
// fuzzed channel packets and connectionless packets on loopback. Nothing crashes; the channel's incoming
// sequence only rises; a download never lands outside the download folder or under a refused name.
#include "tests/support/fuzz.h"
#include "tests/support/zw_packet_builder.h"
#include "zclient/zw_connection.h"
#include "znet/udp.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zclient;

zsupport::FuzzSeeds seeds([] {
    auto framed = [](const std::vector<uint8_t>& payload, uint32_t seq) {
        std::vector<uint8_t> p = {static_cast<uint8_t>(payload.size() + 8), 0};
        for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(seq >> (8 * i)));
        for (int i = 0; i < 4; ++i) p.push_back(0);
        p.insert(p.end(), payload.begin(), payload.end());
        return p;
    };
    zsupport::ZwPacketBuilder a;
    a.serverdata({}).soundlist(0, {"a.wav"}, 0).modellist(0, {"maps/x.bsp", "progs/../../p.mdl"}, 0);
    zsupport::ZwPacketBuilder b;
    b.download(4, 100, {1, 2, 3, 4}).stufftext("packet 10.0.0.1:27500 \"x\"\nreconnect\n");
    auto one = framed(a.bytes(), 1), two = framed(b.bytes(), 2), old = framed(b.bytes(), 1);
    std::vector<uint8_t> all = one;
    all.insert(all.end(), two.begin(), two.end());
    all.insert(all.end(), old.begin(), old.end());
    return zsupport::FuzzInputs{all, {7, 0xFF, 0xFF, 0xFF, 0xFF, 'n', 'h', 'i'}};
});

struct Files final : ZwFiles {
    std::map<std::string, size_t> written;
    bool exists(std::string_view) override { return false; }
    std::optional<std::vector<uint8_t>> load(std::string_view) override { return std::nullopt; }
    zcore::Result<void> write_download(std::string_view name, std::span<const uint8_t> bytes) override {
        ZORVA_FUZZ_CHECK(zw_download_name_allowed(name));
        ZORVA_FUZZ_CHECK(bytes.size() <= kZwDownloadMax);
        written[std::string(name)] = bytes.size();
        return zcore::ok();
    }
};

znet::UdpSocket open() {
    auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    if (!s) zsupport::fuzz_fail("no loopback socket");
    return std::move(*s);
}

struct Rig {
    znet::UdpSocket server = open();
    znet::UdpSocket client = open();
};

Rig& rig() {
    static auto r = std::make_unique<Rig>();
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Rig& r = rig();
    const auto server = znet::net_address_v4_loopback(znet::udp_local_address(r.server).port);
    const auto client = znet::net_address_v4_loopback(znet::udp_local_address(r.client).port);
    // The connection borrows the rig's client socket for this input and hands it back at the end.
    ZwConnection c = zw_connection_new(std::move(r.client), server, "\\name\\f", 7, 0);
    c.link = ZwConnected{znet::zw_netchan_new(server, 7, 0)};
    c.state.server_address = znet::net_address_text(server);
    c.demo_flag = size % 2 == 1;
    Files files;
    double now = 1;
    size_t at = 0;
    uint32_t last = 0;
    // Each packet: a length byte, then that many bytes.
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        (void)znet::udp_send_to(r.server, std::span(data + at + 1, n), client);
        at += 1 + n;
        ZwStepOutput out;
        auto step = zw_connection_step(c, now += 0.01, files, out);
        if (!step) break;
        auto* connected = std::get_if<ZwConnected>(&c.link);
        if (!connected) break;
        ZORVA_FUZZ_CHECK(connected->chan.incoming_sequence >= last);
        last = connected->chan.incoming_sequence;
        ZORVA_FUZZ_CHECK(out.messages.size() <= kZwMaxPacketsPerStep * 2 + 2);
    }
    // What the client sent the server is drained so the next input starts clean.
    std::vector<uint8_t> buf(65536);
    for (int i = 0; i < 4096; ++i) {
        auto got = znet::udp_recv_from(r.server, buf);
        if (!got || !*got) break;
    }
    r.client = std::move(c.socket);
    return 0;
}
