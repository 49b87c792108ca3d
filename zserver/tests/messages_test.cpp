/*
 * Pins the wire form of what the server sends: sounds, classic and delta entity updates,
 * precaches, signon data and the server info block. Expected bytes are built by hand and compared
 * with the writer's output, and several tests also decode that output, so layout and meaning are
 * checked separately. The decoder must be given the protocol, flags and extensions the bytes were
 * written for, and its refusals of bad input are tested too. The delta tests keep one ClientDelta
 * across frames, so the order of their grow and write calls matters.
 */
#include "zserver/commands.h"
#include "zserver/delta.h"
#include "zserver/messages.h"

#include "tests/support/byte_writer.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/server_fixture.h"
#include "zvm/edict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

using namespace zserver;
using zsupport::ByteWriter;
using zsupport::decode_server_messages;
using zsupport::ServerFixture;

namespace {

// Appends coordinates as 32-bit integers in sixteenths, so 34 becomes 544. The writer is taken by
// value, which leaves the caller's prefix unchanged.
std::vector<uint8_t> coord32(ByteWriter w, std::initializer_list<float> v) {
    for (float x : v) w.i32(static_cast<int32_t>(std::lround(x * 16)));
    return w.take();
}

} // namespace

TEST(ServerMessages, PrecacheAndShort) {
    znet::MsgWriter w(64);
    sv_write_precache_msg(w, 5, "te_blood");
    sv_msg_write_short(w, -2);
    ByteWriter want;
    // The precache index travels with 0x4000 set, so 5 becomes 0x4005, and -2 is sent as its two's
    // complement 0xfffe.
    want.u8(54).u16(0x4005).cstr("te_blood").u16(0xfffe);
    EXPECT_EQ(w.data, want.data());

    // The first short leaves one byte of three. The second needs two, so the buffer is emptied,
    // marked overflowed and then given the second value alone. In the one-byte buffer below not
    // even a lone short fits, so it stays empty.
    znet::MsgWriter small(3);
    sv_msg_write_short(small, 1);
    sv_msg_write_short(small, 2); // does not fit: restarts at 0
    EXPECT_TRUE(small.overflowed);
    EXPECT_EQ(small.data, (std::vector<uint8_t>{2, 0}));
    znet::MsgWriter tiny(1);
    sv_msg_write_short(tiny, 7);
    EXPECT_TRUE(tiny.overflowed);
    EXPECT_TRUE(tiny.data.empty());
}

TEST(ServerMessages, StartSoundLayouts) {
    zsupport::ServerOptions opt;
    opt.max_edicts = 10000;
    ServerFixture f(opt);
    // Index 0 is a blank placeholder, so "a.wav" has index 1 and "s300.wav" index 300, which is
    // too big for one byte.
    f.sv.level.sound_precache_names = {"", "a.wav"};
    for (int i = 2; i <= 300; ++i)
        f.sv.level.sound_precache_names.push_back("s" + std::to_string(i) + ".wav");
    ASSERT_TRUE(zvm::ed_alloc_at(f.vm(), 9000));
    // The sound comes from the middle of the box, not from the origin: z is 30 + (-24 + 32) / 2 =
    // 34, while x and y are symmetric and stay at 10 and 20.
    f.set_vec(1, "origin", {10, 20, 30});
    f.set_vec(1, "mins", {-16, -16, -24});
    f.set_vec(1, "maxs", {16, 16, 32});

    SV_StartSound(f.sv, 1, 3, "a.wav", 255, 1.0f);
    ByteWriter plain;
    // Volume 255 and attenuation 1 are the defaults and are left out, so the flags are 0. Entity
    // and channel share one short: 1 * 8 + 3 = 11.
    plain.u8(6).u8(0).u16(1 * 8 + 3).u8(1);
    EXPECT_EQ(f.sv.level.datagram.data, coord32(plain, {10, 20, 34}));
    f.sv.level.datagram.clear();

    SV_StartSound(f.sv, 9000, 2, "s300.wav", 100, 0.5f);
    ByteWriter big;
    // Each flag stands for one departure from the short layout: volume, attenuation (0.5 * 64 =
    // 32), wide entity and wide sound index. Entity 9000 cannot share a short with its channel,
    // since 9000 * 8 = 72000 exceeds 65535.
    big.u8(6).u8(0x01 | 0x02 | 0x08 | 0x10).u8(100).u8(32).u16(9000).u8(2).u16(300);
    EXPECT_EQ(f.sv.level.datagram.data, coord32(big, {0, 0, 0}));
    auto d = decode_server_messages(f.sv.level.datagram.data);
    ASSERT_FALSE(d.error) << *d.error;
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].num("entity"), 9000);
    EXPECT_EQ(d.messages[0].num("channel"), 2);
    EXPECT_EQ(d.messages[0].num("sound"), 300);
    f.sv.level.datagram.clear();

    // Protocol 15 has no wide layouts, so a large entity or sound number drops the sound without a
    // console line. Sending it cut short would name another entity or sound.
    f.sv.level.protocol = 15;
    f.sv.level.protocol_flags = 0;
    SV_StartSound(f.sv, 9000, 2, "a.wav", 255, 1);
    SV_StartSound(f.sv, 1, 2, "s300.wav", 255, 1);
    SV_StartSound(f.sv, 20000, 2, "a.wav", 255, 1); // no such edict
    EXPECT_TRUE(f.sv.level.datagram.data.empty());
    EXPECT_TRUE(f.sv.console_lines.empty());

    // Bad arguments, unlike numbers the protocol cannot carry, are reported. NaN needs its own
    // case because it compares false with both ends of a range.
    SV_StartSound(f.sv, 1, 2, "a.wav", 255, 4.5f);
    SV_StartSound(f.sv, 1, 2, "a.wav", 255, NAN);
    SV_StartSound(f.sv, 1, 2, "nothere.wav", 255, 1);
    EXPECT_TRUE(f.sv.level.datagram.data.empty());
    EXPECT_EQ(f.sv.console_lines,
              (std::vector<std::string>{"SV_StartSound: bad volume/attenuation/channel 255 4.5 2\n",
                                        "SV_StartSound: bad volume/attenuation/channel 255 nan 2\n",
                                        "SV_StartSound: nothere.wav not precached\n"}));
}

