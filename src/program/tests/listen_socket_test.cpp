// The listen socket against a running server: control requests and client messages written here from the
// message tables (not with the code under test), replies read back by the network library's parser.
#include "src/program/listen_socket.h"
#include "src/program/tests/net_rig.h"

#include "tests/support/zserver/server_probe.h"
#include "zcore/ascii.h"
#include "znet/protocol.h"
#include "zserver/client_read.h"
#include "zserver/connect.h"
#include "zserver/delta.h"
#include "zserver/entity_send.h"
#include "zserver/frame.h"
#include "zserver/local_game.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorva::program {
namespace {

using testing::ClientWire;
using testing::control_connect;
using testing::control_player_info;
using testing::control_rule_info;
using testing::control_server_info;
using testing::ListenRig;

// ask sends one request and hands back the parsed reply, or an empty optional when none comes. A
// reply that should exist is therefore asserted before it is opened, and silence is tested with
// EXPECT_FALSE.
TEST(ListenSocket, ServerInfoAnswersOnlyTheGameAndVersion) {
    ListenRig rig(4);
    rig.ctx.hostname = "box";
    auto reply = rig.ask(control_server_info("ZORVA", 3));
    ASSERT_TRUE(reply);
    auto* info = std::get_if<znet::CtrlServerInfoReply>(&*reply);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->host_name, "box");
    EXPECT_EQ(info->map_name, "start");
    EXPECT_EQ(info->players, 1); // the local player "one"
    EXPECT_EQ(info->max_players, 4);
    EXPECT_EQ(info->protocol_version, 3);
    // The server reports its own bound address as text, so the expected value is read from the
    // socket and not written out here.
    EXPECT_EQ(info->address, znet::net_address_text(znet::udp_local_address(rig.ls.socket)));
    // The game name is compared with its case, and a wrong name or version gets silence. A connect
    // request differs: there a wrong version is answered with a reason, as ConnectRefusals shows.
    EXPECT_FALSE(rig.ask(control_server_info("zorva", 3)));
    EXPECT_FALSE(rig.ask(control_server_info("ZORVA", 2)));
}

TEST(ListenSocket, ConnectRefusals) {
    struct Case {
        std::string game;
        uint8_t version;
        bool running;
        std::optional<std::string> reject; // none: no reply at all
    };
    const Case cases[] = {
        {"zorva", 3, true, std::nullopt},
        {"ZORVA", 2, true, "Incompatible version.\n"},
        {"ZORVA", 3, false, "Server is not running.\n"},
    };
    // A fresh rig per case keeps a server ended for one row, or a peer left by one, from deciding
    // the next.
    for (const auto& c : cases) {
        ListenRig rig(4);
        // The request in this row is valid in itself, so ending the local game is the one thing
        // left that can cause the refusal.
        if (!c.running) zserver::sv_end_local_game(rig.rs.sv);
        auto reply = rig.ask(control_connect(c.game, c.version));
        if (!c.reject) {
            EXPECT_FALSE(reply) << c.game;
            continue;
        }
        ASSERT_TRUE(reply) << *c.reject;
        auto* r = std::get_if<znet::CtrlReject>(&*reply);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->reason, *c.reject);
        // A refused connect must not leave a peer behind, or refused clients would use up entries
        // without ever owning a slot.
        EXPECT_TRUE(rig.ls.peers.empty());
    }
}

