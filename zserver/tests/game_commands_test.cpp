/*
 * Runs console and client commands on a server and compares everything they leave behind: console
 * lines, bytes in each client's message, the shared reliable datagram and the server's state. A
 * command takes one of two ways in, as the server console or as a numbered client, and many tests
 * run both because rights, sender names and replies differ. Output collects until it is taken, so
 * the tests empty the buffers between steps. Tests that change maps use real game folders, while
 * the others use a prepared server with connected players.
 */
#include "tests/support/byte_writer.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zserver/host_harness.h"
#include "tests/support/zserver/server_fixture.h"
#include "zcore/fs.h"
#include "zserver/client_commands.h"
#include "zserver/commands.h"
#include "zserver/connect.h"
#include "zserver/game_commands.h"
#include "zserver/messages.h"
#include "zserver/spawn.h"
#include "zvm/progs.h"
#include "zvm/strings.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

using namespace zserver;
using zsupport::ProgramBuilder;
using zsupport::ServerFixture;
using zsupport::ServerOptions;
namespace op = zsupport::op;

namespace {

// Hands over the console output and leaves it empty, so the next check sees new lines alone. Some
// tests call it just to throw earlier output away.
std::vector<std::string> lines(Server& sv) {
    return std::exchange(sv.console_lines, {});
}

// Only the bytes are taken out; the writer's other state, such as its overflow flag, stays as it
// was.
std::vector<uint8_t> take(znet::MsgWriter& w) {
    return std::exchange(w.data, {});
}

// Joins what was already sent to the client with what still waits, in that order. Kicking a client
// sends its last message at once, so looking at the waiting bytes alone would miss it. Nothing is
// emptied here.
std::vector<uint8_t> flushed(const Client& c) {
    std::vector<uint8_t> out;
    for (const auto& m : c.flushed_messages) out.insert(out.end(), m.begin(), m.end());
    out.insert(out.end(), c.message.data.begin(), c.message.data.end());
    return out;
}

// The texts of the svc_print messages of a buffer, read back by the independent decoder.
std::vector<std::string> printed(const std::vector<uint8_t>& bytes) {
    auto decoded = zsupport::decode_server_messages(bytes);
    // The error text is read only when the check fails, which is when there is one.
    EXPECT_FALSE(decoded.error) << *decoded.error;
    std::vector<std::string> out;
    for (const auto& m : decoded.messages)
        if (m.name == "svc_print") out.push_back(m.text("text"));
    return out;
}

// Points a function global, such as ClientKill, at a function of the loaded program. The program
// must declare the global. A missing function ends this helper but not the calling test.
void set_function_global(zvm::Vm& vm, std::string_view global, std::string_view function) {
    auto fn = zvm::progs_find_function(vm.progs, function);
    ASSERT_TRUE(fn) << function;
    zvm::vm_set_gint(vm, zvm::progs_find_global(vm.progs, global)->offset, *fn);
}

ServerOptions options(uint64_t slots) {
    ServerOptions o;
    o.slots = slots;
    return o;
}

// A fixture with named, connected slots: slot 0 local when asked.
struct Players {
    ServerFixture f;
    explicit Players(uint64_t slots, bool local0 = false, const ServerFixture::ProgramExtras& extras = {})
        : f(options(slots), extras) {
        const char* names[] = {"me", "bob", "carl", "dora"};
        for (uint64_t i = 0; i < slots; ++i) {
            // Names repeat after four slots, so a larger fixture would have players who share a
            // name.
            f.connect(i, 0, local0 && i == 0).name = names[i % 4];
            // Connecting queues messages of its own; without this clear they would come first in
            // every later comparison.
            f.sv.clients[i].message.clear();
        }
        f.sv.level.map_name = "start";
    }
    Server& sv() { return f.sv; }
    // The line runs with whatever sender the server has set, which is the console unless a test
    // changes it. The function below names the sending slot instead and passes through the checks
    // made on client text.
    void console(std::string_view line) { sv_cmd_execute(f.sv, line); }
    void client(uint64_t slot, std::string_view line) { sv_client_command(f.sv, slot, line); }
};

} // namespace

