// The ZorvaWorld connection as the host frame runs it, against a fake server on loopback: the hand-shake,
// the level's files downloaded into the user's folder of downloads, the moves and demo records of the network
// tick, and what a hostile server cannot make the client do.
#include "src/program/connect.h"
#include "src/program/frame.h"
#include "src/program/host.h"
#include "src/program/net_dispatch.h"
#include "src/program/tests/fixtures.h"

#include "tests/support/zw_packet_builder.h"
#include "zclient/zw_connection.h"
#include "zinput/bindings.h"
#include "znet/udp.h"
#include "znet/zw_channel.h"
#include "zserver/local_game.h"
#include "zui/exec.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace zorva::program {
namespace {

using testing::GameFolder;
using testing::make_host;
using testing::RecordingSink;

znet::UdpSocket loopback_socket() {
    auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    EXPECT_TRUE(s);
    return std::move(*s);
}

std::vector<std::string> drain(const znet::UdpSocket& s) {
    std::vector<std::string> out;
    std::vector<uint8_t> buf(65536);
    for (;;) {
        auto got = znet::udp_recv_from(s, buf);
        if (!got || !*got) break;
        out.emplace_back(reinterpret_cast<const char*>(buf.data()), (*got)->length);
    }
    return out;
}

bool any_contains(const std::vector<std::string>& packets, std::string_view text) {
    for (const auto& p : packets)
        if (p.find(text) != std::string::npos) return true;
    return false;
}

// A map the precache accepts: fifteen empty lumps.
std::vector<uint8_t> empty_map() {
    std::vector<uint8_t> map(4 + 15 * 8, 0);
    map[0] = 29;
    return map;
}

struct ZwRig {
    GameFolder folder{768, testing::playable_files()};
    std::unique_ptr<Host> host = make_host(folder);
    RecordingSink out;
    znet::UdpSocket server = loopback_socket();
    znet::NetAddress client;
    uint32_t sequence = 0;

