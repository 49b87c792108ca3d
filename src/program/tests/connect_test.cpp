// The connect commands, player 1's seat in the local game and the stuffed text's trust, on a host made
// from a game folder, with a table resolver and fake servers on loopback.
#include "src/program/connect.h"
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/local_server.h"
#include "src/program/tests/fixtures.h"
#include "src/program/tests/net_rig.h"
#include "src/program/tests/split_rig.h"

#include "tests/support/map_builder.h"
#include "tests/support/program_builder.h"
#include "tests/support/zserver/game_folder.h"
#include "tests/support/zsound/sound_builders.h"
#include "tests/support/zui/font_fakes.h"
#include "zclient/receive.h"
#include "zcore/path.h"
#include "zserver/local_game.h"
#include "zserver/spawn.h"
#include "zsound/mixer.h"
#include "zsound/sound.h"
#include "zui/console_draw.h"
#include "zui/exec.h"

#include "znet/control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;
using testing::RecordingSink;

// A host with its own folder, output sink and name table, so that a test can type commands and
// read exactly what they print. Commands run at once in run(), while work that takes time, such as
// signing on or searching, moves on in frame().
struct ClientHost {
    GameFolder folder{768, testing::playable_files()};
    std::unique_ptr<Host> host = make_host(folder);
    RecordingSink out;
    std::shared_ptr<zclient::TableResolver> names = std::make_shared<zclient::TableResolver>();
    ClientHost() {
        host->console.error_sink = &out;
        host->port = 0;
        // The table's addresses carry port 0, so the port in use has to come from the typed text
        // or from the default of the protocol. Any name other than these two is unknown to the
        // table.
        names->names["myhost"] = {znet::net_address_v4(127, 0, 0, 1, 0)};
        names->names["v6host"] = {znet::net_address_v6_loopback(0)};
        host->client.resolver = names;
        // The start-up script has to run before the output is cleared. Its lines would otherwise
        // stand in front of the first command's, and many tests compare the output from its first
        // character.
        zui::cbuf_execute(*host); // the start-up script
        out.text_.clear();
    }
    // Members are destroyed in reverse order, so the sink goes before the host. Pointing the
    // console back at stderr first keeps it from printing into a dead object while the host shuts
    // down.
    ~ClientHost() { host->console.error_sink = &zui::stderr_sink(); }
    void run(std::string_view text) {
        zcore::cbuf_add_text(host->command_buffer, text, zcore::CmdOrigin::console);
        zui::cbuf_execute(*host);
    }
    // Host time advances by 1/72 s a call, however long the call really takes. Loops that wait for
    // a timeout therefore count frames, while those that wait for a datagram also need a real
    // sleep.
    void frame() { host_frame(*host, 1.0 / 72, {}); }
};

TEST(Connect, AddressesAndWhatAConnectLeaves) {
    struct Case {
        std::string command;
        std::string printed; // the first line printed
        bool standard, zw;
    };
    // Without a typed port the standard client uses 26000 and the ZorvaWorld client 27500. A plus
    // sign before the port is accepted, while 70000 does not fit in 16 bits and is reported like
    // an unknown name. v6host is in the table but has just an IPv6 address, and it is refused the
    // same way. A slash at the end is dropped.
    const Case cases[] = {
        {"connect localhost", "Connecting to 127.0.0.1:26000...\n", true, false},
        {"connect myhost:+27501", "Connecting to 127.0.0.1:27501...\n", true, false},
        {"connect myhost:70000", "Couldn't resolve myhost:70000\n", false, false},
        {"connect v6host", "Couldn't resolve v6host\n", false, false},
        {"connect zw://myhost", "Connecting to ZorvaWorld server 127.0.0.1:27500...\n", false, true},
        {"zwconnect myhost/", "Connecting to ZorvaWorld server 127.0.0.1:27500...\n", false, true},
    };
    for (const auto& c : cases) {
        ClientHost h;
        h.host->demo_rec.loop = {"demo1", "demo2", "demo3"};
        h.host->demo_rec.loop_pos = 2; // the start-up demos were playing
        h.run(c.command + "\n");
        // Compares the first line alone, since more may follow it. With no newline in the output,
        // find returns npos, npos + 1 wraps to 0, and the empty text fails the comparison.
        EXPECT_EQ(h.out.text_.substr(0, h.out.text_.find('\n') + 1), c.printed) << c.command;
        // A connection ends the start-up demos for good; a name that does not resolve changes nothing.
        EXPECT_EQ(h.host->demo_rec.loop_pos, (c.standard || c.zw) ? -1 : 2) << c.command;
        EXPECT_EQ(h.host->client.connection.has_value(), c.standard) << c.command;
        EXPECT_EQ(h.host->client.zw.has_value(), c.zw) << c.command;
        // An address joins the recent servers as soon as it resolves and the connection starts.
        // Nothing has answered at this point.
        EXPECT_EQ(h.host->servers.recents.size(), (c.standard || c.zw) ? 1u : 0u) << c.command;
    }
}

