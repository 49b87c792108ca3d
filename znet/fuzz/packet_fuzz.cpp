// Fuzzed packets through every receiver: the datagram connection, both control-packet parsers and the
// ZorvaWorld channel with the move-delta and info-string readers behind it.
#include "tests/support/fuzz.h"
#include "znet/control.h"
#include "znet/datagram.h"
#include "znet/info_string.h"
#include "znet/zw_channel.h"
#include "znet/zw_usercmd.h"

#include <span>
#include <string_view>

// Builders supply well-formed packets, so that mutation starts from input the parsers accept.
static zsupport::FuzzSeeds seeds([] {
    using namespace znet;
    zsupport::FuzzInputs out;
    out.push_back(net_build_control_request(CtrlConnect{"ZORVA", 3}));
    out.push_back(net_build_control_reply(CtrlPlayerInfoReply{1, "p", 2, 3, 4, "addr"}));
    out.push_back(net_build_control_reply(CtrlAccept{26000}));
    auto c = dgram_connection_new(NetAddress{}, 0);
    (void)dgram_send_reliable(c, std::vector<uint8_t>(1500, 7), 0);
    // 1500 bytes exceed the default max_payload of 1024, so this is a fragment and not a whole
    // message. The list is not cleared, which is why the unreliable datagram is then expected at
    // index 1; at() throws if it is missing.
    out.push_back(c.outgoing.at(0));
    dgram_send_unreliable(c, std::vector<uint8_t>{1, 2, 3});
    out.push_back(c.outgoing.at(1));
    // Eight header bytes, then a short info text for the channel path.
    out.push_back({0x01, 0, 0, 0x80, 0x00, 0, 0, 0, '\\', 'a', '\\', 'b'});
    return out;
});

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace znet;
    std::span<const uint8_t> packet(data, size);
    // Used both as the connection's peer and as the sender, since datagrams from another address
    // are ignored.
    const NetAddress peer = net_address_v4(127, 0, 0, 1, 26000);

    // The same bytes twice, then as an acknowledgement of whatever is in flight.
    auto conn = dgram_connection_new(peer, 0);
    (void)dgram_send_reliable(conn, std::vector<uint8_t>(3000, 1), 0);
    // Connection state carries over while the clock moves through 1.0, 2.0 and 3.0.
    for (int i = 0; i < 3; ++i) {
        auto r = dgram_receive(conn, peer, packet, 1.0 + i);
        ZORVA_FUZZ_CHECK(r.message.size() <= kMaxReliableMessage);
        ZORVA_FUZZ_CHECK(conn.receive_buffer.size() <= kMaxReliableMessage);
    }

    if (auto req = net_parse_control_request(packet)) {
        auto again = net_parse_control_request(net_build_control_request(*req));
        auto rebuilt = net_build_control_request(*req);
        // The round trip is required only for rebuilt packets of 6 to 1027 bytes; outside that
        // range nothing is checked.
        if (rebuilt.size() > 5 && rebuilt.size() < 1028) ZORVA_FUZZ_CHECK(again && *again == *req);
    }
    if (auto rep = net_parse_control_reply(packet)) {
        if (auto* acc = std::get_if<CtrlAccept>(&*rep))
            ZORVA_FUZZ_CHECK(acc->port >= 1 && acc->port <= 65535);
        auto rebuilt = net_build_control_reply(*rep);
        if (rebuilt.size() > 5 && rebuilt.size() < 1028) {
            auto again = net_parse_control_reply(rebuilt);
            ZORVA_FUZZ_CHECK(again && *again == *rep);
        }
    }

    auto chan = zw_netchan_new(peer, 1, 0);
    if (auto body = zw_netchan_process(chan, peer, packet, 1.0)) {
        // The body must be the packet less exactly its eight header bytes.
        ZORVA_FUZZ_CHECK(body->size() + 8 == size);
        MsgReader r(*body);
        ZwUsercmd cmd;
        // Each command is the base for the next one.
        for (int i = 0; i < 3; ++i) cmd = zw_read_delta_usercmd(r, cmd);
        (void)zw_sequence_checksum(*body, static_cast<int32_t>(chan.incoming_sequence));
        std::string info(reinterpret_cast<const char*>(body->data()), body->size());
        (void)info_value_for_key(info, "name");
        std::string copy = info;
        // The value is the body's first 32 bytes, so it may itself hold separators.
        if (info_set_value(copy, "name", info.substr(0, 32))) ZORVA_FUZZ_CHECK(copy.size() <= kInfoMaxLength);
        // Checked whether or not the change was accepted: a value read back must stop before a
        // backslash.
        ZORVA_FUZZ_CHECK(info_value_for_key(copy, "name").find('\\') == std::string_view::npos);
    }
    // Runs even when the packet was rejected. The payload can have any size, yet the result must
    // stay between 10 bytes and kZwMaxPacket.
    auto out = zw_netchan_transmit(chan, packet);
    ZORVA_FUZZ_CHECK(out.size() <= kZwMaxPacket && out.size() >= 10);
    return 0;
}
