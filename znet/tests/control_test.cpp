/*
 * Tests the control packets that are exchanged outside a connection: requests, replies and the
 * rule for taking up an accept. Builders and parsers are first run against each other, then
 * against literal bytes, so that a mistake shared by both sides cannot hide. The parse table feeds
 * hand-made packets, most of them damaged in one place.
 */
#include "znet/control.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace znet;
using Bytes = std::vector<uint8_t>;

// Puts a four-byte header before the body: the control bit, then the total length in the last
// byte. A two-byte body gives 80 00 00 06. The length is held in one byte here, so a body may have
// at most 251 bytes.
Bytes packet(std::initializer_list<uint8_t> body) {
    Bytes b(body.size() + 4);
    b[0] = 0x80;
    b[3] = static_cast<uint8_t>(body.size() + 4);
    std::copy(body.begin(), body.end(), b.begin() + 4);
    return b;
}

TEST(Control, RequestsRoundTrip) {
    std::vector<ControlRequest> cases = {
        CtrlConnect{kNetGameName, kNetProtocolVersion},
        CtrlServerInfo{"ZORVA", 3},
        CtrlServerInfo{"", 0},
        CtrlPlayerInfo{15},
        CtrlRuleInfo{""},
        CtrlRuleInfo{"sv_gravity"},
    };
    // Each packet must also be refused by the parser of the other direction, which shows that the
    // kind byte alone separates requests from replies.
    for (const auto& c : cases) {
        auto bytes = net_build_control_request(c);
        auto back = net_parse_control_request(bytes);
        ASSERT_TRUE(back) << c.index();
        EXPECT_EQ(*back, c);
        EXPECT_FALSE(net_parse_control_reply(bytes)) << "a request is no reply";
    }
}

TEST(Control, RepliesRoundTrip) {
    std::vector<ControlReply> cases = {
        CtrlAccept{26000},
        CtrlAccept{1},
        CtrlAccept{65535},
        CtrlReject{"Server is full.\n"},
        CtrlServerInfoReply{"192.0.2.1:26000", "my server", "e1m1", 3, 8, 3},
        CtrlPlayerInfoReply{2, "player", 0x4D, -3, 1234, "198.51.100.7:27001"},
        CtrlRuleInfoReply{"deathmatch", "1"},
        CtrlRuleInfoReply{"", ""},
    };
    for (const auto& c : cases) {
        auto bytes = net_build_control_reply(c);
        auto back = net_parse_control_reply(bytes);
        ASSERT_TRUE(back) << c.index();
        EXPECT_EQ(*back, c);
        EXPECT_FALSE(net_parse_control_request(bytes));
    }
}

TEST(Control, ExactBytes) {
    // The length counts the header too: 4 + 1 kind byte + 6 for the name with its 0 byte + 1
    // version byte = 12, or 0x0C.
    EXPECT_EQ(net_build_control_request(CtrlConnect{"ZORVA", 3}),
              (Bytes{0x80, 0x00, 0x00, 0x0C, 0x01, 'Z', 'O', 'R', 'V', 'A', 0x00, 0x03}));
    // The header length is big-endian but the port is a little-endian long: 26000 is 0x6590, so it
    // goes out as 90 65 00 00.
    EXPECT_EQ(net_build_control_reply(CtrlAccept{26000}),
              (Bytes{0x80, 0x00, 0x00, 0x09, 0x81, 0x90, 0x65, 0, 0}));
    // An empty rule reply is the kind byte alone, without two empty strings, and the parser takes
    // that form as the end of the rules.
    EXPECT_EQ(net_build_control_reply(CtrlRuleInfoReply{}), (Bytes{0x80, 0x00, 0x00, 0x05, 0x85}));
    // A reason that overflows the 1024-byte body empties it: the header alone is left.
    EXPECT_EQ(net_build_control_reply(CtrlReject{std::string(1024, 'r')}), (Bytes{0x80, 0x00, 0x00, 0x04}));
}