TEST(Connect, ZorvaWorldUserInfoFromTheCvars) {
    ClientHost h;
    // The colour packs two values into one number: 45 = 2 * 16 + 13, so the top colour is 2 and
    // the bottom colour 13. The quote and the tab in the name below are dropped, which leaves
    // Ranger.
    zcore::cvar_set_or_create(h.host->cvars, "_cl_color", "45", 0);
    zcore::cvar_set_or_create(h.host->cvars, "_cl_name", "Ra\"ng\ter", 0);
    h.run("zwconnect myhost\n");
    ASSERT_TRUE(h.host->client.zw);
    EXPECT_EQ(h.host->client.zw->userinfo,
              "\\name\\Ranger\\topcolor\\2\\bottomcolor\\13\\rate\\25000\\msg\\1");
}

TEST(Connect, ReconnectOnlyWhenNoGameRuns) {
    ClientHost h;
    h.run("reconnect\n");
    EXPECT_FALSE(h.host->client.connection);
    h.run("connect myhost:27600\n");
    ASSERT_TRUE(h.host->client.connection);
    const auto* before = &*h.host->client.connection;
    // The optional keeps its value in place, so a replaced connection could have the same address
    // as the old one. The socket's handle is compared as well to notice that.
    const auto socket = h.host->client.connection->socket.handle();
    h.run("reconnect\n"); // connected: nothing happens
    EXPECT_EQ(&*h.host->client.connection, before);
    EXPECT_EQ(h.host->client.connection->socket.handle(), socket);
    h.run("disconnect\n");
    EXPECT_FALSE(h.host->client.connection);
    h.out.text_.clear();
    // The address outlives the disconnect together with its typed port, 27600 and not the default
    // 26000. The first reconnect of this test had no such address to go back to and made no
    // connection.
    h.run("reconnect\n");
    ASSERT_TRUE(h.host->client.connection);
    EXPECT_EQ(h.out.text_, "Connecting to 127.0.0.1:27600...\n");
}

TEST(Connect, ALocalLevelSeatsPlayerOneAndEndsARemoteGame) {
    ClientHost h;
    h.run("connect myhost:27600\n");
    ASSERT_TRUE(h.host->client.connection);
    // The level is started in the server itself and not with the map command. The next frame
    // therefore has to notice the local game, drop the remote connection and take a slot for
    // player 1.
    ASSERT_TRUE(zserver::sv_spawn_server(*h.host->server, "start"));
    h.frame();
    EXPECT_FALSE(h.host->client.connection) << "the local game replaced the remote one";
    ASSERT_TRUE(h.host->client.local_slot);
    EXPECT_TRUE(zserver::sv_slot_active(*h.host->server, *h.host->client.local_slot));
    for (int i = 0; i < 5; ++i) h.frame();
    EXPECT_EQ(h.host->client.state.signon, 4);
    EXPECT_EQ(h.host->client.state.map_name, "start");
    // The level ends: the seat goes and the client is idle again.
    zserver::sv_end_local_game(*h.host->server);
    h.frame();
    EXPECT_FALSE(h.host->client.local_slot);
    EXPECT_EQ(h.host->client.state.signon, 0);
}

TEST(Connect, StuffedBindingsKeepTheServersOrigin) {
    ClientHost h;
    auto rh = client_receive_host(*h.host);
    // The text a server stuffs defines a binding and an alias; both keep the server's origin, so the gate
    // of shell and file commands refuses them later.
    zclient::ClientState& cs = h.host->client.state;
    cs.events.push_back(zclient::ev::StuffText{"bind k \"!touch /tmp/x\"\n", zcore::CmdOrigin::server});
    cs.events.push_back(
        zclient::ev::StuffText{"alias evil \"exec ../../x.cfg\"\n", zcore::CmdOrigin::server});
    // Two steps are needed. Processing the events moves the text into the command buffer along
    // with its origin, and executing the buffer then defines the binding and the alias. An origin
    // lost at either step would make them look typed by the user.
    zclient::cl_process_events(h.host->client.receive.events, cs, *rh);
    zui::cbuf_execute(*h.host);
    ASSERT_TRUE(h.host->input.bindings['k']);
    EXPECT_EQ(h.host->input.bindings['k']->origin, zcore::CmdOrigin::server);
    const auto* alias = zui::alias_find(h.host->commands, "evil");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->origin, zcore::CmdOrigin::server);
}