TEST(StatusCommand, ColumnsNamesFragsAndPing) {
    Players p(4);
    // Twenty letters, of which the status column shows 16.
    p.sv().clients[1].name = "abcdefghijklmnopqrst";
    p.sv().clients[2].name = "J\xfcrgen"; // Latin-1: one byte, one column
    p.sv().clients[3].active = false;
    // The fraction is dropped rather than rounded: 7.9 is listed as 7.
    p.f.set(1, "frags", 7.9f);
    p.f.set(2, "frags", -3);
    // The ping is the mean of the counted samples: 0.25 and 0.5 seconds give 375 ms. The single
    // 0.0625 below is 62.5 ms, shown as 63, and a player without samples shows 0.
    p.sv().clients[0].ping_times = {0.25f, 0.5f};
    p.sv().clients[0].ping_count = 2;
    p.sv().clients[1].ping_times = {0.0625f};
    p.sv().clients[1].ping_count = 1;
    p.console("status");
    EXPECT_EQ(lines(p.sv()),
              std::vector<std::string>{"host:    UNNAMED\nmap:     start\nplayers: 3 active (4 max)\n"
                                       "\n#1  me                  7   375 ms\n"
                                       "#2  abcdefghijklmnop   -3    63 ms\n"
                                       "#3  J\xfcrgen              0     0 ms\n"});

    // A client asking gets the same text as one svc_print.
    p.client(1, "status");
    auto texts = printed(take(p.sv().clients[1].message));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with("host:    UNNAMED\nmap:     start\n"));
    EXPECT_TRUE(lines(p.sv()).empty());

    // With no active level the command prints nothing at all, not even the header.
    p.sv().level.active = false;
    p.console("status");
    EXPECT_TRUE(lines(p.sv()).empty());
}

TEST(PingCommand, AveragesAtMostSixteenSamples) {
    Players p(2);
    Client& c = p.sv().clients[0];
    c.ping_times.fill(0.1f);
    // Sixteen samples of 0.1 must be divided by 16 for 100 ms; dividing by the count of 40 would
    // show 40.
    c.ping_count = 40; // more samples than kept: the 16 held count
    p.console("ping");
    EXPECT_EQ(lines(p.sv()), std::vector<std::string>{"Client ping times:\n 100 me\n   0 bob\n"});
}

TEST(MaxplayersCommand, ClampsAndSetsDeathmatch) {
    Server sv = sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 4);
    sv_cmd_execute(sv, "maxplayers");
    EXPECT_EQ(lines(sv), std::vector<std::string>{"\"maxplayers\" is \"4\"\n"});
    struct Case {
        const char* line;
        size_t slots;
        const char* deathmatch;
    };
    // The number is held between 1 and 16, and deathmatch follows the result: off for a single
    // slot, on for more. So 0 and -5 both give one slot, and 40 gives 16.
    for (const Case& c : {Case{"maxplayers 0", 1, "0"}, Case{"maxplayers 40", 16, "1"},
                          Case{"maxplayers -5", 1, "0"}, Case{"maxplayers 3", 3, "1"}}) {
        sv_cmd_execute(sv, c.line);
        EXPECT_EQ(sv.clients.size(), c.slots) << c.line;
        EXPECT_EQ(zcore::cvar_get(sv.cvars, "deathmatch")->text, c.deathmatch) << c.line;
    }
    // Marks slot 0 as the sender of the next command. A client may not change the slot count, so
    // it stays at the 3 set last.
    sv.command_source = {1, 0};
    sv_cmd_execute(sv, "maxplayers 8");
    EXPECT_EQ(sv.clients.size(), 3u);

    Players p(2);
    p.console("maxplayers 2"); // the current count: nothing, even while a map runs
    EXPECT_TRUE(lines(p.sv()).empty());
    p.console("maxplayers 5");
    EXPECT_EQ(lines(p.sv()),
              std::vector<std::string>{"maxplayers can not be changed while a server is running.\n"});
    EXPECT_EQ(p.sv().clients.size(), 2u);
}

TEST(SayCommand, LinesRecipientsAndConsoleCopy) {
    Players p(3);
    p.sv().clients[2].spawned = false;
    // A pair of quotes around the whole text is removed. Without a local player, the speaker is
    // the host name in angle brackets.
    p.console("say \"hello\"");
    zsupport::ByteWriter from_host;
    from_host.u8(8).cstr("\x01<UNNAMED> hello\n");
    EXPECT_EQ(take(p.sv().clients[0].message), from_host.data());
    EXPECT_EQ(take(p.sv().clients[1].message), from_host.data());
    // This slot is connected but not yet spawned, so chat passes it by.
    EXPECT_TRUE(p.sv().clients[2].message.data.empty());
    EXPECT_EQ(lines(p.sv()), std::vector<std::string>{"<UNNAMED> hello\n"});

    // From a client: its name and a colon; a quote at one end only stays.
    p.client(1, "say \"a b\" c");
    const std::vector<std::string> from_bob{"\x01"
                                            "bob: \"a b\" c\n"};
    for (uint64_t slot : {0, 1}) EXPECT_EQ(printed(take(p.sv().clients[slot].message)), from_bob);
    lines(p.sv());

    // With a local player the console copy is left to the player's own client.
    p.sv().clients[0].local = true;
    p.console("say hi there");
    EXPECT_EQ(printed(take(p.sv().clients[1].message)), std::vector<std::string>{"\x01me: hi there\n"});
    EXPECT_TRUE(lines(p.sv()).empty());

    // Without text there is nothing to send, not even a bare name.
    p.console("say");
    EXPECT_TRUE(p.sv().clients[1].message.data.empty());
}