// The clock is set by hand to 10, 11 and 14, so the window is crossed without waiting: the request
// at 11 falls inside two seconds of the first, the one at 14 outside it.
TEST(ListenSocket, RepeatedConnectWithinTwoSecondsKeepsTheSlot) {
    ListenRig rig(4);
    rig.ctx.realtime = 10;
    auto first = rig.ask(control_connect("ZORVA", 3));
    ASSERT_TRUE(first && std::holds_alternative<znet::CtrlAccept>(*first));
    // The accept names the listening socket's own port, so a client goes on talking to the same
    // socket that answered its control request.
    EXPECT_EQ(std::get<znet::CtrlAccept>(*first).port, znet::udp_local_address(rig.ls.socket).port);
    ASSERT_EQ(rig.ls.peers.size(), 1u);
    // Slot 0 belongs to the local player, which makes 1 the first slot a remote client can get.
    // The number is copied because the later connects may replace the peer entry.
    const uint64_t slot = rig.ls.peers[0].slot;
    EXPECT_EQ(slot, 1u);
    EXPECT_TRUE(zserver::sv_slot_active(rig.rs.sv, slot));
    // Two separate limits are checked: the 1400 on the server's slot and the 1024 on the peer's
    // network connection. Changing one does not imply the other.
    EXPECT_EQ(zsupport::probe_slot(rig.rs.sv, slot).datagram_max, 1400u);
    EXPECT_EQ(rig.ls.peers[0].conn.max_payload, 1024u);

    rig.ctx.realtime = 11;
    auto second = rig.ask(control_connect("ZORVA", 3));
    ASSERT_TRUE(second && std::holds_alternative<znet::CtrlAccept>(*second));
    ASSERT_EQ(rig.ls.peers.size(), 1u);
    EXPECT_EQ(rig.ls.peers[0].slot, slot);

    // Three seconds on the old slot is given up (silently: no disconnect queued) and a new one taken.
    rig.ctx.realtime = 14;
    auto third = rig.ask(control_connect("ZORVA", 3));
    ASSERT_TRUE(third && std::holds_alternative<znet::CtrlAccept>(*third));
    ASSERT_EQ(rig.ls.peers.size(), 1u);
    EXPECT_EQ(rig.ls.peers[0].slot, slot); // the first free slot again, freshly reset
    // The slot number is 1 whether the slot was kept or taken again, so it is the connect time,
    // equal to the third request's clock, that shows a new connection.
    EXPECT_EQ(rig.ls.peers[0].connect_time, 14);
    EXPECT_EQ(zserver::sv_slot_player(rig.rs.sv, slot)->name, "unconnected");
}

// With two slots, the local player and the first client fill the server.
TEST(ListenSocket, FullServerRefusesANewAddress) {
    ListenRig rig(2);
    ASSERT_TRUE(rig.ask(control_connect("ZORVA", 3)));
    // A second wire is needed for its different address. Asking again through rig.client would
    // count as a repeated connect from a known peer and be accepted.
    ClientWire other;
    auto reply = rig.ask(control_connect("ZORVA", 3), other);
    ASSERT_TRUE(reply);
    auto* r = std::get_if<znet::CtrlReject>(&*reply);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->reason, "Server is full.\n");
}

TEST(ListenSocket, PlayerInfoCountsActiveSlots) {
    ListenRig rig(4);
    rig.ctx.realtime = 5;
    ASSERT_TRUE(rig.ask(control_connect("ZORVA", 3)));
    // The remote client connected at 5, so at 12.5 it has been there 7.5 seconds. The reply below
    // says 7: the fraction is dropped, not rounded.
    rig.ctx.realtime = 12.5;
    auto local = rig.ask(control_player_info(0));
    ASSERT_TRUE(local);
    auto& l = std::get<znet::CtrlPlayerInfoReply>(*local);
    EXPECT_EQ(l.name, "one");
    EXPECT_EQ(l.address, "local");
    EXPECT_EQ(l.connect_time, 0);
    auto remote = rig.ask(control_player_info(1));
    ASSERT_TRUE(remote);
    auto& r = std::get<znet::CtrlPlayerInfoReply>(*remote);
    EXPECT_EQ(r.player, 1);
    EXPECT_EQ(r.name, "unconnected");
    EXPECT_EQ(r.connect_time, 7);
    EXPECT_EQ(r.address, znet::net_address_text(rig.client.address()));
    // Slot number 3 exists on a four-slot server, but with two players active just 0 and 1 can be
    // asked for. Anything past the active count gets no reply.
    EXPECT_FALSE(rig.ask(control_player_info(3)));
}

