/*
 * Checks the bytes the server writes to describe a player to its client, and the stats it collects
 * for that player, against values worked out by hand. The helpers fill in an entity's fields, have
 * sv_write_client_data encode player 1, and compare the raw bytes or the decoded messages. Writing
 * also changes the entity: damage, forced angles and ideal pitch are updated on the way, so tests
 * read those fields back, and a second write on the same fixture can differ from the first.
 */
#include "zserver/client_data.h"
#include "zserver/messages.h"

#include "tests/support/byte_writer.h"
#include "tests/support/server_msg_decoder.h"
#include "tests/support/zserver/server_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zserver;
using zsupport::ByteWriter;
using zsupport::decode_server_messages;
using zsupport::ServerFixture;

namespace {

// A player standing still on the floor of the box room with a shotgun.
void stand(ServerFixture& f, uint32_t p = 1) {
    f.place(p, {0, 0, 24});
    f.set_vec(p, "view_ofs", {0, 0, 22});
    // 0x200 marks the player as on the ground; the ramp test clears it to put the player in the
    // air.
    f.set(p, "flags", 0x200);
    f.set(p, "items", 1);
    f.set(p, "health", 100);
    f.set(p, "currentammo", 25);
    f.set(p, "ammo_shells", 25);
    f.set(p, "weapon", 1);
}

// Encodes player 1 into a buffer with ample room. The ramp test calls it just for what it does to
// the entity and drops the bytes.
std::vector<uint8_t> client_data(ServerFixture& f) {
    znet::MsgWriter w(1024);
    sv_write_client_data(f.sv, 1, w);
    return w.data;
}

// A decoding error is reported without stopping the test; at() then throws if the message asked
// for is missing. Messages after it are not looked at.
zsupport::DecodedMessage only(const std::vector<uint8_t>& bytes, size_t index = 0) {
    auto d = decode_server_messages(bytes);
    EXPECT_FALSE(d.error) << d.error.value_or("");
    return d.messages.at(index);
}

} // namespace

TEST(ClientData, PlayerStandingStill) {
    ServerFixture f;
    stand(f);
    f.set(1, "idealpitch", 5); // flat ground resets it before the bits are chosen
    ByteWriter want;
    // Message number, 16 bits of flags, items and a zero byte, then health 100, current ammo 25,
    // the four ammo counts (25, 0, 0, 0) and the active weapon. The view height of 22 adds no
    // byte.
    want.u8(15).u16(0x4600).u32(1).u8(0).i16(100).u8(25).u8(25).u8(0).u8(0).u8(0).u8(1);
    EXPECT_EQ(client_data(f), want.data());
    EXPECT_EQ(f.get(1, "idealpitch"), 0.0f); // flat ground
}

TEST(ClientData, HighBytesUnderTheExtendedProtocols) {
    ServerFixture f;
    stand(f);
    f.set(1, "armorvalue", 300);
    std::vector<uint8_t> bytes = client_data(f);
    auto m = only(bytes);
    // 300 is 0x12C, so the low byte is 44 and the high byte 1. The high byte needs a flag above
    // bit 15, hence a third flags byte, and 0x8000 is set along with it.
    EXPECT_EQ(m.num("bits"), 0x4600 | 0x2000 | 0x8000 | 0x020000);
    EXPECT_EQ(bytes[3], 0x02); // third bits byte
    EXPECT_EQ(m.num("armor"), 300 & 0xff);
    EXPECT_EQ(m.num("armor_high"), 1);
    EXPECT_EQ(bytes.back(), 1); // after the active weapon byte

    // Protocol 15 has no place for the high byte, so the same armour sets 0x2000 and none of the
    // extension bits.
    ServerFixture classic(zsupport::ServerOptions{
        .slots = 1, .protocol = 15, .skip_defs = {}, .optional_fields = true, .max_edicts = 64, .map = {}});
    stand(classic);
    classic.set(1, "armorvalue", 300);
    auto c = only(client_data(classic));
    EXPECT_EQ(c.num("bits"), 0x4600 | 0x2000);
}

