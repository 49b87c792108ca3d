/*
 * Pins down the wire bytes and state rules of the sequenced channel, the two checksums, the
 * delta-coded movement command and the info string. Channel tests drive a ZwNetchan by hand:
 * zw_netchan_transmit yields the outgoing packet, server_packet builds the peer's answer, and
 * zw_netchan_process takes it in with a made-up time. Rows in the channel's step tables share one
 * channel, so a row depends on those before it.
 */
#include "znet/zw_channel.h"

#include "zcore/crc.h"
#include "znet/info_string.h"
#include "znet/zw_usercmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace znet;
using Bytes = std::vector<uint8_t>;

const NetAddress kServer = net_address_v4(127, 0, 0, 1, 27500);

// Writes both header words low byte first. Packets from the server have no qport, so their header
// is 8 bytes, against 10 in a packet from zw_netchan_transmit.
Bytes server_packet(uint32_t w0, uint32_t w1, Bytes payload = {}) {
    Bytes b;
    for (uint32_t v : {w0, w1})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

TEST(ZwNetchan, FirstTransmitCarriesTheReliableMessage) {
    auto c = zw_netchan_new(kServer, 0x1234, 0);
    msg_write_string(c.message, "new");
    Bytes data{0xAB};
    Bytes p = zw_netchan_transmit(c, data);
    // Packet number 0 with bit 31 set for reliable data gives 00 00 00 80. Then come the
    // acknowledgement word, qport 0x1234 as 34 12, the string with its terminator, and the
    // unreliable byte last.
    EXPECT_EQ(p, (Bytes{0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0x34, 0x12, 'n', 'e', 'w', 0, 0xAB}));
    EXPECT_EQ(c.reliable_sequence, 1u);
    EXPECT_EQ(c.outgoing_sequence, 1u);
    // One more than the number of the packet that carried the message: 1 for packet 0 here, 3 for
    // packet 2 below.
    EXPECT_EQ(c.last_reliable_sequence, 1u);
    EXPECT_TRUE(c.message.data.empty());

    // In flight, nothing newer acknowledged: no reliable bit, no reliable bytes.
    Bytes p2 = zw_netchan_transmit(c, {});
    EXPECT_EQ(p2, (Bytes{0x01, 0, 0, 0x00, 0, 0, 0, 0, 0x34, 0x12}));

    // The server acknowledged a packet sent after the message without the reliable bit flipping: it
    // missed the message, which goes again.
    ASSERT_TRUE(zw_netchan_process(c, kServer, server_packet(1, 2), 1.0));
    EXPECT_EQ(c.reliable_buffer.size(), 4u);
    Bytes p3 = zw_netchan_transmit(c, {});
    EXPECT_EQ(p3[3], 0x80);
    EXPECT_EQ(p3.size(), 14u);
    EXPECT_EQ(c.last_reliable_sequence, 3u);

    // Acknowledged with the matching bit: the buffer empties and the next message can go.
    ASSERT_TRUE(zw_netchan_process(c, kServer, server_packet(2, 3 | 0x80000000u), 2.0));
    EXPECT_TRUE(c.reliable_buffer.empty());
}

TEST(ZwNetchan, UnreliableDataOnlyWhenItFitsWhole) {
    // 1448 data bytes and 10 header bytes make exactly kZwMaxPacket; with one more the data is
    // left out whole and a bare header goes.
    for (size_t n : {1448u, 1449u}) {
        auto c = zw_netchan_new(kServer, 0, 0);
        Bytes data(n, 7);
        Bytes p = zw_netchan_transmit(c, data);
        EXPECT_EQ(p.size(), n == 1448 ? 1458u : 10u) << n;
    }
}

TEST(ZwNetchan, ReliableMessagesNeverPushOutTheHeader) {
    auto c = zw_netchan_new(kServer, 9, 0);
    msg_write_bytes(c.message, Bytes(kZwMaxReliable, 1));
    EXPECT_FALSE(c.message.overflowed);
    msg_write_byte(c.message, 2); // one more does not fit
    EXPECT_TRUE(c.message.overflowed);
    c.message.clear();
    // 1448 + 10 = 1458 bytes fill the packet; the reliable bit in p[3] and the qport in p[8] show
    // that the header kept its place.
    msg_write_bytes(c.message, Bytes(kZwMaxReliable, 1));
    Bytes p = zw_netchan_transmit(c, {});
    ASSERT_EQ(p.size(), kZwMaxPacket);
    EXPECT_EQ(p[3], 0x80);
    EXPECT_EQ(p[8], 9);
}

TEST(ZwNetchan, ProcessAcceptsNewerPacketsFromThePeerOnly) {
    auto c = zw_netchan_new(kServer, 0, 0);
    // Stands for a message in flight: the 2 bytes wait until an accepted packet acknowledges with
    // reliable bit 1.
    c.reliable_buffer = {1, 2};
    c.reliable_sequence = 1;
    // Going from 1 to 5 drops 5 - (1 + 1) = 3 packets, and the acknowledgement bit of packet 5
    // empties the buffer. The duplicate before it carries the same bit yet leaves the 2 bytes
    // alone, because a refused packet must not change the channel. Likewise the refused 9 from the
    // other port does not stop 6 from being taken.
    struct Step {
        const char* what;
        NetAddress from;
        Bytes bytes;
        bool accepted;
        uint32_t incoming_sequence;
        uint32_t dropped;
        size_t reliable_left;
    } steps[] = {
        {"first", kServer, server_packet(1, 0, {5}), true, 1, 0, 2},
        {"duplicate", kServer, server_packet(1, 0x80000000u, {5}), false, 1, 0, 2},
        {"skips three", kServer, server_packet(5 | 0x80000000u, 0x80000002u), true, 5, 3, 0},
        {"older", kServer, server_packet(4, 0), false, 5, 3, 0},
        {"out of band", kServer, {0xFF, 0xFF, 0xFF, 0xFF, 'x', 'y', 'z', 'w'}, false, 5, 3, 0},
        {"short", kServer, {9, 0, 0, 0, 0, 0, 0}, false, 5, 3, 0},
        {"other port", net_address_v4(127, 0, 0, 1, 27501), server_packet(9, 0), false, 5, 3, 0},
        {"traffic goes on", kServer, server_packet(6, 7), true, 6, 0, 0},
    };
    double now = 10;
    for (const auto& s : steps) {
        now += 1;
        auto r = zw_netchan_process(c, s.from, s.bytes, now);
        EXPECT_EQ(r.has_value(), s.accepted) << s.what;
        EXPECT_EQ(c.incoming_sequence, s.incoming_sequence) << s.what;
        EXPECT_EQ(c.dropped, s.dropped) << s.what;
        EXPECT_EQ(c.reliable_buffer.size(), s.reliable_left) << s.what;
        if (s.accepted) {
            EXPECT_EQ(c.last_received, now) << s.what;
            EXPECT_EQ(r->size(), s.bytes.size() - 8) << s.what;
        }
    }
    // One accepted packet carried reliable data (bit 31 of the first word): flipped once.
    EXPECT_EQ(c.incoming_reliable_sequence, 1u);
    EXPECT_EQ(c.incoming_acknowledged, 7u);
    EXPECT_EQ(c.incoming_reliable_acknowledged, 0u);
}

// Numbers only rise: after a packet far ahead every lower number is old, however it compares across a
// wrap of the 31 bits (one lower by more than half the range once looked newer and went back down).
TEST(ZwNetchan, NoPacketBelowTheHighestTakenIsAccepted) {
    auto c = zw_netchan_new(kServer, 0, 0);
    // dropped is the gap less one: 0x7FFFFFFF after 0x7FFFFFF0 gives 15 - 1 = 14. Bit 31 is not
    // part of the number, so 0x7FFFFFF0 with it set is a duplicate. After 0x7FFFFFFF the count
    // does not start over, and 0 is refused.
    struct Step {
        uint32_t sequence;
        bool accepted;
        uint32_t incoming_sequence;
        uint32_t dropped;
    } steps[] = {
        {0x30080808u, true, 0x30080808u, 0x30080807u},
        {0x08080808u, false, 0x30080808u, 0x30080807u},
        {0x7FFFFFF0u, true, 0x7FFFFFF0u, 0x4FF7F7E7u},
        {5, false, 0x7FFFFFF0u, 0x4FF7F7E7u},
        {0x3FFFFFF0u, false, 0x7FFFFFF0u, 0x4FF7F7E7u},
        {0x7FFFFFF0u | 0x80000000u, false, 0x7FFFFFF0u, 0x4FF7F7E7u},
        {0x7FFFFFFFu, true, 0x7FFFFFFFu, 14},
        {0, false, 0x7FFFFFFFu, 14},
    };
    double now = 1;
    for (const auto& s : steps) {
        auto r = zw_netchan_process(c, kServer, server_packet(s.sequence, 0), now += 1);
        EXPECT_EQ(r.has_value(), s.accepted) << std::hex << s.sequence;
        EXPECT_EQ(c.incoming_sequence, s.incoming_sequence) << std::hex << s.sequence;
        EXPECT_EQ(c.dropped, s.dropped) << std::hex << s.sequence;
    }
}

TEST(ZwNetchan, OutOfBand) {
    Bytes d{'h', 'i'};
    EXPECT_EQ(net_out_of_band(d), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'h', 'i'}));
    EXPECT_TRUE(zw_is_out_of_band(net_out_of_band({})));
}