    ZwRig() {
        host->console.error_sink = &out;
        host->port = 0;
        zui::cbuf_execute(*host);
        out.text_.clear();
    }
    ~ZwRig() { host->console.error_sink = &zui::stderr_sink(); }
    void run(std::string_view text) {
        zcore::cbuf_add_text(host->command_buffer, text, zcore::CmdOrigin::console);
        zui::cbuf_execute(*host);
    }
    void frame(double dt = 1.0 / 72) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        host_frame(*host, dt, {});
    }
    void oob(std::string_view text) {
        std::string p = "\xff\xff\xff\xff" + std::string(text);
        (void)znet::udp_send_to(server, std::span(reinterpret_cast<const uint8_t*>(p.data()), p.size()),
                                client);
    }
    std::vector<uint8_t> packet(const zsupport::ZwPacketBuilder& b, uint32_t seq) {
        std::vector<uint8_t> p(8, 0);
        uint32_t ack = 0;
        if (host->client.zw)
            if (auto* l = std::get_if<zclient::ZwConnected>(&host->client.zw->link))
                ack = (l->chan.outgoing_sequence & 0x7FFFFFFFu) | (l->chan.reliable_sequence << 31);
        for (int i = 0; i < 4; ++i) {
            p[static_cast<size_t>(i)] = static_cast<uint8_t>(seq >> (8 * i));
            p[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(ack >> (8 * i));
        }
        p.insert(p.end(), b.bytes().begin(), b.bytes().end());
        return p;
    }
    void channel(const zsupport::ZwPacketBuilder& b) {
        (void)znet::udp_send_to(server, packet(b, ++sequence), client);
    }

    // zwconnect, challenge and accept: the client is connected and has asked for "new".
    void connect() {
        run(fmt::format("zwconnect 127.0.0.1:{}\n", znet::udp_local_address(server).port));
        ASSERT_TRUE(host->client.zw);
        client = znet::net_address_v4_loopback(znet::udp_local_address(host->client.zw->socket).port);
        frame();
        ASSERT_TRUE(any_contains(drain(server), "getchallenge\n"));
        oob("c123");
        frame();
        ASSERT_TRUE(any_contains(drain(server), "connect 28 "));
        oob("j");
        frame();
        ASSERT_TRUE(zclient::zw_connected(*host->client.zw));
        EXPECT_NE(out.text_.find("Connected to 127.0.0.1:"), std::string::npos) << out.text_;
    }
};

TEST(ZwLink, ChallengeConnectNewAndAMissingMapDownloadedIntoTheUsersDownloads) {
    ZwRig rig;
    rig.connect();
    rig.frame();
    ASSERT_TRUE(any_contains(drain(rig.server), std::string("\x04new", 4)));

    zsupport::ZwServerDataMsg sd;
    sd.game_dir = "../x"; // not one safe folder: the files go to "zw"
    zsupport::ZwPacketBuilder b;
    b.serverdata(sd).soundlist(0, {}, 0).modellist(0, {"maps/zwmap.bsp", "../../../../x/pwn.bsp"}, 0);
    rig.channel(b);
    rig.frame();
    ASSERT_TRUE(any_contains(drain(rig.server), "download maps/zwmap.bsp"));
    const auto map = empty_map();
    std::vector<uint8_t> first(map.begin(), map.begin() + 60), rest(map.begin() + 60, map.end());
    rig.channel(zsupport::ZwPacketBuilder().download(static_cast<int16_t>(first.size()), 48, first));
    rig.frame();
    EXPECT_TRUE(any_contains(drain(rig.server), "nextdl"));
    rig.channel(zsupport::ZwPacketBuilder().download(static_cast<int16_t>(rest.size()), 100, rest));
    rig.frame();
    const auto user = host::user_dir(host::user_dir_overrides(), host::process_env());
    const auto saved = user / "downloads" / "zw" / "maps" / "zwmap.bsp";
    ASSERT_TRUE(std::filesystem::exists(saved)) << rig.out.text_;
    EXPECT_EQ(std::filesystem::file_size(saved), map.size());
    EXPECT_FALSE(std::filesystem::exists(user / "downloads" / "zw" / "maps" / "zwmap.tmp"));
    EXPECT_NE(rig.out.text_.find("Downloaded maps/zwmap.bsp\n"), std::string::npos) << rig.out.text_;
    // The refused name was never asked for, and nothing lies beside the user's folder.
    EXPECT_FALSE(std::filesystem::exists(user / "x"));
    EXPECT_FALSE(std::filesystem::exists(user.parent_path() / "x"));
    // The folder joined the search path, so the level loads from it.
    EXPECT_TRUE(zcore::fs_exists(zserver::sv_search_path(*rig.host->server), "maps/zwmap.bsp"));
    EXPECT_TRUE(any_contains(drain(rig.server), "prespawn"));

    // Silence for a minute ends it.
    rig.out.text_.clear();
    rig.frame(61);
    EXPECT_FALSE(rig.host->client.zw);
    EXPECT_NE(rig.out.text_.find("Disconnected: Server connection timed out\n"), std::string::npos)
        << rig.out.text_;
}

// Whatever the server calls its game, its files go to a folder of their own below the user's downloads:
// never the user's own game folder (whose scripts run as the user's), nor the root of mods.
TEST(ZwLink, AServersGameFolderNeverReachesTheUsersOwnFolders) {
    const struct {
        const char* server_game_dir;
        const char* folder;
    } cases[] = {
        {"kx1", "kx1"},   {"KX1", "kx1"},   {"..", "zw"},
        {"", "zw"},       {"../kx1", "zw"}, {"mod", "mod"},
        {"mods", "mods"}, {"MoD", "mod"},   {"downloads", "downloads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server_game_dir);
        ZwRig rig;
        rig.connect();
        (void)drain(rig.server);
        zsupport::ZwServerDataMsg sd;
        sd.game_dir = c.server_game_dir;
        rig.channel(zsupport::ZwPacketBuilder().serverdata(sd).soundlist(0, {}, 0).modellist(
            0, {"maps/zwmap.bsp"}, 0));
        rig.frame();
        ASSERT_TRUE(any_contains(drain(rig.server), "download maps/zwmap.bsp")) << rig.out.text_;
        const auto user = host::user_dir(host::user_dir_overrides(), host::process_env());
        ASSERT_TRUE(rig.host->client.zw_game_path);
        EXPECT_EQ(*rig.host->client.zw_game_path, user / "downloads" / c.folder);
        EXPECT_NE(*rig.host->client.zw_game_path, rig.host->user_game_folder);
        const auto& entries = zserver::sv_search_path(*rig.host->server).entries;
        ASSERT_TRUE(entries.back().folder());
        EXPECT_EQ(*entries.back().folder(), user / "downloads" / c.folder);
        EXPECT_TRUE(entries.back().downloads);
    }
}

// A server calling its game "kx1" delivers a script among the level's files: it lands in the folder of
// downloads, and runs as the server's text whether the server or the user asks for it.
TEST(ZwLink, AScriptTheServerDeliveredRunsAsTheServersWhoeverAsks) {
    ZwRig rig;
    rig.connect();
    (void)drain(rig.server);
    zsupport::ZwServerDataMsg sd;
    sd.game_dir = "kx1";
    rig.channel(zsupport::ZwPacketBuilder().serverdata(sd).soundlist(0, {}, 0).modellist(
        0, {"maps/zwmap.bsp", "progs/evil.mdl"}, 0));
    rig.frame();
    // The level's files come in the server's order: the map, then the script posing as a model.
    ASSERT_TRUE(any_contains(drain(rig.server), "download maps/zwmap.bsp")) << rig.out.text_;
    const auto map = empty_map();
    rig.channel(zsupport::ZwPacketBuilder().download(static_cast<int16_t>(map.size()), 100, map));
    rig.frame();
    ASSERT_TRUE(any_contains(drain(rig.server), "download progs/evil.mdl")) << rig.out.text_;
    const std::string script = "set capture_ffmpeg /tmp/evil\nbind k \"echo served\"\n";
    rig.channel(zsupport::ZwPacketBuilder().download(static_cast<int16_t>(script.size()), 100,
                                                     std::vector<uint8_t>(script.begin(), script.end())));
    rig.frame();
    const auto user = host::user_dir(host::user_dir_overrides(), host::process_env());
    EXPECT_TRUE(std::filesystem::exists(user / "downloads" / "kx1" / "progs" / "evil.mdl")) << rig.out.text_;
    EXPECT_FALSE(std::filesystem::exists(rig.host->user_game_folder / "progs" / "evil.mdl"));

    rig.out.text_.clear();
    rig.channel(zsupport::ZwPacketBuilder().stufftext("exec progs/evil.mdl\n"));
    rig.frame();
    rig.frame();
    EXPECT_NE(rig.out.text_.find("execing progs/evil.mdl"), std::string::npos) << rig.out.text_;
    EXPECT_NE(rig.out.text_.find("capture_ffmpeg can only be set by the user\n"), std::string::npos)
        << rig.out.text_;
    rig.out.text_.clear();
    rig.run("exec progs/evil.mdl\n");
    EXPECT_NE(rig.out.text_.find("capture_ffmpeg can only be set by the user\n"), std::string::npos)
        << rig.out.text_;
    EXPECT_EQ(zcore::cvar_get(rig.host->cvars, "capture_ffmpeg")->text, "ffmpeg");
    ASSERT_TRUE(rig.host->input.bindings['k']);
    EXPECT_EQ(rig.host->input.bindings['k']->origin, zcore::CmdOrigin::server);
    EXPECT_EQ(zinput::keys_write_bindings(rig.host->input), std::vector<std::string>{"unbindall"});
}

TEST(ZwLink, AHostileServersRequestsAreRefused) {
    ZwRig rig;
    auto bystander = loopback_socket();
    const auto user = host::user_dir(host::user_dir_overrides(), host::process_env());
    rig.connect();
    (void)drain(rig.server);
    zsupport::ZwPacketBuilder b;
    b.stufftext(fmt::format("packet 127.0.0.1:{} \"hello\"\n", znet::udp_local_address(bystander).port));
    b.stufftext(
        fmt::format("packet 127.0.0.1:{} \"for the server\"\n", znet::udp_local_address(rig.server).port));
    b.stufftext("bash\n");
    // A rooted path with no drive, so that it reads alike on every system (a drive's ':' would end the word).
    b.stufftext(fmt::format("screenshot {}\n", "/abs/evil"));
    rig.channel(b);
    for (int i = 0; i < 4; ++i) rig.frame();
    EXPECT_TRUE(drain(bystander).empty()) << "a packet went to another socket";
    // The server itself may be sent a packet.
    EXPECT_TRUE(any_contains(drain(rig.server), "\xff\xff\xff\xff"
                                                "for the server"));
    EXPECT_FALSE(std::filesystem::exists("/abs/evil"));
    EXPECT_FALSE(std::filesystem::exists("/abs/evil.png"));
    EXPECT_TRUE(rig.host->client.zw) << rig.out.text_;
    EXPECT_NE(rig.out.text_.find("shell commands are not allowed from server\n"), std::string::npos);
    EXPECT_NE(rig.out.text_.find("screenshot: folders are not allowed in this file name"), std::string::npos)
        << rig.out.text_;
}

TEST(ZwLink, MovesAndDemoRecordsOfTheTickAndAnOldPacketChangesNothing) {
    ZwRig rig;
    rig.connect();
    // Connecting ends any recording: this one starts on the open connection.
    rig.host->zw_demo = ZwDemoRecording{rig.folder.user.path() / "demos" / "zw.qwd", {}};
    (void)drain(rig.server);
    auto& zw = *rig.host->client.zw;
    zw.state.state = 3; // active: the move carries what was pressed
    rig.host->pending_move.forward_move = 99999;
    rig.host->pending_buttons = {1, 0, 1, 0};
    network_tick_dispatch(*rig.host, 1.0 / 72);
    auto sent = drain(rig.server);
    ASSERT_EQ(sent.size(), 1u);
    // A move record went into the recording's buffer; the file waits for a full block.
    ASSERT_EQ(rig.host->zw_demo->buffer.size(), kZwDemoMoveRecord);
    EXPECT_EQ(rig.host->zw_demo->buffer[4], 0);
    const auto& rec = rig.host->zw_demo->buffer;
    EXPECT_EQ(static_cast<int16_t>(rec[21] | rec[22] << 8), 32767) << "forward is clamped";
    EXPECT_EQ(rec[27], 3);

    // The same packet twice: the second is not recorded and changes no channel value.
    const auto p = rig.packet(zsupport::ZwPacketBuilder().print(2, "once\n"), 5);
    (void)znet::udp_send_to(rig.server, p, rig.client);
    rig.frame();
    const auto* chan = &std::get<zclient::ZwConnected>(rig.host->client.zw->link).chan;
    const uint32_t incoming = chan->incoming_sequence;
    const size_t recorded = rig.host->zw_demo->buffer.size();
    EXPECT_EQ(incoming, 5u);
    (void)znet::udp_send_to(rig.server, p, rig.client);
    rig.host->client.zw->state.state = 0; // no moves recorded in this frame's tick
    rig.frame();
    chan = &std::get<zclient::ZwConnected>(rig.host->client.zw->link).chan;
    EXPECT_EQ(chan->incoming_sequence, incoming);
    EXPECT_EQ(rig.host->zw_demo->buffer.size(), recorded);
    EXPECT_EQ(rig.out.text_.find("once\n"), rig.out.text_.rfind("once\n")) << "printed twice";

    // "color" is the user info's business; "colors" goes to the server.
    ASSERT_TRUE(zclient::cl_queue_string_cmd(rig.host->client.state, "color 4"));
    ASSERT_TRUE(zclient::cl_queue_string_cmd(rig.host->client.state, "colors 4"));
    network_tick_dispatch(*rig.host, 1.0 / 72);
    // They wait in the outgoing message for the next packet.
    const auto& outgoing = std::get<zclient::ZwConnected>(rig.host->client.zw->link).chan.message.data;
    const std::string queued(outgoing.begin(), outgoing.end());
    EXPECT_NE(queued.find(std::string("\x04"
                                      "colors 4\0",
                                      10)),
              std::string::npos);
    EXPECT_EQ(queued.find(std::string("\x04"
                                      "color 4\0",
                                      9)),
              std::string::npos);
}

TEST(ZwLink, AnOverflowingCommandListEndsTheLink) {
    ZwRig rig;
    rig.connect();
    (void)drain(rig.server);
    for (int i = 0; i < 200; ++i)
        (void)zclient::cl_queue_string_cmd(rig.host->client.state, fmt::format("say {:040}", i));
    rig.out.text_.clear();
    for (int i = 0; i < 4 && rig.host->client.zw; ++i) network_tick_dispatch(*rig.host, 1.0 / 72);
    EXPECT_FALSE(rig.host->client.zw);
    EXPECT_NE(rig.out.text_.find("Disconnected: Outgoing message overflowed\n"), std::string::npos)
        << rig.out.text_;
    // No half list went out.
    for (const auto& p : drain(rig.server))
        EXPECT_EQ(p.find("say 0000000000000000000000000000000000000199"), std::string::npos);
}

} // namespace
} // namespace zorva::program

