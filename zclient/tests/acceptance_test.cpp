// One connection's stream of messages, bytes written by hand from the message tables, parsed in order.
#include "tests/support/byte_writer.h"
#include "tests/support/zclient/client_doubles.h"
#include "zclient/parse.h"

#include <gtest/gtest.h>

namespace {

using namespace zclient;
using zsupport::ByteWriter;
using zsupport::events_of;

// Float coordinates (flags 0x10), byte angles.
void vec(ByteWriter& w, float x, float y, float z) {
    w.f32(x).f32(y).f32(z);
}

std::vector<uint8_t> padded(ByteWriter w, size_t size, std::string_view stuff) {
    // nops up to the size, then the stufftext at the very end
    size_t tail = 1 + stuff.size() + 1;
    while (w.size() + tail < size) w.u8(1);
    w.u8(9).cstr(stuff);
    EXPECT_EQ(w.size(), size);
    return w.take();
}

TEST(Acceptance, HandWrittenStream) {
    ClientState s = client_state_new();

    // Serverinfo: PXF2 0x28, protocol 999 with flags 0x10, a game directory, 4095 model names.
    ByteWriter m1;
    m1.u8(11).str("PXF2").u32(0x28).i32(999).u32(0x10).cstr("accmod").u8(8).u8(2).cstr("Acceptance");
    m1.cstr("maps/acc.bsp").cstr("*1");
    for (int i = 3; i <= 4095; ++i) m1.cstr("progs/m" + std::to_string(i) + ".mdl");
    m1.u8(0).cstr("weapons/r_exp3.wav").cstr("misc/null.wav").u8(0);
    m1.u8(25).u8(1);
    ASSERT_TRUE(CL_ParseServerMessage(s, m1.data()));
    EXPECT_EQ(s.protocol, 999);
    EXPECT_EQ(s.protocol_flags, 0x10u);
    EXPECT_EQ(s.pext2, 0x28u);
    EXPECT_EQ(s.server_game_dir, "accmod");
    EXPECT_EQ(s.max_clients, 8u);
    EXPECT_EQ(s.game_type, 2);
    EXPECT_EQ(s.level_name, "Acceptance");
    ASSERT_EQ(s.model_precache.size(), 4096u);
    EXPECT_EQ(s.model_precache[4095], "progs/m4095.mdl");
    EXPECT_EQ(s.sound_precache.size(), 3u);
    EXPECT_EQ(s.map_name, "acc");
    EXPECT_EQ(s.frame_acks, (std::vector<uint32_t>{UINT32_MAX}));
    EXPECT_EQ(s.signon, 1);
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<ev::NewLevel>(s.events[0]));
    EXPECT_EQ(std::get<ev::SignonStage>(s.events[1]).stage, 1);

