/*
 * Feeds built server packets to zw_parse_server_message and checks three results: the client
 * state, the events meant for the connection, and the message blocks meant for the standard
 * client. ZwHarness also runs the blocks through the standard parser, so most tests see both the
 * exact bytes and what that parser makes of them. Its events pile up over all packets fed, join()
 * included, so a test that counts them must allow for earlier ones or clear the list. Failure
 * cases call the parser directly, because ok() treats an error as a test failure.
 */
#include "zclient/tests/zw_harness.h"
#include "zclient/zw_state.h"

#include <gtest/gtest.h>

using namespace zclient;
using zclient::test::ZwHarness;
using zsupport::ZwPacketBuilder;

namespace {

// An empty result for a packet without blocks makes the comparison in the test fail, where back()
// on an empty list would be undefined.
std::vector<uint8_t> last_block(const ZwParseResult& r) {
    return r.messages.empty() ? std::vector<uint8_t>{} : r.messages.back();
}

} // namespace

TEST(ZwState, FreshStateAndLevelReset) {
    ZwClientState s = zw_client_state_new();
    // Entry 0 of both lists is an empty name, so the first name a server sends gets index 1.
    EXPECT_EQ(s.model_names.size(), 1u);
    EXPECT_EQ(s.sound_names.size(), 1u);
    EXPECT_EQ(s.frames.size(), 64u);
    EXPECT_EQ(s.frames[5].received_time, -1);
    EXPECT_EQ(s.mvd_targets, -1);
    EXPECT_FLOAT_EQ(s.move_vars.air_accelerate, 0.7f);

    // Set values of two kinds: user info, server info and the outgoing sequence live as long as
    // the connection, while stats, light styles, baselines, frames and the player number belong to
    // the level and must go back to their defaults.
    s.players[3].user_info = "\\name\\bob";
    s.server_info = "\\deathmatch\\1";
    s.stats[0] = 100;
    s.light_styles[0] = "m";
    s.baselines[7].model_index = 2;
    s.frames[2].valid = 1;
    s.outgoing_sequence = 77;
    s.player_num = 5;
    zw_client_state_reset_for_level(s);
    EXPECT_EQ(s.players[3].user_info, "\\name\\bob");
    EXPECT_EQ(s.server_info, "\\deathmatch\\1");
    EXPECT_EQ(s.outgoing_sequence, 77);
    EXPECT_EQ(s.stats[0], 0);
    EXPECT_TRUE(s.light_styles[0].empty());
    EXPECT_EQ(s.baselines[7].model_index, 0u);
    EXPECT_EQ(s.frames[2].valid, 0);
    EXPECT_EQ(s.player_num, 0u);

    // With both flags set the reset must keep the player number, which it cleared a moment ago
    // without them.
    s.mvd = s.pov_locked = true;
    s.player_num = 5;
    zw_client_state_reset_for_level(s);
    EXPECT_EQ(s.player_num, 5u);
}

TEST(ZwState, ActivePlayersAndLevelResources) {
    ZwClientState s = zw_client_state_new();
    // Slot 0 counts by its name and slot 4 by its valid state. Slot 1 is dropped as a spectator
    // although it has a name, and slot 6 has neither a name nor a valid state.
    s.players[0].name = "ann";
    s.players[1].name = "spec";
    s.players[1].is_spectator = true;
    s.player_states[4].valid = true;
    s.player_states[6].valid = false;
    auto active = zw_active_players(s);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0], (std::pair<uint64_t, std::string>{0, "ann"}));
    // A nameless player is called after the slot number plus one.
    EXPECT_EQ(active[1], (std::pair<uint64_t, std::string>{4, "Player 5"}));

    s.model_names = {"", "maps/e1m1.bsp", "*1", "progs/player.mdl"};
    s.sound_names = {"", "weapons/r_exp3.wav"};
    // The empty first entries and "*1", which is part of the map and not a file, are left out.
    // Sound names gain their "sound/" folder, so the results are paths that can be looked up.
    EXPECT_EQ(zw_level_resources(s),
              (std::vector<std::string>{"maps/e1m1.bsp", "progs/player.mdl", "sound/weapons/r_exp3.wav"}));
}

