// Entity lists, player states, nails and the frame block emitted for them.
#include "zclient/tests/zw_harness.h"
#include "zclient/zw_state.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zclient;
using zclient::test::ZwHarness;
using zsupport::ZwDeltaMsg;
using zsupport::ZwPacketBuilder;

namespace {

// Describes entity n at (x, 0, 0). Model 4 is the default, and a caller passes 0 for an entity
// that has no model.
ZwDeltaMsg ent(uint32_t n, float x, uint8_t model = 4) {
    ZwDeltaMsg d;
    d.number = n;
    d.origin = zsupport::ZwV3{x, 0, 0};
    d.model = model;
    return d;
}

// Searches for a run of bytes anywhere in a block, so a check does not depend on the size of the
// messages before it.
bool contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

} // namespace

TEST(ZwEmit, ServerInfoBlock) {
    ZwHarness h;
    h.zw.server_info = "\\deathmatch\\2";
    h.zw.players[1].user_info = "\\name\\bob\\topcolor\\20\\bottomcolor\\-3";
    // Passing false leaves the level short of its spawn stage. The lines after this wind the
    // sign-on fields back, so the test can emit the block itself.
    h.join({"maps/e1m1.bsp", "progs/player.mdl"}, false);
    h.zw.light_styles[0] = "m";
    h.zw.signon = 0;
    h.zw.stream_started = false;
    // user info parsed before the stream started: derived fields, nothing emitted yet
    ZwPacketBuilder u;
    u.userinfo(1, 9, "\\name\\bob\\topcolor\\20\\bottomcolor\\-3");
    EXPECT_TRUE(h.ok(u).messages.empty());
    auto block = zw_emit_serverinfo(h.zw, 77);
    ASSERT_TRUE(block);
    // The 77 is the checksum given to zw_emit_serverinfo, and it ends the command for the server.
    EXPECT_EQ(block->command, "prespawn 1 0 77");
    // E7 03 00 00 is protocol 999, low byte first, and 32 is the number of player slots. The 1
    // after it is the game type taken from deathmatch 2, and the level name follows.
    const std::vector<uint8_t> head{11, 0xE7, 3,   0,   0,   20,  0,   0,   0, 32,
                                    1,  'A',  ' ', 'L', 'e', 'v', 'e', 'l', 0};
    ASSERT_GE(block->message.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), block->message.begin()));
    // Colours outside the range are limited, not wrapped: 20 becomes 15 in the high half and -3
    // becomes 0 in the low half, giving 0xF0.
    EXPECT_TRUE(contains(block->message, {13, 1, 'b', 'o', 'b', 0, 17, 1, 0xF0}));
    // The sign-on message (25, 1) comes straight after light style 0, so styles that are empty
    // take no space in the block.
    EXPECT_TRUE(contains(block->message, {12, 0, 'm', 0, 25, 1}));
    EXPECT_EQ(h.zw.state, 2);
    EXPECT_EQ(h.zw.signon, 1);

    // The standard parser must accept the same bytes, which catches a wrong length or order that
    // the byte checks miss.
    ClientState cl = client_state_new();
    auto p = CL_ParseServerMessage(cl, block->message);
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(cl.protocol, 999);
    EXPECT_EQ(cl.max_clients, 32u);
    EXPECT_EQ(cl.model_precache[2], "progs/player.mdl");
    EXPECT_EQ(cl.scoreboard[1].name, "bob");
    EXPECT_EQ(cl.scoreboard[1].colors, 0xF0);
    // The local player is slot 0, and slot n is shown as entity n + 1.
    EXPECT_EQ(cl.view_entity, 1u);
}

TEST(ZwEmit, GameTypeFromTheServerInfo) {
    // Any number other than zero counts as deathmatch, even -1. Text, an empty value and a number
    // too large for 32 bits all give 0.
    const std::pair<const char*, uint8_t> cases[] = {{"", 0},
                                                     {"\\deathmatch\\0", 0},
                                                     {"\\deathmatch\\3", 1},
                                                     {"\\deathmatch\\x", 0},
                                                     {"\\deathmatch\\-1", 1},
                                                     {"\\deathmatch\\99999999999", 0},
                                                     {"\\deathmatch\\", 0}};
    for (auto [info, want] : cases) {
        ZwClientState s = zw_client_state_new();
        s.server_info = info;
        EXPECT_EQ(zw_gametype_from_serverinfo(s), want) << info;
    }
}

