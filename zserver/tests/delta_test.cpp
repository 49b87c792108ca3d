/*
 * Drives one client's delta state by hand, without a server: the tests feed it entity states and
 * stats, decode the bytes it writes and feed acknowledgements back. A step hands in the full set
 * of visible states and writes one message 86, which takes the next sequence, counted from 0.
 * Stats written just before a step belong to that step's sequence. An acknowledgement that skips
 * sequences counts the skipped frames as lost, and what they carried goes out again, so the order
 * of steps and acknowledgements decides the numbers checked here.
 */
#include "zserver/client_data.h"
#include "zserver/delta.h"
#include "zserver/messages.h"

#include "tests/support/server_msg_decoder.h"

#include <gtest/gtest.h>

using namespace zserver;
using zsupport::decode_server_messages;
using zsupport::DecoderContext;

namespace {

// The 0x82 and 0x08 have to be the ones passed to sv_delta_write_entities, as the decoder reads
// the records by them.
constexpr DecoderContext kDelta{999, 0x82, 0x08, 0};

// Starts from the neutral state, so two calls that differ only in x differ in a single field, and
// the bits of the resulting record can be checked exactly.
DeltaEntity at(uint32_t n, float x) {
    DeltaEntity d{n, znet::entity_state_neutral()};
    d.state.origin = {x, 0, 0};
    d.state.modelindex = 2;
    return d;
}

struct Frame {
    std::vector<zsupport::DecodedMessage> records;
};

// One server frame: hand in the states and write one message 86.
Frame step(ClientDelta& d, std::vector<DeltaEntity> states) {
    static const std::vector<EdictLeafs> none;
    // The states are the whole visible set: an entity known from an earlier step and absent now
    // counts as gone, so step(d, {}) can write a removal.
    sv_delta_grow_entities(d, states, 64);
    znet::MsgWriter w(64000);
    sv_delta_write_entities(d, w, 64000, 1.0f, 0x82, 0x08, 0, none);
    auto r = decode_server_messages(w.data, kDelta);
    EXPECT_FALSE(r.error) << r.error.value_or("");
    Frame f;
    // Records of entity 0 are left out, so a frame without changes gives an empty list. The at(0)
    // still demands a message in that case: an empty frame takes a sequence too.
    for (auto& rec : r.messages.at(0).records)
        if (rec.num("entity") != 0) f.records.push_back(rec);
    return f;
}

bool whole(const zsupport::DecodedMessage& r) {
    return r.num("bits") & 0x100;
}

} // namespace

TEST(DeltaState, NewEntitiesAreSentWholeThenAsDeltas) {
    ClientDelta d = sv_delta_new();
    Frame f1 = step(d, {at(3, 10), at(5, 20)});
    ASSERT_EQ(f1.records.size(), 2u);
    EXPECT_TRUE(whole(f1.records[0]));
    EXPECT_EQ(f1.records[1].real("origin_x"), 20);
    // ENTFLAG_RESEND alone does not make the entity wait for sending; it makes its next change go
    // whole. So x from 10 to 11 goes whole, and only 11 to 12 goes as a delta.
    EXPECT_EQ(d.entity_flags[3], ENTFLAG_RESEND);

    EXPECT_TRUE(step(d, {at(3, 10), at(5, 20)}).records.empty()); // nothing changed
    Frame f3 = step(d, {at(3, 11), at(5, 20)});
    ASSERT_EQ(f3.records.size(), 1u);
    EXPECT_TRUE(whole(f3.records[0])); // the first change is still sent whole
    Frame f4 = step(d, {at(3, 12), at(5, 20)});
    ASSERT_EQ(f4.records.size(), 1u);
    EXPECT_FALSE(whole(f4.records[0]));
    EXPECT_EQ(f4.records[0].num("bits"), 0x02);
}

