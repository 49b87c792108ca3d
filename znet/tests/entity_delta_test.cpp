#include "znet/entity_delta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace znet;
using Bytes = std::vector<uint8_t>;

Bytes write_delta(uint32_t bits, const EntityState& s, ProtocolFlags pf = 0, Pxf2Flags px = 0) {
    MsgWriter w(kMaxMessage);
    sv_write_entity_delta(bits, s, w, pf, px);
    return w.data;
}

float q_coord(float x, ProtocolFlags pf) {
    MsgWriter w(8);
    msg_write_coord(w, x, pf);
    MsgReader r(w.data);
    return msg_read_coord(r, pf);
}

float q_angle(float a, ProtocolFlags pf, bool sixteen) {
    MsgWriter w(8);
    if (sixteen)
        msg_write_angle16(w, a, pf);
    else
        msg_write_angle(w, a, pf);
    MsgReader r(w.data);
    return sixteen ? msg_read_angle16(r, pf) : msg_read_angle(r, pf);
}

EntityState random_state(std::mt19937& rng) {
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // Values repeat often so that deltas mix changed and unchanged fields.
    auto maybe = [&](uint32_t n) { return pick(3) == 0 ? 0u : pick(n); };
    std::uniform_real_distribution<float> pos(-4000.0f, 4000.0f), ang(-360.0f, 360.0f);
    EntityState s = entity_state_neutral();
    for (auto& o : s.origin) o = pick(4) == 0 ? 0.0f : pos(rng);
    for (auto& a : s.angles) a = pick(4) == 0 ? 0.0f : ang(rng);
    s.modelindex = maybe(pick(2) ? 256 : 65536);
    s.frame = maybe(pick(2) ? 256 : 65536);
    s.skin = maybe(pick(2) ? 256 : 65536);
    s.effects = pick(3) == 0 ? 0u : static_cast<uint32_t>(rng()) >> pick(32);
    s.trail_effect = static_cast<uint16_t>(maybe(2048));
    s.emit_effect = static_cast<uint16_t>(maybe(2048));
    for (auto& v : s.velocity) v = pick(2) ? int16_t{0} : static_cast<int16_t>(rng());
    s.colormap = static_cast<uint8_t>(maybe(256));
    s.eflags = static_cast<uint8_t>(maybe(256));
    s.alpha = static_cast<uint8_t>(maybe(256));
    s.scale = static_cast<uint8_t>(maybe(256));
    for (auto& c : s.colormod) c = static_cast<uint8_t>(maybe(256));
    s.movetype = static_cast<uint8_t>(maybe(12));
    return s;
}

TEST(EntityDelta, RandomPairsRoundTripUpToTheEncodingLosses) {
    struct Mode {
        ProtocolFlags pf;
        Pxf2Flags px;
    } modes[] = {
        {0, 0},
        {PROTOCOL_SHORT_ANGLES, 0},
        {PROTOCOL_24BIT_COORDS | PROTOCOL_SHORT_ANGLES, PXF2_PREDICTION_INFO},
        {PROTOCOL_INT32_COORDS, PXF2_REPLACEMENT_DELTAS},
        {PROTOCOL_FLOAT_COORDS | PROTOCOL_FLOAT_ANGLES, PXF2_PREDICTION_INFO},
        {PROTOCOL_FLOAT_COORDS | PROTOCOL_FLOAT_ANGLES, 0},
    };
    std::mt19937 rng(12345);
    for (const auto& m : modes) {
        for (int i = 0; i < 3000; ++i) {
            EntityState old_state = random_state(rng);
            EntityState new_state = random_state(rng);
            uint32_t bits = entity_delta_bits(old_state, new_state);
            Bytes wire = write_delta(bits, new_state, m.pf, m.px);
            MsgReader r(wire);
            EntityState got = old_state;
            auto res = msg_read_entity_delta(r, got, entity_state_neutral(), m.pf, m.px);
            ASSERT_TRUE(res.ok);
            ASSERT_FALSE(r.bad_read);
            ASSERT_EQ(r.read_pos, wire.size());

            EntityState want = new_state;
            bool sixteen = (bits & DELTA_PREDINFO) && !(m.px & PXF2_PREDICTION_INFO);
            for (int k = 0; k < 3; ++k) {
                bool sent = k < 2 ? (bits & DELTA_ORIGIN_XY) : (bits & DELTA_ORIGIN_Z);
                want.origin[k] = sent ? q_coord(new_state.origin[k], m.pf) : old_state.origin[k];
                bool asent = k == 1 ? (bits & DELTA_ANGLE_Y) : (bits & DELTA_ANGLES_XZ);
                want.angles[k] = asent ? q_angle(new_state.angles[k], m.pf, sixteen) : old_state.angles[k];
            }
            // A change to movetype 0 travels only when the entity is at rest: a moving entity's prediction
            // byte then carries just its velocity, and the receiver keeps the movetype it had.
            if (new_state.movetype == 0 && new_state.velocity != std::array<int16_t, 3>{0, 0, 0})
                want.movetype = old_state.movetype;
            ASSERT_EQ(got, want) << "mode " << m.pf << "/" << m.px << " case " << i;
        }
    }
}