TEST(ClientData, ActiveWeaponByte) {
    struct Case {
        bool standard;
        float weapon;
        int64_t byte;
        bool stat;
    };
    // A standard game sends the low eight bits of the weapon, so 4096 becomes 0. Otherwise the
    // byte is the number of the set bit: 64 is 1 << 6 and 4096 is 1 << 12. In both kinds of game,
    // 4096 is also sent whole as a stat, while 255 still fits and is not.
    const Case cases[] = {
        {true, 1, 1, false},   {false, 64, 6, false},   {false, 0, 0, false},
        {true, 4096, 0, true}, {false, 4096, 12, true}, {true, 255, 255, false},
    };
    for (const Case& c : cases) {
        ServerFixture f;
        stand(f);
        f.sv.standard_game = c.standard;
        f.set(1, "weapon", c.weapon);
        auto d = decode_server_messages(client_data(f));
        ASSERT_FALSE(d.error) << c.weapon;
        ASSERT_EQ(d.messages.size(), c.stat ? 2u : 1u) << c.weapon;
        EXPECT_EQ(d.messages[0].num("activeweapon"), c.byte) << c.weapon;
        if (c.stat) {
            EXPECT_EQ(d.messages[1].num("stat"), 10);
            EXPECT_EQ(d.messages[1].num("value"), 4096);
        }
    }
}

TEST(ClientData, WeaponStatNeedsSixBytesOfRoom) {
    ServerFixture f;
    stand(f);
    f.set(1, "weapon", 4096);
    znet::MsgWriter w(1024);
    sv_write_client_data(f.sv, 1, w);
    size_t full = w.data.size();
    // One byte too few for the whole output. The six-byte stat message has to be left out as a
    // unit, without marking the writer as overflowed, so the client data before it stays usable.
    znet::MsgWriter tight(full - 1);
    sv_write_client_data(f.sv, 1, tight);
    EXPECT_EQ(tight.data.size(), full - 6);
    EXPECT_FALSE(tight.overflowed);
}

TEST(ClientData, DamageFromARemovedInflictorIsAtTheWorld) {
    ServerFixture f;
    stand(f);
    f.set(1, "dmg_take", 5);
    f.set(1, "dmg_save", 2);
    f.set_word(1, "dmg_inflictor", 5000);
    auto d = decode_server_messages(client_data(f));
    ASSERT_FALSE(d.error);
    const auto& m = d.messages.at(0);
    EXPECT_EQ(m.id, svc_damage);
    EXPECT_EQ(m.num("armor"), 2);
    EXPECT_EQ(m.num("blood"), 5);
    EXPECT_EQ(m.real("from_x"), 0);
    EXPECT_EQ(m.real("from_z"), 0);
    // Both amounts are cleared once written, so the next frame does not report the same hit again.
    EXPECT_EQ(f.get(1, "dmg_take"), 0.0f);
    EXPECT_EQ(f.get(1, "dmg_save"), 0.0f);
    EXPECT_EQ(d.messages.at(1).id, svc_clientdata);
}

TEST(ClientData, ForcedAnglesAreSentOnce) {
    ServerFixture f;
    stand(f);
    f.set(1, "fixangle", 1);
    f.set_vec(1, "angles", {10, 90, 0});
    auto d = decode_server_messages(client_data(f));
    ASSERT_FALSE(d.error);
    EXPECT_EQ(d.messages.at(0).id, svc_setangle);
    EXPECT_NEAR(d.messages[0].real("angle_y"), 90, 0.01);
    EXPECT_EQ(f.get(1, "fixangle"), 0.0f);
    // The first write cleared fixangle, so the second holds the client data and no angle message.
    EXPECT_EQ(decode_server_messages(client_data(f)).messages.size(), 1u);
}

