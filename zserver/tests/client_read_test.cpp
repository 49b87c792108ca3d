// The server's reader of client messages, fed bytes written from the message tables by the shared builder
// (not with the client's writer): moves in every angle encoding, ping samples, move sequences kept on the
// slot, string commands, acknowledgements, and every way a message can be cut short or unknown.
#include "tests/support/client_msg_builder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zserver/client_read.h"
#include "zserver/delta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using zserver::sv_read_client_message;
using zsupport::ClientMsgBuilder;
using zsupport::MoveMsg;
using zsupport::ServerFixture;

zsupport::ServerOptions two_slots() {
    zsupport::ServerOptions o;
    o.slots = 2;
    return o;
}

struct Reader {
    ServerFixture f{two_slots()};
    explicit Reader(uint32_t pext2 = 0) { f.connect(1, pext2); }
    zserver::Client& slot() { return f.sv.clients[1]; }
    ClientMsgBuilder messages() {
        return ClientMsgBuilder(f.sv.level.protocol, f.sv.level.protocol_flags, (slot().pext2 & 0x20) != 0);
    }
    zcore::Result<void> read(const std::vector<uint8_t>& bytes) {
        return sv_read_client_message(f.sv, 1, bytes);
    }
};

TEST(ClientRead, MovesInEveryAngleEncoding) {
    struct Case {
        uint32_t protocol, flags, pext2;
        float step; // the encoding's resolution
    };
    const Case cases[] = {
        {15, 0, 0, 360.0f / 256},      // classic: byte angles
        {15, 0x02, 0, 360.0f / 65536}, // classic with 16-bit angles
        {15, 0, 0x28, 360.0f / 65536}, // sequenced moves always carry 16-bit angles
        {999, 0, 0, 360.0f / 65536},   // other protocols too
        {999, 0x04, 0x28, 0},          // float angles
    };
    for (const Case& c : cases) {
        Reader r(c.pext2);
        r.f.sv.level.protocol = c.protocol;
        r.f.sv.level.protocol_flags = c.flags;
        auto m = r.messages();
        m.move({.sequence = 9,
                .angles = {10, 90, 200},
                .forward = 320,
                .side = -200,
                .up = 7,
                .buttons = 3,
                .impulse = 12});
        ASSERT_TRUE(r.read(m.bytes())) << c.protocol << " " << c.flags;
        const zserver::Client& s = r.slot();
        EXPECT_TRUE(s.new_move);
        const float want[3] = {10, 90, 200};
        for (int i = 0; i < 3; ++i) {
            float got = s.cmd.angles[static_cast<size_t>(i)];
            // A 16-bit angle is signed: 200 degrees reads back as -160.
            float d = std::fmod(std::fabs(got - want[i]), 360.0f);
            EXPECT_LE(std::min(d, 360.0f - d), c.step / 2 + 1e-3f) << c.protocol << " angle " << i;
        }
        EXPECT_EQ(s.cmd.forward, 320);
        EXPECT_EQ(s.cmd.side, -200);
        EXPECT_EQ(s.cmd.up, 7);
        EXPECT_EQ(s.cmd.buttons, 3);
        EXPECT_EQ(s.cmd.impulse, 12);
        EXPECT_EQ(s.entity_send_value, c.pext2 ? 9u : 0u);
    }
}

TEST(ClientRead, PingSamplesFromTheClientTime) {
    struct Case {
        float client_time;
        std::optional<float> sample; // none: no sample taken
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {9.75f, 0.25f},                                          // a quarter second behind the server
        {12.0f, 0.0f},                                           // ahead of the server: clamped
        {std::numeric_limits<float>::quiet_NaN(), std::nullopt}, // no round trip to tell
        {inf, std::nullopt},
        {-inf, std::nullopt},
    };
    for (const Case& c : cases) {
        Reader r;
        r.f.vm().vm_time = 10.0;
        ASSERT_TRUE(r.read(r.messages().move({.time = c.client_time}).bytes()));
        EXPECT_TRUE(r.slot().new_move) << c.client_time; // the move counts either way
        ASSERT_EQ(r.slot().ping_count, c.sample ? 1u : 0u) << c.client_time;
        if (c.sample) {
            EXPECT_NEAR(r.slot().ping_times[0], *c.sample, 1e-4) << c.client_time;
        }
    }
    // The ring holds the last 16 samples.
    Reader r;
    r.f.vm().vm_time = 10.0;
    auto m = r.messages();
    for (int i = 0; i < 17; ++i) m.move({.time = 10.0f - 0.01f * static_cast<float>(i)});
    ASSERT_TRUE(r.read(m.bytes()));
    EXPECT_EQ(r.slot().ping_count, 17u);
    EXPECT_NEAR(r.slot().ping_times[0], 0.16f, 1e-4);
    EXPECT_NEAR(r.slot().ping_times[1], 0.01f, 1e-4);
}

