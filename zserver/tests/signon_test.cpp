/*
 * Takes clients through sign-on on a spawned map, from the extension question and the server info
 * to the prespawn, spawn and begin stages, and then through command filtering, queued commands and
 * drops. Game fills a folder, starts a server from it and spawns the map, so a case that makes one
 * begins with a level in place. Most cases call the server directly and look at a client's message
 * or flushed_messages. The last two move the server into HostHarness and step frames, with a
 * simulated player answering over the datagram connection.
 */
#include "tests/support/byte_writer.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zserver/host_harness.h"
#include "zcore/fs.h"
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/connect.h"
#include "zserver/messages.h"
#include "zserver/spawn.h"

#include <gtest/gtest.h>

#include <string>

using namespace zserver;
using zsupport::entity_block;
using zsupport::GameFolder;

namespace {

// The folder has to be declared before sv: members are initialized in declaration order, and the
// initializer of sv already uses the folder.
struct Game {
    GameFolder folder;
    Server sv;
    // The comma expression fixes the order: the program and the map are written to the folder
    // first, and its last operand makes the server.
    explicit Game(uint64_t slots = 2)
        : sv((folder.program(),
              folder.map("start", zsupport::box_room_map(),
                         entity_block({{"classname", "worldspawn"}}) +
                             entity_block({{"classname", "info_player_start"}})),
              folder.server(slots))) {
        // This is an EXPECT because a fatal ASSERT returns from its function and cannot be used in
        // a constructor. The error text is read only if the spawn failed.
        auto r = sv_spawn_server(sv, "start");
        EXPECT_TRUE(r) << r.error();
    }
};

// Joins the messages in sending order. Their boundaries are lost, so a sequence searched for in
// the result may span two of them.
std::vector<uint8_t> all_flushed(const Client& c) {
    std::vector<uint8_t> out;
    for (const auto& m : c.flushed_messages) out.insert(out.end(), m.begin(), m.end());
    return out;
}

bool contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

} // namespace

TEST(Signon, ServerInfoBytesForAClientWithoutExtensions) {
    Game g;
    // With this cvar at 0 the server does not ask about extensions, and sv_new_client writes the
    // server info at once.
    zcore::cvar_set(g.sv.cvars, "sv_protocol_pext2", "0");
    sv_new_client(g.sv, 0, false);
    const Client& c = g.sv.clients[0];
    zsupport::ByteWriter want;
    want.u8(svc_print).cstr(
        fmt::format("\x02\nVERAROZOR 0.85 SERVER ({} CRC)\n", g.sv.loaded_map->vm->progs.file_crc));
    // The 2 is this Game's slot count, and the map is the only model named. The two zero bytes
    // after it end the model list and the sound list.
    want.u8(svc_serverinfo).u32(999).u32(0x82).u8(2).u8(0).cstr("").cstr("maps/start.bsp").u8(0).u8(0);
    // The view is set to entity 1, which belongs to slot 0, and the message closes with the mark
    // of stage 1.
    want.u8(svc_cdtrack).u8(0).u8(0).u8(svc_setview).u16(1).u8(svc_signonnum).u8(1);
    EXPECT_EQ(c.message.data, want.data());
    EXPECT_EQ(c.signon_stage, 1);
    EXPECT_FALSE(c.pext_done);
    EXPECT_EQ(c.name, "unconnected");
}

