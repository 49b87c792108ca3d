/*
 * Drives script builtins by number through a ScriptRig and compares the bytes they leave in the
 * server's buffers with messages built by hand in a ByteWriter. A test loads the parameter slots,
 * makes the call, then reads the level datagram, the reliable datagram, the sign-on buffers or a
 * client's own message. Parameters stay set between calls, so many steps replace just one slot and
 * rely on the rest. A refused call may fail with an error text, print a console line or succeed
 * while writing nothing, and the tests tell these outcomes apart.
 */
#include "zserver/messages.h"
#include "zserver/script_host.h"
#include "zserver/server.h"

#include "tests/support/byte_writer.h"
#include "tests/support/zserver/script_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

using namespace zserver;
using zsupport::ByteWriter;
using zsupport::error_text;
using zsupport::ScriptRig;

namespace {

// Protocol 999 with the fixture's flags: 32-bit coordinates in 1/16 units, 16-bit angles.
ByteWriter& coord(ByteWriter& w, float v) {
    // Rounds to the nearest sixteenth: 2.5 becomes 40 and is sent as four bytes.
    return w.i32(static_cast<int32_t>(std::lround(v * 16)));
}
// A full turn is 65536 steps, so 90 degrees becomes 16384. From 180 degrees up the value no longer
// fits a positive int16_t and the cast makes it negative, though the two bytes sent are the same.
ByteWriter& angle16(ByteWriter& w, float a) {
    return w.i16(static_cast<int16_t>(std::lround(static_cast<double>(a) * 65536.0 / 360.0)));
}

zsupport::ServerOptions protocol(uint32_t p) {
    zsupport::ServerOptions o;
    o.protocol = p;
    return o;
}

} // namespace

// The volume is scaled by 255 and cut to an integer before the check, which is why the error for
// 1.01 reports 257 (from 257.55) and the one for 0.5 reports 127. The cases sit on both sides of
// the limits: volume 255, attenuation 4 and channel 7 pass, while 257, 4.01 and 8 fail.
TEST(EffectBuiltins, SoundChecksVolumeChannelAndAttenuation) {
    ScriptRig r;
    r.sv().level.sound_precache_names = {"", "a.wav"};
    // An empty error means that the call has to succeed and leave a sound message.
    struct Case {
        float volume, attenuation, channel;
        std::string_view error;
    } cases[] = {
        {1.0f, 1.0f, 0, ""},
        {1.01f, 1.0f, 0, "SV_StartSound: bad volume 257 / attenuation 1 / channel 0"},
        {1.0f, 1.0f, 8, "SV_StartSound: bad volume 255 / attenuation 1 / channel 8"},
        {1.0f, 4.0f, 7, ""},
        {1.0f, 4.01f, 0, "SV_StartSound: bad volume 255 / attenuation 4.01 / channel 0"},
        {0.5f, NAN, 0, "SV_StartSound: bad volume 127 / attenuation nan / channel 0"},
    };
    for (const Case& c : cases) {
        // Without the clear, byte 0 would still belong to the sound of an earlier case.
        r.sv().level.datagram.clear();
        r.args(5).i32(0, 1).f32(1, c.channel).str(2, "a.wav").f32(3, c.volume).f32(4, c.attenuation);
        auto res = r.call(8);
        if (c.error.empty()) {
            EXPECT_TRUE(res.ok()) << error_text(res);
            EXPECT_EQ(r.sv().level.datagram.data.at(0), svc_sound);
        } else {
            // A NaN attenuation fails the range test; how it prints is the formatter's business.
            size_t n = std::isnan(c.attenuation) ? 40 : std::string::npos;
            // Forty characters end inside the word "attenuation", so the volume is still compared
            // but the printed NaN is not. The other cases pass npos and compare the whole text.
            EXPECT_EQ(error_text(res).substr(0, n), std::string(c.error).substr(0, n));
        }
    }
}