TEST(DeltaState, LeavingAndComingBack) {
    // Sequence 0 shows entity 3, 1 removes it and 2 brings it back.
    ClientDelta d = sv_delta_new();
    step(d, {at(3, 10)});
    sv_delta_ack(d, 0);
    Frame gone = step(d, {});
    ASSERT_EQ(gone.records.size(), 1u);
    EXPECT_EQ(gone.records[0].num("remove"), 1);
    Frame back = step(d, {at(3, 10)});
    ASSERT_EQ(back.records.size(), 1u);
    EXPECT_TRUE(whole(back.records[0]));

    // The removal's frame (sequence 1) is lost while the entity is visible again: it is not removed, and
    // its next update goes whole against the baseline.
    sv_delta_ack(d, 2);
    EXPECT_EQ(d.frames[1].sequence, -1);
    EXPECT_TRUE(step(d, {at(3, 10)}).records.empty());
    EXPECT_EQ(d.entity_flags[3], ENTFLAG_RESEND);
    Frame after = step(d, {at(3, 11)});
    ASSERT_EQ(after.records.size(), 1u);
    EXPECT_EQ(after.records[0].num("remove"), 0);
    EXPECT_TRUE(whole(after.records[0]));
}

TEST(DeltaState, AckOfMinusOneResendsEverything) {
    ClientDelta d = sv_delta_new();
    ClientStats stats;
    stats.ints[3] = 7;
    stats.strings[4] = "name";
    znet::MsgWriter w(1024);
    // Written before the step, so frame 0 records the stats together with the entities and the
    // acknowledgement of 0 settles both.
    sv_delta_stats(d, w, stats);
    step(d, {at(3, 10), at(9, 1)});
    sv_delta_ack(d, 0);
    EXPECT_TRUE(step(d, {at(3, 10), at(9, 1)}).records.empty());

    // -1 names no frame: it asks for everything anew, even for content whose frame was already
    // acknowledged.
    sv_delta_ack(d, -1);
    w.clear();
    sv_delta_stats(d, w, stats);
    auto r = decode_server_messages(w.data, kDelta);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0].name, "svc_updatestatbyte");
    EXPECT_EQ(r.messages[1].text("value"), "name");
    Frame again = step(d, {at(3, 10), at(9, 1)});
    ASSERT_EQ(again.records.size(), 2u);
    EXPECT_TRUE(whole(again.records[0]));
    EXPECT_TRUE(whole(again.records[1]));
}

TEST(DeltaState, AckJumpCountsOnlyTheLast64AsLost) {
    ClientDelta d = sv_delta_new();
    // The step with x = s takes sequence s, so frames 0 to 40 sit in their own ring records and
    // none is overwritten.
    for (int s = 0; s <= 40; ++s) step(d, {at(3, static_cast<float>(s))});
    sv_delta_ack(d, 0);
    // The jump skips 1 to 99, but only the 64 sequences before 100 are counted lost, from 100 - 64
    // = 36 on. Of the frames written, 36 to 40 go and 1 to 35 keep their records.
    sv_delta_ack(d, 100);
    for (int s = 1; s <= 35; ++s) EXPECT_EQ(d.frames[static_cast<size_t>(s)].sequence, s) << s;
    for (int s = 36; s <= 40; ++s) EXPECT_EQ(d.frames[static_cast<size_t>(s)].sequence, -1) << s;
    EXPECT_EQ(d.last_ack, 100);

    // An older acknowledgement changes nothing; extreme client values neither overflow nor loop long.
    sv_delta_ack(d, 50);
    EXPECT_EQ(d.last_ack, 100);
    sv_delta_ack(d, INT32_MAX);
    EXPECT_EQ(d.last_ack, INT32_MAX);
    sv_delta_ack(d, INT32_MIN);
    EXPECT_EQ(d.last_ack, INT32_MAX);
    ClientDelta fresh = sv_delta_new();
    // Nothing is checked after these two calls; they only have to return. -3000000000 lies below
    // the int32_t range, hence the 64-bit literal.
    sv_delta_ack(fresh, INT32_MIN + 1);
    sv_delta_frame_lost(fresh, INT64_C(-3000000000));
}