TEST(ClientData, IdealPitchOnARampAhead) {
    // A wedge whose top falls 8 units for every 12 forward (+x), starting at height 128 above x = 0.
    zsupport::MapBuilder map = zsupport::box_room_map();
    // Dividing both the slope's normal and its distance by this length makes the normal a unit
    // vector and leaves the plane where it was.
    const float len = std::sqrt(1.0f + (2.0f / 3.0f) * (2.0f / 3.0f));
    zsupport::MapBrush wedge;
    wedge.planes = {{{(2.0f / 3.0f) / len, 0, 1 / len}, 128 / len},
                    {{0, 0, -1}, 0},
                    {{-1, 0, 0}, 0},
                    {{1, 0, 0}, 192},
                    {{0, 1, 0}, 256},
                    {{0, -1, 0}, 256}};
    map.add_brush(wedge);
    zsupport::ServerOptions o;
    o.map = map;
    ServerFixture f(o);
    stand(f);
    f.place(1, {-8, 0, 128 + 24});
    client_data(f);
    // A fall of 8 per step times the scale of 0.8 gives a pitch of 6.4.
    EXPECT_NEAR(f.get(1, "idealpitch"), 8 * 0.8f, 1e-5f);

    zcore::cvar_set(f.sv.cvars, "sv_idealpitchscale", "1");
    // 3 is neither the ramp's result nor the reset value 0, so finding it afterwards shows that
    // the field was not written.
    f.set(1, "idealpitch", 3);
    f.set(1, "flags", 0); // in the air: left alone
    client_data(f);
    EXPECT_EQ(f.get(1, "idealpitch"), 3.0f);
}

TEST(ClientStats, StandardAndFullState) {
    ServerFixture f;
    stand(f);
    f.set(1, "viewzoom", 0.5f);
    f.set(1, "items2", 2);
    f.set_vec(1, "punchangle", {1, 2, 3});
    ClientStats s;
    sv_collect_client_stats(f.sv, 1, false, s);
    EXPECT_EQ(s.floats[0], 100);
    EXPECT_EQ(s.floats[3], 25);
    EXPECT_EQ(s.floats[10], 1);
    // The zoom is sent as a fraction of 255: 0.5 * 255 is 127.5.
    EXPECT_EQ(s.floats[21], 127.5f);
    EXPECT_EQ(s.ints[15], 0);
    EXPECT_EQ(s.floats[26], 0);
    sv_collect_client_stats(f.sv, 1, true, s);
    // The second items word is shifted up by 23 bits. The result, 16777217, is one more than a
    // float can count to exactly, so it has to travel as an integer.
    EXPECT_EQ(s.ints[15], 1 | (2 << 23));
    EXPECT_EQ(s.floats[16], 22);
    EXPECT_EQ(s.floats[28], 3);

    // Each entry gives a stat number, a value type and a field. Type 2 fills one float, type 3
    // three floats in a row and type 1 a string. The entry for 43 must not disturb the vector
    // component already there.
    f.sv.level.client_stats = {{40, 2, true, f.field("health")},
                               {41, 3, true, f.field("punchangle")},
                               {254, 3, true, f.field("punchangle")},
                               {42, 1, true, f.field("weaponmodel")},
                               {43, 4, false, 0},
                               {300, 2, true, f.field("health")}};
    f.set_string(1, "weaponmodel", "progs/v_shot.mdl");
    sv_collect_client_stats(f.sv, 1, false, s);
    EXPECT_EQ(s.floats[40], 100);
    EXPECT_EQ(s.floats[43], 3);  // punchangle z into 41 + 2
    EXPECT_EQ(s.floats[254], 0); // a vector needs three stats
    EXPECT_EQ(s.strings[42].value_or(""), "progs/v_shot.mdl");
    EXPECT_EQ(s.ints[2], 0); // not in the model list
}