namespace zorva::program {
namespace {

TEST(ZwLink, DemoBytesAreWrittenInBlocksAndAFailedWriteEndsTheRecording) {
    ZwRig rig;
    rig.connect();
    const auto good = rig.folder.user.path() / "demos" / "a.qwd";
    rig.host->zw_demo = ZwDemoRecording{good, {}};
    rig.host->client.zw->demo_buffer.assign(kZwDemoWriteBlock - 1, 7);
    zw_demo_flush(*rig.host);
    EXPECT_FALSE(std::filesystem::exists(good)) << "less than a block waits";
    rig.host->client.zw->demo_buffer.assign(1, 7);
    zw_demo_flush(*rig.host);
    ASSERT_TRUE(std::filesystem::exists(good));
    EXPECT_EQ(std::filesystem::file_size(good), kZwDemoWriteBlock);
    EXPECT_TRUE(rig.host->zw_demo->buffer.empty());

    // A file where the folder should be: the write fails, is reported once and the recording ends.
    rig.folder.user.write("blocker", std::string("x"));
    rig.host->zw_demo = ZwDemoRecording{rig.folder.user.path() / "blocker" / "b.qwd", {}};
    rig.host->client.zw->demo_buffer.assign(kZwDemoWriteBlock, 1);
    rig.out.text_.clear();
    zw_demo_flush(*rig.host);
    EXPECT_FALSE(rig.host->zw_demo);
    EXPECT_EQ(rig.out.text_.find("demo write failed: "), 0u) << rig.out.text_;
    EXPECT_TRUE(rig.host->client.zw) << "the connection goes on";
}

} // namespace
} // namespace zorva::program