// The first half of the check table is a constant of the protocol; these cases only use the zero half
// (entries 512 to 1023), so they hold whatever the first half contains.
TEST(ZwChecksum, SequenceChecksum) {
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
    // Entries from the zero half: the four tail bytes are the sequence's low bytes and zeros.
    auto with_zero_entries = [&](size_t n, int32_t seq) {
        Bytes buf(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        // 600 (0x258) gives the tail 58 00 02 00 and -420 gives 5C 00 FE 00: the tail keeps the
        // raw sequence even where both land on the same table entries.
        auto u = static_cast<uint32_t>(seq);
        for (uint8_t b : {static_cast<uint8_t>(u), uint8_t{0}, static_cast<uint8_t>(u >> 8), uint8_t{0}})
            buf.push_back(b);
        return static_cast<uint8_t>(zcore::crc16_ccitt(buf));
    };
    std::span<const uint8_t> twenty(data.data(), 20);
    // The index folds at 1020, so four entries in a row stay inside the table: 1720 lands on 700,
    // -420 on 600, and 1019 reads up to entry 1022.
    struct Case {
        int32_t sequence; // each lands on entries 512..1022
        size_t bytes;
    } cases[] = {{600, 20},        {1019, 20}, {-1, 20}, {-420, 20} /* 600 after the sign fix */,
                 {1020 + 700, 20}, {600, 100} /* only the first 60 bytes count */};
    for (const Case& c : cases) {
        auto run = std::span<const uint8_t>(data).first(c.bytes);
        EXPECT_EQ(zw_sequence_checksum(run, c.sequence),
                  with_zero_entries(std::min<size_t>(c.bytes, 60), c.sequence))
            << c.sequence;
    }
    // Byte 70 lies past the 60 that count, so the results match even though sequence 5 uses the
    // first half of the table. Byte 59 is the last that counts.
    Bytes changed = data;
    changed[70] ^= 0xFF;
    EXPECT_EQ(zw_sequence_checksum(changed, 5), zw_sequence_checksum(data, 5));
    changed[59] ^= 0xFF;
    EXPECT_NE(zw_sequence_checksum(changed, 600), zw_sequence_checksum(data, 600));
    EXPECT_NE(zw_sequence_checksum(twenty, 600), zw_sequence_checksum(twenty, 601)); // the sequence counts
    for (size_t i = 512; i < 1024; ++i) ASSERT_EQ(kZwCheckTable[i], 0) << i;
}

TEST(ZwChecksum, Md4BlockChecksumXorsTheDigestWords) {
    // MD4("abc") = a448017a af21d852 5fc10ae8 7aa6729d as bytes; the words are little-endian.
    const uint8_t abc[] = {'a', 'b', 'c'};
    // XOR ignores the order of the words, so this catches wrong byte order within a word but not
    // swapped words.
    uint32_t want = 0x7A0148A4u ^ 0x52D821AFu ^ 0xE80AC15Fu ^ 0x9D72A67Au;
    EXPECT_EQ(md4_block_checksum(abc), want);
}

TEST(ZwUsercmd, DeltaBytes) {
    ZwUsercmd a;
    a.msec = 13;
    struct Case {
        const char* what;
        ZwUsercmd to;
        Bytes bytes;
    };
    ZwUsercmd yaw = a;
    yaw.angles[1] = 90.0f;
    ZwUsercmd tiny = a;
    tiny.angles[0] = -0.004f;
    ZwUsercmd moves = a;
    // 0x54 has three bits set, for forwardmove, upmove and impulse. -400 goes out as 70 FE and 200
    // as C8 00; msec has no flag and comes last.
    moves.forwardmove = -400;
    moves.upmove = 200;
    moves.impulse = 7;
    moves.msec = 20;
    // NaN equals nothing, so the angle is flagged as changed and written as 0.
    ZwUsercmd nan = a;
    nan.angles[2] = std::numeric_limits<float>::quiet_NaN();
    Case cases[] = {
        {"identical", a, {0x00, 13}},
        {"yaw 90", yaw, {0x80, 0x00, 0x40, 13}},
        {"tiny pitch truncates to 0", tiny, {0x01, 0x00, 0x00, 13}},
        {"moves", moves, {0x54, 0x70, 0xFE, 0xC8, 0x00, 7, 20}},
        {"NaN roll", nan, {0x02, 0x00, 0x00, 13}},
    };
    for (const auto& c : cases) {
        MsgWriter w(64);
        zw_write_delta_usercmd(w, a, c.to);
        EXPECT_EQ(w.data, c.bytes) << c.what;
        MsgReader r(w.data);
        ZwUsercmd back = zw_read_delta_usercmd(r, a);
        EXPECT_FALSE(r.bad_read) << c.what;
        // Angles are left out of the round trip: -0.004 and NaN both go out as 0.
        EXPECT_EQ(back.forwardmove, c.to.forwardmove);
        EXPECT_EQ(back.upmove, c.to.upmove);
        EXPECT_EQ(back.impulse, c.to.impulse);
        EXPECT_EQ(back.msec, c.to.msec);
    }
}

TEST(ZwUsercmd, TruncatedDeltaReadsPastTheEndValues) {
    ZwUsercmd prev;
    MsgReader r{std::span<const uint8_t>{}};
    ZwUsercmd got = zw_read_delta_usercmd(r, prev);
    EXPECT_TRUE(r.bad_read);
    // Reads past the end give -1. The flag byte thus becomes 255, so the other fields are read
    // past the end too: the angles get -1 * 360 / 65536, the moves -1 and the byte fields 255.
    // bad_read is what tells such a command from a real one.
    for (float a : got.angles) EXPECT_FLOAT_EQ(a, -0.0054931640625f);
    EXPECT_EQ(got.forwardmove, -1);
    EXPECT_EQ(got.sidemove, -1);
    EXPECT_EQ(got.upmove, -1);
    EXPECT_EQ(got.buttons, 255);
    EXPECT_EQ(got.impulse, 255);
    EXPECT_EQ(got.msec, 255);
}

TEST(InfoString, ValueForKey) {
    std::string_view info = "\\name\\player\\team\\red";
    // Keys match by case, and a value is not found as a key. A leading backslash is optional, a
    // last key without a value reads as empty, and the first of two equal keys wins.
    struct Case {
        std::string_view info, key, value;
    } cases[] = {
        {info, "name", "player"},  {info, "team", "red"},  {info, "Name", ""},         {info, "player", ""},
        {"name\\x", "name", "x"},  {"\\a\\1\\b", "b", ""}, {"\\a\\1\\a\\2", "a", "1"}, {"", "a", ""},
        {"\\\\v\\k\\w", "k", "w"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(info_value_for_key(c.info, c.key), c.value) << c.info << " " << c.key;
}

TEST(InfoString, SetValue) {
    // Setting a key removes the old pair and appends the new one at the end; an empty value stops
    // after the removal. Backslashes and quotes are stripped, so a value cannot open a new pair.
    struct Case {
        std::string before;
        std::string key, value;
        std::string after;
    } cases[] = {
        {"\\name\\player\\team\\red", "name", "hero", "\\team\\red\\name\\hero"},
        {"\\name\\player\\team\\red", "name", "", "\\team\\red"},
        {"\\\\lost\\team\\red", "x", "1", "\\team\\red\\x\\1"},   // empty key dropped
        {"\\team\\red\\dangling", "x", "1", "\\team\\red\\x\\1"}, // final key without value dropped
        {"", "name", "a\\rate\\0", "\\name\\arate0"},             // no injected keys
        {"", "na\"me", "\"quoted\"", "\\name\\quoted"},
        {"\\a\\1", "\\", "v", "\\a\\1"}, // key stripped to nothing: not added
    };
    for (const auto& c : cases) {
        std::string s = c.before;
        // True does not mean that a pair was added: a key stripped to nothing also succeeds.
        EXPECT_TRUE(info_set_value(s, c.key, c.value)) << c.before;
        EXPECT_EQ(s, c.after) << c.before;
    }
    std::string capped = "\\a\\1";
    EXPECT_FALSE(info_set_value(capped, "long", std::string(600, 'x')));
    EXPECT_EQ(capped, "\\a\\1");
    // The result is exactly 8 characters, so the limit is inclusive; a further pair would make 12
    // and is refused.
    EXPECT_TRUE(info_set_value(capped, "b", "2", 8));
    EXPECT_EQ(capped, "\\a\\1\\b\\2");
    EXPECT_FALSE(info_set_value(capped, "c", "3", 8));
}

} // namespace