TEST(EntityDelta, BitsOfChangedFields) {
    EntityState a = entity_state_neutral();
    EXPECT_EQ(entity_delta_bits(a, a), 0u);
    EntityState nan = a;
    nan.origin[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(entity_delta_bits(a, nan), DELTA_ORIGIN_XY);
    EXPECT_EQ(entity_delta_bits(nan, nan), DELTA_ORIGIN_XY); // NaN never equals itself

    EntityState moving = a;
    moving.velocity = {0, 0, 5};
    EXPECT_EQ(entity_delta_bits(a, moving), DELTA_PREDINFO | DELTA_ORIGIN_XY | DELTA_ORIGIN_Z);
    // Stopping with the same movetype: no prediction block, no forced origin.
    EXPECT_EQ(entity_delta_bits(moving, a), 0u);
}

TEST(EntityDelta, WrittenBytes) {
    EntityState rest = entity_state_neutral();
    EntityState s = rest;
    struct Case {
        const char* what;
        uint32_t bits;
        EntityState state;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"movetype 0 prediction byte", DELTA_PREDINFO, rest, {0x40, 0x08, 0x00}});
    s = rest;
    s.frame = 256;
    s.modelindex = 5;
    cases.push_back(
        {"frame 256 widens model", DELTA_FRAME | DELTA_MODEL, s, {0x81, 0x06, 0x00, 0x01, 0x05, 0x00}});
    s = rest;
    s.effects = 0x1234;
    cases.push_back({"16-bit effects", DELTA_EFFECTS, s, {0x80, 0x80, 0x80, 0x20, 0x34, 0x12}});
    s.effects = 0x12345;
    cases.push_back({"32-bit effects", DELTA_EFFECTS, s, {0xA0, 0x80, 0x80, 0x20, 0x45, 0x23, 0x01, 0x00}});
    s.effects = 0x12;
    cases.push_back({"8-bit effects", DELTA_EFFECTS, s, {0x20, 0x12}});
    s = rest;
    s.alpha = 0;
    cases.push_back({"alpha 0", DELTA_ALPHA, s, {0x80, 0x80, 0x01, 0xFF}});
    s = rest;
    s.trail_effect = 7;
    s.emit_effect = 9;
    cases.push_back({"trail and emitter", DELTA_TRAIL, s, {0x80, 0x80, 0x40, 0x07, 0x80, 0x09, 0x00}});
    s.emit_effect = 0;
    cases.push_back({"trail alone", DELTA_TRAIL, s, {0x80, 0x80, 0x40, 0x07, 0x00}});
    s = rest;
    s.velocity = {-1, 2, 3};
    s.movetype = 4;
    cases.push_back(
        {"prediction block", DELTA_PREDINFO, s, {0x40, 0x38, 0x04, 0xFF, 0xFF, 0x02, 0x00, 0x03, 0x00}});
    s = rest;
    s.angles = {90.0f, 45.0f, 0.0f};
    cases.push_back({"angles with prediction are 16-bit",
                     DELTA_ANGLES_XZ | DELTA_ANGLE_Y | DELTA_PREDINFO,
                     s,
                     {0x58, 0x00, 0x40, 0x00, 0x00, 0x00, 0x20, 0x08, 0x00}});
    cases.push_back({"angles without prediction are bytes",
                     DELTA_ANGLES_XZ | DELTA_ANGLE_Y,
                     s,
                     {0x18, 0x40, 0x00, 0x20}});
    cases.push_back({"reset has no payload", DELTA_RESET, rest, {0x80, 0x01}});
    for (const auto& c : cases) EXPECT_EQ(write_delta(c.bits, c.state), c.bytes) << c.what;

    // With the prediction-info extension the angles keep their normal encoding.
    EXPECT_EQ(write_delta(DELTA_ANGLE_Y | DELTA_PREDINFO, s, 0, PXF2_PREDICTION_INFO),
              (Bytes{0x50, 0x20, 0x08, 0x00}));
}