// Style 64 is outside the table and is ignored without an error. A valid style is stored even
// while the level is inactive, but the clients get the message only once it is active, so the same
// call is made in both states.
TEST(EffectBuiltins, LightstyleStoresAndSendsWhenActive) {
    ScriptRig r;
    Client& c = r.f.connect(0);
    r.args(2).f32(0, 64).str(1, "az");
    ASSERT_TRUE(r.call(35).ok());
    EXPECT_TRUE(c.message.data.empty());
    // Replaces the style number alone; parameter 1 still holds "az" from the first call.
    r.f32(0, 3);
    r.sv().level.active = false;
    ASSERT_TRUE(r.call(35).ok());
    EXPECT_EQ(r.sv().level.light_styles[3], "az");
    EXPECT_TRUE(c.message.data.empty());
    r.sv().level.active = true;
    ASSERT_TRUE(r.call(35).ok());
    ByteWriter want;
    want.u8(svc_lightstyle).u8(3).cstr("az");
    EXPECT_EQ(c.message.data, want.data());
}

// Each direction component is multiplied by 16 and held to a signed byte: 9 gives 144 and is cut
// to 127, -9 gives -144 and is cut to -128, 0.5 gives 8. The count is not clamped but wraps, so
// 256 is sent as 0, ahead of the 73 from parameter 2.
TEST(EffectBuiltins, ParticleClampsDirectionAndWrapsCount) {
    ScriptRig r;
    r.args(4).vec(0, {1, 2, 3}).vec(1, {9, -9, 0.5f}).f32(2, 73).f32(3, 256);
    ASSERT_TRUE(r.call(48).ok());
    ByteWriter want;
    want.u8(svc_particle);
    coord(want, 1);
    coord(want, 2);
    coord(want, 3);
    want.i8(127).i8(-128).i8(8).u8(0).u8(73);
    EXPECT_EQ(r.sv().level.datagram.data, want.data());
    // The message takes 18 bytes: one for the type, twelve for the origin, three for the direction
    // and two for count and colour. On top of 63983 bytes it would reach 64001, so it is left out
    // whole and the call still succeeds.
    r.sv().level.datagram.data.resize(63983);
    ASSERT_TRUE(r.call(48).ok());
    EXPECT_EQ(r.sv().level.datagram.data.size(), 63983u);
}

// Whether or not a message can be sent, the entity is freed. The three blocks cover an entity too
// faint to send, the extended message, and a protocol without room for the frame number.
TEST(EffectBuiltins, MakestaticForms) {
    {
        ScriptRig r;
        uint32_t e = r.f.spawn();
        // An alpha this close to zero counts as invisible: the entity goes away and no sign-on
        // message is made for it.
        r.f.set(e, "alpha", 0.001f);
        r.args(1).i32(0, static_cast<int32_t>(e));
        ASSERT_TRUE(r.call(69).ok());
        EXPECT_FALSE(r.vm().edicts.in_use(e));
        EXPECT_TRUE(r.sv().level.signon.empty());
    }
    {
        ScriptRig r;
        uint32_t e = r.f.spawn();
        r.sv().level.model_precache.push_back("progs/x.mdl");
        r.f.set_string(e, "model", "progs/x.mdl");
        r.f.set(e, "frame", 300);
        r.f.set(e, "alpha", 0.5f);
        r.f.set(e, "skin", 2);
        r.f.set_vec(e, "origin", {8, 16, 24});
        r.f.set_vec(e, "angles", {0, 90, 0});
        r.args(1).i32(0, static_cast<int32_t>(e));
        ASSERT_TRUE(r.call(69).ok());
        ByteWriter want;
        // Frame 300 does not fit a byte, so B_LARGEFRAME announces a 16-bit frame. B_ALPHA
        // announces one more byte at the very end, where an alpha of 0.5 arrives as 128.
        want.u8(svc_spawnstatic2).u8(B_LARGEFRAME | B_ALPHA).u8(2).u16(300).u8(0).u8(2);
        // Coordinates and angles alternate axis by axis; they are not sent as two separate
        // vectors.
        for (int i = 0; i < 3; ++i) {
            coord(want, std::array<float, 3>{8, 16, 24}[static_cast<size_t>(i)]);
            angle16(want, std::array<float, 3>{0, 90, 0}[static_cast<size_t>(i)]);
        }
        want.u8(128);
        ASSERT_EQ(r.sv().level.signon.size(), 1u);
        EXPECT_EQ(r.sv().level.signon[0].data, want.data());
        EXPECT_FALSE(r.vm().edicts.in_use(e));
    }
    {
        // Protocol 15 cannot carry frame 300, so the entity is freed without a message.
        ScriptRig r(protocol(15));
        uint32_t e = r.f.spawn();
        r.f.set(e, "frame", 300);
        r.args(1).i32(0, static_cast<int32_t>(e));
        ASSERT_TRUE(r.call(69).ok());
        EXPECT_TRUE(r.sv().level.signon.empty());
        EXPECT_FALSE(r.vm().edicts.in_use(e));
        uint32_t g = r.f.spawn(); // never precached model: index 0, classic form
        r.f.set_string(g, "model", "progs/none.mdl");
        r.i32(0, static_cast<int32_t>(g));
        ASSERT_TRUE(r.call(69).ok());
        ASSERT_EQ(r.sv().level.signon.size(), 1u);
        EXPECT_EQ(r.sv().level.signon[0].data.at(0), svc_spawnstatic);
        EXPECT_EQ(r.sv().level.signon[0].data.at(1), 0);
    }
}