// Sends one packet with every kind of visible object and checks both the emitted block and the
// standard client that has read it.
TEST(ZwFrames, PlayersEntitiesAndNailsBecomeStandardEntities) {
    ZwHarness h;
    h.join();
    h.zw.frames[5].sent_time = 0.9;
    // 300 does not fit in one byte, so the count arrives intact only if its high byte is sent too.
    h.zw.stats[8] = 300; // rockets
    ZwPacketBuilder b;
    b.player_info(
         {.slot = 0, .origin = {64, 32, 24}, .frame = 3, .velocity = std::array<int16_t, 3>{320, 0, -16}})
        .player_info({.slot = 2, .origin = {-64, 0, 24}, .model = 0})
        .packet_entities({ent(5, 10), ent(300, 20), ent(400, 30, 0)})
        .nails({{0, 0, 0, 0, 0, 0}, {0, 0x10, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 128}})
        .muzzle_flash(1)
        .small_kick();
    auto r = h.ok(b, 5, 2.0);
    ASSERT_EQ(r.messages.size(), 1u);
    const auto& blk = r.messages[0];
    EXPECT_EQ(blk[0], 7);
    EXPECT_EQ(h.zw.state, 3);
    EXPECT_EQ(h.zw.valid_sequence, 5);
    // The flash and the kick are spent once they are in the block. If they stayed set, the next
    // frame would show them again.
    EXPECT_TRUE(h.zw.muzzle_flashes.empty());
    EXPECT_EQ(h.zw.punch_pitch, 0);
    // entity 300 goes in the long-number form
    EXPECT_TRUE(contains(blk, {0xDF, 0x7F, 0x2C, 0x01, 4}));

    const ClientState& cl = h.cl;
    EXPECT_EQ(cl.entities.at(1).model, 2u); // progs/player.mdl
    EXPECT_FLOAT_EQ(cl.entities.at(1).msg_origins[0].x, 64);
    EXPECT_EQ(cl.entities.at(1).colormap, 1);
    // The flash message names entity 1, which is player slot 0.
    EXPECT_EQ(cl.entities.at(1).effects & 0x02, 0x02); // muzzle flash
    EXPECT_EQ(cl.entities.at(3).model, 0u);            // slot 2 has no model and is not the local player
    EXPECT_EQ(cl.entities.at(5).model, 4u);
    EXPECT_EQ(cl.entities.at(300).model, 4u);
    EXPECT_FLOAT_EQ(cl.entities.at(300).msg_origins[0].x, 20);
    // Entity 400 was sent with model 0 and must not be shown. The client's list may not reach that
    // far, so its size is tested before the element is read.
    EXPECT_FALSE(cl.entities.size() > 400 && cl.entities[400].model != 0);
    ASSERT_GT(cl.entities.size(), 514u);
    // Nails are given numbers from 512 up, just above the 0..511 that packet entities can use, so
    // the two cannot collide.
    for (size_t i = 512; i <= 514; ++i) EXPECT_EQ(cl.entities[i].model, 3u) << i; // progs/spike.mdl
    EXPECT_FLOAT_EQ(cl.entities[512].msg_origins[0].x, -4096);
    // Nail positions are packed in 12 bits each, in steps of 2 from -4096. The 0x10 in the second
    // byte is the lowest bit of y, giving 1 * 2 - 4096 = -4094.
    EXPECT_FLOAT_EQ(cl.entities[513].msg_origins[0].y, -4094);
    // The last nail byte is the yaw: 128 * 360 / 256 = 180.
    EXPECT_FLOAT_EQ(cl.entities[514].msg_angles[0].y, 180);
    EXPECT_EQ(cl.stats[8], 300);
    EXPECT_FLOAT_EQ(cl.mvelocity[0].x, 320);
    EXPECT_FLOAT_EQ(cl.mvelocity[0].z, -16);
    EXPECT_FLOAT_EQ(cl.punch_received.x, -2);
}