    // Client data with every high byte: bits 0x8000 and 0x800000 bring the two extra bit bytes.
    ByteWriter m2;
    const uint32_t bits = 0x1 | 0x4 | 0x20 | 0x400 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 |
                          0x40000 | 0x80000 | 0x100000 | 0x200000 | 0x400000 | 0x800000 | 0x1000000 |
                          0x2000000;
    m2.u8(7).f32(1.0f);
    m2.u8(15)
        .u16(static_cast<uint16_t>(bits))
        .u8(static_cast<uint8_t>(bits >> 16))
        .u8(static_cast<uint8_t>(bits >> 24));
    m2.i8(30).i8(-2).i8(5);                 // view height, punch x, velocity x (times 16)
    m2.i32(0x1002);                         // items
    m2.u8(0x10).u8(0x20).u8(0x30);          // weapon frame, armour, weapon (low bytes)
    m2.i16(250);                            // health
    m2.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6); // ammo, shells, nails, rockets, cells, active weapon
    m2.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(
        8);     // weapon, armour, ammo, shells, nails, rockets, cells, frame
    m2.u8(128); // weapon alpha
    m2.u8(25).u8(2).u8(25).u8(3);
    ASSERT_TRUE(CL_ParseServerMessage(s, m2.data()));
    EXPECT_EQ(s.view_height, 30.0f);
    EXPECT_EQ(s.punch[0], (Vec3{-2, 0, 0}));
    EXPECT_EQ(s.mvelocity[0], (Vec3{80, 0, 0}));
    EXPECT_TRUE(s.on_ground);
    EXPECT_EQ(s.items, 0x1002u);
    EXPECT_EQ(s.stats[2], 0x130); // weapon
    EXPECT_EQ(s.stats[4], 0x220); // armour
    EXPECT_EQ(s.stats[3], 0x301); // ammo
    EXPECT_EQ(s.stats[6], 0x402); // shells
    EXPECT_EQ(s.stats[7], 0x503); // nails
    EXPECT_EQ(s.stats[8], 0x604); // rockets
    EXPECT_EQ(s.stats[9], 0x705); // cells
    EXPECT_EQ(s.stats[5], 0x810); // weapon frame
    EXPECT_EQ(s.stats[10], 6);
    EXPECT_EQ(s.stats[0], 250);
    EXPECT_EQ(s.view_model.alpha, 128);
    EXPECT_EQ(s.view_model.model, 0x130u);
    EXPECT_EQ(s.view_model.frame, 0x810);
    EXPECT_EQ(s.signon, 3);
    const std::string reliable(s.reliable.data.begin(), s.reliable.data.end());
    EXPECT_NE(reliable.find(std::string("\x04name \"player\"\n\0", 16)), std::string::npos);
    EXPECT_NE(reliable.find(std::string("\x04"
                                        "begin\0",
                                        7)),
              std::string::npos);

    // Entity frame: acknowledged move 0, time 1.1, entities 1 and 300 (model, origin x y), end word.
    ByteWriter m3;
    m3.u8(86).u16(0).f32(1.1f);
    m3.u16(1).u8(0x02 | 0x80).u8(0x04).f32(10).f32(20).u8(3); // origin xy + model (bits 0x402)
    m3.u16(300).u8(0x02 | 0x80).u8(0x04).f32(-5).f32(7).u8(2);
    m3.u16(0);
    s.incoming_sequence = 40; // set by the receive step for each datagram
    ASSERT_TRUE(CL_ParseServerMessage(s, m3.data()));
    EXPECT_EQ(s.signon, 4);
    EXPECT_EQ(s.frame_acks, (std::vector<uint32_t>{UINT32_MAX, 40}));
    ASSERT_EQ(s.entities.size(), 301u);
    EXPECT_TRUE(s.entities[1].active);
    EXPECT_EQ(s.entities[1].model, 3u);
    EXPECT_EQ(s.entities[1].msg_origins[0], (Vec3{10, 20, 0}));
    EXPECT_EQ(s.entities[300].model, 2u);
    EXPECT_EQ(s.entities[300].origin, (Vec3{-5, 7, 0}));
    EXPECT_EQ(s.mtime[0], static_cast<double>(1.1f));
    EXPECT_EQ(s.mtime[1], 1.0);

    ByteWriter m4;
    m4.u8(86).u16(0).f32(1.2f).u16(0x8000).u16(0);
    ASSERT_TRUE(CL_ParseServerMessage(s, m4.data()));
    EXPECT_FALSE(s.entities[1].active);
    EXPECT_FALSE(s.entities[300].active);
    EXPECT_EQ(s.entities[300].model, 0u);
    EXPECT_EQ(s.entities[0].model, 1u);

    // Stufftext: a 511-byte message finishes its open line, a 512-byte one leaves it pending.
    s.events.clear();
    ASSERT_TRUE(CL_ParseServerMessage(s, padded(ByteWriter{}, 511, "echo one")));
    ASSERT_TRUE(CL_ParseServerMessage(s, padded(ByteWriter{}, 512, "echo tw")));
    EXPECT_EQ(s.stufftext_pending, "echo tw");
    ByteWriter m5;
    m5.u8(9).cstr("o\n//vem_hitstop 0 12 1 88\n");
    ASSERT_TRUE(CL_ParseServerMessage(s, m5.data()));
    auto st = events_of<ev::StuffText>(s);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st[0].text, "echo one\n");
    EXPECT_EQ(st[1].text, "echo two\n");
    EXPECT_EQ(st[1].origin, zcore::CmdOrigin::server);
    EXPECT_EQ(events_of<ev::HitStop>(s)[0], (ev::HitStop{12, 88, 1, false}));

    // Temporary entities 0 to 13, then 14.
    s.events.clear();
    s.time = 1.2;
    ByteWriter m6;
    for (uint8_t kind = 0; kind <= 13; ++kind) {
        m6.u8(23).u8(kind);
        switch (kind) {
        case 5:
        case 6:
        case 9:
        case 13:
            m6.i16(static_cast<int16_t>(10 + kind));
            vec(m6, 0, 0, 0);
            vec(m6, 0, 0, 64);
            break;
        case 12:
            vec(m6, kind, 0, 0);
            m6.u8(40).u8(8);
            break;
        default:
            vec(m6, kind, 0, 0);
            break;
        }
    }
    m6.u8(23).u8(14);
    vec(m6, 0, 0, 0);
    auto r = CL_ParseServerMessage(s, m6.data());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "CL_ParseTEnt: bad type 14");
    ASSERT_EQ(s.beams.size(), 4u);
    EXPECT_EQ(s.beams[3].entity, 23);
    EXPECT_EQ(s.beams[3].model, "progs/beam.mdl");
    EXPECT_EQ(s.impacts.size(), 6u); // spike, superspike, gunshot, explosion, tar explosion, explosion2
    EXPECT_EQ(s.temp_entity_points.size(), 8u);
    EXPECT_EQ(s.dlights.size(), 2u);
    auto sounds = events_of<ev::EffectSound>(s);
    ASSERT_EQ(sounds.size(), 7u); // two spikes, two explosions, wizard, knight, explosion2
    EXPECT_EQ(sounds[2].name, "weapons/r_exp3.wav");
    EXPECT_EQ(sounds[6].origin, (Vec3{12, 0, 0}));
}

} // namespace