TEST(SayCommand, ChatIsCutToAPrintEveryClientReadsWhole) {
    struct Case {
        const char* what;
        std::string line; // the client's command
        std::string want_head, want_tail;
    } cases[] = {
        {"one say near 64 KB", "say " + std::string(63000, 'a'),
         "\x01"
         "bo: aaa",
         "aaa\n"},
        {"a say of 31 KB", "say " + std::string(31000, 'b'),
         "\x01"
         "bo: bbb",
         "bbb\n"},
        // 4 bytes of prefix and the line feed leave an odd count: the cut backs off to a whole character.
        {"two-byte characters",
         "say " +
             [] {
                 std::string t;
                 for (int i = 0; i < 3000; ++i) t += "\xc3\xa9";
                 return t;
             }(),
         "\x01"
         "bo: \xc3\xa9",
         "\xc3\xa9\n"},
        {"a long tell", "tell me " + std::string(5000, 'c'), "bo: ccc", "ccc\n"},
    };
    for (const Case& c : cases) {
        Players p(2);
        p.sv().clients[1].name = "bo";
        p.client(1, c.line);
        // Read from the other player, since what matters is what a recipient gets: one print, cut
        // at its end, with the line feed still in place after the cut.
        std::vector<std::string> got = printed(take(p.sv().clients[0].message));
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_LE(got[0].size(), kMaxPrintText) << c.what;
        // One byte below the limit is allowed because a cut between the two bytes of a character
        // has to give up the first as well. Anything shorter would mean that too much text was
        // lost.
        EXPECT_GE(got[0].size(), kMaxPrintText - 1) << c.what;
        EXPECT_TRUE(got[0].starts_with(c.want_head)) << c.what;
        EXPECT_TRUE(got[0].ends_with(c.want_tail)) << c.what;
    }
}

TEST(SayCommand, ChatThatDoesNotFitIsLeftOutAndNeverDropsAPlayer) {
    Players p(3);
    // Player 2's reliable message is half full with other traffic: chat is left out for it only.
    p.sv().clients[2].message.data.resize(znet::kMaxMessage / 2 - 10);
    p.client(1, "say hello there");
    EXPECT_EQ(printed(take(p.sv().clients[0].message)), std::vector<std::string>{"\x01"
                                                                                 "bob: hello there\n"});
    // The size is unchanged, so the line was left out whole rather than cut to the space left.
    EXPECT_EQ(p.sv().clients[2].message.data.size(), znet::kMaxMessage / 2 - 10);
    EXPECT_FALSE(p.sv().clients[2].message.overflowed);
    std::vector<std::string> out = lines(p.sv());
    EXPECT_EQ(std::count(out.begin(), out.end(),
                         "Chat from bob left out for 1 player(s) whose reliable message is full\n"),
              1);
    p.sv().clients[2].message.clear();

    // 64 says of 1 KB in one frame: every recipient keeps a message that has not overflowed and room
    // for the game's own messages; the rest of the flood is left out.
    for (int i = 0; i < 64; ++i) p.client(1, "say " + std::string(1000, 'x'));
    for (uint64_t slot = 0; slot < 3; ++slot) {
        const Client& c = p.sv().clients[slot];
        EXPECT_FALSE(c.message.overflowed) << slot;
        EXPECT_LE(c.message.data.size(), znet::kMaxMessage / 2) << slot;
        // Lines are taken until the next one does not fit, so less than one line's length stays
        // free; 1100 is just over the 1009 that a line costs.
        EXPECT_GT(c.message.data.size(), znet::kMaxMessage / 2 - 1100) << slot;
        EXPECT_FALSE(sv_send_client_message(p.sv(), slot)) << "no overflow, no drop";
        EXPECT_TRUE(c.active) << slot;
    }
    out = lines(p.sv());
    EXPECT_FALSE(out.empty());
    for (const std::string& l : out)
        EXPECT_TRUE(l == "Chat from bob left out for 3 player(s) whose reliable message is full\n" ||
                    l == "bob: " + std::string(1000, 'x') + "\n")
            << l;
}