TEST(ZwFrames, ClientDataSecondBytes) {
    ZwHarness h;
    h.join();
    // A count above 255 forces the extra high byte, which in turn needs the third byte of flag
    // bits checked below.
    h.zw.stats[8] = 300;
    h.zw.stats[0] = 50;
    ZwPacketBuilder b;
    b.player_info({.slot = 0, .weapon_frame = 2}).packet_entities({});
    auto blk = h.ok(b, 1).messages.at(0);
    // time(5) then client data: bits 0x7200 | 0x200000 | 0x8000 -> 0xF200, 0x20
    const std::vector<uint8_t> want{15, 0x00, 0xF2, 0x20};
    // Skips the time message in front, one type byte and a four-byte float.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), blk.begin() + 5));
    EXPECT_EQ(h.cl.stats[0], 50);
}

TEST(ZwFrames, BeforeSpawnOnlyTheConvertedStreamIsEmitted) {
    ZwHarness h;
    h.join({"maps/x.bsp"}, false);
    ZwPacketBuilder s;
    s.stufftext("cmd spawn\n");
    h.ok(s);
    ASSERT_EQ(h.zw.signon, 2);
    ZwPacketBuilder b;
    // The packet holds a print and an entity list, but only the print may come out. The entity
    // list must not start a frame while the sign-on is unfinished.
    b.print(2, "x").packet_entities({ent(5, 1)});
    auto r = h.ok(b, 1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], (std::vector<uint8_t>{8, 'x', 0}));
    EXPECT_EQ(h.zw.state, 2);
}

// During an intermission the view stands at the place the server named, not where the player info
// put the player, and the player's own model is hidden.
TEST(ZwFrames, IntermissionShowsTheLocalPlayerWithoutModel) {
    ZwHarness h;
    h.join();
    ZwPacketBuilder b;
    b.player_info({.slot = 0, .origin = {1, 2, 3}})
        .intermission({100, 200, 300}, {0, 90, 0})
        .packet_entities({});
    auto blk = h.ok(b, 1).messages.at(0);
    EXPECT_EQ(h.cl.entities.at(1).model, 0u);
    EXPECT_FLOAT_EQ(h.cl.entities.at(1).msg_origins[0].x, 100);
    EXPECT_EQ(h.cl.intermission, 1);
}

// Tries each age limit on both sides. A live connection counts the commands sent since the base
// frame, while a demo, which sends none, counts received frames.
TEST(ZwEntities, DeltaBaseAgeAndSequenceRules) {
    struct Case {
        bool demo;
        int32_t gap; // commands (live) or frames (demo) since the base
        bool valid;
    };
    // Frames live in 64 slots. At a gap of 64 in a demo, packet 74 lands in slot 74 % 64 = 10, the
    // slot of its own base, so 63 is the largest gap that can work.
    const Case cases[] = {{false, 62, true}, {false, 63, false}, {true, 63, true}, {true, 64, false}};
    for (const Case& c : cases) {
        ZwHarness h;
        h.zw.demo_playback = c.demo;
        h.join();
        ZwPacketBuilder full;
        full.packet_entities({ent(5, 10), ent(9, 20)});
        h.ok(full, 10);
        ASSERT_EQ(h.zw.frames[10].valid, 1);
        // In the live cases the packet number stays at 11 and only the outgoing sequence moves; in
        // the demo cases the packet number itself carries the gap.
        const int32_t ack = 10 + (c.demo ? c.gap : 1);
        h.zw.outgoing_sequence = 10 + c.gap;
        ZwPacketBuilder d;
        d.delta_packet_entities(10, {ent(9, 25)});
        h.ok(d, ack);
        const ZwFrame& f = h.zw.frames[static_cast<size_t>(ack) % 64];
        EXPECT_EQ(f.valid, c.valid ? 1 : 0) << c.demo << " " << c.gap;
        // A refused delta sets valid_sequence to 0, so later requests do not name a base that
        // cannot be used.
        EXPECT_EQ(h.zw.valid_sequence, c.valid ? ack : 0) << c.demo << " " << c.gap;
        if (c.valid) {
            ASSERT_EQ(f.packet_entities.size(), 2u);
            // Entity 9 takes its new position from the delta, and entity 5, which the delta does
            // not mention, is carried over from the base.
            EXPECT_FLOAT_EQ(f.packet_entities[1].origin[0], 25);
            EXPECT_FLOAT_EQ(f.packet_entities[0].origin[0], 10);
        }
    }
}