// The listing is a chain: each request carries the name of the previous rule and the reply holds
// the next one, starting from an empty name. The expected order is that of the server's own cvar
// table.
TEST(ListenSocket, RuleListingWalksTheRuleCvars) {
    ListenRig rig(2);
    std::vector<std::pair<std::string, std::string>> rules;
    for (const auto& cv : zserver::sv_cvars(rig.rs.sv).cvars)
        if (cv.flags & zcore::CVAR_RULE) rules.emplace_back(cv.name, cv.text);
    // Without a rule the loop would check nothing, and the end-of-list request below would have no
    // last name to send.
    ASSERT_FALSE(rules.empty());
    std::string after;
    for (const auto& [name, value] : rules) {
        auto reply = rig.ask(control_rule_info(after));
        ASSERT_TRUE(reply);
        auto& r = std::get<znet::CtrlRuleInfoReply>(*reply);
        EXPECT_EQ(r.name, name);
        EXPECT_EQ(r.value, value);
        // Any mix of capitals names the same rule.
        after = zcore::ascii_lower(name);
        // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
        // first.
        after[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(after[0])));
    }
    // Asking past the last rule and asking after an unknown name both get a reply, one equal to a
    // default-built record. That is how the end of the list is told apart from a lost packet.
    for (std::string end : {after, std::string("no_such_rule")}) {
        auto reply = rig.ask(control_rule_info(end));
        ASSERT_TRUE(reply);
        EXPECT_EQ(std::get<znet::CtrlRuleInfoReply>(*reply), znet::CtrlRuleInfoReply{});
    }
}

TEST(ListenSocket, BadControlPacketsGetNoReply) {
    ListenRig rig(2);
    // The third and fourth bytes hold the length of the whole packet, its four header bytes
    // included. The second entry claims 9 but has 7 bytes; the others state their true size, so
    // they reach the checks behind the length check.
    const std::vector<std::vector<uint8_t>> bad = {
        {0x80, 0x00, 0x00, 0x04},                 // a header and nothing else
        {0x80, 0x00, 0x00, 0x09, 0x01, 'Z', 'O'}, // a length the packet does not hold
        {0x80, 0x00, 0x00, 0x05, 0x7F},           // an unknown request
        {0x80, 0x00, 0x00, 0x07, 0x01, 'Z', 'O'}, // a connect with an unended name
        {0x00, 0x01, 0x00, 0x08, 0, 0, 0, 1},     // a datagram from a sender that is no peer
    };
    for (const auto& b : bad) EXPECT_FALSE(rig.ask(b));
    // One of the packets is a broken connect request, so silence alone is not enough: it must not
    // have made a peer either.
    EXPECT_TRUE(rig.ls.peers.empty());
}

// Client messages read straight into a peer's slot.
struct MessageRig {
    // Declared before the pointer because the constructor connects through it and then points into
    // its peer list.
    ListenRig rig{3};
    // Points into the rig's peer list, so it stays good only while that list is not changed. The
    // tests use it even after a failed read: dropping the client there leaves the peer entry in
    // place.
    ListenPeer* peer = nullptr;
    MessageRig() {
        rig.ask(control_connect("ZORVA", 3));
        // The connect reply is not checked above; if the connect failed, at() throws here instead
        // of leaving a null pointer for the tests to follow.
        peer = &rig.ls.peers.at(0);
    }
    zserver::Client& slot() { return zsupport::probe_slot(rig.rs.sv, peer->slot); }
    // Skips the socket and the sequenced channel and gives the bytes straight to the message
    // reader. False means the message ended the client.
    bool read(const std::vector<uint8_t>& m) { return listen_read_client_messages(rig.rs.sv, *peer, m); }
    zsupport::ClientMsgBuilder messages() { return testing::client_messages(rig.rs.sv, peer->slot); }
};

TEST(ListenClientMessages, MoveIsStoredWithItsPingSample) {
    MessageRig m;
    const double now = zserver::sv_time(m.rig.rs.sv);
    auto w = m.messages();
    // A ping sample is the server's time less the time written in the move, so sending a time 0.25
    // behind gives a sample of 0.25. The checks on it and on the angle allow a small error for the
    // wire's precision.
    w.move({.time = static_cast<float>(now) - 0.25f,
            .angles = {10, 90, 0},
            .forward = 200,
            .side = -100,
            .up = 50,
            .buttons = 3,
            .impulse = 7});
    ASSERT_TRUE(m.read(w.bytes()));
    const auto& c = m.slot();
    EXPECT_TRUE(c.new_move);
    EXPECT_NEAR(c.cmd.angles[1], 90, 0.01);
    EXPECT_EQ(c.cmd.forward, 200);
    EXPECT_EQ(c.cmd.side, -100);
    EXPECT_EQ(c.cmd.up, 50);
    EXPECT_EQ(c.cmd.buttons, 3);
    EXPECT_EQ(c.cmd.impulse, 7);
    ASSERT_EQ(c.ping_count, 1u);
    EXPECT_NEAR(c.ping_times[0], 0.25, 0.01);
}