TEST(Control, ParseCases) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool request; // parse as request, else as reply
        bool ok;
    } cases[] = {
        {"rule request without text: the first rule", packet({0x04}), true, true},
        {"rule reply without fields: end of rules", packet({0x85}), false, true},
        {"connect, name unterminated", packet({0x01, 'Z', 'O'}), true, false},
        {"connect, no version", packet({0x01, 'Z', 0}), true, false},
        {"connect with trailing bytes", packet({0x01, 'Z', 0, 3, 9, 9}), true, true},
        {"player info without number", packet({0x03}), true, false},
        {"unknown request kind", packet({0x05}), true, false},
        {"reply kind as request", packet({0x81, 1, 0, 0, 0}), true, false},
        {"extra header bit", {0x80, 0x01, 0x00, 0x06, 0x03, 0x01}, true, false},
        {"length one short", {0x80, 0x00, 0x00, 0x05, 0x03, 0x01}, true, false},
        {"length one long", {0x80, 0x00, 0x00, 0x07, 0x03, 0x01}, true, false},
        {"no control bit", {0x00, 0x00, 0x00, 0x06, 0x03, 0x01}, true, false},
        {"four bytes", {0x80, 0x00, 0x00, 0x04}, true, false},
        {"accept short", packet({0x81, 0x90, 0x65, 0}), false, false},
        {"accept port 0", packet({0x81, 0, 0, 0, 0}), false, false},
        {"accept port 65536", packet({0x81, 0, 0, 1, 0}), false, false},
        {"accept port -1", packet({0x81, 0xFF, 0xFF, 0xFF, 0xFF}), false, false},
        {"player reply, address unterminated",
         packet({0x84, 1, 'a', 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'x'}), false, false},
        {"player reply, numbers short", packet({0x84, 1, 'a', 0, 1, 0, 0, 0, 2, 0}), false, false},
        {"server reply, two of three bytes", packet({0x83, 0, 0, 0, 1, 2}), false, false},
        {"rule reply with name only", packet({0x85, 'a', 0}), false, false},
        {"reject without text", packet({0x82}), false, false},
    };
    for (const auto& c : cases) {
        // Only acceptance is compared here; the decoded fields are covered by the round trips.
        bool got = c.request ? net_parse_control_request(c.bytes).has_value()
                             : net_parse_control_reply(c.bytes).has_value();
        EXPECT_EQ(got, c.ok) << c.what;
    }
}

// 0xE9 would begin a three-byte UTF-8 sequence, but the 0 byte follows it. The text must still end
// there: if the decoder swallowed that 0, the map name and the three numbers after it would shift.
TEST(Control, InvalidTextBecomesReplacementCharacter) {
    auto r = net_parse_control_reply(packet({0x83, 'a', 0, 'c', 'a', 'f', 0xE9, 0, 'm', 0, 1, 2, 3}));
    ASSERT_TRUE(r);
    const auto& info = std::get<CtrlServerInfoReply>(*r);
    EXPECT_EQ(info.host_name, "caf\xEF\xBF\xBD");
    EXPECT_EQ(info.players, 1);
    EXPECT_EQ(info.protocol_version, 3);
}

TEST(Control, AcceptUsedOnlyForTheServerAsked) {
    NetAddress asked = net_address_v4(127, 0, 0, 1, 26000);
    auto peer = net_accept_peer(asked, asked, CtrlAccept{26005});
    // An accept supplies nothing but the new port; the address stays that of the server asked.
    ASSERT_TRUE(peer);
    EXPECT_EQ(*peer, net_address_v4(127, 0, 0, 1, 26005));
    // The sender must match in address and in port, so an accept from another host, or from
    // another port of the same host, gives no peer.
    EXPECT_FALSE(net_accept_peer(asked, net_address_v4(127, 0, 0, 2, 26000), CtrlAccept{26005}));
    EXPECT_FALSE(net_accept_peer(asked, net_address_v4(127, 0, 0, 1, 26001), CtrlAccept{26005}));
    // The port arrives as a 32-bit number, so 0 and values above 65535 have to be refused here as
    // well as in the parser.
    EXPECT_FALSE(net_accept_peer(asked, asked, CtrlAccept{0}));
    EXPECT_FALSE(net_accept_peer(asked, asked, CtrlAccept{70000}));
}

} // namespace