TEST(ClientRead, MoveSequencesWidenAgainstTheLastOne) {
    struct Case {
        uint32_t last;
        uint16_t sequence;
        std::optional<uint32_t> taken;
    };
    const Case cases[] = {
        {0, 2, 2u}, // the first move: anything goes
        {2, 3, 3u},
        {3, 3, std::nullopt},               // a repeat
        {9, 4, std::nullopt},               // an old one
        {0xFFF0, 0x0005, 0x10005u},         // over the 16-bit wrap
        {0x10005, 0x0004, std::nullopt},    // old again, after the wrap
        {0x1FFFF, 0x00FF, 0x200FFu},        // the wrap when moves went missing
        {0xFFFFFF00u, 0x0005, 0x00000005u}, // the 32-bit counter wraps too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zserver::sv_move_sequence_accept(c.last, c.sequence), c.taken)
            << std::hex << c.last << " " << c.sequence;
    }
    // On the slot: an ignored move keeps the newer one and still times the round trip.
    Reader r(0x28);
    ASSERT_TRUE(
        r.read(r.messages().move({.sequence = 7, .forward = 1}).move({.sequence = 6, .forward = 2}).bytes()));
    EXPECT_EQ(r.slot().entity_send_value, 7u);
    EXPECT_EQ(r.slot().cmd.forward, 1);
    EXPECT_EQ(r.slot().ping_count, 2u);
}

TEST(ClientRead, StringCommandsAndAcknowledgements) {
    Reader r(0x08);
    auto m = r.messages();
    m.nop().stringcmd("say hi\n\n").stringcmd("\n").stringcmd("kill").ack(-1).nop();
    ASSERT_TRUE(r.read(m.bytes()));
    EXPECT_EQ(r.slot().incoming, (std::deque<std::string>{"say hi", "", "kill"}));
    // -1 asks for everything again.
    EXPECT_TRUE(r.slot().delta->entity_flags[0] & zserver::ENTFLAG_REMOVE);
    ASSERT_TRUE(r.read(r.messages().ack(3).bytes()));
    EXPECT_EQ(r.slot().delta->last_ack, 3);

    // Without delta state an acknowledgement is read and let go.
    Reader plain;
    ASSERT_TRUE(plain.read(plain.messages().ack(3).stringcmd("x").bytes()));
    EXPECT_EQ(plain.slot().incoming.size(), 1u);
}

TEST(ClientRead, AFloodOfCommandsIsCappedAndTheClientStays) {
    Reader r;
    auto m = r.messages();
    for (size_t i = 0; i < zserver::kMaxQueuedClientCommands + 50; ++i) m.stringcmd("say x");
    ASSERT_TRUE(r.read(m.bytes()));
    EXPECT_EQ(r.slot().incoming.size(), zserver::kMaxQueuedClientCommands);
    EXPECT_TRUE(r.slot().active);
}

std::vector<uint8_t> cut(const ClientMsgBuilder& b, size_t keep) {
    std::vector<uint8_t> bytes = b.bytes();
    bytes.resize(keep);
    return bytes;
}

TEST(ClientRead, BadMessagesDropTheClientAndSayWhy) {
    Reader shape(0x28);
    const size_t angles = 3 * shape.messages().angle_size();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    const Case cases[] = {
        {"disconnect", shape.messages().disconnect().bytes(), "disconnect"},
        {"an unknown message", shape.messages().byte(99).bytes(), "bad client message 99"},
        {"a message number past the table", shape.messages().byte(0).bytes(), "bad client message 0"},
        {"a move without its time", cut(shape.messages().move({}), 3), "move cut short"},
        {"a move cut after its angles", cut(shape.messages().move({}), 1 + 2 + 4 + angles), "move cut short"},
        {"a move without its impulse", cut(shape.messages().move({}), 1 + 2 + 4 + angles + 7),
         "move cut short"},
        {"an acknowledgement cut short", cut(shape.messages().ack(513), 3),
         "frame acknowledgement cut short"},
        {"an unended string command", cut(shape.messages().stringcmd("say"), 4), "string command cut short"},
    };
    for (const Case& c : cases) {
        Reader r(0x28);
        // What came before the bad message stays applied.
        std::vector<uint8_t> bytes = r.messages().stringcmd("first").bytes();
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        auto got = r.read(bytes);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error(), c.reason) << c.what;
        EXPECT_FALSE(r.slot().active) << c.what;
        EXPECT_FALSE(r.slot().new_move) << c.what;
        EXPECT_EQ(r.slot().incoming.front(), "first") << c.what;
        // Not silent: the client is told it was dropped.
        ASSERT_FALSE(r.slot().flushed_messages.empty()) << c.what;
        EXPECT_EQ(r.slot().flushed_messages.back().back(), 2) << c.what;
    }
}

TEST(ClientRead, ASlotThatIsNotThereTakesNothing) {
    Reader r;
    auto good = r.messages().move({.forward = 5}).stringcmd("say hi").ack(1);
    EXPECT_TRUE(sv_read_client_message(r.f.sv, 7, good.bytes()));
    auto bad = sv_read_client_message(r.f.sv, 7, r.messages().byte(99).bytes());
    EXPECT_FALSE(bad);
    for (const zserver::Client& c : r.f.sv.clients) {
        EXPECT_FALSE(c.new_move);
        EXPECT_TRUE(c.incoming.empty());
    }
    EXPECT_TRUE(r.slot().active);
}

} // namespace