TEST(ListenClientMessages, NonFiniteClientTimeAddsNoPingSample) {
    const float inf = std::numeric_limits<float>::infinity();
    // The sample is server time less these values. NaN and both infinities give no finite
    // difference and are skipped. 3.0e38 gives a huge negative but finite one, which is counted
    // and raised to 0.
    const float times[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.0e38f};
    for (float t : times) {
        MessageRig m;
        auto w = m.messages();
        w.move({.time = t, .forward = 1});
        ASSERT_TRUE(m.read(w.bytes())) << t;
        EXPECT_EQ(m.slot().ping_count, t == 3.0e38f ? 1u : 0u) << t; // a finite sample is clamped to 0
        if (m.slot().ping_count) {
            EXPECT_EQ(m.slot().ping_times[0], 0.0f);
        }
        EXPECT_TRUE(m.slot().new_move) << t; // the move itself still counts
    }
}

TEST(ListenClientMessages, SequencedMovesWrapAndRepeatsAreIgnored) {
    MessageRig m;
    // Set before any message is built: with these bits on the slot, moves carry a sequence number
    // and the server keeps track of it.
    m.slot().pext2 = 0x28;
    struct Step {
        uint16_t sequence;
        float forward;
        bool stored;
    };
    // Sequences are 16 bits on the wire. From 0xFFF0 to 0x0005 is a step of 21 forward across the
    // wrap, so the second move is new although its number is smaller; the third repeats it.
    const Step steps[] = {{0xFFF0, 1, true}, {0x0005, 2, true}, {0x0005, 3, false}};
    for (const auto& s : steps) {
        // A stored move sets this flag and nothing here clears it, so without the reset the
        // repeated move would look stored because of the step before it.
        m.slot().new_move = false;
        auto w = m.messages();
        w.move({.sequence = s.sequence, .forward = static_cast<int16_t>(s.forward)});
        // An ignored repeat is still a well-formed message, so reading it succeeds and the client
        // stays.
        ASSERT_TRUE(m.read(w.bytes()));
        EXPECT_EQ(m.slot().new_move, s.stored) << s.sequence;
        if (s.stored) {
            EXPECT_EQ(m.slot().cmd.forward, s.forward);
        }
    }
    // The slot holds the widened sequence: 0xFFF0 plus 21 is 0x10005, not the bare 0x0005 that was
    // sent.
    EXPECT_EQ(m.slot().entity_send_value, 0x10005u);
    EXPECT_EQ(m.slot().ping_count, 3u); // ignored moves still time the round trip
}

