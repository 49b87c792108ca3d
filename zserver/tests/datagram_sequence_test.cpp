// The sequence numbers of a client's datagrams: the server counts every datagram it queues, an entity frame
// is known by the sequence of the datagram it goes out in (the number its client acknowledges), the host's
// hand-over moves the count past datagrams of its own, and datagrams that never go out leave no frame that
// an acknowledgement could confirm under the wrong number.
#include "zserver/delta.h"
#include "zserver/entity_send.h"

#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/server_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using zserver::Client;
using zsupport::decode_server_messages;
using zsupport::ServerFixture;

constexpr uint32_t kFrameMessage = 86;

// Whether some entity waits to be sent again (the scan of sv_delta_pending starts only at the next frame).
bool resend_waiting(const zserver::ClientDelta& d) {
    for (uint32_t f : d.entity_flags)
        if (f & ~zserver::ENTFLAG_RESEND) return true;
    return false;
}

struct Scene {
    ServerFixture f;
    Client* c = nullptr;
    Scene(uint32_t pext2, uint64_t datagram_max, int things) {
        c = &f.connect(0, pext2);
        c->datagram_max = datagram_max;
        f.place(1, {0, 0, 24});
        f.set_vec(1, "view_ofs", {0, 0, 22});
        f.set(1, "health", 100);
        int32_t model = f.precache_model("progs/thing.mdl");
        for (int i = 0; i < things; ++i) {
            uint32_t e = f.spawn();
            f.set_string(e, "model", "progs/thing.mdl");
            f.set(e, "modelindex", static_cast<float>(model));
            f.place(e, {static_cast<float>(i * 3 - 100), 20, 40}, {-8, -8, -8}, {8, 8, 8});
        }
    }
    // One frame's datagrams, taken as the host takes them and given back for reuse.
    std::vector<std::vector<uint8_t>> frame() {
        zserver::sv_build_frame_datagram(f.sv, 0);
        std::vector<std::vector<uint8_t>> out;
        while (auto d = zserver::sv_client_take_datagram(f.sv, 0)) {
            out.push_back(*d);
            zserver::sv_client_recycle(f.sv, 0, std::move(*d));
        }
        return out;
    }
    bool has_frame(const std::vector<uint8_t>& bytes) const {
        auto d = decode_server_messages(bytes, {999, 0x82, c->pext2, 0});
        EXPECT_FALSE(d.error) << *d.error;
        for (const auto& m : d.messages)
            if (m.id == kFrameMessage) return true;
        return false;
    }
};

TEST(DatagramSequence, EveryQueuedDatagramTakesTheNextSequence) {
    struct Case {
        const char* what;
        uint32_t pext2;
        uint64_t datagram_max;
    };
    const Case cases[] = {
        {"classic frames", 0, 1400},
        {"delta frames", 0x08, 1400},
        {"delta frames with prediction", 0x28, 1400},
        // Several datagrams a frame, the first holding the player's state alone.
        {"delta frames in a small room", 0x08, 64},
    };
    for (const Case& k : cases) {
        Scene s(k.pext2, k.datagram_max, 70);
        uint32_t sent = 0;
        for (int n = 0; n < 5; ++n) {
            for (const auto& bytes : s.frame()) {
                // A frame's record carries the sequence of the datagram that holds it.
                if (s.c->delta && s.has_frame(bytes)) {
                    EXPECT_EQ(s.c->delta->frames[sent & 63].sequence, static_cast<int32_t>(sent)) << k.what;
                }
                ++sent;
            }
        }
        EXPECT_GT(sent, 4u) << k.what;
        EXPECT_EQ(s.c->next_datagram_sequence, sent) << k.what;
        if (s.c->delta) {
            EXPECT_EQ(s.c->delta->next_sequence, static_cast<int32_t>(sent)) << k.what;
        }
    }
}

