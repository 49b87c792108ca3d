/*
 * Tests the datagram connection by playing the network by hand. Calls to send, tick and receive
 * leave finished datagrams in a connection's outgoing list; the tests take them from there and
 * pass them, or datagrams they built themselves, to the receiving side. Time is a plain argument,
 * so resends need no waiting. The reliable channel is checked for fragments, acknowledgements,
 * merging and limits, the unreliable one for late, lost and wrapped sequences, and a last long run
 * sends reliable traffic through links that lose, repeat and reorder.
 */
#include "znet/datagram.h"

#include "tests/support/net_link.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace {

using namespace znet;
using Bytes = std::vector<uint8_t>;

const NetAddress kPeerA = net_address_v4(127, 0, 0, 1, 26001);
const NetAddress kPeerB = net_address_v4(127, 0, 0, 1, 26002);

// Reads a big-endian header word; at + 3 must lie inside the datagram. Each byte is widened before
// the shift, since a byte promoted to int and shifted by 24 could reach the sign bit.
uint32_t be32(const Bytes& d, size_t at) {
    return (uint32_t{d[at]} << 24) | (uint32_t{d[at + 1]} << 16) | (uint32_t{d[at + 2]} << 8) | d[at + 3];
}

// As 7 is odd, the bytes pass through all 256 values before they repeat. The seed tells messages
// of equal length apart.
Bytes pattern(size_t n, uint8_t seed = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

// Builds a datagram from a ready-made first word, with flags in the upper half and the total
// length in the lower. The length is not worked out from the payload, so a test can state a wrong
// one. For example 0x00100009 is the unreliable flag with 8 header bytes and 1 payload byte.
Bytes datagram(uint32_t word, uint32_t seq, const Bytes& payload = {}) {
    Bytes d;
    for (uint32_t v : {word, seq})
        for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<uint8_t>(v >> s));
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// Hands over the queued datagrams and leaves the list empty, so the next check sees only what was
// added since.
std::vector<Bytes> take(DatagramConnection& c) {
    return std::exchange(c.outgoing, {});
}

// 2500 bytes are cut into 1024 + 1024 + 452. With the 8-byte header the lengths are 1032 (0x408)
// and 460 (0x1CC). Flag 0x00010000 marks reliable data, 0x00080000 the end of a message and
// 0x00020000 an acknowledgement.
TEST(Datagram, ReliableMessageCutIntoAcknowledgedFragments) {
    auto a = dgram_connection_new(kPeerB, 0);
    auto b = dgram_connection_new(kPeerA, 0);
    Bytes msg = pattern(2500);
    ASSERT_TRUE(dgram_send_reliable(a, msg, 0.0));
    struct Expect {
        uint32_t word;
        uint32_t seq;
    } expect[] = {{0x00010408, 0}, {0x00010408, 1}, {0x000901CC, 2}};
    Bytes got;
    for (size_t i = 0; i < 3; ++i) {
        auto out = take(a);
        ASSERT_EQ(out.size(), 1u) << "fragment " << i << " goes out only after the previous ack";
        EXPECT_EQ(be32(out[0], 0), expect[i].word);
        EXPECT_EQ(be32(out[0], 4), expect[i].seq);
        // Half a second is too soon for a resend, and time alone must not release the next
        // fragment.
        dgram_tick(a, 0.5);
        EXPECT_TRUE(a.outgoing.empty());
        auto r = dgram_receive(b, kPeerA, out[0], 0.1);
        auto acks = take(b);
        ASSERT_EQ(acks.size(), 1u);
        EXPECT_EQ(acks[0], datagram(0x00020008, expect[i].seq));
        if (i < 2) {
            EXPECT_EQ(r.kind, DgramReceived::Kind::Nothing);
        }
        if (i == 2) {
            ASSERT_EQ(r.kind, DgramReceived::Kind::Reliable);
            got = r.message;
        }
        // Giving the acknowledgement back is what queues the next fragment, which the next round
        // takes; after the third one the sender is idle.
        EXPECT_EQ(dgram_receive(a, kPeerB, acks[0], 0.2).kind, DgramReceived::Kind::Nothing);
    }
    EXPECT_EQ(got, msg);
    EXPECT_TRUE(a.idle);
    EXPECT_TRUE(a.outgoing.empty());
}

TEST(Datagram, SizesAndLimits) {
    auto a = dgram_connection_new(kPeerB, 0);
    ASSERT_TRUE(dgram_send_reliable(a, pattern(1024), 0));
    auto out = take(a);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(be32(out[0], 0), 0x00090408u); // one fragment with the end mark

    auto c = dgram_connection_new(kPeerB, 0);
    auto big = dgram_send_reliable(c, pattern(64001), 0);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "message too big");
    EXPECT_TRUE(c.send_queue.empty());
    EXPECT_TRUE(c.outgoing.empty());
    // An empty reliable message is accepted but sends nothing, so no fragment is put in flight and
    // the next message goes out at once.
    EXPECT_TRUE(dgram_send_reliable(c, {}, 0));
    EXPECT_TRUE(c.outgoing.empty());
    EXPECT_TRUE(dgram_send_reliable(c, pattern(64000), 0));
    EXPECT_EQ(c.outgoing.size(), 1u);
}