TEST(ListenClientMessages, StringCommandsAcksAndDrops) {
    MessageRig m;
    auto w = m.messages();
    // The no-ops on both sides show that reading goes on past a command. The string's trailing
    // newlines are removed before it is queued.
    w.nop().stringcmd("say hi\n\n").nop();
    ASSERT_TRUE(m.read(w.bytes()));
    ASSERT_EQ(m.slot().incoming.size(), 1u);
    EXPECT_EQ(m.slot().incoming[0], "say hi");

    m.slot().delta = std::make_unique<zserver::ClientDelta>(zserver::sv_delta_new());
    auto ack = m.messages();
    // An acknowledgement of -1 is accepted and does not end the client, here with delta state
    // present on the slot.
    ack.ack(-1);
    EXPECT_TRUE(m.read(ack.bytes()));

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Takes the builder by value and keeps the first bytes of its message. keep must be below the
    // message size, since resize would otherwise pad with zeros instead of cutting.
    auto cut = [&](zsupport::ClientMsgBuilder b, size_t keep) {
        std::vector<uint8_t> bytes = b.bytes();
        bytes.resize(keep);
        return bytes;
    };
    // One command byte, a four-byte time and three angles, whose size is asked of the builder
    // because it is not fixed. The cut falls right before the movement speeds.
    const size_t after_angles = 1 + 4 + 3 * m.messages().angle_size();
    // Each entry must end the client in its own way. For example, keeping 4 bytes of the "say"
    // command leaves the command byte and three letters but no terminator.
    const Bad bad[] = {
        {"disconnect", m.messages().disconnect().bytes()},
        {"unknown command", m.messages().nop().byte(99).bytes()},
        {"cut acknowledgement", cut(m.messages().ack(513), 3)},
        {"unended string command", cut(m.messages().stringcmd("say"), 4)},
        {"move cut after its angles", cut(m.messages().move({}), after_angles)},
    };
    // A failed read drops the client, so every entry needs a fresh rig. Bytes built for m's slot
    // suit r's slot because both rigs connect in the same way.
    for (const auto& b : bad) {
        MessageRig r;
        EXPECT_FALSE(r.read(b.bytes)) << b.what;
        EXPECT_FALSE(zserver::sv_slot_active(r.rig.rs.sv, r.peer->slot)) << b.what;
        // Not silent: the client is told.
        auto told = zserver::sv_client_take_flushed(r.rig.rs.sv, r.peer->slot);
        ASSERT_FALSE(told.empty()) << b.what;
        // The disconnect command is the last byte of the last flushed message. The assertion above
        // keeps back() from being called on an empty list.
        EXPECT_EQ(told.back().back(), 2) << b.what;
    }
}

TEST(ListenClientMessages, AFloodOfCommandsIsCapped) {
    MessageRig m;
    auto w = m.messages();
    // Fifty commands more than the queue holds. No server frame runs in between to empty it, so
    // the excess must be discarded, and as the checks below show, that costs the client neither
    // the read nor its slot.
    for (size_t i = 0; i < zserver::kMaxQueuedClientCommands + 50; ++i) w.stringcmd("say x");
    EXPECT_TRUE(m.read(w.bytes()));
    EXPECT_EQ(m.slot().incoming.size(), zserver::kMaxQueuedClientCommands);
    EXPECT_TRUE(zserver::sv_slot_active(m.rig.rs.sv, m.peer->slot));
}

TEST(ListenSocket, RemotePlayerOverUdpGetsItsSignOnAndItsCommandsArrive) {
    ListenRig rig(3);
    ASSERT_TRUE(rig.ask(control_connect("ZORVA", 3)));
    ClientWire& cl = rig.client;
    cl.connect_to(rig.server_address());
    const uint64_t slot = rig.ls.peers.at(0).slot;

    // The new slot's first reliable message (the server information or the extension question) goes out.
    zserver::sv_frame(rig.rs.sv, 0.05, false);
    // The frame only queues the message; this pass puts it on the wire, so it has to follow the
    // frame.
    sv_send_client_datagrams(rig.ls, rig.rs.sv, rig.ctx.realtime);
    auto first = cl.receive_message(rig.ctx.realtime);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->empty());

    cl.send_reliable(testing::client_messages(rig.rs.sv, slot).stringcmd("prespawn").bytes(),
                     rig.ctx.realtime);
    rig.pump();
    // pump reads the socket without running a server frame, so the command is still waiting in the
    // queue and can be inspected.
    ASSERT_EQ(zsupport::probe_slot(rig.rs.sv, slot).incoming.size(), 1u);
    EXPECT_EQ(zsupport::probe_slot(rig.rs.sv, slot).incoming[0], "prespawn");

    // A client that says goodbye is dropped and told so, and its peer goes once that is acknowledged.
    cl.settle(rig.ctx.realtime);
    cl.send_reliable(testing::client_messages(rig.rs.sv, slot).disconnect().bytes(), rig.ctx.realtime);
    cl.settle(rig.ctx.realtime);
    rig.pump();
    EXPECT_FALSE(zserver::sv_slot_active(rig.rs.sv, slot));
    auto bye = cl.receive_message(rig.ctx.realtime);
    ASSERT_TRUE(bye && !bye->empty());
    EXPECT_EQ(bye->back(), znet::proto::svc_disconnect);
    // This pump reads the client's acknowledgement of the goodbye, and the send pass after it
    // removes the peer. The test does not advance realtime, so the removal cannot come from the
    // linger running out.
    rig.pump();
    sv_send_client_datagrams(rig.ls, rig.rs.sv, rig.ctx.realtime);
    EXPECT_TRUE(rig.ls.peers.empty());
}