TEST(ServerMessages, StartSoundAttenuationByteNeverWrapsToEverywhere) {
    // The byte is attenuation times 64. 3.99 gives 255.36, cut to 255, but 4 gives 256, which
    // would wrap to 0, the value for a sound heard everywhere; it must be held at 255.
    struct Case {
        float attenuation;
        int byte; // -1: no attenuation byte (exactly 1)
    } cases[] = {{0, 0}, {0.5f, 32}, {1, -1}, {3.99f, 255}, {4, 255}};
    for (const Case& c : cases) {
        ServerFixture f;
        f.sv.level.sound_precache_names = {"", "a.wav"};
        SV_StartSound(f.sv, 1, 0, "a.wav", 255, c.attenuation);
        auto d = decode_server_messages(f.sv.level.datagram.data);
        ASSERT_FALSE(d.error) << *d.error;
        ASSERT_EQ(d.messages.size(), 1u) << c.attenuation;
        const auto& bytes = f.sv.level.datagram.data;
        EXPECT_EQ((bytes.at(1) & 0x02) != 0, c.byte >= 0) << c.attenuation;
        if (c.byte >= 0) {
            // With volume 255 left out, the attenuation byte directly follows the message number
            // and the flags.
            EXPECT_EQ(bytes.at(2), c.byte) << c.attenuation;
        }
    }
}

TEST(ServerMessages, StartSoundStopsWhenTheDatagramIsNearlyFull) {
    ServerFixture f;
    f.sv.level.sound_precache_names = {"", "a.wav"};
    // One byte decides: at 63980 the sound is dropped whole, at 63979 it is still added. The
    // datagram is padded by resizing, as its contents do not matter here.
    f.sv.level.datagram.data.resize(63980);
    SV_StartSound(f.sv, 1, 0, "a.wav", 255, 1);
    EXPECT_EQ(f.sv.level.datagram.data.size(), 63980u);
    f.sv.level.datagram.data.resize(63979);
    SV_StartSound(f.sv, 1, 0, "a.wav", 255, 1);
    EXPECT_GT(f.sv.level.datagram.data.size(), 63979u);
}