TEST(ZwEntities, OverwrittenBaseAndRemoveWords) {
    ZwHarness h;
    h.join();
    ZwPacketBuilder full;
    full.packet_entities({ent(5, 10), ent(9, 20)});
    h.ok(full, 3);
    h.zw.outgoing_sequence = 4;
    ZwPacketBuilder wrong;
    // 67 % 64 is 3, so the lookup finds a valid frame in that slot, but one that belongs to packet
    // 3. Comparing the sequence as well as the slot is what rejects it.
    wrong.delta_packet_entities(3 + 64, {ent(9, 25)}); // same slot, other sequence byte
    h.ok(wrong, 4);
    EXPECT_EQ(h.zw.frames[4].valid, 0);
    EXPECT_EQ(h.zw.valid_sequence, 0);

    ZwDeltaMsg gone;
    gone.number = 5;
    gone.remove = true;
    ZwDeltaMsg unknown;
    unknown.number = 7;
    unknown.remove = true;
    h.zw.outgoing_sequence = 5;
    ZwPacketBuilder d;
    // Frame 3 is still a good base although packet 4 failed. Removing entity 5 drops it, and
    // removing entity 7, which the base never had, does no harm.
    d.delta_packet_entities(3, {gone, unknown});
    h.ok(d, 5);
    ASSERT_EQ(h.zw.frames[5].valid, 1);
    ASSERT_EQ(h.zw.frames[5].packet_entities.size(), 1u);
    EXPECT_EQ(h.zw.frames[5].packet_entities[0].number, 9u);

    ZwPacketBuilder bad_full;
    // A full list has no base to remove from, so a remove word makes the whole frame invalid.
    bad_full.packet_entities({ent(2, 1), unknown});
    h.ok(bad_full, 6);
    EXPECT_EQ(h.zw.frames[6].valid, 0);
}

TEST(ZwEntities, ListsStayBoundedAscendingAndUnique) {
    ZwHarness h;
    h.join();
    std::vector<ZwDeltaMsg> all;
    // 512 entities, numbered 0 to 511, fill a list exactly.
    for (uint32_t n = 0; n < 512; ++n) all.push_back(ent(n, float(n)));
    ZwPacketBuilder ok;
    ok.packet_entities(all);
    h.ok(ok, 1);
    ASSERT_EQ(h.zw.frames[1].packet_entities.size(), 512u);
    // The word carries nine bits: 512 more words name entities 0..511 again, merged into the base.
    h.zw.outgoing_sequence = 2;
    ZwPacketBuilder again;
    again.delta_packet_entities(1, all);
    h.ok(again, 2);
    const auto& list = h.zw.frames[2].packet_entities;
    // Still 512 and not 1024: an entity that is named again replaces its entry in the base.
    ASSERT_EQ(list.size(), 512u);
    EXPECT_TRUE(
        std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) { return a.number < b.number; }));

    // A word out of order cannot be merged: the frame is not trusted, and a full list asked for.
    ZwPacketBuilder disorder;
    disorder.packet_entities({ent(9, 1), ent(4, 2)});
    h.ok(disorder, 4);
    EXPECT_EQ(h.zw.frames[4].valid, 0);
    EXPECT_EQ(h.zw.valid_sequence, 0);

    // ... and still counts: the 513th entry of a list fails.
    std::vector<ZwDeltaMsg> twice = all;
    twice.push_back(ent(3, 1));
    ZwPacketBuilder over;
    over.packet_entities(twice);
    // Calls the parser directly because here the error itself is the expected result.
    auto r = zw_parse_server_message(h.zw, over.bytes(), 3, 1.0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CL_ParsePacketEntities: too many entities");
}

TEST(ZwEntities, NailsAndMuzzleFlashes) {
    ZwHarness h;
    h.join();
    // One nail more than the 32 that are kept. The extra one is dropped without failing the
    // message.
    std::vector<std::array<uint8_t, 6>> many(33, std::array<uint8_t, 6>{0, 0, 0, 0, 0, 0});
    ZwPacketBuilder b;
    b.nails(many).muzzle_flash(0).muzzle_flash(33).muzzle_flash(32).muzzle_flash(32);
    h.ok(b);
    ASSERT_EQ(h.zw.projectiles.size(), 32u);
    EXPECT_EQ(h.zw.projectiles[0].origin, (std::array<float, 3>{-4096, -4096, -4096}));
    EXPECT_EQ(h.zw.projectiles[0].angles, (std::array<float, 3>{0, 0, 0}));
    // Flash messages count entities from 1 while the list holds slots from 0. Entities 0 and 33
    // are no players and are dropped, and 32 is stored once as slot 31 although it was sent twice.
    EXPECT_EQ(h.zw.muzzle_flashes, (std::vector<uint64_t>{31}));

    ZwPacketBuilder e;
    e.print(2, "next");
    h.ok(e);
    // Nails last for one message only: a message without any clears the list.
    EXPECT_TRUE(h.zw.projectiles.empty());
}