// The network tick's part as a listen server runs it: the socket, the server frame, the sends.
void listen_tick(ListenRig& rig) {
    // Reading comes first so the frame acts on the moves that just arrived, and sending comes last
    // so the frame's results leave in the same tick. The clock moves after all three, by the same
    // 0.05 the frame was given.
    rig.pump();
    zserver::sv_frame(rig.rs.sv, 0.05, false);
    sv_send_client_datagrams(rig.ls, rig.rs.sv, rig.ctx.realtime);
    rig.ctx.realtime += 0.05;
}

// A client frame and a listen server's tick in turn, until `done` holds or `frames` of them ran.
template <class Done> void play(ListenRig& rig, testing::RemotePlayer& player, int frames, Done done) {
    // The condition is tested before every frame, so nothing runs if it already holds. Reaching
    // the frame limit is not reported, so callers check afterwards whether their condition was
    // met.
    for (int n = 0; n < frames && !done(); ++n) {
        player.pump(rig.ctx.realtime);
        listen_tick(rig);
    }
}

TEST(ListenSocket, APredictingPlayerIsToldTheMoveItSent) {
    ListenRig rig(3);
    testing::RemotePlayer player(0x28);
    player.start(rig.server_address());
    // 200 ticks of 0.05 are ten seconds of game time for the sign-on. Moves numbered up to 20 show
    // that it is over and the player is sending regularly.
    play(rig, player, 200, [&] { return player.move_sequence >= 20; });
    ASSERT_TRUE(player.errors.empty()) << player.errors.front();
    ASSERT_GE(player.move_sequence, 20) << "no sign-on; stage " << player.signon;
    ASSERT_EQ(rig.ls.peers.size(), 1u);
    const uint64_t slot = rig.ls.peers[0].slot;
    EXPECT_EQ(zsupport::probe_slot(rig.rs.sv, slot).pext2, 0x28u);
    // The steps of listen_tick are written out here so the slot can be checked after the move is
    // read and before the frame that uses it is built.
    for (int n = 0; n < 10; ++n) {
        player.pump(rig.ctx.realtime);
        rig.pump();
        // The sequence of the move just read is kept on the slot, and the frame built now carries it.
        EXPECT_EQ(zsupport::probe_slot(rig.rs.sv, slot).entity_send_value, player.move_sequence);
        zserver::sv_frame(rig.rs.sv, 0.05, false);
        sv_send_client_datagrams(rig.ls, rig.rs.sv, rig.ctx.realtime);
        rig.ctx.realtime += 0.05;
    }
    // Saved before the next pump, because pumping the player both reads the last frame and sends a
    // new move with a higher number. The frame it reads answers the move of the tick before.
    const uint16_t sent = player.move_sequence;
    player.pump(rig.ctx.realtime);
    ASSERT_TRUE(player.frame_move_sequence);
    EXPECT_EQ(*player.frame_move_sequence, sent);
}