TEST(ServerMessages, ClassicUpdateBitBytes) {
    struct Case {
        uint32_t entity;
        std::vector<uint8_t> head; // bits bytes and entity number
    };
    // 0x80 marks an entity update and 0x02 is the x origin. Entity 256 no longer fits in a byte,
    // so 0x01 announces a second bits byte, whose 0x40 makes the number a little-endian short.
    const Case cases[] = {
        {5, {0x82, 5}},
        {255, {0x82, 255}},
        {256, {0x83, 0x40, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        znet::MsgWriter w(64);
        ClassicUpdate u;
        u.bits = U_ORIGIN1;
        u.entity = c.entity;
        u.origin = {1.5f, 0, 0};
        sv_write_classic_update(w, u, 0);
        ByteWriter want;
        for (uint8_t b : c.head) want.u8(b);
        want.u16(12); // 1.5 x 8
        EXPECT_EQ(w.data, want.data()) << c.entity;
        auto d = decode_server_messages(w.data, {15, 0, 0, 0});
        ASSERT_FALSE(d.error);
        EXPECT_EQ(d.messages.at(0).num("entity"), c.entity);
        EXPECT_EQ(d.messages.at(0).real("origin_x"), 1.5);
    }
}

TEST(ServerMessages, ClassicUpdateFieldOrderMatchesTheDecoder) {
    znet::MsgWriter w(128);
    ClassicUpdate u;
    // Requests the field bits but leaves out the signal, long-entity and extension bits. The
    // writer has to add those itself, as entity 300 and the high model and frame bytes cannot be
    // sent without them.
    u.bits = 0x7fff7e & ~(U_SIGNAL | U_LONGENTITY | U_EXTEND1) & 0x1fffff;
    u.entity = 300;
    u.modelindex = 0x1234;
    u.frame = 0x0456;
    u.colormap = 3;
    u.skin = 4;
    u.effects = 8;
    u.origin = {1, 2, 3};
    u.angles = {30, 90, 270};
    u.alpha = 100;
    u.scale = 32;
    u.lerp_finish = 9;
    sv_write_classic_update(w, u, 0x82);
    auto d = decode_server_messages(w.data);
    ASSERT_FALSE(d.error) << *d.error;
    const auto& m = d.messages.at(0);
    EXPECT_EQ(m.num("entity"), 300);
    // Model 0x1234 travels as a low byte and a separate high byte, placed apart in the message;
    // the frame is split the same way.
    EXPECT_EQ(m.num("model"), 0x34);
    EXPECT_EQ(m.num("model_high"), 0x12);
    EXPECT_EQ(m.num("frame"), 0x56);
    EXPECT_EQ(m.num("frame_high"), 0x04);
    EXPECT_EQ(m.num("colormap"), 3);
    EXPECT_EQ(m.num("skin"), 4);
    EXPECT_EQ(m.num("effects"), 8);
    EXPECT_EQ(m.real("origin_z"), 3);
    EXPECT_NEAR(m.real("angle_y"), 90, 0.01);
    // Angles are signed 16-bit here: 270 degrees is 49152, which reads back as -16384, or -90
    // degrees.
    EXPECT_NEAR(m.real("angle_z"), -90, 0.01);
    EXPECT_EQ(m.num("alpha"), 100);
    EXPECT_EQ(m.num("scale"), 32);
    EXPECT_EQ(m.num("lerp_finish"), 9);
    EXPECT_EQ(d.messages.size(), 1u);
}

TEST(ServerMessages, DeltaFrameLongEntityNumbersAndRemoval) {
    ClientDelta d = sv_delta_new();
    std::vector<DeltaEntity> states = {{20000, znet::entity_state_neutral()}};
    states[0].state.modelindex = 2;
    std::vector<EdictLeafs> none;
    // The last argument is one past the highest entity number, hence 20001 for entity 20000.
    sv_delta_grow_entities(d, states, 20001);
    znet::MsgWriter w(64000);
    sv_delta_write_entities(d, w, 64000, 2.0f, 0x82, 0x08, 0, none);

    // Head: 86, float time; then the removal of entity 0 (a fresh state asks for a full resend).
    ByteWriter head;
    head.u8(86).f32(2.0f).u16(0x8000);
    ASSERT_GE(w.data.size(), head.size() + 3);
    EXPECT_TRUE(std::equal(head.data().begin(), head.data().end(), w.data.begin()));
    size_t at = head.size();
    // The first word holds the low 14 bits and an extra byte the rest: 20000 = 1 * 16384 + 3616.
    // 3616 is 0x0e20, and 0x4000 announces the extra byte, so the three bytes are 0x20, 0x4e and
    // 1.
    EXPECT_EQ(w.data[at], (20000 & 0x3fff) & 0xff);
    EXPECT_EQ(w.data[at + 1], ((20000 & 0x3fff) | 0x4000) >> 8);
    EXPECT_EQ(w.data[at + 2], 1);
    auto decoded = decode_server_messages(w.data, {999, 0x82, 0x08, 0});
    ASSERT_FALSE(decoded.error) << *decoded.error;
    const auto& recs = decoded.messages.at(0).records;
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].num("entity"), 20000);
    EXPECT_EQ(recs[1].num("bits") & 0x100, 0x100);
    EXPECT_EQ(recs[1].num("model"), 2);

    // An entity missing from the new list is sent as a removal: the same number with 0x8000 added
    // and no fields. The zero word then ends the list.
    std::vector<DeltaEntity> empty;
    sv_delta_grow_entities(d, empty, 20001);
    w.clear();
    sv_delta_write_entities(d, w, 64000, 2.5f, 0x82, 0x08, 0, none);
    ByteWriter want;
    want.u8(86).f32(2.5f).u16((20000 & 0x3fff) | 0x4000 | 0x8000).u8(1).u16(0);
    EXPECT_EQ(w.data, want.data());
}