struct ReadResult {
    EntityDeltaRead res;
    EntityState state;
    size_t pos;
    bool bad;
};

ReadResult read_delta(const Bytes& b, EntityState start = entity_state_neutral(), Pxf2Flags px = 0,
                      const EntityState& base = entity_state_neutral()) {
    MsgReader r(b);
    auto res = msg_read_entity_delta(r, start, base, 0, px);
    return {res, start, r.read_pos, r.bad_read};
}

TEST(EntityDelta, ReaderCases) {
    // alpha: wire 255 is 0 (opaque default), wire 0 is 1.
    EXPECT_EQ(read_delta({0x80, 0x80, 0x01, 0xFF}).state.alpha, 0);
    EXPECT_EQ(read_delta({0x80, 0x80, 0x01, 0x00}).state.alpha, 1);
    // A trail of 3000 is out of range and becomes none; 3000 | 0x8000 brings an emitter.
    auto t = read_delta({0x80, 0x80, 0x40, 0xB8, 0x8B, 0x05, 0x00});
    EXPECT_EQ(t.state.trail_effect, 0);
    EXPECT_EQ(t.state.emit_effect, 5);
    // Bit 30 set: the fields are read and the delta is refused.
    auto b30 = read_delta({0x81, 0x80, 0x80, 0x40, 0x07});
    EXPECT_FALSE(b30.res.ok);
    EXPECT_EQ(b30.res.bits, 0x40808081u);
    EXPECT_EQ(b30.state.frame, 7u);
    EXPECT_EQ(b30.pos, 5u);
    // Bone byte 0x01: refused at once, the colormod after it is not read.
    // (bits: DELTA_BONES and DELTA_COLORMOD)
    auto bones = read_delta({0x80, 0x80, 0x84, 0x01, 0x01, 0x10, 0x20, 0x30});
    EXPECT_FALSE(bones.res.ok);
    EXPECT_EQ(bones.pos, 5u);
    EXPECT_EQ(bones.state.colormod, (std::array<uint8_t, 3>{32, 32, 32}));
    // Bones with a count and the 0x40 part are skipped: 0x80|0x40, n=1 -> 14 bytes, then 3 bytes.
    Bytes skip{0x80, 0x80, 0x84, 0x01, 0xC0, 0x01};
    skip.insert(skip.end(), 14 + 3, 0x11);
    skip.insert(skip.end(), {1, 2, 3});
    auto sk = read_delta(skip);
    EXPECT_TRUE(sk.res.ok);
    EXPECT_EQ(sk.state.colormod, (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_FALSE(sk.bad);
    // Solid 0x8000 skips 24 bytes before eflags.
    Bytes solid{0x80, 0x60, 0x00, 0x80};
    solid.insert(solid.end(), 24, 0);
    solid.push_back(0x5A);
    auto so = read_delta(solid);
    EXPECT_EQ(so.state.eflags, 0x5A);
    EXPECT_EQ(so.pos, solid.size());
    // Reset starts from the baseline; velocity is never inherited.
    EntityState base = entity_state_neutral();
    base.modelindex = 77;
    EntityState cur = base;
    cur.modelindex = 3;
    cur.velocity = {5, 5, 5};
    auto rs = read_delta({0x80, 0x01}, cur, 0, base);
    EXPECT_EQ(rs.state.modelindex, 77u);
    EXPECT_EQ(rs.state.velocity, (std::array<int16_t, 3>{0, 0, 0}));
    // Tag: with replacement deltas a value with bit 15 carries one more byte.
    EXPECT_EQ(read_delta({0x80, 0x80, 0x10, 0x00, 0x80, 0x01, 0x02}, entity_state_neutral(),
                         PXF2_REPLACEMENT_DELTAS)
                  .pos,
              7u);
    EXPECT_EQ(read_delta({0x80, 0x80, 0x10, 0x00, 0x80, 0x01}).pos, 6u);
    // Prediction extras: forward/side/up, msec and the extra byte pair are skipped.
    auto pe = read_delta({0x40, 0xC9, 0x01, 0x00, 0x03, 0x09, 0x81, 0x00});
    EXPECT_EQ(pe.state.movetype, 3);
    EXPECT_EQ(pe.pos, 8u);
    EXPECT_FALSE(pe.bad);
}

// Fields this reader drops still have to be stepped over by their exact size, or everything after them
// is misread: each case carries a colormod (read before glow, fatness, second model and gravity, after the
// others) that must come out intact, and the read must end exactly at the end.
TEST(EntityDelta, DroppedFieldsSkipTheirExactSize) {
    struct Case {
        const char* what;
        Bytes head; // bits bytes
        Bytes dropped;
        Pxf2Flags px = 0;
        bool after_colormod = false;
    } cases[] = {
        {"drawflags", {0x80, 0x80, 0x88, 0x01}, {0x03}, 0},
        {"drawflags with the extra byte", {0x80, 0x80, 0x88, 0x01}, {0x07, 0x00}, 0},
        {"tag", {0x80, 0x80, 0x90, 0x01}, {0x05, 0x00, 0x02}, 0},
        {"light", {0x80, 0x80, 0xA0, 0x01}, Bytes(10, 0x11), 0},
        {"glow", {0x80, 0x80, 0x80, 0x03}, Bytes(5, 0x22), 0, true},
        {"fatness", {0x80, 0x80, 0x80, 0x05}, {0x33}, 0, true},
        {"second model, narrow", {0x80, 0x80, 0x80, 0x09}, {0x44}, 0, true},
        {"second model, wide", {0x80, 0x82, 0x80, 0x09}, {0x44, 0x01}, 0, true},
        {"gravity", {0x80, 0x80, 0x80, 0x11}, {0x55, 0x66}, 0, true},
        {"solid, short form", {0x80, 0xA0, 0x80, 0x01}, {0x01, 0x00}, 0},
        // With the prediction-info extension the angles stay bytes and the prediction extras carry one
        // 16-bit value per angle sent.
        {"prediction extras per angle",
         {0xD8, 0x80, 0x80, 0x01},
         {0, 0, 0, 0x80, 1, 0, 2, 0, 3, 0},
         PXF2_PREDICTION_INFO},
    };
    for (const auto& c : cases) {
        Bytes b = c.head;
        if (c.after_colormod) b.insert(b.end(), {7, 8, 9});
        b.insert(b.end(), c.dropped.begin(), c.dropped.end());
        if (!c.after_colormod) b.insert(b.end(), {7, 8, 9});
        auto got = read_delta(b, entity_state_neutral(), c.px);
        EXPECT_TRUE(got.res.ok) << c.what;
        EXPECT_FALSE(got.bad) << c.what;
        EXPECT_EQ(got.pos, b.size()) << c.what;
        EXPECT_EQ(got.state.colormod, (std::array<uint8_t, 3>{7, 8, 9})) << c.what;
    }
}

TEST(EntityDelta, TruncatedDeltaReadsAllOnes) {
    auto e = read_delta({});
    EXPECT_TRUE(e.bad);
    EXPECT_EQ(e.res.bits, 0xFFFFFFFFu);
    EXPECT_FALSE(e.res.ok);
    auto f = read_delta({0x01});
    EXPECT_EQ(f.state.frame, 0xFFu);
    EXPECT_TRUE(f.bad);
}

TEST(EntityNumber, TwoEncodingsTestedApart) {
    struct W {
        uint32_t number;
        bool flag;
        Bytes bytes;
    } writes[] = {
        {5, false, {0x05, 0x00}},           {5, true, {0x05, 0x80}},
        {0x3FFF, false, {0xFF, 0x3F}},      {0x4000, false, {0x00, 0x40, 0x01}},
        {0x5000, true, {0x00, 0xD0, 0x01}}, {0x3FFFFF, false, {0xFF, 0x7F, 0xFF}},
    };
    for (const auto& w : writes) {
        MsgWriter m(8);
        msg_write_entity_number(m, w.number, w.flag);
        EXPECT_EQ(m.data, w.bytes) << w.number;
    }
    struct R {
        Bytes bytes;
        Pxf2Flags px;
        uint32_t number;
    } reads[] = {
        {{0x34, 0x92, 0x56}, PXF2_REPLACEMENT_DELTAS, 0x123456},
        {{0x34, 0x92, 0x56}, 0, 0x9234},
        {{0x34, 0x12}, PXF2_REPLACEMENT_DELTAS, 0x1234},
        {{0x34, 0x92}, PXF2_REPLACEMENT_DELTAS, 0x1234FF}, // missing byte reads as 0xFF
        {{}, 0, 0xFFFF},
        // The frame record's long form is no baseline form: 0x5000 does not come back.
        {{0x00, 0xD0, 0x01}, PXF2_REPLACEMENT_DELTAS, 0x500001},
    };
    for (const auto& r : reads) {
        MsgReader m(r.bytes);
        EXPECT_EQ(msg_read_index(m, r.px), r.number);
    }
}

} // namespace