// Runs the same calls under a protocol limited to byte-sized sound indices and one with wide
// messages. Sound 300 is dropped silently by the first and sent as 16 bits by the second.
TEST(EffectBuiltins, AmbientAndLocalSound) {
    for (uint32_t p : {15u, 999u}) {
        ScriptRig r(protocol(p));
        // Each added name carries its own index, so "s300" lands at index 300, the first length
        // that satisfies the loop being 301.
        auto& names = r.sv().level.sound_precache_names;
        while (names.size() < 301) names.push_back("s" + std::to_string(names.size()));
        r.args(4).vec(0, {1, 2, 3}).str(1, "s300").f32(2, 1).f32(3, 0.5f);
        ASSERT_TRUE(r.call(74).ok());
        if (p == 15) {
            EXPECT_TRUE(r.sv().level.signon.empty());
        } else {
            ByteWriter want;
            want.u8(svc_spawnstaticsound2);
            coord(want, 1);
            coord(want, 2);
            coord(want, 3);
            // Volume 1 becomes 255 and attenuation 0.5 becomes 32, that is, 64 steps per unit.
            want.u16(300).u8(255).u8(32);
            ASSERT_EQ(r.sv().level.signon.size(), 1u);
            EXPECT_EQ(r.sv().level.signon[0].data, want.data());
        }
        // An empty name matches index 0 for ambientsound, never for localsound.
        r.sv().level.signon.clear();
        r.str(1, "");
        ASSERT_TRUE(r.call(74).ok());
        EXPECT_EQ(r.sv().level.signon.size(), 1u);
        r.args(2).i32(0, 1).str(1, "");
        ASSERT_TRUE(r.call(80).ok());
        EXPECT_EQ(r.console().back(), "SV_LocalSound:  not precached\n");
        // The name is still empty here, yet the complaint is about the client: the entity is
        // checked before the sound name.
        r.i32(0, 2);
        ASSERT_TRUE(r.call(80).ok());
        EXPECT_EQ(r.console().back(), "tried to localsound to a non-client\n");
        r.i32(0, 1).str(1, "s300");
        ASSERT_TRUE(r.call(80).ok());
        ByteWriter want;
        if (p != 15) want.u8(svc_localsound).u8(16).u16(300);
        // Also shows that the two refused calls above wrote nothing to this client.
        EXPECT_EQ(r.sv().clients[0].message.data, want.data());
    }
    ScriptRig r;
    r.sv().level.sound_precache_names = {"", "a.wav"};
    znet::MsgWriter& m = r.sv().clients[0].message;
    // With three bytes left the sound is skipped before writing, so the buffer keeps its size and
    // is not marked as overflowed.
    m.data.resize(m.max_size - 3);
    r.args(2).i32(0, 1).str(1, "a.wav");
    ASSERT_TRUE(r.call(80).ok());
    EXPECT_EQ(m.data.size(), m.max_size - 3);
    EXPECT_FALSE(m.overflowed);
}