// Three network players; one of them floods chat and renames in one frame, as a remote client can by
// packing its string commands into one datagram. Nobody is dropped and every client reads what it got.
TEST(SayCommand, AFloodFromOneRemotePlayerDropsNobody) {
    zsupport::GameFolder folder;
    folder.program();
    folder.map("start", zsupport::box_room_map(),
               zsupport::entity_block({{"classname", "worldspawn"}}) +
                   zsupport::entity_block({{"classname", "info_player_start"}}));
    Server sv = folder.server(3);
    ASSERT_TRUE(sv_spawn_server(sv, "start"));
    zsupport::HostHarness h(std::move(sv));
    for (int i = 0; i < 3; ++i) h.connect_remote({.pext2 = 0x28});
    // Joining takes several frames. The bound of 40 turns a join that never finishes into a failed
    // check below instead of an endless loop.
    for (int n = 0;
         n < 40 && !(h.sv.clients[0].spawned && h.sv.clients[1].spawned && h.sv.clients[2].spawned); ++n)
        h.frame();
    for (uint64_t slot = 0; slot < 3; ++slot) ASSERT_TRUE(h.sv.clients[slot].spawned) << slot;

    // What the host queues from one burst of the flooder's datagrams: 63 long says and renames.
    for (int i = 0; i < 30; ++i) client_queue_message(h.sv, 2, "say " + std::string(1000 + i, 'x'));
    client_queue_message(h.sv, 2, "say " + std::string(64000, 'y'));
    for (int i = 0; i < 32; ++i) client_queue_message(h.sv, 2, fmt::format("name flood{}", i));
    // Some 33 KB of reliable text reach each player over its datagram connection in many frames.
    h.run(200);
    for (size_t i = 0; i < 3; ++i) {
        const zsupport::HarnessClient& c = h.client(i);
        EXPECT_FALSE(c.dropped) << i;
        EXPECT_TRUE(c.errors.empty()) << i << ": " << (c.errors.empty() ? "" : c.errors[0]);
        EXPECT_TRUE(h.sv.clients[c.slot].active) << i;
        size_t chat = 0, renames = 0;
        for (const auto& m : c.reliable) {
            // Chat starts with the byte 1, which tells it from the server's other prints.
            if (m.name == "svc_print" && m.text("text").starts_with("\x01")) ++chat;
            if (m.name == "svc_updatename" && m.text("name").starts_with("flood")) ++renames;
        }
        // The 30 says of 1 KB fill the half of a frame's message that chat may use; the one of 64 KB,
        // cut to 2 KB, no longer fits after them and is left out.
        EXPECT_EQ(chat, 30u) << i;
        // Changes of name are limited to 4 a second, so flood0 to flood3 pass and the remaining 28
        // are refused. The name checked below is therefore flood3.
        EXPECT_EQ(renames, 4u) << i;
    }
    EXPECT_EQ(h.sv.clients[2].name, "flood3");
    const auto& out = h.sv.console_lines;
    // The notice carries the sender's name at the time of the chat. The says were queued before
    // the renames, so the flooder is still called "unconnected". It appears once because just one
    // line, the 64 KB one, found no room.
    EXPECT_EQ(std::count(out.begin(), out.end(),
                         "Chat from unconnected left out for 3 player(s) whose reliable message is full\n"),
              1);
}

TEST(SayCommand, TeamOnlyWithTeamplay) {
    Players p(3);
    p.f.set(1, "team", 2);
    p.f.set(2, "team", 2);
    p.f.set(3, "team", 5);
    // Tells which slots got anything and empties their messages while looking, so each call
    // reports on the latest command alone.
    auto reached = [&] {
        std::vector<bool> out;
        for (Client& c : p.sv().clients) out.push_back(!take(c.message).empty());
        return out;
    };
    p.client(0, "say_team go");
    EXPECT_EQ(reached(), (std::vector<bool>{true, true, true})); // teamplay 0: everybody
    zcore::cvar_set(p.sv().cvars, "teamplay", "1");
    p.client(0, "say_team go");
    // Slots 0 and 1 hold team 2 and slot 2 holds team 5; the sender is on the receiving team and
    // hears itself.
    EXPECT_EQ(reached(), (std::vector<bool>{true, true, false}));
    p.console("say_team go"); // no sender slot: everybody
    EXPECT_EQ(reached(), (std::vector<bool>{true, true, true}));
}

TEST(TellCommand, ReachesTheNamedPlayerOnly) {
    Players p(3, true);
    // The name matches in any case and the outer quotes are removed. Unlike say, the text carries
    // no leading byte 1.
    p.console("tell BOB \"hi there\"");
    EXPECT_EQ(printed(take(p.sv().clients[1].message)), std::vector<std::string>{"me: hi there\n"});
    EXPECT_TRUE(p.sv().clients[2].message.data.empty());
    // An unknown name and a missing text both end without a message, to the sender as well.
    p.console("tell nobody hello");
    p.console("tell bob");
    for (Client& c : p.sv().clients) EXPECT_TRUE(c.message.data.empty());
    EXPECT_TRUE(lines(p.sv()).empty());
}