// A signed-on player whose message the server cannot read is dropped, and is told so over the wire.
TEST(ListenSocket, AMalformedMessageGetsASignedOnPlayerItsDisconnect) {
    const std::vector<std::vector<uint8_t>> malformed = {
        {0x7f},          // no such client message
        {4, 'h', 'i'},   // a string command without its end
        {3, 0, 0, 0x40}, // a move cut short in its time
    };
    for (const auto& bytes : malformed) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        ListenRig rig(3);
        testing::RemotePlayer player(0);
        player.start(rig.server_address());
        play(rig, player, 200, [&] { return player.move_sequence >= 5; });
        ASSERT_GE(player.move_sequence, 5) << "no sign-on; stage " << player.signon;
        ASSERT_EQ(rig.ls.peers.size(), 1u);
        const uint64_t slot = rig.ls.peers[0].slot;
        ASSERT_TRUE(zserver::sv_slot_spawned(rig.rs.sv, slot));

        // Sent on the player's established connection, so the bytes pass the channel's own checks
        // and it is the message reader that rejects them.
        player.send_unreliable(bytes);
        play(rig, player, 20, [&] { return player.disconnected; });
        EXPECT_TRUE(player.disconnected);
        EXPECT_FALSE(zserver::sv_slot_active(rig.rs.sv, slot));
        // Acknowledged: the closing peer goes well before its linger ends.
        play(rig, player, 5, [] { return false; });
        // At most 20 ticks and then 5 have run since the bad message, 1.25 seconds in all, less
        // than the three seconds an unacknowledged peer lingers.
        EXPECT_TRUE(rig.ls.peers.empty());
    }
}

// Drains every datagram the wire has now, without answering.
size_t drain(ClientWire& w, std::vector<std::vector<uint8_t>>* out = nullptr) {
    size_t n = 0;
    // Waits up to 10 milliseconds for each datagram and stops at the first wait that brings
    // nothing. As nothing is acknowledged, the server goes on treating its reliable messages as
    // undelivered.
    while (auto d = w.receive(std::chrono::milliseconds(10))) {
        ++n;
        if (out) out->push_back(std::move(*d));
    }
    return n;
}

TEST(ListenSocket, SilentPeerTimesOutSilentlyAfterFiveMinutes) {
    struct Case {
        double silence;
        bool dropped;
    };
    // One second on either side of the 300-second limit.
    for (const Case c : {Case{299, false}, Case{301, true}}) {
        ListenRig rig(3);
        ASSERT_TRUE(rig.ask(control_connect("ZORVA", 3)));
        const uint64_t slot = rig.ls.peers.at(0).slot;
        (void)drain(rig.client);
        (void)zserver::sv_take_console_lines(rig.rs.sv);
        // The silence is simulated by handing the send pass a later time. The wire and console
        // were emptied just before, so what is found afterwards comes from this pass.
        sv_send_client_datagrams(rig.ls, rig.rs.sv, rig.ctx.realtime + c.silence);
        EXPECT_EQ(rig.ls.peers.empty(), c.dropped) << c.silence;
        EXPECT_EQ(zserver::sv_slot_active(rig.rs.sv, slot), !c.dropped);
        const std::string line = "Client " + znet::net_address_text(rig.client.address()) + " timed out\n";
        bool reported = false;
        for (const auto& l : zserver::sv_take_console_lines(rig.rs.sv)) reported = reported || l == line;
        EXPECT_EQ(reported, c.dropped);
        if (c.dropped) {
            // Silent: no disconnect message goes to a client that is gone.
            std::vector<std::vector<uint8_t>> got;
            (void)drain(rig.client, &got);
            // Other datagrams may still arrive. One that is nine bytes long is an eight-byte
            // header and a single command, which is the form a bare disconnect would have.
            for (const auto& d : got)
                EXPECT_FALSE(d.size() == 9 && d[8] == znet::proto::svc_disconnect) << "disconnect sent";
            EXPECT_TRUE(zserver::sv_client_take_flushed(rig.rs.sv, slot).empty());
        }
    }
}