TEST(Signon, RemoteClientNegotiatesExtensionsFirst) {
    Game g;
    sv_new_client(g.sv, 0, false);
    Client& c = g.sv.clients[0];
    // The question is all that is sent at first; the server info waits for the answer.
    EXPECT_EQ(c.message.data, zsupport::ByteWriter{}.u8(svc_stufftext).cstr("cmd pext\n").data());
    c.message.clear();
    // "PXF2" as a little-endian number.
    sv_client_command(g.sv, 0, "PEXT 0x32465850 8");
    EXPECT_TRUE(c.pext_done);
    // The answer is accepted with the command in capitals, and its value 8 is kept.
    EXPECT_EQ(c.pext2, 0x08u);
    EXPECT_TRUE(c.delta);
    ASSERT_GT(c.message.data.size(), 2u);
    size_t before = c.message.data.size();
    sv_client_command(g.sv, 0, "pext 0x32465850 40");
    EXPECT_EQ(c.message.data.size(), before) << "a second answer is ignored";

    sv_new_client(g.sv, 1, false);
    g.sv.clients[1].message.clear();
    // Bit 0x20 is not accepted without 0x08, so nothing remains and no delta state is made.
    sv_client_command(g.sv, 1, "pext 0x32465850 0x20");
    EXPECT_EQ(g.sv.clients[1].pext2, 0u);
    EXPECT_FALSE(g.sv.clients[1].delta);
}

TEST(Signon, PextNumbers) {
    struct C {
        std::string_view in;
        uint32_t out;
    };
    // The hex prefix counts only at the very start: "+0x40000000" gives 0, while a sign after the
    // prefix is accepted. Blanks around a number are allowed, but other trailing characters make
    // it 0. A value too large for 32 bits gives 0 and is not cut down, whereas -1 wraps to
    // 0xFFFFFFFF.
    for (const C& c : {C{"+0x40000000", 0}, C{"0x+40000000", 0x40000000}, C{"0X40000000", 0x40000000},
                       C{"1073741824", 0x40000000}, C{"0x1FFFFFFFF", 0}, C{"-1", 0xFFFFFFFF}, C{"", 0},
                       C{"+", 0}, C{"0x", 0}, C{"12a", 0}, C{" 8 ", 8}, C{"99999999999999999999", 0}})
        EXPECT_EQ(pext_parse_number(c.in), c.out) << c.in;
}

TEST(Signon, LocalPlayerSignsOnAtOnce) {
    Game g;
    // The sign-on stages run within this call: no frame is stepped, yet the client is already
    // spawned afterwards.
    auto [ok, slot] = sv_connect_client(g.sv, "player", 0x12);
    ASSERT_TRUE(ok);
    EXPECT_EQ(slot, 0u);
    const Client& c = g.sv.clients[0];
    EXPECT_TRUE(c.active);
    EXPECT_TRUE(c.spawned);
    EXPECT_EQ(c.name, "player");
    // The stage marks may be spread over several messages, so they are looked for in the joined
    // bytes.
    std::vector<uint8_t> got = all_flushed(c);
    EXPECT_TRUE(contains(got, {svc_signonnum, 1}));
    EXPECT_TRUE(contains(got, {svc_signonnum, 2}));
    EXPECT_TRUE(contains(got, {svc_signonnum, 3}));
    // The spawn reply starts with the time.
    bool reply_found = false;
    for (const auto& m : c.flushed_messages) reply_found = reply_found || (!m.empty() && m[0] == svc_time);
    EXPECT_TRUE(reply_found);

    // A new spawn tells the local player of the map again and signs it on.
    size_t count = c.flushed_messages.size();
    ASSERT_TRUE(sv_spawn_server(g.sv, "start"));
    EXPECT_GT(g.sv.clients[0].flushed_messages.size(), count);
    EXPECT_TRUE(g.sv.clients[0].spawned);
}