TEST(KickCommand, BySlotNumberAndByName) {
    Players p(3, true);
    // The number after the sign counts from 1, as in the status list, so 2 is slot 1. The words
    // after it become the reason.
    p.console("kick # 2 bye now");
    const Client& bob = p.sv().clients[1];
    EXPECT_FALSE(bob.active);
    zsupport::ByteWriter expected;
    expected.u8(8).cstr("\nKicked by me: bye now\n").u8(2); // then svc_disconnect
    // The client is already inactive here, yet the text and the disconnect byte must still have
    // reached it.
    EXPECT_EQ(flushed(bob), expected.data());

    // Neither 0 nor 9 is the number of a slot here, so nobody is removed.
    p.console("kick # 0");
    p.console("kick # 9");
    EXPECT_TRUE(p.sv().clients[2].active);
    // A console command speaks for the local player, who is "me" here, so this counts as kicking
    // oneself.
    p.console("kick me");
    EXPECT_EQ(lines(p.sv()), std::vector<std::string>{"You can't kick yourself!\n"});
    EXPECT_TRUE(p.sv().clients[0].active);

    // A remote client may not kick; the local one may.
    p.f.connect(1).name = "bob";
    p.client(1, "kick carl");
    EXPECT_TRUE(p.sv().clients[2].active);
    p.client(0, "kick CARL");
    EXPECT_FALSE(p.sv().clients[2].active);
    zsupport::ByteWriter plain;
    // Without a reason the text ends after the name, with no colon.
    plain.u8(8).cstr("\nKicked by me\n").u8(2);
    EXPECT_EQ(flushed(p.sv().clients[2]), plain.data());
}

TEST(KickCommand, FromTheConsoleWithoutLocalPlayerNamesTheHost) {
    Players p(2);
    p.console("kick bob");
    EXPECT_EQ(printed(flushed(p.sv().clients[1])), std::vector<std::string>{"\nKicked by <UNNAMED>\n"});
}

TEST(KillCommand, RunsClientKillForTheSender) {
    // The program function copies `self` and `time` into globals of its own. They show afterwards
    // what the command had set before it ran the function, and for whom.
    Players p(2, false, [](ProgramBuilder& b) {
        uint16_t killer = b.global_entity("killer");
        uint16_t when = b.global_float("kill_time");
        b.begin_function("ClientKillFn");
        b.op(op::store_entity, b.global_index("self"), killer);
        b.op(op::store_float, b.global_index("time"), when);
        b.done();
        b.end_function();
    });
    set_function_global(p.f.vm(), "ClientKill", "ClientKillFn");
    auto killer = [&] {
        return zvm::vm_gint(p.f.vm(), zvm::progs_find_global(p.f.vm().progs, "killer")->offset);
    };
    p.f.set(2, "health", 50);
    // The command has to copy this clock into the program's `time` global before the function
    // runs, otherwise kill_time would hold an older value.
    p.f.vm().vm_time = 12.5;
    p.client(1, "kill");
    // The sender is slot 1, so `self` must be entity 2.
    EXPECT_EQ(killer(), 2u);
    EXPECT_EQ(zvm::vm_gfloat(p.f.vm(), zvm::progs_find_global(p.f.vm().progs, "kill_time")->offset), 12.5f);

    p.f.set(1, "health", 0);
    // The console acts for slot 0, whose health is 0. Had the function run, killer would now be 1.
    // The refusal goes both to that player and to the console.
    p.console("kill");
    EXPECT_EQ(killer(), 2u); // not run for a dead player
    EXPECT_EQ(printed(take(p.sv().clients[0].message)),
              std::vector<std::string>{"Can't suicide -- already dead!\n"});
    EXPECT_EQ(lines(p.sv()), std::vector<std::string>{"Can't suicide -- already dead!\n"});
}