TEST(DeltaState, StatMessageKinds) {
    struct Case {
        int32_t i;
        float f;
        const char* name;
        double value;
    };
    const Case cases[] = {
        {300, 0, "svc_updatestat", 300},       {200, 0, "svc_updatestatbyte", 200},
        {0, 2.5f, "svc_updatefloatstat", 2.5}, {0, 3.0f, "svc_updatestatbyte", 3},
        {-1, 0, "svc_updatestat", -1},
    };
    for (const Case& c : cases) {
        ClientDelta d = sv_delta_new();
        ClientStats s;
        // Both arrays are set at the same index and one of the two values is 0, so exactly one
        // message is due. A value that fits a byte takes the short form, be it the integer 200 or
        // the float 3.0, while 300, -1 and 2.5 do not fit.
        s.ints[12] = c.i;
        s.floats[12] = c.f;
        znet::MsgWriter w(1024);
        sv_delta_stats(d, w, s);
        auto r = decode_server_messages(w.data, kDelta);
        ASSERT_FALSE(r.error);
        ASSERT_EQ(r.messages.size(), 1u) << c.name;
        EXPECT_EQ(r.messages[0].name, c.name);
        EXPECT_EQ(r.messages[0].num("stat"), 12);
        EXPECT_DOUBLE_EQ(r.messages[0].real("value"), c.value);
        w.clear();
        sv_delta_stats(d, w, s);
        EXPECT_TRUE(w.data.empty()); // unchanged: nothing to send
    }
}

TEST(DeltaState, LostStatsAreSentAgain) {
    ClientDelta d = sv_delta_new();
    ClientStats s;
    s.ints[1] = 5;
    znet::MsgWriter w(1024);
    sv_delta_stats(d, w, s);
    step(d, {}); // gives the stats' frame its sequence 0
    sv_delta_ack(d, 0);
    s.ints[1] = 6;
    w.clear();
    sv_delta_stats(d, w, s);
    step(d, {}); // sequence 1 carries the change
    step(d, {});
    sv_delta_ack(d, 2); // 1 is lost
    w.clear();
    // The stats have not changed since the last call, so a message here can only come from the
    // loss of sequence 1.
    sv_delta_stats(d, w, s);
    auto r = decode_server_messages(w.data, kDelta);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].num("value"), 6);
}

TEST(DeltaState, RecordThatDoesNotFitIsTakenBackWhole) {
    ClientDelta d = sv_delta_new();
    std::vector<EdictLeafs> none;
    std::vector<DeltaEntity> states = {at(3, 1), at(4, 2), at(5, 3)};
    sv_delta_grow_entities(d, states, 16);
    znet::MsgWriter w(64000);
    // The 40 bounds this call alone: the writer's own max_size must read 64000 again afterwards.
    sv_delta_write_entities(d, w, 40, 1, 0x82, 0x08, 0, none);
    EXPECT_LE(w.data.size(), 40u);
    auto r = decode_server_messages(w.data, kDelta);
    ASSERT_FALSE(r.error);
    size_t sent = r.messages[0].records.size();
    EXPECT_LT(sent, 4u);
    EXPECT_TRUE(sv_delta_pending(d));
    EXPECT_EQ(w.max_size, 64000u);
    w.clear();
    sv_delta_write_entities(d, w, 64000, 1, 0x82, 0x08, 0, none);
    r = decode_server_messages(w.data, kDelta);
    // Four records are due over both calls: entities 3, 4 and 5 and one for entity 0. A record cut
    // off at the limit must be neither lost nor sent twice, or the sum would differ.
    EXPECT_EQ(sent + r.messages[0].records.size(), 4u);
    EXPECT_FALSE(sv_delta_pending(d));
    EXPECT_EQ(d.next_sequence, 2);
}