TEST(DatagramSequence, TheHostsHandOverMovesTheNumberingOn) {
    Scene s(0x08, 1400, 3);
    ASSERT_EQ(s.frame().size(), 1u); // sequence 0: the three things, new to the client
    // The connection sent four keep-alives of its own: the next datagram goes out as 5.
    zserver::sv_client_datagram_sequence(s.f.sv, 0, 5);
    EXPECT_EQ(s.c->next_datagram_sequence, 5u);
    auto out = s.frame();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(s.c->delta->frames[5].sequence, 5);
    for (int k = 1; k < 5; ++k) EXPECT_EQ(s.c->delta->frames[static_cast<size_t>(k)].sequence, -1) << k;
    // The client acknowledges by the datagram's number, which now finds its frame.
    zserver::sv_delta_ack(*s.c->delta, 5);
    EXPECT_EQ(s.c->delta->frames[5].sequence, -1);
    EXPECT_EQ(s.c->delta->last_ack, 5);
    // Frame 0 was never acknowledged: the acknowledgement of 5 counted it lost, so its things go again.
    EXPECT_TRUE(resend_waiting(*s.c->delta));

    // A hand-over far ahead passes over frame 6's ring record 64 sequences on: it is counted lost first.
    s.frame(); // sequence 6, not acknowledged
    auto& d = *s.c->delta;
    ASSERT_EQ(d.frames[6].sequence, 6);
    zserver::sv_client_datagram_sequence(s.f.sv, 0, 6 + 64 + 10);
    EXPECT_EQ(d.frames[6].sequence, -1);
    EXPECT_EQ(d.next_sequence, 80);
}

TEST(DatagramSequence, DatagramsThatNeverGoOutLeaveNoFrameToConfirm) {
    // The host takes nothing for 65 frames: the ring drops its oldest datagram, and the 64 left go out
    // numbered 0 to 63, one lower than the frames in them were written with.
    Scene s(0x08, 1400, 3);
    for (int n = 0; n < 65; ++n) zserver::sv_build_frame_datagram(s.f.sv, 0);
    ASSERT_EQ(s.c->outgoing.size(), zserver::kMaxOutgoing);
    EXPECT_EQ(s.c->next_datagram_sequence, 64u);
    const zserver::ClientDelta& d = *s.c->delta;
    EXPECT_EQ(d.next_sequence, 64);
    // Every frame is counted lost (its content flagged to go again), so no acknowledgement of a wire
    // number can confirm a frame it did not carry.
    for (const auto& frame : d.frames) EXPECT_EQ(frame.sequence, -1);
    EXPECT_TRUE(resend_waiting(d));
    // The host sends the 64 (as 0 to 63); the next frame goes out as 64 and is known by that number.
    while (zserver::sv_client_take_datagram(s.f.sv, 0)) {
    }
    ASSERT_EQ(s.frame().size(), 1u);
    EXPECT_EQ(s.c->next_datagram_sequence, 65u);
    EXPECT_EQ(d.frames[64 & 63].sequence, 64);
}

TEST(DatagramSequence, ResequencingTheDeltaState) {
    struct Case {
        const char* what;
        int32_t from, to;
        int32_t pending_frame; // a frame written and not acknowledged, before the change
        bool counted_lost;     // whether the change counts it lost
    };
    const int32_t max = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"no change", 10, 10, 9, false},
        {"forward past sequences that overwrite nothing", 10, 14, 9, false},
        {"forward onto the pending frame's record 64 on", 10, 9 + 64 + 1, 9, true},
        {"back: the frames no longer match what went out", 10, 8, 9, true},
        {"forward over the 32-bit wrap", max, std::numeric_limits<int32_t>::min() + 2, max - 1, false},
    };
    for (const Case& c : cases) {
        zserver::ClientDelta d = zserver::sv_delta_new();
        d.entity_flags.assign(8, 0);
        auto& f = d.frames[static_cast<uint32_t>(c.pending_frame) & 63];
        f.sequence = c.pending_frame;
        f.entities = {{5, 0x02}};
        d.next_sequence = c.from;
        zserver::sv_delta_resequence(d, c.to);
        EXPECT_EQ(d.next_sequence, c.to) << c.what;
        EXPECT_EQ(f.sequence == -1, c.counted_lost) << c.what;
        EXPECT_EQ(d.entity_flags[5] == 0x02, c.counted_lost) << c.what;
    }
}

} // namespace