TEST(NameCommand, CutsRenamesAndAnnounces) {
    Players p(2);
    p.client(1, "name abcdefghijklmnopqrst");
    // Twenty letters are cut to 15.
    EXPECT_EQ(p.sv().clients[1].name, "abcdefghijklmno");
    EXPECT_EQ(lines(p.sv()), std::vector<std::string>{"bob renamed to abcdefghijklmno\n"});
    // The field is read as a float, but its bits are a string number. The bits must be taken as
    // they are; converting the value would give another number.
    auto netname = zvm::PR_GetString(p.f.vm().strings,
                                     static_cast<int32_t>(std::bit_cast<uint32_t>(p.f.get(2, "netname"))));
    ASSERT_TRUE(netname);
    EXPECT_EQ(*netname, "abcdefghijklmno");
    zsupport::ByteWriter update;
    // The byte 13 announces a name, then come the slot number and the text. It goes into the
    // shared reliable datagram, not into one client's message.
    update.u8(13).u8(1).cstr("abcdefghijklmno");
    EXPECT_EQ(take(p.sv().level.reliable_datagram), update.data());

    // The same name again: no line, but still the update.
    p.client(1, "name abcdefghijklmno");
    EXPECT_TRUE(lines(p.sv()).empty());
    EXPECT_EQ(take(p.sv().level.reliable_datagram), update.data());

    // Several words: the argument text as typed.
    p.console("name Big  Bob");
    EXPECT_EQ(p.sv().clients[0].name, "Big  Bob");
    p.console("name");
    EXPECT_EQ(p.sv().clients[0].name, "Big  Bob");
}

TEST(NameCommand, ClientTextCannotWriteLinesOfItsOwn) {
    // Every line a client's text reaches on the server console is one line; its control bytes are blanks.
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> console;
    } cases[] = {
        {"a rename", "name x\nClient 6.6.6.6:6 connected", {"bob renamed to x Client 6.6.6.\n"}},
        {"a refused command",
         "unbind\nClient 6.6.6.6:6 connected",
         {"client 1 tried to unbind Client 6.6.6.6:6 connected\n"}},
        // Read whole, "say\x1b[2J" was one unknown word that printed the escape on the console.
        {"an escape after the command word", "say\x1b[2J", {"bob: [2J\n"}},
        {"chat without a local player",
         "say a\rb\x01"
         "c\td",
         {"bob: a b c d\n"}},
        {"a tab in a name", "name a\tb", {"bob renamed to a b\n"}},
    };
    for (const Case& c : cases) {
        Players p(2);
        p.client(1, c.line);
        EXPECT_EQ(lines(p.sv()), c.console) << c.what;
        // Checks the stored names as well as the printed lines, since a control byte kept in a
        // name would come out again with each later line that shows it.
        for (const Client& cl : p.sv().clients)
            for (char ch : cl.name) EXPECT_GE(static_cast<unsigned char>(ch), 32u) << c.what;
    }
    // What other players are told of the name carries no control byte either.
    Players p(2);
    p.client(1, "name a\nb");
    zsupport::ByteWriter update;
    update.u8(13).u8(1).cstr("a b");
    EXPECT_EQ(take(p.sv().level.reliable_datagram), update.data());
}

TEST(NameCommand, AClientMayChangeItsNameAndColourOnlyAFewTimesASecond) {
    Players p(2);
    p.f.vm().vm_time = 5.0;
    // Even numbers send a colour and odd ones a name, so the first four are colour 0, n1, colour 2
    // and n3. Names and colours share one allowance, and the 60 that follow are refused.
    for (int i = 0; i < 64; ++i)
        p.client(1, i % 2 ? fmt::format("name n{}", i) : fmt::format("color {}", i % 13));
    // Four changes, two names and two colours; one word to the flooder, none to the console.
    std::vector<std::string> out = lines(p.sv());
    EXPECT_EQ(out, (std::vector<std::string>{"bob renamed to n1\n", "n1 renamed to n3\n"}));
    EXPECT_EQ(p.sv().clients[1].name, "n3");
    EXPECT_EQ(p.sv().clients[1].color, 2u * 16 + 2);
    auto updates = zsupport::decode_server_messages(take(p.sv().level.reliable_datagram));
    EXPECT_EQ(updates.messages.size(), 4u);
    // The 60 refusals bring a single notice, so the limit does not itself fill the message of the
    // player it holds back.
    EXPECT_EQ(printed(take(p.sv().clients[1].message)),
              std::vector<std::string>{"Name and colour changes are limited to 4 a second\n"});

    // A second later it may again.
    p.f.vm().vm_time += 1.0;
    p.client(1, "name again");
    EXPECT_EQ(p.sv().clients[1].name, "again");
    // The console is never limited.
    for (int i = 0; i < 10; ++i) p.console(fmt::format("name c{}", i));
    EXPECT_EQ(p.sv().clients[0].name, "c9");
    // A new map restarts the clock; the window starts again with it.
    p.client(1, "name x1");
    p.client(1, "name x2");
    p.client(1, "name x3");
    p.client(1, "name x4");
    EXPECT_EQ(p.sv().clients[1].name, "x3");
    // The clock now stands before the start of the window. Measured plainly, the time passed would
    // be negative and the player would stay blocked until the clock caught up.
    p.f.vm().vm_time = 1.0;
    p.client(1, "name x5");
    EXPECT_EQ(p.sv().clients[1].name, "x5");
}