// Destination 0 is the datagram, 1 the client named by the msg_entity global, 2 the reliable
// datagram and 3 the sign-on data. The number is cut to an integer, so 1.5 still means 1.
TEST(WriteBuiltins, DestinationsAndValues) {
    zsupport::ServerOptions two;
    two.slots = 2;
    ScriptRig r(two);
    uint32_t msg_entity = static_cast<uint32_t>(r.sv().level.globals.msg_entity);
    r.args(2).f32(0, 1).f32(1, 7);
    zvm::vm_set_gint(r.vm(), msg_entity, 0);
    EXPECT_EQ(error_text(r.call(52)), "WriteDest: not a client");
    // Entity 2 is the client in slot 1, because entity 0 is the world.
    zvm::vm_set_gint(r.vm(), msg_entity, 2);
    r.f32(0, 1.5f);
    ASSERT_TRUE(r.call(52).ok());
    EXPECT_EQ(r.sv().clients[1].message.data, (std::vector<uint8_t>{7}));
    for (float bad : {4.0f, -1.0f}) {
        r.f32(0, bad);
        EXPECT_EQ(error_text(r.call(52)), "WriteDest: bad destination");
    }

    // Out-of-range values wrap to the width written: byte 256 becomes 0, char -1 becomes 255 and
    // short 70000 becomes 70000 - 65536 = 4464. All these calls append to one datagram, so their
    // order has to match the expected bytes below.
    r.f32(0, 0).f32(1, 256);
    ASSERT_TRUE(r.call(52).ok());
    r.f32(1, -1);
    ASSERT_TRUE(r.call(53).ok());
    r.f32(1, 70000);
    ASSERT_TRUE(r.call(54).ok());
    r.f32(1, -2);
    ASSERT_TRUE(r.call(55).ok());
    r.f32(1, 2.5f);
    ASSERT_TRUE(r.call(56).ok());
    r.f32(1, 90);
    ASSERT_TRUE(r.call(57).ok());
    r.i32(1, 300);
    ASSERT_TRUE(r.call(59).ok());
    r.str(1, "");
    ASSERT_TRUE(r.call(58).ok());
    // A string starting with $ is looked up without that sign and its translation is sent instead.
    r.sv().localisation.entries["k"] = "translated";
    r.str(1, "$k");
    ASSERT_TRUE(r.call(58).ok());
    ByteWriter want;
    want.u8(0).u8(255).u16(4464).i32(-2);
    coord(want, 2.5f);
    angle16(want, 90);
    want.u16(300).u8(0).cstr("translated");
    EXPECT_EQ(r.sv().level.datagram.data, want.data());

    r.f32(0, 2).f32(1, 9);
    ASSERT_TRUE(r.call(53).ok());
    EXPECT_EQ(r.sv().level.reliable_datagram.data, (std::vector<uint8_t>{9}));
}