// The texts are compared in full. Two of them contain -1 because a read past the end of the packet
// yields -1: {3} has no stat number and {14} no player slot.
TEST(ZwParse, FailureTexts) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string error;
    };
    ZwPacketBuilder bad_version;
    bad_version.serverdata({.protocol = 29});
    ZwPacketBuilder too_many;
    // The names are numbered on from 255, so a single one is already too many.
    too_many.modellist(255, {"x"}, 0);
    ZwPacketBuilder bad_slot;
    bad_slot.update_frags(32, 1);
    ZwPacketBuilder bad_player;
    bad_player.player_info({.slot = 40});
    const Case cases[] = {
        {{0}, "CL_ParseServerMessage: Illegible server message 0"},
        {{55}, "CL_ParseServerMessage: Illegible server message 55"},
        {{3, 11}, "CL_ParseServerMessage: Bad server message"},
        {{3}, "CL_SetStat: -1 is invalid"},
        {bad_version.bytes(), "Server returned version 29, not 28"},
        {too_many.bytes(), "Server sent too many precaches"},
        {bad_slot.bytes(), "CL_ParseServerMessage: bad player slot 32"},
        {{14}, "CL_ParseServerMessage: bad player slot -1"},
        {bad_player.bytes(), "CL_ParsePlayerinfo: bad num"},
        {{23, 14}, "CL_ParseTEnt: bad type 14"},
        {{47, 1}, "msg_badread in packetentities"},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, so that nothing a failed parse left behind reaches the next
        // one.
        ZwClientState s = zw_client_state_new();
        auto r = zw_parse_server_message(s, c.bytes, 0, 1.0);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(ZwParse, ServerDataWithExtensionsAndTheSignOnCommands) {
    ZwHarness h;
    ZwPacketBuilder b;
    // The player byte holds two things: the high bit of 0x83 marks a spectator and the rest is
    // slot 3.
    b.serverdata({.extensions = {{"PXF2", 5}, {"MVD1", 9}}, .server_count = 42, .player_byte = 0x83});
    auto r = h.ok(b);
    EXPECT_EQ(h.zw.ext_pxf2, 5);
    EXPECT_EQ(h.zw.ext_mvd1, 9);
    EXPECT_EQ(h.zw.player_num, 3u);
    EXPECT_TRUE(h.zw.spectator);
    EXPECT_EQ(h.zw.state, 1);
    // Server data alone gives the standard client nothing; its server info comes later, from
    // zw_emit_serverinfo.
    EXPECT_TRUE(r.messages.empty());
    ASSERT_EQ(h.of<zwev::SendCommand>().size(), 1u);
    EXPECT_EQ(h.of<zwev::SendCommand>()[0].text, "soundlist 42 0");

    // The last argument is the number to continue from, and 0 ends a list. The first sound list
    // therefore triggers a request from 1, the second moves on to the models, and the model list
    // completes the sequence.
    ZwPacketBuilder lists;
    lists.soundlist(0, {"a.wav"}, 1)
        .soundlist(1, {"b.wav"}, 0)
        .modellist(0, {"maps/x.bsp", "progs/player.mdl"}, 0);
    h.ok(lists);
    auto cmds = h.of<zwev::SendCommand>();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[1].text, "soundlist 42 1");
    EXPECT_EQ(cmds[2].text, "modellist 42 0");
    EXPECT_EQ(h.zw.sound_names, (std::vector<std::string>{"", "a.wav", "b.wav"}));
    // The index of "progs/player.mdl", counted after the empty entry 0 and the map.
    EXPECT_EQ(h.zw.player_model, 2u);
    EXPECT_EQ(h.of<zwev::ModelListComplete>().size(), 1u);
}