TEST(ZwEntities, LivePlayerInfo) {
    ZwHarness h;
    h.join();
    h.zw.frames[7].sent_time = 3.0;
    ZwPacketBuilder b;
    b.player_info({.slot = 1,
                   .extra_flags = 0x0200,
                   .origin = {8, 16, -8},
                   .frame = 4,
                   .msec = 100,
                   .command = zsupport::ZwCmdMsg{.yaw = 90, .forward = 200, .msec = 13},
                   .skin = 2});
    h.ok(b, 7);
    const ZwPlayerState& p = h.zw.frames[7].player_states[1];
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.message_num, 7);
    // The three low bits mark the optional fields present in this message, its age, its command
    // and its skin, and are kept beside the extra flag.
    EXPECT_EQ(p.flags, 0x0200 | 0x0001 | 0x0002 | 0x0040);
    // No model was sent, so the state falls back to the player model found in the model list.
    EXPECT_EQ(p.model_index, h.zw.player_model);
    EXPECT_EQ(p.skin, 2);
    // The state is older than the frame by the 100 ms it reports: 3.0 - 0.1 = 2.9.
    EXPECT_DOUBLE_EQ(p.state_time, 2.9);
    EXPECT_EQ(p.command.forwardmove, 200);
    EXPECT_EQ(p.command.msec, 13);
    EXPECT_NEAR(p.view_angles[1], 90, 0.01);
    EXPECT_EQ(p.origin, (std::array<float, 3>{8, 16, -8}));
}

TEST(ZwEntities, MultiViewPlayerInfoAndPointOfView) {
    ZwHarness h;
    // Both flags have to be set before the first message is parsed, because multi-view messages
    // are laid out differently, starting with the demo time in the server data.
    h.zw.demo_playback = true;
    h.zw.mvd = true;
    ZwPacketBuilder b;
    b.serverdata({.demo_time = 1.5f}).soundlist(0, {}, 0).modellist(0, {"maps/x.bsp", "progs/player.mdl"}, 0);
    h.ok(b);
    EXPECT_FLOAT_EQ(h.zw.demo_time, 1.5f);
    EXPECT_TRUE(h.zw.stream_started);
    ZwPacketBuilder s;
    s.stufftext("cmd spawn\nskins\n");
    h.ok(s);
    // multi-view flag word: origin x (0x0001), yaw (0x0010), dead (0x0100)
    ZwPacketBuilder p;
    // Player 4, flag word 0x0111 with the low byte first, then frame 6. Only the fields named by
    // the flags follow.
    p.u8(42).u8(4).u8(0x11).u8(0x01).u8(6);
    // Coordinates come in steps of 1/8, so 0x0040 is 64 / 8. The yaw uses 16 bits for a full turn,
    // so 0x4000 is a quarter of it.
    p.u8(0x40).u8(0x00); // x = 8
    p.u8(0x00).u8(0x40); // yaw = 90
    auto r = h.ok(p, 1);
    const ZwPlayerState& st = h.zw.player_states[4];
    EXPECT_TRUE(st.valid);
    EXPECT_FLOAT_EQ(st.origin[0], 8);
    EXPECT_FLOAT_EQ(st.view_angles[1], 90);
    // The multi-view bit for a dead player, 0x0100, is translated to the 0x0200 that live player
    // info uses.
    EXPECT_EQ(st.flags, 0x0200);
    EXPECT_EQ(st.model_index, h.zw.player_model);
    EXPECT_EQ(h.zw.player_num, 4u); // the first active player is watched
    ASSERT_EQ(r.messages.size(), 1u);
    // The watched player is slot 4, so the standard client looks through entity 5.
    EXPECT_EQ(h.cl.view_entity, 5u);
    EXPECT_EQ(h.cl.entities.at(5).model, 2u);
}
