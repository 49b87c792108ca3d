// The ZorvaWorld connection against an in-test server on loopback UDP, with a simulated clock.
#include "tests/support/zw_packet_builder.h"
#include "zclient/zw_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

namespace {

using namespace zclient;

// Port 0 lets the system pick a free port, so tests can run side by side. A failed open is
// recorded as a test failure, but the caller still gets an empty socket and carries on.
znet::UdpSocket open_loopback() {
    auto s = znet::udp_socket_open(znet::net_address_v4_loopback(0));
    EXPECT_TRUE(s) << (s ? "" : s.error());
    return s ? std::move(*s) : znet::UdpSocket{};
}

// Polls the socket until 15 polls in a row yield nothing, with a 1 ms pause after each, so about
// 15 ms of silence ends the wait. Every datagram that arrives resets the count, and a receive
// error counts the same as an empty poll.
std::vector<std::string> drain(const znet::UdpSocket& s) {
    std::vector<std::string> out;
    std::vector<uint8_t> buf(65536);
    for (int idle = 0; idle < 15;) {
        auto got = znet::udp_recv_from(s, buf);
        if (got && *got) {
            out.emplace_back(reinterpret_cast<const char*>(buf.data()), (*got)->length);
            idle = 0;
            continue;
        }
        ++idle;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

// Keeps files in memory and notes each name passed to exists(), so that a test can show which
// names never got as far as a lookup. load() does not record its names.
struct MemoryFiles final : ZwFiles {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> looked_up;
    bool exists(std::string_view p) override {
        looked_up.emplace_back(p);
        return files.count(std::string(p)) > 0;
    }
    std::optional<std::vector<uint8_t>> load(std::string_view p) override {
        auto it = files.find(std::string(p));
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    zcore::Result<void> write_download(std::string_view p, std::span<const uint8_t> b) override {
        files[std::string(p)] = std::vector<uint8_t>(b.begin(), b.end());
        return zcore::ok();
    }
};

// One client connection and the fake server it talks to. Members are initialised in the order they
// are declared, and that order matters: c needs the address of server, and client is read from the
// socket inside c.
struct Rig {
    znet::UdpSocket server = open_loopback();
    ZwConnection c = zw_connection_new(open_loopback(), znet::udp_local_address(server),
                                       "\\name\\pl\\topcolor\\2", 4321, 0.0);
    znet::NetAddress client = znet::udp_local_address(c.socket);
    MemoryFiles files;
    std::vector<std::string> lines;
    std::vector<std::vector<uint8_t>> messages;

    // Runs the connection once at the simulated time now. The 3 ms of real sleep only gives
    // loopback datagrams time to arrive and does not advance the connection's clock. Printed lines
    // are kept even when the step fails, since they are copied before the result is returned.
    zcore::Result<void> step(double now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ZwStepOutput out;
        auto r = zw_connection_step(c, now, files, out);
        lines.insert(lines.end(), out.lines.begin(), out.lines.end());
        for (auto& m : out.messages) messages.push_back(std::move(m));
        return r;
    }
    // Sends a connectionless packet: four 0xFF bytes in front of the text, where a channel packet
    // would have its sequence number.
    void oob(std::string_view text) {
        std::string p = "\xff\xff\xff\xff" + std::string(text);
        (void)znet::udp_send_to(server, std::span(reinterpret_cast<const uint8_t*>(p.data()), p.size()),
                                client);
    }
    // Number of the last channel packet sent. It is raised before use, so the first packet carries
    // 1.
    uint32_t sequence = 0;
    // Sends a channel packet: four bytes of sequence, four of acknowledgement, then the builder's
    // bytes. Both numbers go out low byte first, so sequence 258 becomes 02 01 00 00.
    void channel(const zsupport::ZwPacketBuilder& b) {
        std::vector<uint8_t> p(8, 0);
        ++sequence;
        // Acknowledges everything the client sent, its reliable message too.
        uint32_t ack = 0;
        // The low 31 bits acknowledge the client's sequence and the top bit echoes its reliable
        // toggle: sequence 5 with toggle 1 gives 0x80000005. Before the link is connected there is
        // no channel to read, and the acknowledgement stays 0.
        if (auto* l = std::get_if<ZwConnected>(&c.link))
            ack = (l->chan.outgoing_sequence & 0x7FFFFFFFu) | (l->chan.reliable_sequence << 31);
        for (int i = 0; i < 4; ++i) {
            p[static_cast<size_t>(i)] = static_cast<uint8_t>(sequence >> (8 * i));
            p[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(ack >> (8 * i));
        }
        p.insert(p.end(), b.bytes().begin(), b.bytes().end());
        (void)znet::udp_send_to(server, p, client);
    }
};

// Looks for text anywhere inside a datagram, because channel packets have header bytes in front of
// their commands and may carry several commands at once.
bool any_contains(const std::vector<std::string>& packets, std::string_view text) {
    for (const auto& p : packets)
        if (p.find(text) != std::string::npos) return true;
    return false;
}

// Quarter seconds are exact in binary, so the times can be compared without a tolerance. The loop
// runs on to 12.0, past the expected end at 10.0, so that a missing timeout shows up as an absent
// error.
TEST(ZwConnection, ChallengesEveryTwoAndAHalfSecondsThenNoResponse) {
    Rig rig;
    std::vector<double> asked;
    std::optional<std::string> error;
    double t = 0;
    for (; t <= 12.0; t += 0.25) {
        auto r = rig.step(t);
        if (!r) {
            error = r.error();
            break;
        }
        // Emptying the server socket after every step ties each challenge to the simulated time at
        // which it was sent.
        for (const auto& p : drain(rig.server))
            if (p == "\xff\xff\xff\xffgetchallenge\n") asked.push_back(t);
    }
    EXPECT_EQ(asked, (std::vector<double>{0, 2.5, 5, 7.5}));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "No response from server\n");
    EXPECT_DOUBLE_EQ(t, 10.0);
}

// Walks one connection from challenge to timeout. Each stage relies on the link state left by the
// one before, so the steps cannot be reordered.
TEST(ZwConnection, ChallengeConnectAcceptAndPrecache) {
    Rig rig;
    ASSERT_TRUE(rig.step(0));
    (void)drain(rig.server);
    // An accept before any challenge is ignored; a challenge that is no number counts as 0.
    rig.oob("j");
    ASSERT_TRUE(rig.step(0.1));
    EXPECT_TRUE(std::holds_alternative<ZwChallenging>(rig.c.link));
    rig.oob("cnot-a-number");
    ASSERT_TRUE(rig.step(0.2));
    ASSERT_TRUE(std::holds_alternative<ZwConnecting>(rig.c.link));
    EXPECT_EQ(std::get<ZwConnecting>(rig.c.link).challenge, 0);
    auto sent = drain(rig.server);
    // Exactly one datagram may be waiting: the connect request. Its 4321 and quoted info string
    // are the values given to Rig's connection, and the 0 is the challenge parsed just before.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "\xff\xff\xff\xff"
                       "connect 28 4321 0 \"\\name\\pl\\topcolor\\2\"\n");

    // The same packet that was ignored while challenging now completes the connection, since the
    // link is in its connecting state.
    rig.oob("j");
    ASSERT_TRUE(rig.step(0.3));
    ASSERT_TRUE(zw_connected(rig.c));
    EXPECT_TRUE(any_contains(drain(rig.server), "new"));
    EXPECT_EQ(rig.lines.back(),
              "Connected to " + znet::net_address_text(znet::udp_local_address(rig.server)) + "\n");

    // A map with fifteen empty lumps, an empty eyes model and a name that may not be fetched.
    std::vector<uint8_t> map(4 + 15 * 8, 0);
    // The file is 4 + 15 * 8 = 124 bytes. It is later sent as chunks of 60 and 64 bytes.
    map[0] = 29;
    // Both models are already present, so the map is the only permitted file that has to be
    // downloaded. Their contents are chosen for their known checksums.
    rig.files.files["progs/player.mdl"] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    rig.files.files["progs/eyes.mdl"] = {};
    zsupport::ZwPacketBuilder b;
    b.modellist(
        0, {"maps/start.bsp", "progs/player.mdl", "progs/eyes.mdl", "progs/../../x.mdl", "progs/a.dat"}, 0);
    rig.channel(b);
    ASSERT_TRUE(rig.step(0.4));
    auto asked = drain(rig.server);
    EXPECT_TRUE(any_contains(asked, "download maps/start.bsp"));
    EXPECT_TRUE(rig.lines.back() == "Downloading maps/start.bsp...\n");
    // Refused names were never looked up.
    for (const auto& l : rig.files.looked_up)
        EXPECT_TRUE(l.find("..") == std::string::npos && !l.ends_with(".dat")) << l;

    // The first chunk is 60 of 124 bytes, which is 48 percent, the figure sent with it. A figure
    // below 100 makes the client ask for the next chunk; 100 ends the file.
    std::vector<uint8_t> first(map.begin(), map.begin() + 60), rest(map.begin() + 60, map.end());
    rig.channel(zsupport::ZwPacketBuilder().download(static_cast<int16_t>(first.size()), 48, first));
    ASSERT_TRUE(rig.step(0.5));
    EXPECT_TRUE(any_contains(drain(rig.server), "nextdl"));
    rig.channel(zsupport::ZwPacketBuilder().download(static_cast<int16_t>(rest.size()), 100, rest));
    // This single step takes the last chunk, stores the file, checks the remaining names and sends
    // the model checksums and the prespawn command.
    auto done = rig.step(0.6);
    ASSERT_TRUE(done) << done.error();
    // Equal bytes show that the two chunks were joined in order, with nothing lost at the seam.
    EXPECT_EQ(rig.files.files["maps/start.bsp"], map);
    auto last = drain(rig.server);
    // CRC-16 of "123456789" is 0x29B1 (10673); of nothing, 65535.
    EXPECT_TRUE(any_contains(last, "setinfo \"pmodel\" \"10673\""));
    EXPECT_TRUE(any_contains(last, "setinfo \"emodel\" \"65535\""));
    ASSERT_TRUE(rig.c.map_checksum);
    EXPECT_TRUE(any_contains(last, "prespawn " + std::to_string(rig.c.state.server_count) + " 0 " +
                                       std::to_string(*rig.c.map_checksum)));
    EXPECT_FALSE(rig.messages.empty()); // the standard server information
    // A chunk nobody asked for is ignored.
    rig.channel(zsupport::ZwPacketBuilder().download(3, 100, {1, 2, 3}));
    ASSERT_TRUE(rig.step(0.7));
    // Still the two models and the map: the stray chunk created no fourth file.
    EXPECT_EQ(rig.files.files.size(), 3u);

    // Nothing has arrived since the step at 0.7, so the jump of 60.5 simulated seconds runs into
    // the connection's timeout without a real wait.
    auto silent = rig.step(0.7 + 60.5);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), "Server connection timed out\n");
}

// A server that moves to another game folder on a later level has its files looked up and downloaded there.
TEST(ZwConnection, EachLevelsGameFolderIsTheOneItsServerNames) {
    Rig rig;
    ASSERT_TRUE(rig.step(0));
    rig.oob("c1");
    ASSERT_TRUE(rig.step(0.1));
    rig.oob("j");
    ASSERT_TRUE(rig.step(0.2));
    ASSERT_TRUE(zw_connected(rig.c));
    double t = 0.3;
    // Three levels are announced over one connection. The empty name comes last, so the folder
    // must change from "beta" to the default "zw" and not simply stay as it was.
    for (const auto& [game, folder] :
         std::vector<std::pair<std::string, std::string>>{{"alpha", "alpha"}, {"beta", "beta"}, {"", "zw"}}) {
        zsupport::ZwPacketBuilder b;
        b.serverdata({.game_dir = game}).soundlist(0, {}, 0).modellist(0, {"maps/start.bsp"}, 0);
        rig.channel(b);
        ASSERT_TRUE(rig.step(t));
        t += 0.1;
        ASSERT_TRUE(rig.c.download_folder) << game;
        EXPECT_EQ(*rig.c.download_folder, folder) << game;
    }
}

// The level's files are checked in the server's order: the map first, then its models, then its sounds.
TEST(ZwConnection, TheLevelsFilesAreFetchedInTheServersOrder) {
    Rig rig;
    ASSERT_TRUE(rig.step(0));
    rig.oob("c1");
    ASSERT_TRUE(rig.step(0.1));
    rig.oob("j");
    ASSERT_TRUE(rig.step(0.2));
    zsupport::ZwPacketBuilder b;
    // The sound list is sent ahead of the model list on purpose: the order of the downloads must
    // not follow the order in which the lists arrived.
    b.soundlist(0, {"a.wav"}, 0).modellist(0, {"maps/start.bsp", "progs/b.mdl"}, 0);
    rig.channel(b);
    ASSERT_TRUE(rig.step(0.3));
    std::vector<std::string> asked;
    // Each pass notes the file being asked for and then refuses it with size -1, which moves the
    // client on to the next one. There are more passes than the three files need, so an unexpected
    // extra download would be caught too.
    for (double t = 0.4; t < 1.0; t += 0.1) {
        ASSERT_FALSE(rig.lines.empty());
        if (rig.lines.back().starts_with("Downloading ")) asked.push_back(rig.lines.back());
        rig.channel(zsupport::ZwPacketBuilder().download(-1, 0, {}));
        // A failed step just ends the loop; the test judges only the names collected so far.
        if (!rig.step(t)) break;
    }
    EXPECT_EQ(asked,
              (std::vector<std::string>{"Downloading maps/start.bsp...\n", "Downloading progs/b.mdl...\n",
                                        "Downloading sound/a.wav...\n"}));
}

TEST(ZwConnection, DownloadNamesAndFolders) {
    struct Case {
        std::string name;
        bool allowed;
    };
    // Case is ignored, and subfolders depend on the top folder: "sound/weapons/r_exp3.wav" passes
    // but "maps/sub/start.bsp" does not. The name with a zero byte is built with its length, 11,
    // because a plain literal would stop at "maps/a". The last sound name is refused at 140
    // characters although its folder and extension are allowed.
    const Case cases[] = {
        {"maps/start.bsp", true},
        {"maps/start.lit", true},
        {"progs/player.mdl", true},
        {"progs/s_light.spr", true},
        {"progs/b_box.bsp", true},
        {"sound/weapons/r_exp3.wav", true},
        {"skins/base.pcx", true},
        {"MAPS/E1M1.BSP", true},
        {"maps/../autoexec.cfg", false},
        {"autoexec.cfg", false},
        {"progs.dat", false},
        {"maps/x.cfg", false},
        {"pak0.pak", false},
        {"/etc/passwd", false},
        {"maps\\start.bsp", false},
        {"c:maps/start.bsp", false},
        {"maps//start.bsp", false},
        {"maps/./start.bsp", false},
        {"maps/sub/start.bsp", false},
        {std::string("maps/a\0.bsp", 11), false},
        {"sound/" + std::string(130, 'a') + ".wav", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(zw_download_name_allowed(c.name), c.allowed) << c.name;
    // A plain folder name comes back unchanged. An empty name, a dot name, or one with a slash,
    // backslash or colon is replaced whole by "zw", not trimmed.
    for (const auto& [in, out] :
         std::vector<std::pair<std::string, std::string>>{{"qw", "qw"},
                                                          {"my-mod_2.0", "my-mod_2.0"},
                                                          {"", "zw"},
                                                          {".", "zw"},
                                                          {"..", "zw"},
                                                          {"a/b", "zw"},
                                                          {"a\\b", "zw"},
                                                          {"c:", "zw"}})
        EXPECT_EQ(zw_game_folder(in), out) << in;
}

TEST(ZwConnection, MapChecksumChecksLumpsIn64Bits) {
    std::vector<uint8_t> map(4 + 15 * 8, 0);
    // Fifteen empty lumps at offset 0 lie within the 124 bytes, which is enough for a checksum.
    // The leading version number is 0 here, so the function does not insist on 29.
    EXPECT_TRUE(zw_map_checksum(map));
    EXPECT_FALSE(zw_map_checksum(std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(zw_map_checksum(std::vector<uint8_t>(20, 0))); // the lump table runs past the end
    // Lump entries take eight bytes each after the four-byte version, so lump 1 has its offset at
    // byte 12 and its length at byte 16.
    auto bad = map;
    // Lump 1: offset 0x7FFFFFF0 and length 0x7FFFFFF0 would wrap a 32-bit sum.
    for (int i = 0; i < 4; ++i)
        bad[12 + static_cast<size_t>(i)] = bad[16 + static_cast<size_t>(i)] = i == 3 ? 0x7F : 0xF0;
    bad[12] = 0xF0;
    EXPECT_FALSE(zw_map_checksum(bad));
    // With no input the CRC keeps its starting value. That is the 65535 reported for the empty
    // eyes model in the connection test.
    EXPECT_EQ(crc16_ccitt({}), 0xFFFF);
}

} // namespace