TEST(ZwParse, StuffTextLines) {
    ZwHarness h;
    h.join({"maps/x.bsp"}, false);
    ASSERT_EQ(h.zw.signon, 1);
    // Drops the requests join() caused, so the counts below start from zero.
    h.events.clear();
    ZwPacketBuilder a;
    a.stufftext("cmd spawn 1 0\n");
    auto r = h.ok(a);
    ASSERT_EQ(h.of<zwev::SendCommand>().size(), 1u);
    // The "cmd " prefix is stripped and the remainder goes back to the server. The standard client
    // gets sign-on stage 2 in the same step.
    EXPECT_EQ(h.of<zwev::SendCommand>()[0].text, "spawn 1 0");
    EXPECT_EQ(last_block(r), (std::vector<uint8_t>{25, 2}));

    // A line may be split over packets. Its first part must produce nothing and wait in the buffer
    // until the newline arrives.
    ZwPacketBuilder partial;
    partial.stufftext("echo hel");
    EXPECT_TRUE(h.ok(partial).messages.empty());
    ZwPacketBuilder rest;
    rest.stufftext("lo\nskins\n");
    r = h.ok(rest);
    // The joined line goes out as one text block, followed by sign-on stage 3, which "skins"
    // stands for.
    std::vector<uint8_t> want{9};
    for (char c : std::string_view("echo hello\n")) want.push_back(static_cast<uint8_t>(c));
    want.insert(want.end(), {0, 25, 3});
    EXPECT_EQ(last_block(r), want);
    EXPECT_EQ(h.of<zwev::SendCommand>().back().text, "begin 1");
    EXPECT_EQ(h.cl.signon, 3);
    // The standard client keeps the line's server origin on its way to the command buffer.
    bool found = false;
    for (const auto& e : h.cl.events)
        if (auto* s = std::get_if<ev::StuffText>(&e)) {
            EXPECT_EQ(s->text, "echo hello\n");
            EXPECT_EQ(s->origin, zcore::CmdOrigin::server);
            found = true;
        }
    EXPECT_TRUE(found);

    // These lines are used up by the client itself: they change the state or raise an event, and
    // no block carries them on.
    ZwPacketBuilder other;
    other.stufftext("fullserverinfo \"\\deathmatch\\3\"\nreconnect\nchanging\n");
    EXPECT_TRUE(h.ok(other).messages.empty());
    EXPECT_EQ(h.zw.server_info, "\\deathmatch\\3");
    EXPECT_EQ(h.of<zwev::Reconnect>().size(), 1u);
    EXPECT_EQ(zw_gametype_from_serverinfo(h.zw), 1);
}

TEST(ZwParse, PendingStuffTextIsCapped) {
    ZwHarness h;
    // Two chunks make 120000 characters without a newline, so no line can be taken out. The whole
    // buffer is dropped, with one message to the user.
    std::string chunk(60000, 'a');
    ZwPacketBuilder b;
    b.stufftext(chunk).stufftext(chunk);
    h.ok(b);
    EXPECT_TRUE(h.zw.stuff_buffer.empty());
    ASSERT_EQ(h.of<zwev::Print>().size(), 1u);
}

TEST(ZwParse, PacketLinesGoOnlyToTheConnectedServer) {
    struct Case {
        std::string line;
        bool relayed;
    };
    // Addresses are compared after normalising: a missing port matches 27500 and "010" equals
    // "10". Another host, another port, a host name and an address of five parts are refused. The
    // payload may be quoted or not, and its two characters "\n" become a real newline.
    const Case cases[] = {
        {"packet 10.0.0.5:27500 \"ping\\n\"\n", true}, {"packet 10.0.0.5 \"ping\\n\"\n", true},
        {"packet 010.0.0.5:27500 ping\\n\n", true},    {"packet 10.0.0.6:27500 ping\n", false},
        {"packet 10.0.0.5:27501 ping\n", false},       {"packet example.com:27500 ping\n", false},
        {"packet 10.0.0.5.1:27500 ping\n", false},
    };
    for (const Case& c : cases) {
        ZwHarness h;
        h.zw.server_address = "10.0.0.5:27500";
        ZwPacketBuilder b;
        b.stufftext(c.line);
        h.ok(b);
        auto packets = h.of<zwev::Packet>();
        ASSERT_EQ(packets.size(), c.relayed ? 1u : 0u) << c.line;
        if (c.relayed)
            EXPECT_EQ(packets[0].data, "ping\n") << c.line;
        else {
            // A refused line is not dropped silently, but its message is for developers.
            ASSERT_EQ(h.of<zwev::Print>().size(), 1u) << c.line;
            EXPECT_TRUE(h.of<zwev::Print>()[0].developer);
        }
    }
}