// A server's stuffed text, a demo's too, may ask for a picture but never names a file outside the game's
// folder, nor one it would replace.
TEST(Connect, StuffedScreenshotNamesStayInTheGamesFolder) {
    ClientHost h;
    auto rh = client_receive_host(*h.host);
    zclient::ClientState& cs = h.host->client.state;
    for (zcore::CmdOrigin origin : {zcore::CmdOrigin::server, zcore::CmdOrigin::demo}) {
        // The five names try an absolute path, a way up with slashes, the same with backslashes, a
        // subfolder and a drive letter. They are refused alike on every platform, also where a
        // backslash or a colon is an ordinary character in a file name.
        for (const char* line : {"screenshot /home/user/.profile\n", "screenshot ../../x\n",
                                 "screenshot ..\\..\\x\n", "screenshot sub/x\n", "screenshot \"C:x\"\n"})
            cs.events.push_back(zclient::ev::StuffText{line, origin});
        h.out.text_.clear();
        zclient::cl_process_events(h.host->client.receive.events, cs, *rh);
        zui::cbuf_execute(*h.host);
        EXPECT_FALSE(h.host->screenshot_request);
        std::size_t refused = 0;
        // Each refusal prints the prefix once, so the number of prefixes is the number of refused
        // commands. The search resumes one character after the last match, or it would find the
        // same one forever.
        for (std::size_t at = 0; (at = h.out.text_.find("screenshot: ", at)) != std::string::npos; ++at)
            ++refused;
        EXPECT_EQ(refused, 5u) << h.out.text_;

        cs.events.push_back(zclient::ev::StuffText{"screenshot config.cfg\n", origin});
        zclient::cl_process_events(h.host->client.receive.events, cs, *rh);
        zui::cbuf_execute(*h.host);
        ASSERT_TRUE(h.host->screenshot_request);
        // The extension given is replaced with png, so the request can't name the configuration
        // file itself. The outside flag keeps the fact that the name came from a server or a demo,
        // for whatever handles the request later.
        EXPECT_EQ(h.host->screenshot_request->path, "config.png");
        EXPECT_TRUE(h.host->screenshot_request->outside);
        // The request has to be cleared before the second origin runs, because that pass begins by
        // expecting that none exists.
        h.host->screenshot_request.reset();
    }
}

// The modern console's status line: the game's folder, and the level's name while one is loaded.
TEST(Connect, TheConsoleStatusLineNamesTheLevel) {
    ClientHost h;
    // Draws the console into a list of commands and counts the pictures in the status line's
    // colour, so no window is needed. The console must be open and fully slid in for this. The
    // colour is compared exactly and has to match the one the console draws with; if that changes,
    // the count falls to 0.
    auto status_glyphs = [&] {
        zui::DrawContext ctx;
        ctx.width = 640;
        ctx.height = 200;
        ctx.scale = 1;
        ctx.font = zsupport::atlas_with_fakes();
        zui::Console& con = h.host->console;
        con.view.slide = 1;
        con.open = true;
        zui::console_draw(con, ctx, std::nullopt, false, false);
        const zui::Rgba status{0.78f, 0.82f, 0.88f, 1};
        std::size_t glyphs = 0;
        for (const auto& c : ctx.commands)
            if (const auto* q = std::get_if<zframe::DrawPicture>(&c); q && q->colour == status) ++glyphs;
        return glyphs;
    };
    const std::size_t idle = status_glyphs();
    EXPECT_EQ(idle, 3u) << "kx1";
    h.run("map start\n");
    for (int i = 0; i < 6 && h.host->client.state.signon != 4; ++i) h.frame();
    ASSERT_EQ(h.host->client.state.signon, 4);
    EXPECT_EQ(h.host->console.shell_map, "start");
    EXPECT_EQ(h.host->map_name, "start");
    // The level's name adds at least the five letters of "start". The separator may add more, so
    // this is a lower bound and not an exact count.
    EXPECT_GE(status_glyphs(), idle + 5) << "kx1 · start";

    h.run("disconnect\n");
    h.frame();
    EXPECT_EQ(h.host->console.shell_map, "");
    EXPECT_EQ(status_glyphs(), idle);
}

TEST(Connect, ServerFavouritesAddListAndRemove) {
    ClientHost h;
    h.run("server_fav\n");
    EXPECT_EQ(h.out.text_, "Favorites: (none)\nusage: server_fav <address>\n");
    h.out.text_.clear();
    // One command does three things: without an address it lists, with a new one it adds, and with
    // a known one it removes. The quotes keep the blanks inside the argument, which shows that
    // they are trimmed before the address is stored.
    h.run("server_fav \" zw://10.0.0.5:27500 \"\nserver_fav\n");
    EXPECT_EQ(h.out.text_,
              "Added zw://10.0.0.5:27500 to favorites\n* zw://10.0.0.5:27500    10.0.0.5:27500 (zw)\n");
    h.out.text_.clear();
    h.run("server_fav 10.0.0.5:27500\n");
    // Case and the prefix do not matter for the match; the message names the address as given.
    EXPECT_EQ(h.out.text_, "Removed 10.0.0.5:27500 from favorites\n");
    EXPECT_TRUE(h.host->servers.favourites.empty());
}

