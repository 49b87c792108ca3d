// Entity updates, baselines, static entities and entity frames.
#include "tests/support/std_msg_builder.h"
#include "tests/support/zclient/client_doubles.h"
#include "zclient/entities.h"
#include "zclient/parse.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;
using zsupport::connected_state;
using zsupport::DeltaMsg;
using zsupport::EntityFrameMsg;
using zsupport::EntityUpdateMsg;
using zsupport::events_of;
using zsupport::parse;
using zsupport::StdMsgBuilder;

// The entity list grows on demand. Number 31999 makes it 32000 entries long, which is the most it
// can hold. Number 32000 is refused, and the size must then be unchanged, so the number has to be
// checked before the list is grown.
TEST(EntityNumbers, GrowToTheLastValidNumber) {
    ClientState s = connected_state();
    EntityUpdateMsg m;
    m.number = 31999;
    ASSERT_TRUE(parse(s, StdMsgBuilder().entity_update(m, 15)));
    EXPECT_EQ(s.entities.size(), 32000u);
    m.number = 32000;
    auto r = parse(s, StdMsgBuilder().entity_update(m, 15));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CL_EntityNum: 32000 is an invalid number");
    EXPECT_EQ(s.entities.size(), 32000u);
    // A negative number must fail in the lookup itself, before it can be used as an index.
    EXPECT_FALSE(cl_entity_for_update(s, -1));
}

TEST(EntityUpdate, BareUpdateTakesTheBaseline) {
    ClientState s = connected_state();
    ASSERT_TRUE(parse(s, StdMsgBuilder().spawnbaseline(5, 3, 2, 1, 4, {8, 16, 24}, {0, 90, 0})));
    // 0x80 marks an entity update and has no field bits set, and 5 is the entity number. With
    // nothing else on the wire, the values checked below must come from the baseline spawned just
    // before.
    ASSERT_TRUE(parse(s, StdMsgBuilder().u8(0x80).u8(5)));
    const ClientEntity& e = s.entities[5];
    EXPECT_EQ(e.model, 3u);
    EXPECT_EQ(e.frame, 2);
    EXPECT_EQ(e.colormap, 1);
    EXPECT_EQ(e.skin, 4);
    EXPECT_EQ(e.msg_origins[0], (Vec3{8, 16, 24}));
    EXPECT_EQ(e.msg_angles[0], (Vec3{0, 90, 0}));
    // This baseline form carries neither alpha nor scale, so both take their neutral values, 0 and
    // 16.
    EXPECT_EQ(e.alpha, 0);
    EXPECT_EQ(e.scale, 16);
}

TEST(EntityUpdate, FieldsInWireOrderAndModelRules) {
    ClientState s = connected_state(666);
    // Index 0 is the time of the current message and index 1 that of the one before. The lerp
    // finish below is counted from index 0.
    s.mtime = {1.0, 0.9};
    EntityUpdateMsg m;
    m.number = 300;
    m.model = 2;
    // 0x1FF does not fit in one byte, so the frame reaches the client whole only if its high part
    // is sent and joined again.
    m.frame = 0x1FF;
    m.colormap = 3;
    m.skin = 4;
    m.effects = 8;
    m.origin = {1.0f, 2.0f, 3.0f};
    m.angles = {std::nullopt, 45.0f, std::nullopt};
    m.step = true;
    m.alpha = 200;
    m.scale = 32;
    m.lerp_finish = 255;
    m.extra_byte = true;
    ASSERT_TRUE(parse(s, StdMsgBuilder().entity_update(m, 666)));
    const ClientEntity& e = s.entities[300];
    EXPECT_EQ(e.model, 2u);
    EXPECT_EQ(e.frame, 0x1FF);
    EXPECT_EQ(e.colormap, 3);
    EXPECT_EQ(e.skin, 4);
    EXPECT_EQ(e.effects, 8);
    EXPECT_EQ(e.msg_origins[0], (Vec3{1, 2, 3}));
    EXPECT_EQ(e.msg_angles[0].y, 45.0f);
    EXPECT_EQ(e.alpha, 200);
    EXPECT_EQ(e.scale, 32);
    // The byte 255 stands for a full second after the message time, so 1.0 + 255 / 255 gives 2.0.
    EXPECT_EQ(e.lerp_finish, 2.0);
    // The mask limits the comparison to these three flags, so other bits may be set without
    // failing the test.
    EXPECT_EQ(e.flags & (kEntStep | kEntLerpFinish | kEntLerpReset),
              kEntStep | kEntLerpFinish | kEntLerpReset);
    // Entity 300 was in no earlier message, so there is no previous position to interpolate from.
    EXPECT_TRUE(e.snapped);

    // A model index equal to the number of precaches counts as none; 4096 and more fail.
    m = EntityUpdateMsg{};
    m.number = 7;
    // The size is the index one past the last precache entry, which makes it the lowest index
    // without a model.
    m.model = static_cast<uint32_t>(s.model_precache.size());
    ASSERT_TRUE(parse(s, StdMsgBuilder().entity_update(m, 666)));
    EXPECT_EQ(s.entities[7].model, 0u);
    m.model = 4096;
    auto r = parse(s, StdMsgBuilder().entity_update(m, 666));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CL_ParseModel: bad modnum");
}