TEST(ZwParse, StatsPrintsAndTextsPassThroughRaw) {
    ZwHarness h;
    h.join();
    ZwPacketBuilder b;
    // Stat 15 stays in the client state and makes no block. The others go out with four-byte
    // values, low byte first: 100000 is 0x000186A0, sent as A0 86 01 00.
    b.stat(11, 7).stat(15, 3).long_stat(40, 100000);
    auto r = h.ok(b);
    EXPECT_EQ(h.zw.stats[15], 3);
    EXPECT_EQ(last_block(r), (std::vector<uint8_t>{3, 11, 7, 0, 0, 0, 3, 40, 0xA0, 0x86, 0x01, 0}));
    EXPECT_EQ(h.cl.stats[11], 7);
    EXPECT_EQ(h.cl.stats[40], 100000);

    // Level 3 is chat and starts with a byte 1, which must not be doubled if the text already has
    // it. Light style 64 is out of range and disappears, while style 3 passes. The byte 0xE9 has
    // to stay raw in the block, because the standard parser does the conversion to UTF-8.
    ZwPacketBuilder p;
    p.print(3, "\x01"
               "chat")
        .print(2, "caf\xe9\n")
        .centerprint("\xe9t\xe9")
        .lightstyle(64, "abc")
        .lightstyle(3, "mmz");
    r = h.ok(p);
    std::vector<uint8_t> want{8, 1,  'c',  'h', 'a',  't', 0,  8, 'c', 'a', 'f', 0xE9, '\n',
                              0, 26, 0xE9, 't', 0xE9, 0,   12, 3, 'm', 'm', 'z', 0};
    EXPECT_EQ(last_block(r), want);
    std::vector<std::string> prints;
    for (const auto& e : h.cl.events)
        if (auto* t = std::get_if<ev::Print>(&e)) prints.push_back(t->text);
    ASSERT_FALSE(prints.empty());
    EXPECT_EQ(prints.back(), "caf\xc3\xa9\n"); // one conversion: "é", not "Ã©"
    EXPECT_EQ(h.cl.centerprint, "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(h.cl.light_styles[3], "mmz");

    ZwPacketBuilder chat;
    chat.print(3, "hi");
    // Here the chat text has no leading 1, so the parser adds it.
    EXPECT_EQ(last_block(h.ok(chat)), (std::vector<uint8_t>{8, 1, 'h', 'i', 0}));
}

TEST(ZwParse, TempEntitiesAndSounds) {
    ZwHarness h;
    h.join();
    ZwPacketBuilder b;
    // Types 2 and 12 become particle blocks of 18 bytes, with the count at offset 16 and the
    // colour at 17. Type 3 stays a temp entity: two bytes and three four-byte coordinates, 14 in
    // all.
    b.temp_entity_count(2, 20, {8, 16, 24})
        .temp_entity_count(12, 0, {0, 0, 0})
        .temp_entity_point(3, {1, 2, 3});
    auto blk = last_block(h.ok(b));
    ASSERT_EQ(blk.size(), 2 * 18u + 14u);
    EXPECT_EQ(blk[0], 18);
    EXPECT_EQ(blk[16], 254); // count 20 x 20, clamped
    EXPECT_EQ(blk[17], 0);
    EXPECT_EQ(blk[18 + 16], 1); // count 0 becomes 1
    EXPECT_EQ(blk[18 + 17], 73);
    EXPECT_EQ(blk[36], 23);
    EXPECT_EQ(blk[37], 3);

    ZwPacketBuilder s;
    // The word packs the entity above the low three bits and the channel into them: 42 is entity
    // 5, channel 2.
    s.sound({.channel_word = (5 << 3) | 2, .volume = 100, .sound = 1, .origin = {4, 5, 6}});
    h.ok(s);
    // Points into h.cl.events, so no packet may be fed while it is in use. The loop keeps the last
    // match.
    const ev::StartSound* found = nullptr;
    for (const auto& e : h.cl.events)
        if (auto* v = std::get_if<ev::StartSound>(&e)) found = v;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entity, 5u);
    EXPECT_EQ(found->channel, 2u);
    EXPECT_EQ(found->sound, 1u);
    EXPECT_FLOAT_EQ(found->origin.y, 5);
}

TEST(ZwParse, DisconnectKeepsEarlierBlocksAndDropsThisPacketsStream) {
    ZwHarness h;
    h.join();
    ZwPacketBuilder b;
    // "bye" shares the packet with the disconnect, so it is lost with that packet's stream. The
    // parse still succeeds, and the end of the connection is reported as an event.
    b.print(2, "bye").disconnect().print(2, "never");
    auto r = h.ok(b);
    EXPECT_TRUE(r.messages.empty());
    ASSERT_EQ(h.of<zwev::Disconnect>().size(), 1u);
    EXPECT_EQ(h.of<zwev::Disconnect>()[0].text, "Server disconnected\n");
}

TEST(ZwParse, ConvertedStreamOverflowEndsTheConnection) {
    ZwHarness h;
    h.join();
    ZwPacketBuilder b;
    std::string text(1000, 'x');
    // 70 prints of 1000 characters exceed what one converted stream holds. The parse has to fail
    // as a whole, not hand over a cut stream.
    for (int i = 0; i < 70; ++i) b.print(2, text);
    auto r = zw_parse_server_message(h.zw, b.bytes(), 0, 1.0);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("overflowed"), std::string::npos);
}