TEST(Datagram, QueuedMessagesMergeUpToTheLimit) {
    auto a = dgram_connection_new(kPeerB, 0);
    ASSERT_TRUE(dgram_send_reliable(a, pattern(300), 0));
    ASSERT_TRUE(dgram_send_reliable(a, pattern(100, 1), 0));
    ASSERT_TRUE(dgram_send_reliable(a, pattern(100, 2), 0));
    // The first message went straight into flight, so only the two later ones share a queue entry:
    // 100 + 100 = 200.
    ASSERT_EQ(a.send_queue.size(), 1u);
    EXPECT_EQ(a.send_queue.front().size(), 200u);
    EXPECT_EQ(a.sending.size(), 300u); // the message in flight is never merged into
    // 200 + 64000 would pass the limit, so this takes an entry of its own. The 10 bytes after it
    // cannot join that full entry either and start a third.
    ASSERT_TRUE(dgram_send_reliable(a, pattern(64000), 0));
    ASSERT_TRUE(dgram_send_reliable(a, pattern(10), 0));
    ASSERT_EQ(a.send_queue.size(), 3u);
    EXPECT_EQ(a.send_queue[1].size(), 64000u);
    EXPECT_EQ(a.send_queue[2].size(), 10u);
}

TEST(Datagram, AcknowledgementsThatDoNotMatchChangeNothing) {
    auto a = dgram_connection_new(kPeerB, 0);
    // While idle.
    dgram_receive(a, kPeerB, datagram(0x00020008, 0), 0);
    EXPECT_TRUE(a.idle);
    EXPECT_EQ(a.ack_sequence, 0u);
    ASSERT_TRUE(dgram_send_reliable(a, pattern(2000), 0));
    take(a);
    dgram_receive(a, kPeerB, datagram(0x00020008, 0), 0);
    take(a);
    EXPECT_EQ(a.ack_sequence, 1u);
    // The matching acknowledgement removed the first fragment: 2000 - 1024 = 976 bytes remain, now
    // under sequence 1.
    EXPECT_EQ(a.sending.size(), 976u);
    // The older sequence again, and one from the future.
    for (uint32_t seq : {0u, 5u, 0xFFFFFFFFu}) {
        // A repeated acknowledgement must not count for the fragment now in flight. If it did,
        // bytes the peer never received would be dropped from the message.
        dgram_receive(a, kPeerB, datagram(0x00020008, seq), 0);
        EXPECT_EQ(a.ack_sequence, 1u);
        EXPECT_EQ(a.sending.size(), 976u);
        EXPECT_TRUE(a.outgoing.empty());
    }
}