TEST(ColorCommand, LowBitsAndTheHighColoursBecomeThirteen) {
    Players p(2);
    struct Case {
        const char* line;
        uint32_t color;
        float team;
    };
    // The low four bits of each number count, and 14 and 15 become 13. One number sets both
    // halves: 14 gives 13 and 13. For "3 200", 200 keeps its low bits, 8, so the byte is 3 x 16 +
    // 8 = 56. The team is the second half plus one, here 9. These four changes use up the
    // allowance of one second, so a further case needs the clock moved on.
    for (const Case& c : {Case{"color 14", 13 * 16 + 13, 14}, Case{"color 3 200", 3 * 16 + 8, 9},
                          Case{"color -1 0", 13 * 16, 1}, Case{"color 0x2 5", 2 * 16 + 5, 6}}) {
        p.client(1, c.line);
        EXPECT_EQ(p.sv().clients[1].color, c.color) << c.line;
        EXPECT_EQ(p.f.get(2, "team"), c.team) << c.line;
        zsupport::ByteWriter update;
        update.u8(17).u8(1).u8(static_cast<uint8_t>(c.color));
        EXPECT_EQ(take(p.sv().level.reliable_datagram), update.data()) << c.line;
    }
}

TEST(PauseCommand, FlipsAndTellsEveryone) {
    Players p(2);
    // The announcement takes the player's name from this entity field, so it has to be filled in
    // here.
    p.f.set_string(1, "netname", "me");
    zcore::cvar_set(p.sv().cvars, "pausable", "0");
    p.console("pause");
    EXPECT_FALSE(p.sv().level.paused);
    EXPECT_EQ(printed(take(p.sv().clients[0].message)), std::vector<std::string>{"Pause not allowed.\n"});
    EXPECT_EQ(lines(p.sv()), std::vector<std::string>{"Pause not allowed.\n"});
    EXPECT_TRUE(p.sv().level.reliable_datagram.data.empty());

    zcore::cvar_set(p.sv().cvars, "pausable", "1");
    p.console("pause");
    EXPECT_TRUE(p.sv().level.paused);
    EXPECT_EQ(lines(p.sv()), std::vector<std::string>{"me paused the game\n"});
    EXPECT_EQ(printed(take(p.sv().clients[1].message)), std::vector<std::string>{"me paused the game\n"});
    // The byte 24 carries the new pause state, 1 or 0, and goes to everybody through the shared
    // datagram.
    EXPECT_EQ(take(p.sv().level.reliable_datagram), (zsupport::ByteWriter{}.u8(24).u8(1).data()));
    p.console("pause");
    EXPECT_FALSE(p.sv().level.paused);
    EXPECT_EQ(take(p.sv().level.reliable_datagram), (zsupport::ByteWriter{}.u8(24).u8(0).data()));
}

namespace {

// Two maps in a game folder, "start" running with the local player "one".
struct TwoMaps {
    // The server is already running when the second map is written into its folder.
    zsupport::RunningServer r{1};
    TwoMaps() {
        r.folder.map("second", zsupport::box_room_map(),
                     zsupport::entity_block({{"classname", "worldspawn"}}) +
                         zsupport::entity_block({{"classname", "info_player_start"}}));
        // The search path has to be read again before it finds the added map; the output of the
        // start is then thrown away.
        zcore::fs_rescan(r.sv.fs);
        lines(r.sv);
    }
};

} // namespace

TEST(MapCommand, ShowsOrStartsAMap) {
    Server idle = sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 1);
    // Without a running map the bare command explains itself, and with one it names the map, as
    // checked below.
    sv_cmd_execute(idle, "map");
    EXPECT_EQ(lines(idle), std::vector<std::string>{"map <levelname>: start a new server\n"});

    TwoMaps m;
    Server& sv = m.r.sv;
    sv_cmd_execute(sv, "map");
    EXPECT_EQ(lines(sv), std::vector<std::string>{"Current map: start\n"});

    uint64_t count = sv.spawn_count;
    zcore::cvar_set(sv.cvars, "custom_enable", "1");
    // The suffix is taken off, so the level is called "second". Starting it also turns the
    // custom_enable setting into the custom_game state and reports that through custom_active.
    sv_cmd_execute(sv, "map second.bsp");
    EXPECT_EQ(sv.level.map_name, "second");
    EXPECT_EQ(sv.spawn_count, count + 1);
    EXPECT_TRUE(sv.custom_game);
    EXPECT_EQ(zcore::cvar_get(sv.cvars, "custom_active")->text, "1");
    ASSERT_TRUE(sv.clients[0].active); // the local player came back, with its own name
    EXPECT_EQ(sv.clients[0].name, "one");
    EXPECT_TRUE(sv.clients[0].spawned);

    // A client may not start a map.
    sv.command_source = {1, 0};
    sv_cmd_execute(sv, "map start");
    sv.command_source = {};
    EXPECT_EQ(sv.level.map_name, "second");

    // The bare suffix asks for a map with an empty name.
    lines(sv);
    sv_cmd_execute(sv, "map .bsp");
    auto out = lines(sv);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "Couldn't spawn server : maps/.bsp not found\n");
}