TEST(Signon, AnOverflowedSignonBufferIsNeverReplayed) {
    Game g;
    zcore::cvar_set(g.sv.cvars, "sv_protocol_pext2", "0");
    auto& signon = g.sv.level.signon;
    ASSERT_FALSE(signon.empty());
    // Copied now, so that the expected bytes do not depend on the list, which is about to grow.
    const std::vector<uint8_t> first = signon[0].data;
    // The overflowed buffer sits between two good ones. The replay has to leave out this one and
    // still go on to the next.
    signon.emplace_back(kSignonBufferSize);
    signon.back().data = {svc_print, 'c', 'u', 't'}; // the tail an overflow left behind
    signon.back().overflowed = true;
    signon.emplace_back(kSignonBufferSize);
    signon.back().data = {svc_nop};

    sv_new_client(g.sv, 0, false);
    Client& c = g.sv.clients[0];
    // Drops the server info, so that the next flush holds the prespawn reply alone.
    c.message.clear();
    sv_client_command(g.sv, 0, "prespawn");
    // The return value is false here even though the message is flushed, as the next check shows.
    EXPECT_FALSE(sv_send_client_message(g.sv, 0));
    ASSERT_EQ(c.flushed_messages.size(), 1u);
    std::vector<uint8_t> want = first;
    // Expected are the first buffer, the svc_nop of the third and the mark of stage 2, with
    // nothing from the cut buffer between them.
    want.insert(want.end(), {svc_nop, svc_signonnum, 2});
    EXPECT_EQ(c.flushed_messages[0], want);
}

TEST(Signon, ConnectFailsWhenEverySlotIsTaken) {
    Game g(1);
    ASSERT_TRUE(sv_connect_client(g.sv, "a", 0).first);
    auto [ok, slot] = sv_connect_client(g.sv, "b", 0);
    EXPECT_FALSE(ok);
    // On failure the returned slot equals the slot count, so it must not be used as an index.
    EXPECT_EQ(slot, 1u);
    EXPECT_EQ(g.sv.clients[0].name, "a");
}

TEST(Signon, StageCommandsRefuseTheConsole) {
    Game g;
    for (std::string_view cmd : {"prespawn", "spawn", "begin"}) {
        // No command source has been set, so the command counts as typed at the console.
        sv_cmd_execute(g.sv, cmd);
        EXPECT_EQ(g.sv.console_lines.back(), fmt::format("{} is not valid from the console\n", cmd));
    }
}

TEST(ClientCommands, OnlyAllowedCommandsAndNeverCvarsOrAliases) {
    Game g;
    sv_new_client(g.sv, 0, false);
    sv_client_command(g.sv, 0, "unbind");
    // The refusal names the client's slot and the command.
    EXPECT_EQ(g.sv.console_lines.back(), "client 0 tried to unbind\n");
    // "sayrate" passes the prefix test but is a cvar: a client may neither read nor set it.
    zcore::cvar_register(g.sv.cvars, "sayrate", "1", 0);
    sv_client_command(g.sv, 0, "sayrate 0");
    EXPECT_EQ(g.sv.console_lines.back(), "Unknown command \"sayrate\"\n");
    EXPECT_EQ(zcore::cvar_get(g.sv.cvars, "sayrate")->text, "1");
    // The alias is made from the console and its name begins with "say" too, so only the rule
    // against running aliases for a client stops it.
    sv_cmd_execute(g.sv, "alias saything \"sayrate 0\"");
    sv_client_command(g.sv, 0, "saything");
    EXPECT_EQ(g.sv.console_lines.back(), "Unknown command \"saything\"\n");
    EXPECT_EQ(zcore::cvar_get(g.sv.cvars, "sayrate")->text, "1");
    // The source is back at its default after a client's command; otherwise the next console
    // command would be taken for the client's.
    EXPECT_EQ(g.sv.command_source.from_client, 0u);
}

TEST(ClientCommands, QueuedCommandsRunAsTheClient) {
    Game g;
    sv_new_client(g.sv, 0, false);
    // An entry holds the slot and the text. Run from the queue, it meets the same refusal as a
    // command that arrives directly.
    g.sv.queued_client_commands.push_back({0, "unbind all"});
    sv_run_queued_client_commands(g.sv);
    EXPECT_EQ(g.sv.console_lines.back(), "client 0 tried to unbind all\n");
    EXPECT_TRUE(g.sv.queued_client_commands.empty());
}