TEST(EntityUpdate, TruncatedUpdateFails) {
    ClientState s = connected_state();
    // 0x82 is the update marker plus one field bit, and 1 is the entity number. The message ends
    // where the data of that field should start, so the parser has to report it instead of reading
    // on.
    auto r = parse(s, StdMsgBuilder().u8(0x82).u8(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CL_ParseUpdate: truncated");
}

// An entity counts as continuous when its last update carried the time now held in mtime[1]. The
// three updates below are the first sighting, a continuous one and one after a gap.
TEST(EntityUpdate, EntityMissingAMessageIsSnapped) {
    ClientState s = connected_state();
    EntityUpdateMsg m;
    m.number = 4;
    m.model = 3;
    m.origin = {10.0f, 0.0f, 0.0f};
    s.mtime = {1.0, 0.0};
    ASSERT_TRUE(parse(s, StdMsgBuilder().entity_update(m, 15)));
    // mtime[1] equals the 1.0 at which the entity was last updated, so this update follows on
    // directly.
    s.mtime = {1.1, 1.0};
    // Cleared by hand, so that the checks below see what the second update sets and nothing left
    // from the first.
    s.entities[4].snapped = false;
    s.entities[4].flags = 0;
    m.origin = {20.0f, 0.0f, 0.0f};
    ASSERT_TRUE(parse(s, StdMsgBuilder().entity_update(m, 15)));
    EXPECT_FALSE(s.entities[4].snapped); // in the previous message too: interpolated
    EXPECT_EQ(s.entities[4].msg_origins[1], (Vec3{10, 0, 0}));
    s.mtime = {1.3, 1.2}; // missed the message at 1.2
    m.origin = {30.0f, 0.0f, 0.0f};
    ASSERT_TRUE(parse(s, StdMsgBuilder().entity_update(m, 15)));
    const ClientEntity& e = s.entities[4];
    EXPECT_TRUE(e.snapped);
    EXPECT_TRUE(e.flags & kEntLinkForced);
    // Both history slots and the drawn origin jump to the new place. If slot 1 still held x = 20,
    // the entity would slide from 20 to 30 across the gap.
    EXPECT_EQ(e.msg_origins[1], (Vec3{30, 0, 0}));
    EXPECT_EQ(e.origin, (Vec3{30, 0, 0}));
}

// In this protocol alpha comes as a marker float followed by the value, and the client stores it
// as a byte. 0.5 becomes 128, 1.0 becomes 255, 5.0 is clamped to 255, and 0.0 stays 0, the same
// value as an entity without alpha.
TEST(EntityUpdate, Protocol15AlphaFloats) {
    struct Case {
        float marker, alpha;
        uint8_t expect;
    };
    for (Case c :
         {Case{1.0f, 0.5f, 128}, Case{1.0f, 0.0f, 0}, Case{2.0f, 1.0f, 255}, Case{1.0f, 5.0f, 255}}) {
        ClientState s = connected_state(15);
        EntityUpdateMsg m;
        m.number = 2;
        m.alpha_floats = std::array<float, 2>{c.marker, c.alpha};
        StdMsgBuilder b;
        // The nop after the update shows whether the right number of bytes was consumed. A float
        // left unread would be taken for the start of the next message.
        b.entity_update(m, 15).nop();
        ASSERT_TRUE(parse(s, b)); // the marker 2.0 case reads its third float, leaving the nop
        EXPECT_EQ(s.entities[2].alpha, c.expect) << c.alpha;
    }
}

// The client has no separate message for the last sign-on step. The first entity update seen at
// stage 3 moves it to stage 4 and queues an event for it.
TEST(EntityUpdate, FirstUpdateAtStageThreeEndsSignon) {
    ClientState s = connected_state();
    s.signon = 3;
    EntityUpdateMsg m;
    m.number = 1;
    ASSERT_TRUE(parse(s, StdMsgBuilder().entity_update(m, 15)));
    EXPECT_EQ(s.signon, 4);
    EXPECT_EQ(events_of<ev::SignonStage>(s).back().stage, 4);
}

TEST(Baselines, EveryForm) {
    ClientState s = connected_state(999, 0x08, 0x10);
    // The builder gets the same 0x10 as the state, so coordinates are written in the layout the
    // client expects. With different values the fields after the first coordinate would be
    // misread.
    StdMsgBuilder b(0x10);
    // Model 300 is too large for a byte, so this form has to carry a wide index.
    b.spawnbaseline2(9, 300, 2, 1, 5, {1, 2, 3}, {45, 90, -45}, 100, 8);
    DeltaMsg d;
    d.model = 2;
    d.origin_xy = std::array<float, 2>{7, 8};
    d.scale = 20;
    b.spawnbaseline_delta(10, d, 0x08);
    ASSERT_TRUE(parse(s, b));
    const znet::EntityState& b9 = s.entities[9].baseline;
    EXPECT_EQ(b9.modelindex, 300u);
    EXPECT_EQ(b9.frame, 2u);
    EXPECT_EQ(b9.colormap, 1);
    EXPECT_EQ(b9.skin, 5u);
    EXPECT_EQ(b9.origin, (std::array<float, 3>{1, 2, 3}));
    // One byte angle step is 360 / 256 degrees, so 45, 90 and -45 are exactly 32, 64 and -32 steps
    // and can be compared without a tolerance. The sign survives too: -45 does not come back as
    // 315.
    EXPECT_EQ(b9.angles, (std::array<float, 3>{45, 90, -45})); // byte angles
    EXPECT_EQ(b9.alpha, 100);
    EXPECT_EQ(b9.scale, 8);
    EXPECT_EQ(s.entities[10].baseline.modelindex, 2u);
    EXPECT_EQ(s.entities[10].baseline.origin[1], 8.0f);
    EXPECT_EQ(s.entities[10].baseline.scale, 20);
    // The delta did not mention colormod, so it holds the neutral 32 per channel. Fields that a
    // delta baseline leaves out start from the neutral state, not from zero.
    EXPECT_EQ(s.entities[10].baseline.colormod, (std::array<uint8_t, 3>{32, 32, 32}));

    // The long index form: 0x8081 then 0x23 reads as 0x8123, past the last entity.
    ClientState t = connected_state(999, 0x08, 0x10);
    // 0x8123 is 33059, above the highest valid number 31999. The delta itself is the one accepted
    // above, so the number is the sole cause of the failure.
    auto r = parse(t, StdMsgBuilder(0x10).spawnbaseline_delta(0x8123, d, 0x08));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CL_EntityNum: 33059 is an invalid number");
}

// The three wire forms share one list and are appended in message order, so indices 0, 1 and 2
// below match the order of the builder calls.
TEST(StaticEntities, FormsAndLimit) {
    ClientState s = connected_state(15, 0x08);
    StdMsgBuilder b;
    b.spawnstatic(2, 1, 7, 3, {8, 8, 8}, {0, 90, 0});
    b.spawnstatic2(300, 4, 0, 1, {1, 1, 1}, {0, 0, 0}, std::nullopt, 32);
    DeltaMsg d;
    d.model = 2;
    d.effects = 0x1234;
    b.spawnstatic_delta(d, 0x08);
    ASSERT_TRUE(parse(s, b));
    ASSERT_EQ(s.static_entities.size(), 3u);
    const ClientEntity& e = s.static_entities[0];
    EXPECT_EQ(e.model, 2u);
    EXPECT_EQ(e.frame, 1);
    // The message carries colormap 7, but a static entity ends up with 0. The byte must still be
    // read, or the skin and the fields after it would shift.
    EXPECT_EQ(e.colormap, 0);
    EXPECT_EQ(e.skin, 3);
    EXPECT_EQ(e.origin, (Vec3{8, 8, 8}));
    EXPECT_EQ(e.msg_angles[0], (Vec3{0, 90, 0}));
    // Compared whole and not through a mask, so a static entity must have no other flag set.
    EXPECT_EQ(e.flags, kEntLerpReset);
    EXPECT_EQ(s.static_entities[1].model, 300u);
    EXPECT_EQ(s.static_entities[1].scale, 32);
    EXPECT_EQ(s.static_entities[2].effects, 0x1234);

    // The list is filled to its limit, and then just the message number 20 is sent, without a
    // body. The limit error is expected, not a truncation, so the count must be checked before the
    // fields are read.
    s.static_entities.resize(4096);
    auto r = parse(s, StdMsgBuilder().u8(20));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Too many static entities");
}

TEST(WriteEntityUpdate, StartsWithMarkerBitsAndLongNumber) {
    znet::MsgWriter w(64);
    ASSERT_TRUE(cl_write_entity_update(w, 300, 2, 0, 0, 0, 0, {1, 2, 3}, {4, 5, 6}));
    ASSERT_GE(w.data.size(), 4u);
    // The first two bytes are the field bits, with the 0x80 marker in the first. Entity 300 is
    // 0x012C and needs two bytes, low byte first: 2C 01. Bit 0x40 in the second byte announces the
    // long number, and for entity 12 below that byte is 0x3F.
    EXPECT_EQ(std::vector<uint8_t>(w.data.begin(), w.data.begin() + 4),
              (std::vector<uint8_t>{0xDF, 0x7F, 0x2C, 0x01}));
    // Four bytes of bits and number, five single bytes for model, frame, colormap, skin and
    // effects, then six floats for origin and angles: 33 bytes.
    EXPECT_EQ(w.data.size(), 4u + 5u + 24u);

    // Parsed back by the reader with float coordinates and angles, it gives the same entity.
    ClientState s = connected_state(999, 0, 0x14);
    s.mtime = {0.5, 0.4};
    znet::MsgWriter small(64);
    ASSERT_TRUE(cl_write_entity_update(small, 12, 2, 1, 3, 4, 5, {1.5f, -2, 3}, {10, 20, 30}));
    EXPECT_EQ(small.data[1], 0x3F);
    ASSERT_TRUE(CL_ParseServerMessage(s, small.data));
    const ClientEntity& e = s.entities[12];
    EXPECT_EQ(e.model, 2u);
    EXPECT_EQ(e.frame, 1);
    EXPECT_EQ(e.colormap, 3);
    EXPECT_EQ(e.skin, 4);
    EXPECT_EQ(e.effects, 5);
    EXPECT_EQ(e.msg_origins[0], (Vec3{1.5f, -2, 3}));
    EXPECT_EQ(e.msg_angles[0], (Vec3{10, 20, 30}));

    // A writer too small for the update reports it.
    znet::MsgWriter tiny(20);
    // Entity 12 needs 32 bytes, one fewer than entity 300 because its number is short, and the
    // writer holds 20. The caller learns of it both from the result and from the writer's flag.
    EXPECT_FALSE(cl_write_entity_update(tiny, 12, 2, 1, 3, 4, 5, {}, {}));
    EXPECT_TRUE(tiny.overflowed);
}

// Builds a delta with a model and a position on the x axis. The z coordinate is not set, so it is
// left out of the update and the entity keeps the z it had.
DeltaMsg moved(float x, uint32_t model = 2) {
    DeltaMsg d;
    d.model = model;
    d.origin_xy = std::array<float, 2>{x, 0};
    return d;
}

TEST(EntityFrame, DeltasAcksAndRemoval) {
    ClientState s = connected_state(999, 0x28, 0x10);
    s.incoming_sequence = 77;
    // A frame carries just the low 16 bits of the acknowledged move. The client restores the upper
    // bits from its own counter, so 0x2340 becomes 0x12340.
    s.move_sequence = 0x12345;
    s.signon = 3;
    // Entity 1 is the view entity, so the prediction fields of its delta also feed the player's
    // own velocity and ground state.
    s.view_entity = 1;
    s.stat_floats[26] = 2;
    EntityFrameMsg f;
    f.ack = 0x2340;
    f.time = 1.5f;
    DeltaMsg view = moved(10, 3);
    view.pred = DeltaMsg::Pred{uint8_t{3}, std::array<int16_t, 2>{80, -16}, int16_t{8}};
    view.eflags = 0x80;
    // 20000 lies far beyond the others, so the list must grow to 20001 entries while the numbers
    // in between stay unused.
    f.entries = {{1, false, view}, {2, false, moved(20)}, {20000, false, moved(30)}};
    ASSERT_TRUE(parse(s, StdMsgBuilder(0x10).entity_frame(f, 0x28)));
    // The sequence of the packet that brought the frame is queued, to be sent back with a later
    // move.
    EXPECT_EQ(s.frame_acks, (std::vector<uint32_t>{77}));
    EXPECT_EQ(s.ack_move_sequence, 0x12340u);
    EXPECT_EQ(s.mtime[0], 1.5);
    EXPECT_EQ(s.signon, 4);
    ASSERT_EQ(s.entities.size(), 20001u);
    for (size_t n : {1u, 2u, 20000u}) {
        EXPECT_TRUE(s.entities[n].active) << n;
        EXPECT_EQ(s.entities[n].msg_time, 1.5) << n;
        EXPECT_TRUE(s.entities[n].snapped) << n; // new entities are linked where they are
    }
    EXPECT_EQ(s.entities[1].model, 3u);
    EXPECT_EQ(s.entities[2].msg_origins[0], (Vec3{20, 0, 0}));
    // Velocities travel as integers in eighths of a unit: 80, -16 and 8 become 10, -2 and 1.
    EXPECT_EQ(s.mvelocity[0], (Vec3{10, -2, 1}));
    EXPECT_TRUE(s.on_ground);
    // The frame holds no punch value. The 2 comes from the float stat set before parsing.
    EXPECT_EQ(s.punch[0], (Vec3{2, 0, 0}));

    // The next frame moves entity 2 only; the others keep their states and are carried to the new time.
    f.ack = 0x2345;
    f.time = 1.6f;
    DeltaMsg d2;
    d2.origin_xy = std::array<float, 2>{25, 0};
    f.entries = {{2, false, d2}};
    // No network layer runs here, so the packet sequence is advanced by hand. Nothing has sent the
    // first acknowledgement yet, so 77 must still be queued ahead of 78.
    s.incoming_sequence = 78;
    ASSERT_TRUE(parse(s, StdMsgBuilder(0x10).entity_frame(f, 0x28)));
    EXPECT_EQ(s.frame_acks, (std::vector<uint32_t>{77, 78}));
    EXPECT_EQ(s.ack_move_sequence, 0x12345u);
    EXPECT_EQ(s.entities[2].msg_origins[0], (Vec3{25, 0, 0}));
    EXPECT_EQ(s.entities[2].msg_origins[1], (Vec3{20, 0, 0}));
    // The second delta names no model, so the one from the previous frame stays.
    EXPECT_EQ(s.entities[2].model, 2u);
    // The time is sent as a float. 1.6f widened to double differs from 1.6, so the expected value
    // has to go through float as well, while the 1.5 used earlier is exact in both.
    EXPECT_EQ(s.entities[1].msg_time, static_cast<double>(1.6f));

    // Remove one, then every entity but the world.
    f.entries = {{2, true, {}}};
    ASSERT_TRUE(parse(s, StdMsgBuilder(0x10).entity_frame(f, 0x28)));
    EXPECT_FALSE(s.entities[2].active);
    // The slot stays in the list, but its state is cleared back to model 0.
    EXPECT_EQ(s.entities[2].model, 0u);
    EXPECT_TRUE(s.entities[1].active);
    // Removing number 0 does not remove the world. It is the form that drops the other entities at
    // once.
    f.entries = {{0, true, {}}};
    ASSERT_TRUE(parse(s, StdMsgBuilder(0x10).entity_frame(f, 0x28)));
    for (size_t n : {1u, 20000u}) EXPECT_FALSE(s.entities[n].active);
    EXPECT_EQ(s.entities[0].model, 1u);
}

TEST(EntityFrame, AckWideningNeverUnderflows) {
    ClientState s = connected_state(999, 0x28, 0x10);
    s.move_sequence = 5;
    EntityFrameMsg f;
    // With 5 as the counter, 0xFFF0 lies ahead of what was sent, so the client would step back by
    // 0x10000. That falls below zero, and the result is held at 0 instead of wrapping to a huge
    // unsigned number.
    f.ack = 0xFFF0; // from before the first command: would be negative
    ASSERT_TRUE(parse(s, StdMsgBuilder(0x10).entity_frame(f, 0x28)));
    EXPECT_EQ(s.ack_move_sequence, 0u);
    // Joined with the upper bits of 0x10005, the value would be 0x1FFF0, which has not been sent
    // yet. One step back by 0x10000 gives 0xFFF0, which is 21 moves behind the counter.
    s.move_sequence = 0x10005;
    f.ack = 0xFFF0;
    ASSERT_TRUE(parse(s, StdMsgBuilder(0x10).entity_frame(f, 0x28)));
    EXPECT_EQ(s.ack_move_sequence, 0xFFF0u);
}

// Ten frames arrive and no move is built to carry their acknowledgements away. The queue stops at
// eight, so a client that sends nothing cannot grow it without bound.
TEST(EntityFrame, AtMostEightAcksWait) {
    ClientState s = connected_state(999, 0x08, 0x10);
    EntityFrameMsg f;
    for (int i = 0; i < 10; ++i) {
        s.incoming_sequence = i;
        ASSERT_TRUE(parse(s, StdMsgBuilder(0x10).entity_frame(f, 0x08)));
    }
    EXPECT_EQ(s.frame_acks.size(), 8u);
}

TEST(EntityFrame, Errors) {
    struct Case {
        std::function<void(StdMsgBuilder&)> build;
        const char* error;
    };
    // Both deltas ask for something the client does not support. A delta has no length of its own,
    // so unknown fields cannot be skipped and the whole parse has to fail.
    DeltaMsg bad;
    bad.bones = 0x01;
    DeltaMsg bit30;
    bit30.extra_bits = 0x40000000;
    // The first case leaves out the end of the entity list. The last is written by hand: message
    // 86, time 1, entity 5, and a field bit whose data is missing. Both must be reported as
    // truncated.
    const Case cases[] = {
        {[](StdMsgBuilder& b) { b.entity_frame({.time = 1, .terminate = false}, 0x08); },
         "svcpxf_updateentities: truncated"},
        {[&](StdMsgBuilder& b) {
             b.entity_frame({.time = 1, .entries = {{5, false, bad}}}, 0x08);
         },
         "unsupported entity delta info"},
        {[&](StdMsgBuilder& b) {
             b.entity_frame({.time = 1, .entries = {{5, false, bit30}}}, 0x08);
         },
         "unsupported entity delta info"},
        {[&](StdMsgBuilder& b) {
             b.entity_frame({.time = 1, .entries = {{40000, false, {}}}}, 0x08);
         },
         "CL_EntityNum: 40000 is an invalid number"},
        {[&](StdMsgBuilder& b) { b.u8(86).f32(1).u16(5).u8(0x02); }, "svcpxf_updateentities: truncated"},
    };
    for (const Case& c : cases) {
        // A new state for each case, so a failed parse cannot influence the next one.
        ClientState s = connected_state(999, 0x08, 0x10);
        StdMsgBuilder b(0x10);
        c.build(b);
        auto r = parse(s, b);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
}

} // namespace