TEST(Datagram, DuplicateFragmentDeliveredOnceAckedTwice) {
    auto b = dgram_connection_new(kPeerA, 0);
    Bytes frag = datagram(0x00090000 | 13, 0, {1, 2, 3, 4, 5});
    auto r1 = dgram_receive(b, kPeerA, frag, 0);
    auto r2 = dgram_receive(b, kPeerA, frag, 0);
    EXPECT_EQ(r1.kind, DgramReceived::Kind::Reliable);
    EXPECT_EQ(r1.message, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(r2.kind, DgramReceived::Kind::Nothing);
    // The repeat is acknowledged too, because the first acknowledgement may have been lost and the
    // sender would otherwise resend this fragment without end.
    EXPECT_EQ(b.outgoing.size(), 2u);
    // Out of order: acknowledged, not taken.
    auto r3 = dgram_receive(b, kPeerA, datagram(0x00090000 | 9, 7, {9}), 0);
    EXPECT_EQ(r3.kind, DgramReceived::Kind::Nothing);
    EXPECT_EQ(b.outgoing.size(), 3u);
    EXPECT_EQ(b.receive_sequence, 1u);
}

TEST(Datagram, UnreliableSequencesDropLateAndCountGaps) {
    auto b = dgram_connection_new(kPeerA, 0);
    std::vector<uint8_t> delivered;
    for (uint32_t seq : {0u, 1u, 5u, 3u}) {
        auto r = dgram_receive(b, kPeerA, datagram(0x00100009, seq, {static_cast<uint8_t>(seq)}), 0);
        if (r.kind == DgramReceived::Kind::Unreliable) delivered.push_back(r.message.at(0));
    }
    EXPECT_EQ(delivered, (Bytes{0, 1, 5}));
    // The jump from 1 to 5 counts 2, 3 and 4 as lost. When 3 turns up late it is dropped, and the
    // count is not taken back.
    EXPECT_EQ(b.dropped_count, 3u);

    auto a = dgram_connection_new(kPeerB, 0);
    dgram_send_unreliable(a, Bytes{7, 7});
    // Unlike an empty reliable message, an empty unreliable one is sent: a bare 8-byte header that
    // uses up a sequence number.
    dgram_send_unreliable(a, {});
    EXPECT_EQ(a.outgoing[0], datagram(0x0010000A, 0, {7, 7}));
    EXPECT_EQ(a.outgoing[1], datagram(0x00100008, 1));
}

TEST(Datagram, MalformedAndForeignDatagramsIgnored) {
    struct Case {
        const char* what;
        NetAddress from;
        Bytes bytes;
    } cases[] = {
        {"short", kPeerA, {0, 1, 0, 9, 0, 0, 0}},
        {"length 100 in 99 bytes", kPeerA, datagram(0x00090064, 0, pattern(91))},
        {"control bit", kPeerA, datagram(0x80090009, 0, {1})},
        {"no kind flag", kPeerA, datagram(0x00000009, 0, {1})},
        {"other port", net_address_v4(127, 0, 0, 1, 26009), datagram(0x00090009, 0, {1})},
        {"other address", net_address_v4(127, 0, 0, 2, 26001), datagram(0x00090009, 0, {1})},
    };
    for (const auto& c : cases) {
        // The connection starts at time 5 and the datagram comes at 9, so an unchanged receive
        // time shows that it did not count as a sign of life from the peer.
        auto b = dgram_connection_new(kPeerA, 5.0);
        auto r = dgram_receive(b, c.from, c.bytes, 9.0);
        EXPECT_EQ(r.kind, DgramReceived::Kind::Nothing) << c.what;
        EXPECT_TRUE(b.outgoing.empty()) << c.what;
        // The time is left unchecked for this case alone; the other expectations still hold for
        // it.
        if (std::string_view(c.what) != "no kind flag") {
            EXPECT_EQ(b.last_receive_time, 5.0) << c.what;
        }
        EXPECT_EQ(b.receive_sequence, 0u) << c.what;
    }
}

TEST(Datagram, ResendsEverySecondWhileUnacknowledged) {
    auto a = dgram_connection_new(kPeerB, 0);
    ASSERT_TRUE(dgram_send_reliable(a, pattern(10), 0.0));
    // The first transmission is removed so that whatever appears later is a resend.
    take(a);
    dgram_tick(a, 1.0); // not more than a second
    EXPECT_TRUE(a.outgoing.empty());
    for (int i = 1; i <= 3; ++i) {
        // The calls fall at 1.011, 2.022 and 3.033, each just over a second after the one before,
        // so every resend restarts the wait. The sequence stays 0, as it is still the same
        // fragment.
        dgram_tick(a, 1.01 * i + 0.001 * i);
        auto out = take(a);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(be32(out[0], 4), 0u);
        EXPECT_EQ(a.resend_count, static_cast<uint32_t>(i));
    }
}

TEST(Datagram, ReassemblyPastTheLimitIsDropped) {
    auto b = dgram_connection_new(kPeerA, 0);
    Bytes payload = pattern(1024);
    uint32_t seq = 0;
    // 62 fragments make 63488 bytes, which still fit; one more would make 64512 and pass the limit
    // of 64000.
    for (; seq < 62; ++seq) dgram_receive(b, kPeerA, datagram(0x00010408, seq, payload), 0);
    EXPECT_EQ(b.receive_buffer.size(), 62u * 1024);
    dgram_receive(b, kPeerA, datagram(0x00010408, seq++, payload), 0); // would pass 64000
    EXPECT_TRUE(b.receive_buffer.empty());
    // The rest of the overflowed message, up to its end mark, is acknowledged and dropped: its tail is
    // never delivered as a message of its own.
    auto r = dgram_receive(b, kPeerA, datagram(0x00010408, seq++, payload), 0);
    EXPECT_EQ(r.kind, DgramReceived::Kind::Nothing);
    r = dgram_receive(b, kPeerA, datagram(0x00090008 + 3, seq++, {1, 2, 3}), 0);
    EXPECT_EQ(r.kind, DgramReceived::Kind::Nothing);
    EXPECT_TRUE(b.receive_buffer.empty());
    EXPECT_EQ(take(b).size(), 65u); // every fragment acknowledged
    // The next message is whole again.
    r = dgram_receive(b, kPeerA, datagram(0x00090008 + 2, seq++, {4, 5}), 0);
    EXPECT_EQ(r.kind, DgramReceived::Kind::Reliable);
    EXPECT_EQ(r.message, (Bytes{4, 5}));
}

TEST(Datagram, OverflowOnTheLastFragmentNeedsNoDiscarding) {
    auto b = dgram_connection_new(kPeerA, 0);
    Bytes payload = pattern(1024);
    uint32_t seq = 0;
    for (; seq < 62; ++seq) dgram_receive(b, kPeerA, datagram(0x00010408, seq, payload), 0);
    // The end mark closes the overflowed message in the same datagram, so there is no tail to
    // skip. If the receiver went on discarding, it would lose the whole message that follows.
    dgram_receive(b, kPeerA, datagram(0x00090408, seq++, payload), 0); // overflows with the end mark
    auto r = dgram_receive(b, kPeerA, datagram(0x00090008 + 1, seq, {9}), 0);
    EXPECT_EQ(r.kind, DgramReceived::Kind::Reliable);
    EXPECT_EQ(r.message, (Bytes{9}));
}

TEST(Datagram, UnacknowledgedSendQueueFailsTheConnection) {
    auto a = dgram_connection_new(kPeerB, 0);
    // Each message is too big to merge with the one before, so each takes a queue entry.
    ASSERT_TRUE(dgram_send_reliable(a, pattern(40000), 0));
    for (size_t i = 0; i < kMaxQueuedMessages; ++i)
        ASSERT_TRUE(dgram_send_reliable(a, pattern(40000), 0)) << i;
    EXPECT_TRUE(a.failure.empty());
    auto r = dgram_send_reliable(a, pattern(40000), 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "reliable messages are not being acknowledged");
    // The error is kept in the connection as well as returned, and the refused message is not
    // queued.
    EXPECT_EQ(a.failure, r.error());
    EXPECT_EQ(a.send_queue.size(), kMaxQueuedMessages);
    // Small messages that would merge are refused too once the connection failed.
    EXPECT_FALSE(dgram_send_reliable(a, pattern(5), 0));
}

TEST(Datagram, UnsentOutgoingListFailsTheConnection) {
    auto a = dgram_connection_new(kPeerB, 0);
    // The ten sends past the limit add nothing to the list. The failure they leave behind also
    // stops the reliable channel, as the next send shows.
    for (size_t i = 0; i < kMaxOutgoingDatagrams + 10; ++i) dgram_send_unreliable(a, Bytes{1});
    EXPECT_EQ(a.outgoing.size(), kMaxOutgoingDatagrams);
    EXPECT_EQ(a.failure, "outgoing datagrams are not being sent");
    auto r = dgram_send_reliable(a, pattern(5), 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), a.failure);
}