// While self is an entity of this class, a WriteByte of 0 goes out as 2; a value of 1 is left
// alone. The first write to destination 3 creates a sign-on buffer.
TEST(WriteBuiltins, PelletRuleAndSignonBuffers) {
    ScriptRig r;
    uint32_t pellet = r.f.spawn();
    r.f.set_string(pellet, "classname", "vem_shotgun_pellet");
    zvm::vm_set_gint(r.vm(), r.vm().ofs_self, pellet);
    r.args(2).f32(0, 0).f32(1, 0);
    ASSERT_TRUE(r.call(52).ok());
    r.f32(1, 1);
    ASSERT_TRUE(r.call(52).ok());
    r.f32(1, 0);
    ASSERT_TRUE(r.call(53).ok()); // WriteChar has no pellet rule
    EXPECT_EQ(r.sv().level.datagram.data, (std::vector<uint8_t>{2, 1, 0}));

    r.f32(0, 3).f32(1, 5);
    ASSERT_TRUE(r.call(52).ok());
    ASSERT_EQ(r.sv().level.signon.size(), 1u);
    r.sv().level.signon[0].data.resize(kSignonBufferSize - 63);
    ASSERT_TRUE(r.call(52).ok()); // less than 64 bytes of room: a new buffer
    ASSERT_EQ(r.sv().level.signon.size(), 2u);
    EXPECT_EQ(r.sv().level.signon[1].data, (std::vector<uint8_t>{5}));
}

// A write asks for its own length, but for no less than 64 bytes. A string needs one byte more
// than its characters for the closing zero, so 1000 characters just fit into 1001 free bytes. A
// message larger than an empty buffer is dropped with a console line, and no buffer is added for
// it.
TEST(WriteBuiltins, ASignonWriteAsksForItsOwnSizeAndNeverOverflowsABuffer) {
    struct Case {
        const char* what;
        size_t room;   // free bytes of the last sign-on buffer before the write
        size_t length; // of the string written
        size_t buffers;
        bool written;
    } cases[] = {
        {"short string in the room there is", 500, 100, 1, true},
        {"a string longer than the room", 500, 1000, 2, true},
        {"just fits", 1001, 1000, 1, true},
        {"fewer than 64 bytes of room for a short write", 63, 10, 2, true},
        {"a string no buffer holds", 500, kSignonBufferSize, 1, false},
    };
    for (const Case& c : cases) {
        ScriptRig r;
        r.args(2).f32(0, 3).f32(1, 5);
        // This first write creates the buffer that is then resized to leave exactly the room of
        // the case.
        ASSERT_TRUE(r.call(52).ok());
        auto& signon = r.sv().level.signon;
        ASSERT_EQ(signon.size(), 1u);
        signon[0].data.resize(kSignonBufferSize - c.room);
        const std::string text(c.length, 'x');
        r.str(1, text);
        ASSERT_TRUE(r.call(58).ok()) << c.what;
        EXPECT_EQ(signon.size(), c.buffers) << c.what;
        for (const auto& b : signon) EXPECT_FALSE(b.overflowed) << c.what;
        const auto& last = signon.back().data;
        std::vector<uint8_t> tail(text.begin(), text.end());
        tail.push_back(0);
        // The size comparison has to come first: with a shorter buffer, the iterator arithmetic
        // after it would start before the beginning of the data.
        const bool ends_with_text =
            last.size() >= tail.size() &&
            std::equal(tail.begin(), tail.end(), last.end() - static_cast<long>(tail.size()));
        EXPECT_EQ(ends_with_text, c.written) << c.what;
        if (!c.written) {
            EXPECT_EQ(r.console().back(),
                      fmt::format("Sign-on message of {} bytes is larger than a sign-on buffer, dropped\n",
                                  kSignonBufferSize + 1));
        }
    }
}

// The first buffer holds a single byte, so lack of room cannot be the reason for the second one;
// the overflow mark alone is enough.
TEST(WriteBuiltins, NothingIsWrittenIntoAnOverflowedSignonBuffer) {
    ScriptRig r;
    r.args(2).f32(0, 3).f32(1, 5);
    ASSERT_TRUE(r.call(52).ok());
    r.sv().level.signon[0].overflowed = true;
    r.f32(1, 6);
    ASSERT_TRUE(r.call(52).ok());
    ASSERT_EQ(r.sv().level.signon.size(), 2u);
    EXPECT_EQ(r.sv().level.signon[1].data, (std::vector<uint8_t>{6}));
}