TEST(ClientCommands, QueuedCommandsOfSlotsGoneOrFreedAreSkipped) {
    // Each sign-on command queued for a slot that a drop freed or a new slot count removed.
    for (std::string_view cmd : {"prespawn", "spawn", "begin", "say hi"}) {
        Game g(4);
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(sv_connect_client(g.sv, "p", 0).first);
        // The slot is dropped as a player who has not finished signing on.
        g.sv.clients[2].spawned = false;
        sv_drop_client(g.sv, 2, true);
        g.sv.queued_client_commands.push_back({2, std::string(cmd)});
        g.sv.queued_client_commands.push_back({9, std::string(cmd)}); // no such slot at all
        // The entry for a live slot comes last, behind two that have to be passed over, and the
        // queue must still end up empty.
        g.sv.queued_client_commands.push_back({1, "kill"});
        sv_run_queued_client_commands(g.sv);
        EXPECT_TRUE(g.sv.queued_client_commands.empty()) << cmd;
        EXPECT_FALSE(g.sv.clients[2].active) << cmd;
        EXPECT_FALSE(g.sv.clients[2].spawned) << cmd;
        // A sign-on command that ran for the freed slot would show up here as a changed stage.
        EXPECT_EQ(g.sv.clients[2].signon_stage, 0) << cmd;

        // The slot count shrinks under a queue: the queue goes with the old slots.
        g.sv.queued_client_commands.push_back({3, std::string(cmd)});
        sv_drop_client(g.sv, 3, true);
        // The level is marked inactive before maxplayers is run, and the count then does change.
        g.sv.level.active = false;
        sv_cmd_execute(g.sv, "maxplayers 2");
        ASSERT_EQ(g.sv.clients.size(), 2u) << cmd;
        EXPECT_TRUE(g.sv.queued_client_commands.empty()) << cmd;
        // Slot 3 existed a moment ago but is now past the end of the two slots, so the entry must
        // be discarded without touching the array.
        g.sv.queued_client_commands.push_back({3, std::string(cmd)});
        sv_run_queued_client_commands(g.sv);
        EXPECT_TRUE(g.sv.queued_client_commands.empty()) << cmd;
    }
    // The sign-on commands themselves, run for a slot that is not there.
    Game g(1);
    for (std::string_view cmd : {"prespawn", "spawn", "begin"}) {
        // The source says that a client sent the command, but slot 5 does not exist on a server
        // with one slot.
        g.sv.command_source = CommandSource{1, 5};
        sv_cmd_execute(g.sv, cmd);
        g.sv.command_source = CommandSource{1, 0}; // a free slot
        sv_cmd_execute(g.sv, cmd);
        EXPECT_FALSE(g.sv.clients[0].active);
        EXPECT_FALSE(g.sv.clients[0].spawned);
    }
    g.sv.command_source = {};
}

TEST(Connection, DropSendsDisconnectUnlessSilent) {
    Game g;
    ASSERT_TRUE(sv_connect_client(g.sv, "a", 0).first);
    ASSERT_TRUE(sv_connect_client(g.sv, "b", 0).first);
    sv_drop_client(g.sv, 0, false);
    // The disconnect byte goes out as a message of its own, and it is the last one the client
    // gets.
    EXPECT_EQ(g.sv.clients[0].flushed_messages.back(), std::vector<uint8_t>{svc_disconnect});
    EXPECT_FALSE(g.sv.clients[0].active);
    EXPECT_EQ(g.sv.clients[0].old_frags, -999999);
    size_t n = g.sv.clients[1].flushed_messages.size();
    sv_drop_client(g.sv, 1, true);
    // A silent drop sends nothing, so the count of flushed messages stays as it was.
    EXPECT_EQ(g.sv.clients[1].flushed_messages.size(), n);
    // Slots 7 and 9 are past the two that exist: taking gives an empty result and queueing has no
    // effect.
    EXPECT_TRUE(sv_client_take_outgoing(g.sv, 7).empty());
    client_queue_message(g.sv, 9, "ignored");
}