TEST(ChangelevelCommand, KeepsSpawnParametersAndServerflags) {
    zsupport::GameFolder folder;
    // Both functions write the same parameter with different numbers, so the value a client ends
    // up with tells which one ran: 42 for the carried state, 7 for a new game.
    folder.program([](ProgramBuilder& b) {
        b.begin_function("KeepParms");
        b.op(op::store_float, b.constant(42), b.global_index("parm1"));
        b.done();
        b.end_function();
        b.begin_function("FreshParms");
        b.op(op::store_float, b.constant(7), b.global_index("parm1"));
        b.done();
        b.end_function();
    });
    std::string ents = zsupport::entity_block({{"classname", "worldspawn"}}) +
                       zsupport::entity_block({{"classname", "info_player_start"}});
    folder.map("start", zsupport::box_room_map(), ents);
    folder.map("second", zsupport::box_room_map(), ents);
    Server sv = folder.server(1);
    ASSERT_TRUE(sv_spawn_server(sv, "start"));
    ASSERT_TRUE(sv_connect_client(sv, "one", 0).first);
    // Called before each change because it writes into the VM of the map loaded at that moment.
    // What it sets there does not count for the map that follows.
    auto prepare = [&] {
        set_function_global(*sv.loaded_map->vm, "SetChangeParms", "KeepParms");
        set_function_global(*sv.loaded_map->vm, "SetNewParms", "FreshParms");
        zvm::vm_set_gfloat(*sv.loaded_map->vm, static_cast<uint32_t>(sv.level.globals.serverflags), 3);
    };

    sv_cmd_execute(sv, "changelevel");
    EXPECT_EQ(lines(sv).back(), "changelevel <levelname> : continue game on a new level\n");

    prepare();
    sv_cmd_execute(sv, "changelevel second");
    EXPECT_EQ(sv.level.map_name, "second");
    EXPECT_EQ(sv.clients[0].spawn_parms[0], 42);
    // The flags are read from the old program, kept in the server and written into the new
    // program, so both places must hold 3.
    EXPECT_EQ(sv.saved_serverflags, 3);
    EXPECT_EQ(zvm::vm_gfloat(*sv.loaded_map->vm, static_cast<uint32_t>(sv.level.globals.serverflags)), 3);

    // Pistol start: the new-game parameters instead.
    sv.custom_game = true;
    zcore::cvar_set(sv.cvars, "modifier_pistolstart", "1");
    prepare();
    sv_cmd_execute(sv, "changelevel start");
    EXPECT_EQ(sv.level.map_name, "start");
    EXPECT_EQ(sv.clients[0].spawn_parms[0], 7);

    lines(sv);
    sv_cmd_execute(sv, "changelevel nowhere");
    // A missing map leaves a pending error instead of ending the level: the map name is still
    // "start".
    ASSERT_TRUE(sv.level.pending_error);
    EXPECT_EQ(sv.level.pending_error->message, "cannot find map maps/nowhere.bsp");
    EXPECT_EQ(sv.level.map_name, "start");
}

TEST(ChangelevelCommand, NeedsARunningMap) {
    Server sv = sv_init(zcore::SearchPath{}, zcore::CvarRegistry{}, 1);
    // No map has been spawned, so there is no game to carry on; the command prints its line and
    // loads nothing.
    sv_cmd_execute(sv, "changelevel start");
    EXPECT_EQ(lines(sv), std::vector<std::string>{"Only the server may changelevel\n"});
}

TEST(RestartCommand, RespawnsTheCurrentMapFromTheConsoleOnly) {
    TwoMaps m;
    Server& sv = m.r.sv;
    uint64_t count = sv.spawn_count;
    // As a client's command the restart is ignored, which the unchanged spawn count shows. The
    // empty source below makes the console the sender again.
    sv.command_source = {1, 0};
    sv_cmd_execute(sv, "restart");
    EXPECT_EQ(sv.spawn_count, count);
    sv.command_source = {};
    sv_cmd_execute(sv, "restart");
    // The map name is the same before and after, so the spawn count is what proves that the map
    // was loaded anew.
    EXPECT_EQ(sv.spawn_count, count + 1);
    EXPECT_EQ(sv.level.map_name, "start");
    EXPECT_TRUE(sv.level.active);
}