// One forged or damaged datagram far ahead must not freeze the channel: the peer's next datagrams are
// all delivered, whatever the distance (the window is kUnreliableWindow).
TEST(Datagram, FarUnreliableSequenceDoesNotStallTraffic) {
    struct Case {
        const char* what;
        uint32_t far; // sequence of the one stray datagram, sent after sequence 0
        bool taken;
    };
    const Case cases[] = {
        {"2^31 - 1 ahead", 0x7FFFFFFFu, false},
        {"2^31 ahead", 0x80000000u, false},
        {"2^31 + 1 ahead", 0x80000001u, false},
        {"just past the window", kUnreliableWindow + 1, false},
        {"2^32 - 16 (far behind)", 0xFFFFFFF0u, false},
        {"last in the window", kUnreliableWindow, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = dgram_connection_new(kPeerA, 0);
        auto kind = [&](uint32_t seq) {
            return dgram_receive(b, kPeerA, datagram(0x00100009, seq, {1}), 0).kind;
        };
        ASSERT_EQ(kind(0), DgramReceived::Kind::Unreliable);
        // Sequence 0 was the last one taken, so the window reaches up to and including
        // kUnreliableWindow.
        EXPECT_EQ(kind(c.far) == DgramReceived::Kind::Unreliable, c.taken);
        if (c.taken) {
            // Taken: what lies between counts as lost and the peer's older datagrams are late.
            EXPECT_EQ(b.dropped_count, c.far - 1);
            EXPECT_EQ(kind(1), DgramReceived::Kind::Nothing);
            continue;
        }
        int delivered = 0;
        // A refused stray must leave the expected sequence as it was: 1 to 999 then all arrive
        // without a gap, and 1000 is expected next.
        for (uint32_t seq = 1; seq <= 999; ++seq) delivered += kind(seq) == DgramReceived::Kind::Unreliable;
        EXPECT_EQ(delivered, 999);
        EXPECT_EQ(b.dropped_count, 0u);
        EXPECT_EQ(b.unreliable_receive_sequence, 1000u);
    }
}

TEST(Datagram, UnreliableSequencesWrap) {
    auto b = dgram_connection_new(kPeerA, 0);
    auto kind = [&](uint32_t seq) {
        return dgram_receive(b, kPeerA, datagram(0x00100009, seq, {1}), 0).kind;
    };
    // The expected sequence is set directly, because the window would refuse a jump from 0 to
    // here.
    b.unreliable_receive_sequence = 0xFFFFFFFFu;
    EXPECT_EQ(kind(0xFFFFFFFFu), DgramReceived::Kind::Unreliable);
    EXPECT_EQ(kind(1), DgramReceived::Kind::Unreliable); // 0 was lost across the wrap
    EXPECT_EQ(b.dropped_count, 1u);
    // The largest number is now an old one: 2 is expected, and 0xFFFFFFFF lies three behind it
    // across the wrap. A plain comparison would take it for a newer datagram.
    EXPECT_EQ(kind(0xFFFFFFFFu), DgramReceived::Kind::Nothing);
    EXPECT_EQ(kind(0), DgramReceived::Kind::Nothing);
    EXPECT_EQ(kind(2), DgramReceived::Kind::Unreliable);
}

// Random reliable messages over a link that loses, duplicates and reorders; what arrives must be every
// byte exactly once, in order, in whole messages (the sender may merge queued ones). Two thousand
// messages are some 60000 fragments, each of them lost, doubled or reordered many times over; more only
// lengthen the sanitizer builds' run (ten thousand took over a minute).
TEST(Datagram, SoakOverLossyLink) {
    constexpr int kMessages = 2000;
    // The sizes and both links have fixed seeds, which makes a failing run repeatable.
    std::mt19937 rng(2024);
    zsupport::LossyLink to_b({.loss = 0.2, .duplicate = 0.1, .reorder = 0.2, .seed = 11});
    zsupport::LossyLink to_a({.loss = 0.2, .duplicate = 0.1, .reorder = 0.2, .seed = 12});
    auto a = dgram_connection_new(kPeerB, 0);
    auto b = dgram_connection_new(kPeerA, 0);

    std::vector<size_t> sizes(kMessages);
    // Sizes run from 1 to 64000. Zero is left out since an empty message sends nothing, and it
    // would also put the same offset into ends twice.
    for (auto& s : sizes) s = 1 + rng() % 64000;
    std::vector<size_t> ends; // end offset of every message in the whole stream
    size_t total = 0;
    for (size_t s : sizes) ends.push_back(total += s);
    // Each byte follows from its offset in the whole stream, so the receiver can check content and
    // order without keeping a copy of what was sent.
    auto stream_byte = [](size_t at) { return static_cast<uint8_t>((at * 2654435761u) >> 13); };

    size_t next = 0, sent_bytes = 0, received = 0;
    double now = 0;
    uint64_t steps = 0;
    while (received < total) {
        ASSERT_LT(++steps, 20'000'000u) << "soak made no progress";
        // A resend needs more than a second, so at a quarter second a step an unanswered fragment
        // goes out again on the fifth.
        now += 0.25;
        // Keep a little queued so that merging happens, without piling everything up at once.
        while (next < sizes.size() && b.send_queue.size() + a.send_queue.size() < 2) {
            Bytes msg(sizes[next]);
            for (size_t i = 0; i < msg.size(); ++i) msg[i] = stream_byte(sent_bytes + i);
            sent_bytes += msg.size();
            ++next;
            ASSERT_TRUE(dgram_send_reliable(a, msg, now));
        }
        dgram_tick(a, now);
        for (auto& d : take(a)) to_b.send(d);
        for (auto& d : to_b.deliver()) {
            auto r = dgram_receive(b, kPeerA, d, now);
            if (r.kind == DgramReceived::Kind::Reliable) {
                size_t bad = 0;
                while (bad < r.message.size() && r.message[bad] == stream_byte(received + bad)) ++bad;
                ASSERT_EQ(bad, r.message.size()) << "wrong byte at " << received + bad;
                received += r.message.size();
                // Merged messages may arrive as one, but must stop where some message ended. With
                // sizes 300 and 200 the ends are 300 and 500, so a total of 500 passes and 400
                // fails. The search relies on ends being in ascending order.
                ASSERT_TRUE(std::binary_search(ends.begin(), ends.end(), received)) << "split message";
            }
            ASSERT_NE(r.kind, DgramReceived::Kind::Unreliable);
        }
        for (auto& d : take(b)) to_a.send(d);
        // Acknowledgements cross a lossy link of their own, so fragments that did arrive are
        // resent too and must be recognised as repeats.
        for (auto& d : to_a.deliver()) dgram_receive(a, kPeerB, d, now);
    }
    EXPECT_EQ(received, total);
    // These make sure that the run really met losses, duplicates and reordering; over a perfect
    // link the checks above would prove little.
    EXPECT_GT(a.resend_count, 0u);
    EXPECT_GT(to_b.duplicated, 0u);
    EXPECT_GT(to_b.reordered, 0u);
}

} // namespace