TEST(ListenSocket, IdlePeerGetsOneKeepAliveEveryFiveSeconds) {
    ListenRig rig(3);
    ASSERT_TRUE(rig.ask(control_connect("ZORVA", 3)));
    const uint64_t slot = rig.ls.peers.at(0).slot;
    (void)zserver::sv_client_take_flushed(rig.rs.sv, slot);
    (void)drain(rig.client);
    // The slot's flushed messages were taken and the wire drained, and no server frame runs in the
    // loop, so keep-alives are all that is left to send.
    const double t0 = rig.ctx.realtime;
    std::vector<std::vector<uint8_t>> got;
    // A pass every half second for twelve seconds: keep-alives at 5.5 and 11 (more than 5 s apart).
    for (double t = t0 + 0.5; t <= t0 + 12.01; t += 0.5) {
        rig.ls.peers.at(0).last_packet_time = t; // the client keeps talking
        sv_send_client_datagrams(rig.ls, rig.rs.sv, t);
    }
    (void)drain(rig.client, &got);
    ASSERT_EQ(got.size(), 2u);
    for (const auto& d : got) {
        // Eight header bytes and the one-byte no-op. The header is flags, then the length in bytes
        // 2 and 3, then a sequence whose lowest byte is at index 7.
        ASSERT_EQ(d.size(), 9u);
        EXPECT_EQ(d[0], 0x00);
        EXPECT_EQ(d[1], 0x10); // unreliable flag
        EXPECT_EQ(d[3], 9);    // length
        EXPECT_EQ(d[8], znet::proto::svc_nop);
    }
    EXPECT_EQ(got[1][7], got[0][7] + 1); // sequences count up
}

TEST(ListenSocket, OnlyTheNewestDatagramOfAFrameGoesOut) {
    ListenRig rig(3);
    ASSERT_TRUE(rig.ask(control_connect("ZORVA", 3)));
    ListenPeer& peer = rig.ls.peers.at(0);
    (void)zserver::sv_client_take_flushed(rig.rs.sv, peer.slot);
    (void)drain(rig.client);
    // The three datagrams queued below take the numbers before, before + 1 and before + 2. Just
    // the last goes out, and the counter ends at before + 3.
    const uint32_t before = peer.conn.unreliable_send_sequence;
    for (uint8_t b : {uint8_t{10}, uint8_t{11}, uint8_t{12}})
        zserver::sv_queue_datagram(zsupport::probe_slots(rig.rs.sv), peer.slot, std::vector<uint8_t>{b});
    sv_send_client_datagrams(rig.ls, rig.rs.sv, rig.ctx.realtime + 0.1);
    std::vector<std::vector<uint8_t>> got;
    (void)drain(rig.client, &got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].back(), 12);
    // The skipped datagrams keep their numbers, so the server's frame records stay aligned.
    EXPECT_EQ(got[0][7], static_cast<uint8_t>(before + 2));
    EXPECT_EQ(rig.ls.peers.at(0).conn.unreliable_send_sequence, before + 3);
}

TEST(ListenSocket, AKickedPeerIsSentItsDisconnectForAtMostThreeSeconds) {
    ListenRig rig(3);
    ASSERT_TRUE(rig.ask(control_connect("ZORVA", 3)));
    const uint64_t slot = rig.ls.peers.at(0).slot;
    (void)zserver::sv_client_take_flushed(rig.rs.sv, slot);
    (void)drain(rig.client);
    zserver::sv_drop_client(rig.rs.sv, slot, false); // a kick
    const double t0 = rig.ctx.realtime + 0.1;
    sv_send_client_datagrams(rig.ls, rig.rs.sv, t0);
    ASSERT_EQ(rig.ls.peers.size(), 1u);
    // The slot is dropped, but the peer entry stays, marked closed, because its connection is
    // still needed to re-send the disconnect.
    EXPECT_TRUE(rig.ls.peers[0].closed);
    std::vector<std::vector<uint8_t>> first;
    (void)drain(rig.client, &first);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].back(), znet::proto::svc_disconnect);
    // Never acknowledged: re-sent while it lingers, gone after three seconds.
    size_t resent = 0;
    // Passes run at 1.1 and 2.2 seconds after the first send; 3.3 would be past the linger. At
    // least one of the two has to re-send.
    for (double t = t0 + 1.1; t < t0 + 2.95; t += 1.1) {
        sv_send_client_datagrams(rig.ls, rig.rs.sv, t);
        resent += drain(rig.client);
        EXPECT_EQ(rig.ls.peers.size(), 1u);
    }
    EXPECT_GE(resent, 1u);
    sv_send_client_datagrams(rig.ls, rig.rs.sv, t0 + 3.05);
    EXPECT_TRUE(rig.ls.peers.empty());
    // The pass that removes the peer sends nothing more to it.
    EXPECT_EQ(drain(rig.client), 0u);
}

} // namespace
} // namespace zorva::program
