// What a remote player can send the listen socket: datagrams through a peer's connection into its slot's
// client messages, client messages straight into a slot, and control requests. Any bytes give a stored
// move, a queued command, a dropped client or nothing, never a crash or an unbounded allocation.
#include "src/program/listen_socket.h"

#include "tests/support/fuzz.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zserver/server_probe.h"
#include "zserver/connect.h"
#include "zserver/local_game.h"

#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

namespace {

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> b) {
    return b;
}

zsupport::FuzzSeeds seeds([] {
    return zsupport::FuzzInputs{
        // mode 0: client messages: nop, string command, acknowledgement, move
        bytes({0x00, 1, 4, 's', 'a', 'y', 0, 50, 1, 0, 0, 0, 3, 0, 0, 0x80,
               0x3f, 0, 0, 0,   0,   0,   0, 0,  1, 0, 0, 0, 0, 1, 2}),
        // mode 1: the same with sequenced moves
        bytes({0x01, 3, 0xF0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        // mode 2: a reliable datagram carrying a string command
        bytes({0x02, 0x00, 0x09, 0x00, 0x10, 0, 0, 0, 0, 4, 'h', 'i', 0}),
        // mode 3: a connect request and a rule listing
        bytes({0x03, 0x80, 0x00, 0x00, 0x0c, 0x01, 'Z', 'O', 'R', 'V', 'A', 0, 3}),
        bytes({0x03, 0x80, 0x00, 0x00, 0x06, 0x04, 0}),
    };
});

struct Rig {
    zsupport::RunningServer rs{3};
    zorva::program::ListenSocket ls;
    Rig() {
        auto opened = zorva::program::listen_socket_open(znet::net_address_v4_loopback(0));
        if (!opened) zsupport::fuzz_fail("no loopback socket");
        ls = std::move(*opened);
    }
};

Rig& rig() {
    static auto r = std::make_unique<Rig>();
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Rig& r = rig();
    zserver::Server& sv = r.rs.sv;
    const uint8_t mode = data[0];
    std::span<const uint8_t> rest(data + 1, size - 1);

    r.ls.peers.clear();
    zserver::sv_new_client(sv, 1, false);
    zserver::Client& slot = zsupport::probe_slot(sv, 1);
    slot.pext2 = (mode & 1) ? 0x28 : 0;
    zsupport::probe_level(sv).protocol = (mode & 0x10) ? 15 : 999;
    zsupport::probe_level(sv).protocol_flags = (mode >> 5) & 0x06;
    (void)zserver::sv_take_console_lines(sv);

    zorva::program::ListenPeer peer;
    peer.address = znet::net_address_v4_loopback(40000);
    peer.conn = znet::dgram_connection_new(peer.address, 0);
    peer.slot = 1;
    zorva::program::ListenContext ctx;
    ctx.realtime = 1;

    switch ((mode >> 1) & 3) {
    case 0: {
        const bool kept = zorva::program::listen_read_client_messages(sv, peer, rest);
        ZORVA_FUZZ_CHECK(kept == zserver::sv_slot_active(sv, 1));
        ZORVA_FUZZ_CHECK(slot.incoming.size() <= rest.size());
        break;
    }
    case 1: {
        auto got = znet::dgram_receive(peer.conn, peer.address, rest, ctx.realtime);
        if (got.kind != znet::DgramReceived::Kind::Nothing) {
            ZORVA_FUZZ_CHECK(got.message.size() <= rest.size());
            (void)zorva::program::listen_read_client_messages(sv, peer, got.message);
        }
        break;
    }
    default: {
        auto req = znet::net_parse_control_request(rest);
        if (!req) break;
        auto reply = zorva::program::listen_control_reply(r.ls, sv, ctx, peer.address, *req);
        if (reply)
            ZORVA_FUZZ_CHECK(znet::net_build_control_reply(*reply).size() <= znet::kControlBodyMax + 4);
        ZORVA_FUZZ_CHECK(r.ls.peers.size() <= zserver::sv_slot_count(sv));
        break;
    }
    }
    if (slot.ping_count) {
        for (float p : slot.ping_times) ZORVA_FUZZ_CHECK(std::isfinite(p) && p >= 0);
    }
    for (uint64_t n = 0; n < zserver::sv_slot_count(sv); ++n) (void)zserver::sv_client_take_flushed(sv, n);
    return 0;
}