TEST(ServerMessages, DeltaEffectsAboveSixteenBitsAreALong) {
    ClientDelta d = sv_delta_new();
    std::vector<EdictLeafs> none;
    std::vector<DeltaEntity> first = {{7, znet::entity_state_neutral()}};
    sv_delta_grow_entities(d, first, 8);
    znet::MsgWriter w(64000);
    sv_delta_write_entities(d, w, 64000, 1, 0x82, 0x08, 0, none); // whole against the baseline
    std::vector<DeltaEntity> second = {{7, znet::entity_state_neutral()}};
    sv_delta_grow_entities(d, second, 8);
    w.clear();
    sv_delta_write_entities(d, w, 64000, 1, 0x82, 0x08, 0, none); // the whole resend once more
    std::vector<DeltaEntity> third = {{7, znet::entity_state_neutral()}};
    third[0].state.effects = 70000;
    sv_delta_grow_entities(d, third, 8);
    w.clear();
    sv_delta_write_entities(d, w, 64000, 1, 0x82, 0x08, 0, none);
    // The first change after the entity became known is still sent whole against its baseline (0x100).
    ByteWriter whole;
    // In the first three bits bytes 0x80 says that another follows. Effects of 70000 do not fit in
    // 16 bits, so 0x20 is set in both the first and the fourth byte and the value takes four
    // bytes.
    whole.u8(86).f32(1).u16(7).u8(0x20 | 0x80).u8(0x81).u8(0x80).u8(0x20).u32(70000).u16(0);
    EXPECT_EQ(w.data, whole.data());
    std::vector<DeltaEntity> fourth = {{7, znet::entity_state_neutral()}};
    fourth[0].state.effects = 70001;
    sv_delta_grow_entities(d, fourth, 8);
    w.clear();
    sv_delta_write_entities(d, w, 64000, 1, 0x82, 0x08, 0, none);
    ByteWriter want;
    // Now only the change from the last state is sent: the second bits byte has lost its 0x01, the
    // reset to the baseline, and is there just to reach the fourth.
    want.u8(86).f32(1).u16(7).u8(0x20 | 0x80).u8(0x80).u8(0x80).u8(0x20).u32(70001).u16(0);
    EXPECT_EQ(w.data, want.data());
    auto decoded = decode_server_messages(w.data, {999, 0x82, 0x08, 0});
    ASSERT_FALSE(decoded.error);
    EXPECT_EQ(decoded.messages[0].records.at(0).num("effects"), 70001);
}

TEST(ServerMessages, SignonBuffersAreRefusedOnceAllAreFull) {
    ServerFixture f;
    auto& signon = f.sv.level.signon;
    for (size_t i = 0; i < kMaxSignonBuffers; ++i) {
        // Asking for a full buffer's worth of room forces a new buffer in each round, because the
        // one before has been filled to the end.
        znet::MsgWriter* w = signon_buffer_with_room(f.sv, kSignonBufferSize);
        ASSERT_NE(w, nullptr);
        w->data.resize(kSignonBufferSize);
    }
    EXPECT_EQ(signon.size(), kMaxSignonBuffers);
    // Both requests are refused, but the console is told only once, so a long run of refusals does
    // not flood it.
    EXPECT_EQ(signon_buffer_with_room(f.sv, 10), nullptr);
    EXPECT_EQ(signon_buffer_with_room(f.sv, 10), nullptr);
    EXPECT_EQ(f.sv.console_lines.size(), 1u);
    EXPECT_EQ(signon.size(), kMaxSignonBuffers);
    EXPECT_FALSE(signon.back().overflowed);
}