// A network player through the host: "cmd pext" and its answer, the three sign-on stages over the
// datagram connection, then moves that reach the player entity.
TEST(Signon, RemotePlayerSignsOnThroughTheHostAndMoves) {
    // The rounds cover no extension, 0x08 alone and 0x08 with 0x20.
    for (uint32_t pext2 : {0u, 0x08u, 0x28u}) {
        SCOPED_TRACE(pext2);
        Game g(2);
        zsupport::HostHarness h(std::move(g.sv));
        size_t i = h.connect_remote({.pext2 = pext2});
        // Sign-on needs several exchanges, so frames are stepped until it is done. The limit of 20
        // makes a stalled sign-on fail at the check below instead of looping for good.
        for (int n = 0; n < 20 && !h.sv.clients[0].spawned; ++n) h.frame();
        ASSERT_TRUE(h.sv.clients[0].spawned);
        zsupport::HarnessClient& c = h.client(i);
        EXPECT_TRUE(c.errors.empty());
        // Keeps the extension question (9), the server info (11) and the stage marks (25). A mark
        // is stored as 100 plus its stage, so stage 2 becomes 102 and the order can be compared in
        // one list.
        std::vector<uint32_t> order;
        for (const auto& m : c.reliable)
            if (m.id == 9 || m.id == 11 || m.id == 25)
                order.push_back(m.id == 25 ? 100 + static_cast<uint32_t>(m.num("stage")) : m.id);
        // The question comes first even in the round with 0, since the server has no answer yet
        // when it asks.
        EXPECT_EQ(order, (std::vector<uint32_t>{9, 11, 101, 102, 103}));
        EXPECT_EQ(c.context.pxf2, pext2);
        EXPECT_EQ(h.sv.clients[0].delta != nullptr, pext2 != 0);

        zserver::ClientMove m;
        m.angles = {10, 90, 0};
        h.move(i, m);
        // Gives the move a few frames to cross the connection and be applied to the player entity.
        h.run(3);
        zcore::Vec3 v = edict_vec3(h.sv.loaded_map->vm->edicts, 1, h.sv.level.fields.v_angle);
        EXPECT_NEAR(v.x, 10, 0.01);
        EXPECT_NEAR(v.y, 90, 0.01);
        // Only the round with bit 0x20 may leave a value above zero here.
        EXPECT_EQ(h.sv.clients[0].entity_send_value > 0, (pext2 & 0x20) != 0) << "moves carry their sequence";
        EXPECT_EQ(c.entity_frames > 0, pext2 != 0);
    }
}

// A new level gives the player a fresh delta state, but its frames keep the numbering of the connection's
// datagrams, by which the client acknowledges them.
TEST(Signon, NewLevelKeepsTheEntityFrameNumbering) {
    Game g(1);
    zsupport::HostHarness h(std::move(g.sv));
    size_t i = h.connect_remote({.pext2 = 0x08});
    for (int n = 0; n < 20 && !h.sv.clients[0].spawned; ++n) h.frame();
    // Moves the numbering on before the new level. If it were still at its start, a restarted
    // count could not be told from a kept one.
    h.run(10);
    const int32_t next = h.sv.clients[0].delta->next_sequence;
    ASSERT_GT(next, 0);
    ASSERT_TRUE(sv_spawn_server(h.sv, "start"));
    ASSERT_NE(h.sv.clients[0].delta, nullptr);
    EXPECT_EQ(h.sv.clients[0].delta->next_sequence, next);
    // An acknowledgement from the old level does not carry over, because the fresh delta state has
    // sent nothing yet.
    EXPECT_EQ(h.sv.clients[0].delta->last_ack, kSequenceUnused);
    for (int n = 0; n < 20 && !h.sv.clients[0].spawned; ++n) h.frame();
    h.run(10);
    // Frame numbers and the connection's datagram numbers still agree after the second sign-on.
    EXPECT_EQ(static_cast<uint32_t>(h.sv.clients[0].delta->next_sequence),
              h.client(i).server_end.unreliable_send_sequence);
    // The number next was not yet used when the old level ended, so an acknowledgement at or above
    // it must belong to the new one.
    EXPECT_GE(h.sv.clients[0].delta->last_ack, next) << "the new level's frames are acknowledged";
}