TEST(Connect, SearchesPrintWhatTheyFound) {
    ClientHost h;
    // A local-network server answering on the listen port; the broadcast goes to the loopback address.
    auto server = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    ASSERT_TRUE(server);
    // The local search asks at the host's own port number, so the host takes the number the system
    // gave the fake server. The broadcast address can then leave its port at 0.
    h.host->port = znet::udp_local_address(*server).port;
    h.host->client.broadcast = znet::net_address_v4_loopback(0);
    h.run("slist\nslist\n"); // the second is ignored while the first runs
    EXPECT_EQ(h.out.text_, "Looking for Zorva servers...\n");
    std::vector<uint8_t> buf(2048);
    std::optional<znet::NetAddress> asker;
    // No frame runs in this loop, so the request must have been sent while the command itself ran.
    for (int i = 0; i < 200 && !asker; ++i) {
        auto got = znet::udp_recv_from(*server, buf);
        // The result has two layers: the outer one is empty on an error, the inner one when no
        // datagram is waiting. Both must be checked before the sender is read.
        if (got && *got)
            asker = (*got)->from;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(asker);
    znet::CtrlServerInfoReply reply;
    reply.host_name = "Lan box";
    reply.map_name = "start";
    reply.players = 1;
    reply.max_players = 4;
    (void)znet::udp_send_to(*server, znet::net_build_control_reply(reply), *asker);
    // The reply needs a moment of real time to arrive, and the frames below don't sleep. The 90
    // frames amount to 1.25 s of host time, within which the search has to end by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 90 && h.host->client.local_search; ++i) h.frame();
    EXPECT_FALSE(h.host->client.local_search);
    EXPECT_EQ(h.host->client.local_status, ClientSession::SearchStatus::finished);
    ASSERT_EQ(h.host->client.local_list.size(), 1u);
    EXPECT_NE(h.out.text_.find("Lan box         start      NZ    1/ 4 "), std::string::npos) << h.out.text_;
    EXPECT_NE(h.out.text_.find("slist: 1 server(s) found\n"), std::string::npos) << h.out.text_;

    // The internet search with no masters and no saved servers ends with the count alone.
    zcore::cvar_set(h.host->cvars, "net_masters", "");
    zcore::cvar_set(h.host->cvars, "net_zwmasters", "");
    h.out.text_.clear();
    h.run("slist_internet\n");
    for (int i = 0; i < 600 && h.host->client.internet_search; ++i) {
        h.frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(h.out.text_, "Looking for Zorva servers...\nslist_internet: 0 server(s) found\n");
}

TEST(Connect, TypedBlanksAndThePrefixsCase) {
    struct Case {
        std::string command;
        std::string printed;
        bool standard, zw;
    };
    const Case cases[] = {
        // Blanks typed inside an address do no harm.
        {"connect my host:27501", "Connecting to 127.0.0.1:27501...\n", true, false},
        {"connect zw://my host", "Connecting to ZorvaWorld server 127.0.0.1:27500...\n", false, true},
        {"zwconnect my host : 27600", "Connecting to ZorvaWorld server 127.0.0.1:27600...\n", false, true},
        // Only the lower-case prefix picks the ZorvaWorld client; the standard one cannot resolve this.
        {"connect ZW://myhost", "Couldn't resolve ZW://myhost\n", false, false},
    };
    for (const auto& c : cases) {
        ClientHost h;
        h.run(c.command + "\n");
        EXPECT_EQ(h.out.text_.substr(0, h.out.text_.find('\n') + 1), c.printed) << c.command;
        EXPECT_EQ(h.host->client.connection.has_value(), c.standard) << c.command;
        EXPECT_EQ(h.host->client.zw.has_value(), c.zw) << c.command;
    }
}

// A standard server on loopback that accepts one client and keeps every reliable message it gets.
struct FakeStandardServer {
    znet::UdpSocket socket = *znet::udp_socket_open(znet::net_address_v4_loopback(0));
    std::optional<znet::DatagramConnection> conn;
    std::vector<std::vector<uint8_t>> reliable;
    uint16_t port() const { return znet::udp_local_address(socket).port; }
    // Takes the client's clock, so that both ends measure their resends in host time. It empties
    // the socket first and sends afterwards, which lets one call both read a message and
    // acknowledge it.
    void pump(double now) {
        std::vector<uint8_t> buf(65536);
        for (;;) {
            auto got = znet::udp_recv_from(socket, buf);
            if (!got || !*got) break;
            std::span<const uint8_t> bytes(buf.data(), (*got)->length);
            // The client may repeat its request before it has read the answer, so each request is
            // accepted again. The connection is made just once, because a new one would lose the
            // message numbers already agreed on.
            if (auto req = znet::net_parse_control_request(bytes)) {
                (void)znet::udp_send_to(socket, znet::net_build_control_reply(znet::CtrlAccept{port()}),
                                        (*got)->from);
                if (!conn) conn = znet::dgram_connection_new((*got)->from, now);
                continue;
            }
            if (!conn) continue;
            auto r = znet::dgram_receive(*conn, (*got)->from, bytes, now);
            if (r.kind == znet::DgramReceived::Kind::Reliable) reliable.push_back(r.message);
        }
        if (!conn) return;
        znet::dgram_tick(*conn, now);
        for (const auto& d : conn->outgoing) (void)znet::udp_send_to(socket, d, conn->peer);
        // What was sent must be taken off the list, or the next pump would send it a second time.
        conn->outgoing.clear();
    }
    // Searches the raw bytes by length and not up to a zero, so the text looked for may contain
    // zero bytes itself. The check for a whole string command relies on this.
    bool got(std::string_view text) const {
        for (const auto& m : reliable)
            if (std::string_view(reinterpret_cast<const char*>(m.data()), m.size()).find(text) !=
                std::string_view::npos)
                return true;
        return false;
    }
};

TEST(Connect, CmdPextSendsTheExtensionCodesInLowerCaseHex) {
    for (bool nopext : {false, true}) {
        ClientHost h;
        FakeStandardServer server;
        if (nopext) zcore::cvar_set_or_create(h.host->cvars, "cl_nopext", "1", 0);
        h.run(fmt::format("connect 127.0.0.1:{}\n", server.port()));
        // Each pass lets the server answer what the previous frame sent, then lets the client read
        // that answer. The link exists once the acceptance has been read, which takes a few
        // passes, and until then there is nobody to send a command to.
        for (int i = 0; i < 200 && !(h.host->client.connection && h.host->client.connection->link); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            server.pump(h.host->realtime);
            h.frame();
        }
        ASSERT_TRUE(h.host->client.connection && h.host->client.connection->link);
        EXPECT_NE(h.out.text_.find(fmt::format("Connection accepted by 127.0.0.1:{}\n", server.port())),
                  std::string::npos);
        h.run("cmd pext\n");
        // The answer is two codes, each followed by its value. With cl_nopext set the codes still
        // go out but both values are 0x0. The numbers are not padded with zeros, and the server
        // receives them as text, so the format matters.
        const std::string want =
            nopext ? "pext 0x58465850 0x0 0x32465850 0x0" : "pext 0x58465850 0x40000000 0x32465850 0x28";
        for (int i = 0; i < 200 && !server.got(want); ++i) {
            h.frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            server.pump(h.host->realtime);
        }
        // One string command: its byte, the text and its end.
        EXPECT_TRUE(server.got(std::string("\x04") + want + std::string(1, '\0'))) << want;
    }
}

// The accepting server is named once, whichever poll reads its answer: a server on the same machine can
// answer before the poll that sent the request has finished reading.
TEST(Connect, TheAcceptingServerIsNamedEvenWhenItAnsweredAtOnce) {
    ClientHost h;
    FakeStandardServer server;
    h.run(fmt::format("connect 127.0.0.1:{}\n", server.port()));
    h.frame(); // the first request
    ASSERT_TRUE(h.host->client.connection);
    for (int i = 0; i < 200 && !h.host->client.connection->link; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.pump(h.host->realtime);
        // Polls the connection directly, outside the frame, so the acceptance is read here and not
        // by the host's own poll. The first frame afterwards must still print the line, and the
        // second must not print it again.
        ASSERT_TRUE(zclient::cl_net_poll(*h.host->client.connection, h.host->realtime));
    }
    ASSERT_TRUE(h.host->client.connection->link);
    h.frame();
    h.frame();
    const std::string line = fmt::format("Connection accepted by 127.0.0.1:{}\n", server.port());
    const size_t at = h.out.text_.find(line);
    ASSERT_NE(at, std::string::npos) << h.out.text_;
    EXPECT_EQ(h.out.text_.find(line, at + 1), std::string::npos) << "named twice";
}

// While connected, a name that is no host command, alias or cvar goes to the remote server, and so do
// the server's own commands (say, kill) that the local server also knows; map stays with the local one.
TEST(Connect, TypedCommandsGoToTheRemoteServer) {
    ClientHost h;
    FakeStandardServer server;
    h.run(fmt::format("connect 127.0.0.1:{}\n", server.port()));
    for (int i = 0; i < 200 && !(h.host->client.connection && h.host->client.connection->link); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.pump(h.host->realtime);
        h.frame();
    }
    ASSERT_TRUE(h.host->client.connection && h.host->client.connection->link);
    h.out.text_.clear();
    // The two lines cover both ways to the remote server: say is a command the local server knows
    // too, while frobnicate is known to nobody here. If forwarding failed, the second would end as
    // an unknown command.
    h.run("say hello there\nfrobnicate 3\n");
    for (int i = 0; i < 200 && !(server.got("say hello there") && server.got("frobnicate 3")); ++i) {
        h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.pump(h.host->realtime);
    }
    EXPECT_TRUE(server.got("say hello there"));
    EXPECT_TRUE(server.got("frobnicate 3"));
    EXPECT_EQ(h.out.text_.find("Unknown command"), std::string::npos) << h.out.text_;
}

TEST(Connect, ANewPortDropsTheListenServersRemotePlayers) {
    testing::PlayHost p(4);
    Host& h = *p.host;
    // With port 0 the system picks a free port. The number therefore has to be read back from the
    // open socket below, since the host's own field doesn't hold it.
    h.port = 0;
    net_listen_udp(h);
    ASSERT_TRUE(h.listen_socket);
    const auto server = znet::net_address_v4_loopback(znet::udp_local_address(h.listen_socket->socket).port);
    testing::ClientWire wire;
    wire.send(testing::control_connect("ZORVA", 3), server);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    host_frame(h, 1.0 / 72, {});
    auto accept = wire.receive(std::chrono::milliseconds(500));
    ASSERT_TRUE(accept);
    wire.connect_to(server);
    // One slot is the local player's and the other the remote one's. Changing the port must free
    // just the second, so the count falls to 1 and the local game goes on.
    ASSERT_EQ(zserver::sv_active_slot_count(*h.server), 2u);

    zcore::cbuf_add_text(h.command_buffer, "port +26001\n", zcore::CmdOrigin::console);
    zui::cbuf_execute(h);
    EXPECT_EQ(h.port, 26001);
    EXPECT_FALSE(h.listen_socket);
    EXPECT_EQ(zserver::sv_active_slot_count(*h.server), 1u);
    bool told = false;
    // The disconnect may wait behind messages the server had already sent, so several are read.
    // The loop stops at the first that doesn't come.
    for (int i = 0; i < 16 && !told; ++i) {
        auto m = wire.receive_message(h.realtime);
        if (!m) break;
        zsupport::DecoderContext ctx;
        for (const auto& d : zsupport::decode_server_messages(*m, ctx).messages)
            if (d.id == znet::proto::svc_disconnect) told = true;
    }
    EXPECT_TRUE(told) << "the remote player was not sent its disconnect";
}

TEST(Connect, AMasterListOfAHundredIsProbedTwentyFourAFrame) {
    ClientHost h;
    auto master = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    ASSERT_TRUE(master);
    h.names->names["master"] = {znet::net_address_v4(127, 0, 0, 1, 0)};
    zcore::cvar_set(h.host->cvars, "net_masters",
                    fmt::format("master:{}", znet::udp_local_address(*master).port));
    zcore::cvar_set(h.host->cvars, "net_zwmasters", "");
    h.run("slist_internet\n");
    std::vector<uint8_t> buf(2048);
    std::optional<znet::NetAddress> asker;
    for (int i = 0; i < 2000 && !asker; ++i) {
        h.frame();
        auto got = znet::udp_recv_from(*master, buf);
        if (got && *got)
            asker = (*got)->from;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(asker);
    std::string list = "\xff\xff\xff\xffgetserversResponse";
    for (int i = 0; i < 100; ++i) {
        const int port = 20000 + i;
        // An entry is seven bytes: a backslash, four for the address and two for the port, high
        // byte first, so 20000 becomes 0x4E 0x20. The length 5 must be given, because the address
        // contains zero bytes and a plain literal would end at the first of them. The ports all
        // differ, so no entry repeats another.
        list += std::string("\\\x7f\x00\x00\x01", 5);
        list += static_cast<char>(port >> 8);
        list += static_cast<char>(port & 0xFF);
    }
    list += "\\EOT";
    (void)znet::udp_send_to(*master, std::span(reinterpret_cast<const uint8_t*>(list.data()), list.size()),
                            *asker);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto& search = h.host->client.internet_search;
    // Stops at the frame that reads the list. All 100 entries are still queued then, so probing
    // begins with the frame after it.
    for (int i = 0; i < 200 && search && search->queue.empty(); ++i) {
        h.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(search);
    ASSERT_EQ(search->queue.size(), 100u);
    std::vector<size_t> left;
    while (search && !search->queue.empty()) {
        h.frame();
        left.push_back(search->queue.size());
    }
    // The queue shrinks by 24 a frame, 100 to 76, 52, 28 and 4, and the fifth frame takes the last
    // 4.
    EXPECT_EQ(left, (std::vector<size_t>{76, 52, 28, 4, 0}));
    h.out.text_.clear();
    // None of them answers: the search ends at least a second after the last probe, and no later than
    // the 2.5 s that the masters' answer gave it.
    const double last_probe = h.host->realtime;
    for (int i = 0; i < 400 && search; ++i) h.frame();
    EXPECT_FALSE(search);
    // Time moves in steps of 1/72 s and the end is noticed at a frame, so both limits allow one
    // frame of slack. The 400 frames above cover about 5.5 s, well past the upper limit.
    EXPECT_GE(h.host->realtime - last_probe, 1.0 - 1.0 / 72);
    EXPECT_LE(h.host->realtime - last_probe, 2.5 + 1.0 / 72);
    EXPECT_EQ(h.out.text_, "slist_internet: 0 server(s) found\n");
}

TEST(Connect, CmdWithoutAConnection) {
    ClientHost h;
    h.run("cmd pext\n");
    EXPECT_EQ(h.out.text_, "Can't \"cmd\", not connected\n");
}

// An automatic demo that cannot be made says which file and why: the receive path fills the translated
// message's placeholders itself, so the program's texts reach it translated but not yet filled.
TEST(Connect, AnAutomaticDemoThatCannotBeMadeNamesTheFile) {
    ClientHost h;
    auto rh = client_receive_host(*h.host);
    const std::filesystem::path folder = rh->autodemo_folder();
    std::filesystem::create_directories(folder.parent_path());
    // A plain file at the folder's own path makes it impossible to create a demo below it,
    // whatever rights the test runs with. The parent folder has to exist first, or this file could
    // not be written either.
    std::ofstream(folder) << "a file where the folder goes";
    zclient::ReceivePath path;
    zclient::autodemo_start(path, *rh, "e1m1");
    EXPECT_FALSE(path.autodemo);
    EXPECT_NE(h.out.text_.find("ERROR: couldn't create " + zcore::path_text(folder)), std::string::npos)
        << h.out.text_;
}

// Leaving a level silences it: its channels, its static sounds and its music stop in the mixer, and the
// soundtrack has no playing track left to switch over.
TEST(Connect, DisconnectStopsTheLevelsSoundsAndMusic) {
    ClientHost h;
    // The loader finds no file at all, so the level brings no sounds of its own and the mixer
    // holds just what the test sends.
    h.host->sound = std::make_unique<zsound::SoundHandle>(
        [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; }, 48000);
    // The mixer is built here on the handle's queue, with no audio device. Nothing sent takes
    // effect until mixer_apply_events runs, so each check of the mixer must follow such a call.
    zsound::Mixer mixer = zsound::mixer_new(48000, h.host->sound->queue(), {});
    h.run("map start\n");
    for (int i = 0; i < 5; ++i) h.frame();
    ASSERT_EQ(h.host->client.state.signon, 4);
    zsound::SoundHandle& sound = *h.host->sound;
    auto drip = zsupport::make_sfx("ambience/drip.wav", std::vector<int16_t>(48000, 1000));
    zsound::mixer_send(sound, zsound::ChannelOp{zsound::Static({0, 0, 0}, 1, 0, drip)});
    zsound::mixer_send(sound, zsound::ChannelOp{zsound::Start(5, 1, {0, 0, 0}, 1, 0, drip)});
    ASSERT_TRUE(zsound::music_play_stream(
        sound, zsupport::encode_audio(zsupport::AudioKind::wav, 1, 48000, zsupport::sine(440, 48000, 4800)),
        "wav", true));
    // The stream was handed straight to the mixer, past the code that chooses tracks. These two
    // fields are set by hand so that the soundtrack believes a looped track is playing and has
    // something to clear.
    h.host->music.current_track = 2;
    h.host->music.loop = host::kMusicLooped;
    zsound::mixer_apply_events(mixer);
    ASSERT_EQ(mixer.in_use, zsound::kFirstStatic + 1);
    ASSERT_TRUE(mixer.music);
    drip.reset();

    h.run("disconnect\n");
    zsound::mixer_apply_events(mixer);
    // The count is one past the last slot in use and includes the ordinary channels before the
    // static ones. With no static sound it falls back to kFirstStatic and not to 0, so the loop
    // below checks that the slots are really empty.
    EXPECT_EQ(mixer.in_use, zsound::kFirstStatic);
    for (std::size_t i = 0; i < mixer.slots.size(); ++i) EXPECT_FALSE(mixer.slots[i].sound) << i;
    EXPECT_FALSE(mixer.music);
    EXPECT_EQ(h.host->music.loop, host::kMusicNone);
}

// A game that ends leaves nothing of itself in the view and feedback records of player 1 and the split
// players: none of it may show in the next game.
TEST(Connect, DisconnectLeavesNoRecordOfTheGame) {
    // One piece of state that a game leaves behind: set makes it differ from its resting value,
    // and cleared tells whether it is back. New state that belongs to a game needs a row here.
    struct Record {
        const char* name;
        std::function<void(Host&)> set;
        std::function<bool(const Host&)> cleared;
    };
    const Record records[] = {
        {"hit marker", [](Host& h) { h.hit_marker.marker_until = 50; },
         [](const Host& h) { return h.hit_marker.marker_until == 0; }},
        {"hit-stop hold",
         [](Host& h) {
             h.hit_stop_hold = {"start", 50, 50};
         },
         [](const Host& h) { return h.hit_stop_hold.end == 0 && h.hit_stop_hold.map.empty(); }},
        {"death prompt", [](Host& h) { h.autosave.death_prompt_shown = true; },
         [](const Host& h) { return !h.autosave.death_prompt_shown; }},
        {"add-on effect tables", [](Host& h) { h.addon_fx.rail_beams.emplace_back(); },
         [](const Host& h) { return h.addon_fx.rail_beams.empty(); }},
        {"HUD movement sample", [](Host& h) { h.movement_sample.valid = true; },
         [](const Host& h) { return !h.movement_sample.valid; }},
        {"view kick", [](Host& h) { h.frame_assembly.main_view.damage_time = 0.5f; },
         [](const Host& h) { return h.frame_assembly.main_view.damage_time == 0; }},
        {"split player's client", [](Host& h) { h.split_players[0].client.signon = 4; },
         [](const Host& h) {
             // The client is reset but the name stays, because it belongs to the player and not to
             // the game. Replacing the whole client without carrying the name over would fail this
             // row.
             return h.split_players[0].client.signon == 0 && h.split_players[0].client.player_name == "two";
         }},
        {"split player's hit marker", [](Host& h) { h.split_players[0].hit_marker.kill = true; },
         [](const Host& h) { return !h.split_players[0].hit_marker.kill; }},
        {"split player's camera", [](Host& h) { h.split_players[0].view.aim_distance = 300; },
         [](const Host& h) { return h.split_players[0].view.aim_distance == 0; }},
        {"split player's moves", [](Host& h) { h.split_players[0].pending_buttons = 1; },
         [](const Host& h) { return h.split_players[0].pending_buttons == 0; }},
    };
    for (const Record& r : records) {
        // Each row has its own host, so the disconnect has one known thing to clear and a failure
        // names the record at fault.
        testing::PlayHost p(2);
        Host& host = *p.host;
        host.split_players.emplace_back();
        host.split_players[0].client.player_name = "two";
        r.set(host);
        cl_disconnect(host);
        EXPECT_TRUE(r.cleared(host)) << r.name;
        ASSERT_EQ(host.split_players.size(), 1u) << "the seat stays";
    }
}

// The local player signs on with the user's name and colours, and keeps them when `map` starts another
// level; `status` lists the name.
TEST(Connect, TheLocalPlayerSignsOnWithTheUsersNameAndColours) {
    ClientHost h;
    h.run("name barshost\ncolor 2 13\nmap start\n");
    for (int i = 0; i < 5; ++i) h.frame();
    ASSERT_TRUE(h.host->client.local_slot);
    // The map command at the end of the first pass starts the second level, and the second pass
    // repeats the checks there. The name and the colours are not typed again, so they must come
    // from the user's settings.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(h.host->client.local_slot);
        auto player = zserver::sv_slot_player(*h.host->server, *h.host->client.local_slot);
        ASSERT_TRUE(player);
        EXPECT_EQ(player->name, "barshost");
        EXPECT_EQ(player->color, 2u * 16 + 13);
        h.out.text_.clear();
        h.run("status\n");
        h.frame();
        EXPECT_NE(h.out.text_.find("barshost"), std::string::npos) << h.out.text_;
        EXPECT_EQ(h.out.text_.find(" player "), std::string::npos) << h.out.text_;
        h.run("map start\n");
        for (int i = 0; i < 5; ++i) h.frame();
    }
}

} // namespace
} // namespace zorva::program