TEST(ServerDecoder, RejectsUnknownAndUnnegotiatedMessages) {
    auto d = decode_server_messages(std::vector<uint8_t>{1, 35});
    ASSERT_TRUE(d.error);
    EXPECT_EQ(*d.error, "Illegible server message 35 (previous was 1)");
    // The same three bytes fail or pass depending on whether extension 0x08 was agreed.
    EXPECT_TRUE(decode_server_messages(std::vector<uint8_t>{51, 1, 2}).error);
    EXPECT_FALSE(decode_server_messages(std::vector<uint8_t>{51, 1, 2}, {999, 0x82, 0x08, 0}).error);
    EXPECT_TRUE(decode_server_messages(std::vector<uint8_t>{3, 1, 2}).error); // truncated long
    EXPECT_TRUE(decode_server_messages(std::vector<uint8_t>{23, 99}).error);  // unknown temporary entity
    // The limits are exclusive despite the wording of the errors: style 64 and, further down,
    // scoreboard slot 16 are already refused.
    EXPECT_EQ(*decode_server_messages(std::vector<uint8_t>{12, 64, 0}).error,
              "svc_lightstyle > MAX_LIGHTSTYLES");
    // Signon stages must rise, so a repeated stage is an error.
    EXPECT_EQ(*decode_server_messages(std::vector<uint8_t>{25, 1, 25, 1}).error,
              "Received signon 1 when at 1");
    EXPECT_EQ(*decode_server_messages(std::vector<uint8_t>{17, 16, 0}).error,
              "CL_ParseServerMessage: svc_update* > MAX_SCOREBOARD");
}

TEST(ServerInfo, WithoutExtensionsUnderProtocol999) {
    ServerFixture f;
    f.sv.level.sound_precache_names = {"", "a.wav"};
    f.sv.level.particle_effect_names = {"", "te_blood"};
    znet::MsgWriter w(64000);
    sv_write_serverinfo(f.sv, 0, 0, w);
    ByteWriter want;
    want.u8(8).cstr(fmt::format("\x02\nVERAROZOR 0.85 SERVER ({} CRC)\n", f.vm().progs.file_crc));
    // Model and sound lists start at index 1, since the blank entry 0 would read as the end of the
    // list; the empty string after each list is that end.
    want.u8(11).u32(999).u32(0x82).u8(1).u8(0).cstr("").cstr("maps/test.bsp").u8(0).cstr("a.wav").u8(0);
    want.u8(54).u16(0x4001).cstr("te_blood");
    want.u8(32).u8(0).u8(0).u8(5).u16(1).u8(25).u8(1);
    EXPECT_EQ(w.data, want.data());
    auto d = decode_server_messages(w.data);
    ASSERT_FALSE(d.error) << *d.error;
    EXPECT_EQ(d.messages.at(1).text("model1"), "maps/test.bsp");
}

TEST(ServerInfo, ExtensionsAndTheClassicModelLimit) {
    zsupport::ServerOptions o;
    o.protocol = 15;
    o.slots = 2;
    ServerFixture f(o);
    // With the map at index 1 this fills indices up to 299, past the 255 that a one-byte model
    // number can name, so the list sent must stop there.
    for (int i = 2; i < 300; ++i) f.precache_model("m" + std::to_string(i));
    f.sv.fs.game_dirs = {"kx1", "mymod"};
    // This extension mask is read from the client's slot, while the 0x28 one is passed as an
    // argument; both must appear in the message.
    f.sv.clients[1].pext_x = 0x40000000;
    zcore::cvar_set(f.sv.cvars, "deathmatch", "1");
    znet::MsgWriter w(64000);
    sv_write_serverinfo(f.sv, 1, 0x28, w);
    auto d = decode_server_messages(w.data, {15, 0, 0, 0});
    ASSERT_FALSE(d.error) << *d.error;
    const auto& info = d.messages.at(1);
    EXPECT_EQ(info.num("pxfx"), 0x40000000);
    EXPECT_EQ(info.num("pxf2"), 0x28);
    EXPECT_EQ(info.num("protocol"), 15);
    EXPECT_FALSE(info.has("protocol_flags"));
    EXPECT_EQ(info.text("gamedir"), "mymod");
    EXPECT_EQ(info.num("slots"), 2);
    EXPECT_EQ(info.num("gametype"), 1);
    EXPECT_TRUE(info.has("model255"));
    EXPECT_FALSE(info.has("model256"));
    EXPECT_EQ(d.messages.back().num("stage"), 1);
    // The message before the signon stage sets the view entity, which is the client's slot plus
    // one: slot 1 sees through entity 2.
    EXPECT_EQ(d.messages[d.messages.size() - 2].num("entity"), 2);
    for (const auto& m : d.messages) EXPECT_NE(m.id, svc_precache); // two slots: no particle names
}
